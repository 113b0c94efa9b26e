// Enter in a card's boxes and in the identification code's, the same in
// every window that shows them: it moves the focus to the next box as Tab
// does, that box's text selected, so that what the technician types next
// replaces it (a full one-character code box would take no key otherwise).
#include "archive/AltroF.h"
#include "archive/CancFile.h"
#include "core/SharedArchive.h"
#include "core/SharedEcu.h"
#include "ecu/Ident.h"
#include "support/Clicks.h"
#include "support/LineEcu.h"
#include "support/TestEnv.h"

#include "archive/ArchiveData.h"

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {
namespace TAVO_TEST_FILE {

SHARED_STATE(SharedArchive, SharedEcu);

using namespace archivetest;

namespace {

// The technician clicks into `from`, presses Enter and types `keys`: what
// the box that took the focus holds then.
QString enterThenType(QLineEdit* from, QLineEdit* to, const QString& keys)
{
    QTest::mouseClick(from, Qt::LeftButton);
    EXPECT_EQ(QApplication::focusWidget(), from);
    PressKey(Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), to);
    for (QChar c : keys)
        QTest::keyClicks(QApplication::focusWidget(), QString(c));
    return to->text();
}

} // namespace

TEST(CardBoxes, EnterSelectsTheNextBoxForTyping)
{
    TestEnv env("ZED");
    const Row punto{{"MARCA", "FIAT"},         {"MODELLO", "Punto"}, {"ANNO", "2004"},
                    {"SIGLA_MOTORE", "188A4"}, {"FILE", "AB123CD"},  {"TIPOEE", "0"}};
    AddRows(env.path("ARCHIVI/ARCHIVIO.MDB"), "EEPROM", {punto});
    LineEcu ecu{QByteArray(512, char(0xFF))};
    ecu.eeprom().replace(46, 2, "AB");

    struct Case {
        const char* window;
        std::function<QWidget*()> open; // the window as the technician has it
        std::function<std::pair<QLineEdit*, QLineEdit*>(QWidget*)> boxes; // Enter from, to
    };
    const Case cases[] = {
        {"conflict card, renaming",
         [&] {
             EXPECT_EQ(S.SourceDb.OpenDatabase(env.path("ARCHIVI/ARCHIVIO.MDB")), dao::Error::None);
             EXPECT_EQ(S.SourceRs.Open(S.SourceDb, "EEPROM"), dao::Error::None);
             auto* w = ShowActive(new AltroF(1));
             S.SourceRs.Close();
             S.SourceDb.Close();
             QTest::mouseClick(w->TastoRinomina, Qt::LeftButton);
             return w;
         },
         [](QWidget* w) {
             auto* d = static_cast<AltroF*>(w);
             return std::pair{d->Inf_Scheda[2], d->Inf_Scheda[3]};
         }},
        {"EEPROM delete, a vehicle picked",
         [] {
             auto* w = ShowActive(new CancFile());
             ClickLine(w->ElencoEsi, 0);
             EXPECT_EQ(w->Inf_Scheda[1]->text(), "Punto");
             return w;
         },
         [](QWidget* w) {
             auto* d = static_cast<CancFile*>(w);
             return std::pair{d->Inf_Scheda[0], d->Inf_Scheda[1]};
         }},
        {"identification code, read",
         [&] {
             S.EcuVariant = 2;
             auto* w = new Ident();
             ecu.answer(20);
             ShowActive(w);
             EXPECT_EQ(w->DatiCentr[1]->text(), "B");
             return w;
         },
         [](QWidget* w) {
             auto* d = static_cast<Ident*>(w);
             return std::pair{d->DatiCentr[0], d->DatiCentr[1]};
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.window);
        std::unique_ptr<QWidget> w(c.open());
        const auto [from, to] = c.boxes(w.get());
        EXPECT_EQ(enterThenType(from, to, "Q").trimmed().toStdString(), "Q");
    }
}

} // namespace TAVO_TEST_FILE
} // namespace
