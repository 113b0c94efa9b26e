// The tuning window's reads against the in-process ECU (support/LineEcu.h,
// no serial line): the read, both
// columns filled from the two memories, an OEM ECU's locked page, a reply
// missing or garbled in the middle of the read, and the refresh. The ECU
// answers by itself on the tests' clock, on which the program's timers run
// too: its waits cost no real time.
#include "core/FrameCutter.h"
#include "core/SharedApp.h"
#include "core/SharedEcu.h"
#include "core/SharedLink.h"
#include "core/Timers.h"
#include "core/Windows.h"
#include "support/LineEcu.h"
#include "support/TestEnv.h"
#include "support/Ticks.h"
#include "support/Typing.h"
#include "core/Look.h"
#include "tuning/MessaP.h"
#include "tuning/TuningFixture.h"

#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <gtest/gtest.h>

namespace {
namespace TAVO_TEST_FILE {

SHARED_STATE(SharedApp, SharedLink, SharedEcu);

using ecusim::EcuSim;
using namespace tuning;
using namespace tuningtest;

namespace {

// Each test fills `ecu`'s memories, copies them into the simulator with load(), then opens the
// window. `sim` is bound to `line.sim`, so `line` must stay declared before it: members are built
// in declaration order.
class MessaPEcuReads : public ::testing::Test {
protected:
    void SetUp() override
    {
        line.runOnTestClock(0);
        Timers().Elaborazione.setEnabled(true);
    }
    // The line's clock run until `done` holds (true) or `ms` have passed; the
    // frame cutter takes one reply a tick (100 ms).
    bool until(const std::function<bool()>& done, qint64 ms = 30000) { return line.runUntil(done, ms); }
    bool waitIdle()
    {
        // The 30 s default of until() applies, so this returns false if a command is still pending
        // after 30 s of test clock.
        return until([] { return S.PendingCommand == PendIdle; });
    }
    // The simulated ECU holds `ecu`'s memories; the program knows it as the
    // initial readout would have left it.
    void load(const TestEcu& ecu)
    {
        sim.eeprom() = ecu.eeprom;
        sim.ram() = ecu.ram;
        ecu.decode();
    }
    MessaP* open(int page)
    {
        S.TuningPage = page;
        // The log is cleared before the window is built, so the frames its constructor sends to
        // start the page read are the first in the log; the tests count and index frames from
        // here.
        sim.clearLog();
        return new MessaP();
    }
    MessaP* openRead(int page)
    {
        MessaP* w = open(page);
        // EXPECT rather than ASSERT, because gtest's ASSERT macros only work in functions
        // returning void.
        EXPECT_TRUE(waitIdle());
        return w;
    }
    bool logged(int count)
    {
        // True once at least `count` frames have been sent, which tells a test that the read has
        // got as far as that frame.
        return until([&] { return sim.commandLog().size() >= count; });
    }

