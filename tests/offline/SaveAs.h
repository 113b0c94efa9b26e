// The offline editor's save-as dialog (AltroF1), answered as the technician
// answers it when it comes up: a click into the plate, the plate typed over
// the one it offers, then Confirm. A dialog that refuses the vehicle fails
// the test and is cancelled.
#pragma once
#include "core/Windows.h"
#include "offline/AltroF1.h"
#include "support/TestEnv.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QString>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

// Whether the dialog came up is set in the flag returned. The answer
// outlives the test when no dialog comes; it then does nothing.
inline std::shared_ptr<bool> AnswerSaveAsWithPlate(const QString& plate)
{
    auto asked = std::make_shared<bool>(false);
    Later([asked, plate] {
        QPointer<AltroF1> d = FindWindow<AltroF1>();
        if (!d)
            return;
        *asked = true;
        QApplication::setActiveWindow(d);
        QTest::mouseClick(d->Inf_Scheda[8], Qt::LeftButton);
        EXPECT_EQ(QApplication::focusWidget(), d->Inf_Scheda[8]);
        QTest::keyClick(d->Inf_Scheda[8], Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(d->Inf_Scheda[8], plate);
        QTest::mouseClick(d->TastoConferma, Qt::LeftButton);
        if (d && d->isVisible()) {
            ADD_FAILURE() << "the new vehicle was refused: " << d->Segnalazione->text().toStdString();
            QTest::mouseClick(d->TastoCancel, Qt::LeftButton);
        }
    });
    return asked;
}
