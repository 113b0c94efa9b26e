// The card of the programming window: only make and model are typed, so
// Enter walks those two boxes and then reaches the programme button, and the
// card's caption names the picked card, not what is typed.
#include "core/Archives.h"
#include "core/Shared.h"
#include "core/Windows.h"
#include "ecu/Programma.h"
#include "platform/Dao.h"
#include "support/TestEnv.h"

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

struct ProgrammaCard : ::testing::Test {
    TestEnv env;

    void SetUp() override
    {
        ASSERT_TRUE(EnsureEepromArchive(env.folder(), "ARCHIVIO.MDB"));
        S.EcuFamily = 0;
        S.EcuVariant = 0;
        dao::Database db;
        ASSERT_EQ(db.OpenDatabase(env.path("ARCHIVI/ARCHIVIO.MDB")), dao::Error::None);
        dao::Recordset rs;
        ASSERT_EQ(rs.Open(db, "EEPROM"), dao::Error::None);
        rs.AddNew();
        rs.SetValue("MARCA", "Opel  ");
        rs.SetValue("MODELLO", "Astra");
        rs.SetValue("ANNO", "2001");
        rs.SetValue("NOTE", "new mixer");
        rs.SetValue("FILE", "AB12");
        rs.SetValue("TIPOEE", "0");
        ASSERT_EQ(rs.Update(), dao::Error::None);
    }
    void TearDown() override
    {
        // The window lets the archive go and is deleted on a later turn.
        if (Programma* w = FindWindow<Programma>())
            UnloadWindow(w);
        Pump(5);
    }
};

TEST_F(ProgrammaCard, EnterWalksMakeAndModelThenTheProgrammeButton)
{
    Programma& w = *new Programma();
    w.show();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    w.Inf_Scheda[0]->setFocus();
    ASSERT_TRUE(WaitFor([&w] { return w.Inf_Scheda[0]->hasFocus(); }, 2000));

    // Whatever the window picked on showing, the caption keeps it.
    const QString title = w.Scheda->title();
    w.Inf_Scheda[0]->clear();
    w.Inf_Scheda[1]->setText("Astra");
    QTest::keyClicks(w.Inf_Scheda[0], " Fiat");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), w.Inf_Scheda[1]);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), w.TastoProg);

    EXPECT_EQ(w.Inf_Scheda[0]->text(), "Fiat" + QString(46, ' '));
    EXPECT_EQ(w.Inf_Scheda[1]->text(), "Astra" + QString(45, ' '));
    EXPECT_EQ(w.Scheda->title(), title) << "typing does not retitle the card";
    EXPECT_EQ(w.ElencoEsi->count(), 0) << "no card begins with Fiat";
}

TEST_F(ProgrammaCard, PickingAnEntryShowsTheWholeCard)
{
    Programma& w = *new Programma();
    ASSERT_EQ(w.ElencoEsi->count(), 1);
    w.ElencoEsi->setCurrentRow(0);
    EXPECT_EQ(w.Inf_Scheda[0]->text(), "Opel  ");
    EXPECT_EQ(w.Inf_Scheda[1]->text(), "Astra");
    EXPECT_EQ(w.InfSc[0]->text(), "2001");
    EXPECT_EQ(w.InfSc[5]->text(), "new mixer");
    EXPECT_EQ(w.InfSc[6]->text(), "AB12");
    EXPECT_EQ(w.T_E->text(), "AFTM");
    EXPECT_EQ(w.Scheda->title(), Txt(301) + " - Opel Astra ");
    EXPECT_EQ(w.ElencoEsi->count(), 1) << "the list stays as it was";
}

} // namespace