    TestEnv env;
    LineEcu line;
    EcuSim& sim = line.sim;
    TestEcu ecu;
};

} // namespace

TEST_F(MessaPEcuReads, LambdaPageOfAnAftmEcuOnTheLine)
{
    ecu.putEe(80, 40);
    ecu.putRam(384, 45);
    ecu.putRam(156, 120);
    load(ecu);
    MessaP* w = openRead(0);
    // Each frame is a letter, a three-digit address and a three-digit count: "L" reads EEPROM and
    // "R" reads RAM, as the putEe(80)/putRam(384) values shown below prove. RAM 156 is read once
    // at the end.
    EXPECT_EQ(sim.commandLog(), QStringList({"L080001", "R384001", "L081001", "R383001", "L224001", "R423001",
                                               "L232001", "R422001", "R156001"}));
    EXPECT_TRUE(w->isEnabled());
    // On the lambda page the refresh timer runs after the read; on the pumping page it does not
    // (see the end of the next test).
    EXPECT_TRUE(w->LeggoTPS->isActive());
    EXPECT_EQ(w->LamDef[0]->text(), "      40");
    EXPECT_EQ(w->ValLam[0]->text(), "      45");
    // The single RAM 156 byte fills both LamDef[4] and LamDef[5]. Values are right-aligned in
    // eight characters.
    EXPECT_EQ(w->LamDef[4]->text(), "     120");
    EXPECT_EQ(w->LamDef[5]->text(), "     120");
}

TEST_F(MessaPEcuReads, IdleAndPumpingPagesFillBothColumns)
{
    ecu.putEe(60, 1100, 2);
    ecu.putEe(82, 30);
    ecu.putEe(83, 80);
    ecu.putEe(40, 550, 2);
    ecu.putEe(233, 5);
    ecu.putRam(87, 1200, 2);
    ecu.putRam(386, 35);
    ecu.putRam(385, 85);
    ecu.putRam(185, 100, 2);
    ecu.putRam(427, 6);
    load(ecu);
    MessaP* w = openRead(2);
    const char* stored[5] = {"    1100", "      30", "      80", "       6", "       5"};
    const char* running[5] = {"    1200", "      35", "      85", "      10", "       6"};
    for (int n = 0; n < 5; ++n) {
        EXPECT_EQ(w->MinDef[n]->text(), stored[n]) << n;
        EXPECT_EQ(w->ValMin[n]->text(), running[n]) << n;
    }
    EXPECT_EQ(w->ValMin[1]->toolTip(), "20 - 85");
    EXPECT_EQ(w->ValMin[2]->toolTip(), "35 - 130");
    UnloadWindow(w);

    ecu.putEe(221, 10);
    ecu.putEe(220, 50);
    ecu.putEe(222, 1000, 2);
    ecu.putEe(10, 1);
    ecu.putRam(360, 12);
    ecu.putRam(557, 25);
    ecu.putRam(558, 500, 2);
    ecu.putRam(575, 0);
    // Map row r takes bytes 208+2r and 209+2r in EEPROM and 502+2r and 503+2r in RAM; the table
    // shows it at row r+1.
    for (int r = 0; r < 5; ++r) {
        ecu.putEe(208 + 2 * r, 4 + r);
        ecu.putEe(209 + 2 * r, 10 + r);
        ecu.putRam(502 + 2 * r, 8 + r);
        ecu.putRam(503 + 2 * r, 20 + r);
    }
    load(ecu);
    w = openRead(4);
    EXPECT_EQ(sim.commandLog().size(), 28);
    EXPECT_EQ(w->PmpDef[0]->text(), "      10");
    EXPECT_EQ(w->ValPmp[0]->text(), "      12");
    // Scaled values: EEPROM 220 = 50 shows 8 and RAM 557 = 25 shows 4, each 0.16 of the raw byte
    // (the writes test's 51 gives 8.16).
    EXPECT_EQ(w->PmpDef[1]->text(), "       8");
    EXPECT_EQ(w->ValPmp[1]->text(), "       4");
    EXPECT_EQ(w->PmpDef[2]->text(), "       8");
    EXPECT_EQ(w->ValPmp[2]->text(), "       4");
    // A list byte: 1 in EEPROM 10 shows "Negative", 0 in RAM 575 shows "Positive".
    EXPECT_EQ(w->PmpDef[3]->text(), "Negative");
    EXPECT_EQ(w->TipoPomp->currentText(), "Positive");
    for (int r = 0; r < 5; ++r) {
        // The first byte of each cell is shown times 256; for r = 0, 4 shows as 1024.
        EXPECT_EQ(w->Giri_TPSDef->item(r + 1, 0)->text(), ValueText(256 * (4 + r)));
        EXPECT_EQ(w->Giri_TPSDef->item(r + 1, 1)->text(), ValueText(10 + r));
        EXPECT_EQ(w->Giri_TPS->item(r + 1, 0)->text(), ValueText(256 * (8 + r)));
        EXPECT_EQ(w->Giri_TPS->item(r + 1, 1)->text(), ValueText(20 + r));
    }
    // Row 4's parameter keeps the raw first bytes, 8 (4+4) stored and 12 (8+4) running, not the
    // ×256 value shown.
    EXPECT_EQ(S.EcuParams.PumpMapVars[4][0].InitialRaw, 8);
    EXPECT_EQ(S.EcuParams.PumpMapVars[4][0].CurrentRaw, 12);
    EXPECT_FALSE(w->LeggoTPS->isActive());
}

TEST_F(MessaPEcuReads, AnOemEcuLocksThePage)
{
    ecu.identify("ABCDE12H");
    load(ecu);
    // This identification makes the ECU variant 2, which opens the page read-only.
    ASSERT_EQ(S.EcuVariant, 2);
    MessaP* w = openRead(1);
    EXPECT_EQ(sim.commandLog().size(), 12);
    for (int n = 1; n <= 5; ++n) {
        EXPECT_TRUE(look::IsLocked(w->ValCut[n]));
        EXPECT_EQ(look::BackColor(w->ValCut[n]), look::Black);
    }
    EXPECT_TRUE(look::IsLocked(w->StepCut));
    for (QPushButton* b : {w->Applica[0], w->Applica[1], w->InMemor})
        EXPECT_FALSE(b->isEnabled());
    // Only the exit stays usable on a locked page.
    EXPECT_TRUE(w->Esci->isEnabled());
}

TEST_F(MessaPEcuReads, AMissingOrGarbledReplyEndsTheRead)
{
    // A garbled reply is no reply but line noise: the read waits on for
    // its reply, as for one that never comes.
    for (EcuSim::Fault fault : {EcuSim::Fault::NoReply, EcuSim::Fault::GarbledReply}) {
        SCOPED_TRACE(int(fault));
        load(ecu);
        sim.setFault(fault, 1, 4); // the fifth frame's reply
        int replies = 0;
        // Counts the simulator's replies, so the garbled case can tell that the fifth reply has
        // actually arrived.
        QMetaObject::Connection watch = QObject::connect(&sim, &EcuSim::frameSent, [&] { ++replies; });
        MessaP* w = open(1);
        ASSERT_TRUE(logged(5));
        if (fault == EcuSim::Fault::GarbledReply) {
            // Once five replies have been sent and no complete frame is in the receive buffer, the
            // garbled reply has been taken in without answering the read.
            ASSERT_TRUE(until([&] { return replies == 5 && !HasCompleteFrame(S.RxBuffer); }, 2000));
        }
        QObject::disconnect(watch);
        // Either way, the read is still pending until the time-out.
        EXPECT_EQ(S.PendingCommand, PendTuneLoad);
        Timers().TimeOutComandi.fire(); // the 5 seconds have passed
        ASSERT_TRUE(until([&] { return S.PendingCommand == PendIdle; }, 8000));
        EXPECT_EQ(w->Segnalazione->text(), "Readout: interrupted!");
        EXPECT_TRUE(w->isEnabled());
        EXPECT_TRUE(w->Esci->isEnabled());
        EXPECT_FALSE(w->MP1[1]->isEnabled());
        EXPECT_FALSE(w->Applica[0]->isEnabled());
        EXPECT_FALSE(w->LeggoTPS->isActive());
        // A parameter whose reply never came keeps its blank eight-space text.
        EXPECT_EQ(S.EcuParams.CutOffVars[2].InitialText, "        ");
        // No frame goes out after the faulty one, and the failed read is not retried.
        EXPECT_EQ(sim.commandLog().size(), 5);
        sim.clearFaults();
        UnloadWindow(w);
        // The window goes away later rather than at once; this waits until it is gone, so the next
        // round opens a fresh window.
        EXPECT_TRUE(until([] { return !FindWindow<MessaP>(); }, 1000));
    }
}

TEST_F(MessaPEcuReads, RefreshFollowsTheRamAndStopsWithoutReply)
{
    ecu.identifyWithoutCode(); // the new reset's box shown
    load(ecu);
    MessaP* w = ShowActive(openRead(0));
    // A value typed in the running column must survive the refresh; the last check of this block
    // confirms it.
    TypeOver(w->ValLam[4], "150");
    // RAM indices in the simulator are offset by kRamBase.
    sim.ram()[156 - EcuSim::kRamBase] = char(99);
    sim.clearLog();
    // One refresh tick sends a single RAM 156 read and updates only the stored column's two boxes.
    Tick(w->LeggoTPS);
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(sim.commandLog(), QStringList{"R156001"});
    EXPECT_EQ(w->LamDef[4]->text(), "      99");
    EXPECT_EQ(w->LamDef[5]->text(), "      99");
    EXPECT_EQ(w->ValLam[4]->text(), "150");

    sim.setFault(EcuSim::Fault::NoReply, 1);
    sim.clearLog();
    Tick(w->LeggoTPS);
    ASSERT_TRUE(logged(1));
    // With no reply, the time-out ends the refresh. It stops the timer and frees the window rather
    // than leaving the command pending.
    Timers().TimeOutComandi.fire();
    EXPECT_EQ(w->Segnalazione->text(), "Readout: interrupted!");
    EXPECT_FALSE(w->LeggoTPS->isActive());
    EXPECT_EQ(S.PendingCommand, PendIdle);
    EXPECT_TRUE(w->isEnabled());
}

} // namespace TAVO_TEST_FILE
} // namespace
