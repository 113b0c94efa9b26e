// The fault list: the read of the five fault bytes, the rows it fills, the
// clear and its answers, failures, keys, and the main window's openers.
#include "app/Tavo.h"
#include "core/Commands.h"
#include "core/LineSink.h"
#include "core/Messaggio.h"
#include "core/Replies.h"
#include "core/SharedEcu.h"
#include "core/SharedLink.h"
#include "core/SharedProcs.h"
#include "core/Timers.h"
#include "core/Windows.h"
#include "settings/Anomalie.h"
#include "support/Frames.h"
#include "support/PrintTexts.h"
#include "support/TestEnv.h"
#include "support/Ticks.h"
#include "support/Typing.h"

#include <QAction>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <gtest/gtest.h>

namespace {
namespace TAVO_TEST_FILE {

SHARED_STATE(SharedLink, SharedEcu);

namespace {

// SetUp collects every frame sent on the line into `sent`, marks live data as seen, and opens the
// window. Opening sends the read by itself, as the first test shows before doing anything.
class FaultListTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetLineSink([this](const QByteArray& f) { sent.push_back(f); });
        S.LiveDataSeen = true;
        w = new Anomalie();
    }
    // Wraps the body with F, hands it over as the ECU's reply, then calls LineStaysQuiet so the
    // exchange can finish.
    void reply(const QByteArray& body)
    {
        QByteArray f = F(body);
        OnEepromReply(f);
        LineStaysQuiet();
    }
    // Starts at row 1 because row 0 holds the headers. Trailing empty cells are dropped, so a list
    // of N faults compares as N names.
    QStringList column(int c) const
    {
        QStringList out;
        for (int r = 1; r < w->ElencoAnomalie->rowCount(); ++r)
            out << w->ElencoAnomalie->item(r, c)->text();
        while (!out.isEmpty() && out.last().isEmpty())
            out.removeLast();
        return out;
    }

    TestEnv env;
    std::vector<QByteArray> sent;
    Anomalie* w = nullptr;
};

} // namespace

TEST_F(FaultListTest, ReadListsTheFaultsFromTheTop)
{
    // The read goes out at opening, and the window stays disabled until it is answered.
    EXPECT_EQ(sent, std::vector<QByteArray>{F("L240005")});
    EXPECT_EQ(S.PendingCommand, PendFaultRead);
    EXPECT_FALSE(w->isEnabled());
    EXPECT_FALSE(Timers().TimeOutDati.enabled());
    EXPECT_EQ(w->ElencoAnomalie->rowCount(), 9);
    EXPECT_EQ(w->ElencoAnomalie->item(0, 0)->text(), "Trouble");
    EXPECT_EQ(w->ElencoAnomalie->item(0, 1)->text(), "Description");

    reply("lFF00FF05FF"); // any value but FF is a fault
    // The fault named depends on the byte's position, not its value: here the bytes at positions 1
    // and 3 are faults.
    EXPECT_EQ(column(0), QStringList({"Lambda oxygen sensor signal", "STEP engine"}));
    EXPECT_EQ(column(1), QStringList({"Unfound Lambda oxygen sensor transitions or incorrect connection",
                                      "Troubles in the STEP actuator reset position acquisition procedure"}));
    EXPECT_EQ(S.PendingCommand, PendIdle);
    EXPECT_TRUE(w->isEnabled());
    EXPECT_EQ(w->Segnalazione->text(), "");
    // The next live frame switches the data time-out on, not the read.
    EXPECT_FALSE(Timers().TimeOutDati.enabled());
}

TEST_F(FaultListTest, NoFaultsAndAllFaults)
{
    // All five bytes are FF: no rows are filled, and the header row stays.
    reply("lFFFFFFFFFF");
    EXPECT_TRUE(column(0).isEmpty());
    EXPECT_EQ(w->ElencoAnomalie->item(0, 0)->text(), "Trouble");

    UnloadWindow(w);
    auto* all = new Anomalie();
    // The window opened again sends its own read, which this reply answers.
    reply("l0001020304");
    QStringList names;
    for (int r = 1; r <= 5; ++r)
        names << all->ElencoAnomalie->item(r, 0)->text();
    EXPECT_EQ(names, QStringList({"Gas solenoid valves", "Lambda oxygen sensor signal", "EEPROM", "STEP engine",
                                  "T.P.S."}));
    // Five faults fill rows 1 to 5, and row 6 stays blank.
    EXPECT_EQ(all->ElencoAnomalie->item(6, 0)->text(), "");
}

