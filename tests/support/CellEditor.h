// The cell editor of a memory viewer as a double-click on the cell's box
// opens it (without running it modal, so that the test goes on while it
// waits), a value typed into it and saved.
#pragma once
#include "memview/ModDati.h"
#include "memview/Viewer.h"
#include "support/Clicks.h"
#include "support/Typing.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

inline ModDati* WriteCell(MemoryViewer* viewer, int cell, const QString& value)
{
    ShowActive(viewer);
    QApplication::setActiveWindow(viewer);
    // The cell's tab on show, as its click shows it.
    const int tab = cell / ViewerCellsPerTab;
    if (viewer->CartellaEE->currentIndex() != tab)
        ClickTab(viewer->CartellaEE, tab);
    QLineEdit* box = viewer->ValueBox(tab, cell % ViewerCellsPerTab);
    EXPECT_NE(box, nullptr);
    auto* e = new ModDati(viewer);
    e->Prepare(viewer, cell, box ? box->text() : QString());
    ShowActive(e);
    QApplication::setActiveWindow(e);
    EXPECT_EQ(QApplication::focusWidget(), e->Dato);
    QTest::keyClick(e->Dato, Qt::Key_Space);
    QTest::keyClicks(e->Dato, value);
    QTest::mouseClick(e->Salva, Qt::LeftButton);
    return e;
}