TEST_F(FaultListTest, ClearAndItsAnswers)
{
    reply("l00FFFF05FF");
    sent.clear();

    // Refused: the list stays.
    w->show();
    // Plain F2 on the table sends the clear, which writes FF into all five bytes.
    QTest::keyClick(w->ElencoAnomalie, Qt::Key_F2);
    EXPECT_EQ(sent, std::vector<QByteArray>{F("I240005FFFFFFFFFF")});
    EXPECT_EQ(S.PendingCommand, PendFaultClear);
    EXPECT_FALSE(w->isEnabled());
    // After the refusal the list stays. The data time-out comes back on because live data had been
    // seen.
    reply("ino");
    EXPECT_EQ(w->Segnalazione->text(), "Deletion: not carried out!");
    EXPECT_EQ(column(0).size(), 2);
    EXPECT_TRUE(w->isEnabled());
    EXPECT_TRUE(Timers().TimeOutDati.enabled());

    // Done: rows emptied, headers kept.
    Timers().TimeOutDati.setEnabled(false);
    Click(w->Cancella);
    reply("iok");
    EXPECT_EQ(w->Segnalazione->text(), "Deletion: carried out!");
    EXPECT_TRUE(column(0).isEmpty() && column(1).isEmpty());
    EXPECT_EQ(w->ElencoAnomalie->item(0, 1)->text(), "Description");
    EXPECT_EQ(w->ElencoAnomalie->rowCount(), 9);
    EXPECT_TRUE(w->isEnabled());
    EXPECT_TRUE(Timers().TimeOutDati.enabled());
    EXPECT_EQ(S.PendingCommand, PendIdle);

    // An empty list is cleared all the same.
    sent.clear();
    // The clear is sent even when the list is empty.
    Click(w->Cancella);
    EXPECT_EQ(sent.size(), 1u);
    reply("iok");
    EXPECT_EQ(w->Segnalazione->text(), "Deletion: carried out!");
}

TEST_F(FaultListTest, FailuresKeepTheList)
{
    // A short reply is no fault list: the read ends as its time-out would.
    reply("lFF00FF05");
    EXPECT_EQ(w->Segnalazione->text(), "Readout: interrupted!");
    EXPECT_TRUE(column(0).isEmpty());
    EXPECT_TRUE(w->isEnabled());
    EXPECT_EQ(S.PendingCommand, PendIdle);
    EXPECT_TRUE(Timers().TimeOutDati.enabled()); // live data had been seen

    UnloadWindow(w);
    auto* again = new Anomalie();
    reply("lFF00FFFFFF");
    Click(again->Cancella);
    // No answer to the clear: the window shows Txt(895), and the fault found by the read stays
    // listed.
    OnCommandTimeout();
    // No answer: no verdict of its own; the list says that the ECU is read
    // back, and the read-back gives the one verdict.
    EXPECT_EQ(again->Segnalazione->text(), Txt(895));
    QStringList names;
    for (int r = 1; r <= 2; ++r)
        names << again->ElencoAnomalie->item(r, 0)->text();
    EXPECT_EQ(names, QStringList({"Lambda oxygen sensor signal", ""}));
    EXPECT_TRUE(again->isEnabled());
}

TEST_F(FaultListTest, KeysAndNoCloseBox)
{
    reply("lFFFFFFFFFF");
    w->show();
    sent.clear();
    // With Ctrl or Shift held, F2 sends nothing.
    QTest::keyClick(w->ElencoAnomalie, Qt::Key_F2, Qt::ControlModifier);
    QTest::keyClick(w->ElencoAnomalie, Qt::Key_F2, Qt::ShiftModifier);
    EXPECT_TRUE(sent.empty());
    QPointer<Anomalie> watch(w);
    w->close(); // the close box does nothing
    // RunDeletes carries out pending deletions, so a close that had been accepted would show up as
    // a null watch.
    RunDeletes();
    ASSERT_FALSE(watch.isNull());
    // Escape closes the window; WaitFor allows it up to 2000 ms.
    QTest::keyClick(w->ElencoAnomalie, Qt::Key_Escape);
    EXPECT_TRUE(WaitFor([&] { return watch.isNull(); }, 2000));
}

TEST(FaultListOpener, ToolbarKeyAndMenuTitle)
{
    TestEnv env;
    Tavo main;
    main.ApplyMainCaptions();
    std::vector<QByteArray> sent;
    SetLineSink([&sent](const QByteArray& f) { sent.push_back(f); });

    QString caption;
    bool modal = false;
    // Runs 20 ms after the menu is triggered, while the window is open. It records the window,
    // answers the read, fires the quiet timer and leaves through Esci.
    Later([&] {
        Anomalie* w = FindWindow<Anomalie>();
        if (!w)
            return;
        caption = w->windowTitle();
        modal = w->isModal() && w->isVisible();
        QByteArray f = F("lFFFFFFFFFF");
        OnEepromReply(f);
        Timers().Quiete.fire(); // nothing more comes
        Click(w->Esci);
    }, 20);
    main.MainMenu[5]->trigger();
    EXPECT_EQ(caption, "Defects");
    EXPECT_TRUE(modal);
    EXPECT_EQ(sent, std::vector<QByteArray>{F("L240005")});

    // A light ECU outside ZED is refused.
    S.EcuFamily = 1;
    QString told;
    SetMessageAnswerer([&told](const QString& text, int, const QString&) {
        told = text;
        return AnswerOk;
    });
    sent.clear();
    main.show();
    // The main window is shown and exposed first, so the toolbar button can be clicked.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    ClickToolButton(main.MenuPrincipale, main.Button("Anomalie")->Action);
    EXPECT_EQ(told, "TAVO LIGHT ECU: PC interface not available!");
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(FindWindow<Anomalie>(), nullptr);
}

} // namespace TAVO_TEST_FILE
} // namespace
