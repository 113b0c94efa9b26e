// The tuning window's writes against the in-process ECU (support/LineEcu.h,
// no serial line), byte for byte: the
// stores of the lambda page, the cut-off store with its derived write, the
// idle apply with the stepper window, refused and missing acknowledgements,
// and values nobody touched going back exactly as the ECU held them. The ECU
// answers by itself on the tests' clock, on which the program's timers run
// too: its waits cost no real time.
#include "core/ReadBack.h"
#include "core/SharedProcs.h"
#include "core/Messaggio.h"
#include "core/SharedApp.h"
#include "core/SharedEcu.h"
#include "core/SharedLink.h"
#include "core/SharedLive.h"
#include "core/Timers.h"
#include "core/Windows.h"
#include "support/LineEcu.h"
#include "support/PrintTexts.h"
#include "support/TestEnv.h"
#include "support/Typing.h"
#include "core/Look.h"
#include "tuning/MessaP.h"
#include "tuning/TuningFixture.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>

namespace {
namespace TAVO_TEST_FILE {

SHARED_STATE(SharedApp, SharedLink, SharedEcu, SharedLive);

using ecusim::EcuSim;
using namespace tuning;
using namespace tuningtest;

namespace {

class MessaPEcuWrites : public ::testing::Test {
protected:
    void SetUp() override
    {
        line.runOnTestClock(0);
        Timers().Elaborazione.setEnabled(true);
        area('4');
    }
    static void area(char c) { S.CurrentSample[0].RawText[5] = QStringLiteral("   ") + QChar(c); }
    void load(const TestEcu& ecu)
    {
        line.sim.eeprom() = ecu.eeprom;
        line.sim.ram() = ecu.ram;
        ecu.decode();
    }
    // The line's clock run until `done` holds (true) or `ms` have passed.
    // The frame cutter takes one reply a tick (100 ms): the S_OEM lambda
    // page's read and store, 85 frames each, take some 9 s of that clock.
    bool until(const std::function<bool()>& done, qint64 ms = 30000) { return line.runUntil(done, ms); }
    bool waitIdle()
    {
        return until([] { return S.PendingCommand == PendIdle; });
    }
    MessaP* openRead(int page)
    {
        while (MessaP* old = FindWindow<MessaP>())
            UnloadWindow(old);
        S.TuningPage = page;
        auto* w = new MessaP();
        EXPECT_TRUE(waitIdle());
        ShowActive(w);
        line.sim.clearLog();
        return w;
    }
    bool logged(int count)
    {
        return until([&] { return line.sim.commandLog().size() >= count; });
    }
    uint8_t ee(int address) { return uint8_t(line.sim.eeprom()[address]); }
    uint8_t ram(int address) { return uint8_t(line.sim.ram()[address - EcuSim::kRamBase]); }

    TestEnv env;
    LineEcu line;
    EcuSim& sim = line.sim;
    TestEcu ecu;
};

// An S_OEM ECU, self-adapting, whose cut-off store writes the position the
// stepper reset gives.
void selfAdaptingCutOff(TestEcu& ecu)
{
    ecu.identify("SSSSSSSS");
    ecu.selfAdapting(true);
    ecu.putEe(60, 800, 2);
    ecu.putRam(146, 200); // the stepper reset
    ecu.putRam(418, 50);  // reset at cut-off: 50 %
    ecu.putRam(100, 3000, 2);
    ecu.putRam(102, 2000, 2);
}

// An idle page whose apply writes the working pair and the stepper window
// around the stepper position (each case's own).
void idleStepperWindow(TestEcu& ecu)
{
    ecu.putEe(62, 2000, 2);
    ecu.putRam(87, 800, 2);
    ecu.putRam(386, 30);
    ecu.putRam(385, 80);
    ecu.putRam(185, 550, 2);
    ecu.putRam(427, 10);
}

// A lambda page of an S_OEM ECU whose values pass the check.
void sOemLambda(TestEcu& ecu)
{
    ecu.identify("SSSSSSSS");
    ecu.eeprom[21] = char(200);
    ecu.putRam(360, 20);
    ecu.putRam(361, 200);
    for (int k = 1; k <= 3; ++k) {
        ecu.putRam(572 + k, 50 * k);
        ecu.putRam(216 + 2 * k, 1000 * k, 2);
    }
    ecu.putRam(96, 6000, 2);
    for (int i = 0; i < 16; ++i) {
        ecu.putRam(542 + 2 * i, 30 + i);
        ecu.putRam(541 + 2 * i, 70 + i);
    }
    ecu.putRam(416, 10);
    ecu.putRam(415, 5);
    ecu.putEe(255, 0xFF); // standard
}

} // namespace

TEST_F(MessaPEcuWrites, StoresOfTheLambdaPage)
{
    // AFTM in the normal working area: four pairs, then the working pair.
    area('0');
    ecu.putRam(384, 40);
    ecu.putRam(383, 80);
    ecu.putRam(423, 10);
    ecu.putRam(422, 5);
    load(ecu);
    MessaP* w = openRead(0);
    Click(w->InMemor);
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(sim.commandLog(), QStringList({"W38400128", "I08000128", "W38300150", "I08100150", "W4230010A",
                                               "I2240010A", "W42200105", "I23200105", "W38100128", "W38200150"}));
    EXPECT_EQ(ee(80), 40);
    EXPECT_EQ(ee(81), 80);
    EXPECT_EQ(w->LamDef[1]->text(), "      80");
    EXPECT_EQ(S.EcuParams.LambdaVars[1].InitialText, "      80");
    EXPECT_TRUE(w->isEnabled());
    EXPECT_TRUE(w->LeggoTPS->isActive());

    // S_OEM: 42 RAM and 43 EEPROM writes, the control mode's right after
    // the pair of the steps per check; the 32 cells take the pair.
    ecu = TestEcu();
    sOemLambda(ecu);
    load(ecu);
    w = openRead(0);
    Click(w->InMemor);
    ASSERT_TRUE(waitIdle());
    const QStringList log = sim.commandLog();
    ASSERT_EQ(log.size(), 85);
    const int mode = log.indexOf("I255001FF");
    ASSERT_GT(mode, 0);
    EXPECT_TRUE(log[mode - 1].startsWith("I232001"));
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(ee(330 + 2 * i), 30) << i;
        EXPECT_EQ(ee(329 + 2 * i), 70) << i;
        EXPECT_EQ(ram(542 + 2 * i), 30) << i;
    }
    EXPECT_EQ(ee(255), 0xFF);
    EXPECT_TRUE(w->isEnabled());
}

TEST_F(MessaPEcuWrites, SelfAdaptingCutOffStoreOfAnSOemEcu)
{
    selfAdaptingCutOff(ecu);
    load(ecu);
    MessaP* w = openRead(1);
    Click(w->InMemor);
    ASSERT_TRUE(waitIdle());
    const QStringList log = sim.commandLog();
    ASSERT_EQ(log.size(), 10);
    EXPECT_EQ(log.first(), "R146001");
    EXPECT_EQ(log.last(), "W41700164");
    EXPECT_EQ(ram(417), 100);
    EXPECT_TRUE(w->LeggoTPS->isActive()); // learnt thresholds are followed again
    EXPECT_EQ(w->Segnalazione->text(), "");
}

TEST_F(MessaPEcuWrites, IdleApplyWritesTheStepperWindow)
{
    idleStepperWindow(ecu);
    struct Case {
        int position;
        const char* low;
        const char* high;
    };
    const Case cases[] = {{120, "W1570016E", "W15800182"}, {5, "W15700100", "W1580010F"}, {250, "W157001F0", "W158001FF"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position);
        ecu.putRam(156, c.position);
        load(ecu);
        MessaP* w = openRead(2);
        Click(w->Applica[0]);
        ASSERT_TRUE(waitIdle());
        const QStringList log = sim.commandLog();
        ASSERT_EQ(log.size(), 10);
        EXPECT_EQ(log.mid(5, 3), QStringList({"W3810011E", "W38200150", "R156001"}));
        EXPECT_EQ(log[8], c.low);
        EXPECT_EQ(log[9], c.high);
        EXPECT_EQ(log[3], "W1850020226"); // the idle frequency as it was read
        EXPECT_TRUE(w->isEnabled());
    }
}

// The cells a write sets beside the parameters, the working thresholds and
// the stepper positions, named in the notice of their read-back by the
// parameter they come from, as the page names it, never by a bare RAM
// address: the ECU never takes the frame, and the frames after it never go
// out (the stepper read among them, with the positions it would give). The
// values written before it, acknowledged, are counted in one line.
TEST_F(MessaPEcuWrites, CellsBesideTheParametersAreNamedAsThePageNamesThem)
{
    const QString notSent = ": not written, the write stopped before this value.";
    const QString lean = "Lower threshold (normal lean Lam), threshold applied now (RAM)",
                  rich = "Higher threshold (normal rich Lam), threshold applied now (RAM)",
                  idleLean = "Lower threshold (lean Lam at idle speed), threshold applied now (RAM)",
                  idleRich = "Upper threshold (rich Lam at idle speed), threshold applied now (RAM)",
                  lowest = "Number of steps for check, lowest stepper position (RAM)",
                  highest = "Number of steps for check, highest stepper position (RAM)",
                  cutOff = "% cut-off reset as to the control reset, stepper position (RAM)";
    const QString store = "\nPress \"Programme stored\" again.", apply = "\nPress \"Apply the modification value\" again.";
    // The write frames before the one the ECU never takes, acknowledged.
    const auto others = [](int n) { return "\n" + Txt(990).arg(n); };
    struct Case {
        const char* name;
        std::function<void(TestEcu&)> ecu;
        char area;
        int page;
        bool store;  // the store (F5), else the apply (F1)
        int dropped; // the frame the ECU never takes
        QString notice;
    };
    const auto lambda = [](TestEcu& e) {
        e.putRam(384, 40);
        e.putRam(383, 80);
        e.putRam(423, 10);
        e.putRam(422, 5);
    };
    const auto idle = [](TestEcu& e) {
        idleStepperWindow(e);
        e.putRam(156, 120); // the stepper position
    };
    const auto cutOffPage = selfAdaptingCutOff;
    const Case cases[] = {
        {"the lambda page's working pair", lambda, '0', 0, true, 8,
         Txt(897).arg(Txt(974)) + "\n" + lean + ": the ECU holds 0, not 40 as written.\n" + rich + notSent + others(8)
             + store},
        {"the idle page's working pair, the stepper read after it", idle, '4', 2, false, 5,
         Txt(897).arg(Txt(972)) + "\n" + idleLean + ": the ECU holds 0, not 30 as written.\n" + idleRich + notSent
             + "\n" + lowest + notSent + "\n" + highest + notSent + others(5) + apply},
        {"the idle window", idle, '4', 2, false, 8,
         Txt(897).arg(Txt(972)) + "\n" + lowest + ": the ECU holds 0, not 110 as written.\n" + highest + notSent
             + others(7) + apply},
        {"the cut-off position", cutOffPage, '4', 1, true, 9,
         Txt(897).arg(Txt(974)) + "\n" + cutOff + ": the ECU holds 0, not 100 as written." + others(8) + store},
    };
    QStringList told;
    SetMessageAnswerer([&](const QString& text, int, const QString&) {
        told << text;
        return int(AnswerOk);
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        told.clear();
        area(c.area);
        TestEcu e;
        c.ecu(e);
        load(e);
        MessaP* w = openRead(c.page);
        sim.setFault(EcuSim::Fault::NoReply, 1, c.dropped);
        Click(c.store ? w->InMemor : w->Applica[0]);
        ASSERT_TRUE(until([&] { return !told.isEmpty(); }));
        ASSERT_TRUE(until([] { return S.PendingCommand == PendIdle && !ReadBackWaiting(); }));
        EXPECT_EQ(told, QStringList{c.notice});
        EXPECT_FALSE(told.join('\n').contains("RAM 3")) << "no cell by its address alone";
        sim.clearFaults();
    }
    SetMessageAnswerer({});
}

// The idle page's apply cut before its stepper read was answered: the
// stepper positions that read would have added were never written, which
// the notice says whether the window is still open when the read-back
// settles or has been closed meanwhile (the five writes acknowledged before
// the fault in one line).
TEST_F(MessaPEcuWrites, StepperPositionsNeverWrittenAreToldWhateverTheWindowDoes)
{
    const QString notSent = ": not written, the write stopped before this value.";
    const QString notice = Txt(897).arg(Txt(972)) + "\n"
                           + "Lower threshold (lean Lam at idle speed), threshold applied now (RAM): the ECU holds 0, "
                             "not 30 as written.\n"
                           + "Upper threshold (rich Lam at idle speed), threshold applied now (RAM)" + notSent + "\n"
                           + "Number of steps for check, lowest stepper position (RAM)" + notSent + "\n"
                           + "Number of steps for check, highest stepper position (RAM)" + notSent + "\n"
                           + Txt(990).arg(5) + "\nPress \"Apply the modification value\" again.";
    QStringList told;
    SetMessageAnswerer([&](const QString& text, int, const QString&) {
        told << text;
        return int(AnswerOk);
    });
    for (bool closed : {false, true}) {
        SCOPED_TRACE(closed ? "the window closed before the read-back settled" : "the window open");
        told.clear();
        TestEcu e;
        idleStepperWindow(e);
        e.putRam(156, 120); // the stepper position
        load(e);
        QPointer<MessaP> w = openRead(2);
        sim.setFault(EcuSim::Fault::NoReply, 1, 5);
        Click(w->Applica[0]);
        ASSERT_TRUE(until([] { return S.PendingCommand == PendIdle; }));
        if (closed) {
            ASSERT_TRUE(told.isEmpty()) << "closed before the notice";
            UnloadWindow(w);
            ASSERT_TRUE(until([&w] { return w.isNull(); }, 2000));
        }
        ASSERT_TRUE(until([&] { return !told.isEmpty() && !ReadBackWaiting(); }));
        EXPECT_EQ(told, QStringList{notice});
        sim.clearFaults();
    }
    SetMessageAnswerer({});
}

TEST_F(MessaPEcuWrites, RefusedAndMissingAcknowledgements)
{
    ecu.putRam(181, 1000, 2);
    ecu.putRam(183, 2000, 2);
    ecu.putRam(185, 3000, 2);
    ecu.putEe(38, 1900, 2);
    load(ecu);
    MessaP* w = openRead(6);
    for (int n = 0; n < 3; ++n)
        TypeAndLeave(w->ValFreq[n], QString::number(1111 * (n + 1)));
    QStringList told;
    SetMessageAnswerer([&](const QString& text, int, const QString&) {
        told << text;
        return int(AnswerOk);
    });
    // The EEPROM write of ValFreq(1), the fourth frame, is refused: the
    // values are partly stored, and the technician is told so.
    sim.setFault(EcuSim::Fault::RefuseWrite, 1, 3);
    Click(w->InMemor);
    ASSERT_TRUE(waitIdle());
    ASSERT_TRUE(until([&] { return !told.isEmpty(); }, 2000));
    EXPECT_EQ(told, QStringList{Txt(852) + "\n" + Txt(856)});
    EXPECT_EQ(sim.commandLog().size(), 4); // no further frame
    EXPECT_EQ(ram(183) * 256 + ram(184), 2222); // the RAM new
    EXPECT_EQ(ee(38) * 256 + ee(39), 1900);     // the EEPROM old
    EXPECT_EQ(w->FreqDef[0]->text(), "    1111");
    EXPECT_EQ(w->FreqDef[1]->text(), "    1900");
    EXPECT_EQ(look::BackColor(w->ValFreq[1]), look::White);
    EXPECT_EQ(look::BackColor(w->ValFreq[2]), look::Red);
    EXPECT_EQ(w->Segnalazione->text(), "Writing: interrupted!");
    EXPECT_TRUE(w->isEnabled());

    // No reply in the middle of the store: no box at the time-out; the
    // window says that the frame is read back, and the one notice after the
    // read names the typed values never sent, then counts in one line the
    // value it holds as written and the two acknowledged before it, and says
    // that the store button writes them again.
    sim.clearFaults();
    sim.setFault(EcuSim::Fault::NoReply, 1, 2);
    sim.clearLog();
    Click(w->InMemor);
    ASSERT_TRUE(logged(3));
    told.clear();
    Timers().TimeOutComandi.fire(); // the 5 seconds have passed
    EXPECT_EQ(S.PendingCommand, PendIdle);
    EXPECT_EQ(w->Segnalazione->text(), Txt(895));
    EXPECT_TRUE(told.isEmpty());
    EXPECT_TRUE(w->isEnabled());
    EXPECT_TRUE(w->MP1[6]->isEnabled());
    EXPECT_FALSE(w->LeggoTPS->isActive());
    ASSERT_TRUE(until([&] { return !told.isEmpty(); }, 2000));
    const QString second = "Second control freq.", idle = "Control freq. at idle speed";
    EXPECT_EQ(told, QStringList{Txt(897).arg(Txt(974)) + "\n" + Txt(948).arg(Txt(936).arg(second)) + "\n"
                                + Txt(948).arg(Txt(935).arg(idle)) + "\n" + Txt(948).arg(Txt(936).arg(idle)) + "\n"
                                + Txt(990).arg(3) + "\n" + "Press \"Programme stored\" again."});
    EXPECT_EQ(w->Segnalazione->text(), Txt(980));
    SetMessageAnswerer({});
}

TEST_F(MessaPEcuWrites, UntouchedValuesGoBackAsTheEcuHeldThem)
{
    // Pumping: numbers that their shown values would not give back.
    for (QByteArray* memory : {&ecu.eeprom, &ecu.ram}) {
        const bool e = memory == &ecu.eeprom;
        auto put = [&](int eeAddr, int ramAddr, int v, int n = 1) { e ? ecu.putEe(eeAddr, v, n) : ecu.putRam(ramAddr, v, n); };
        put(221, 360, 10);
        put(220, 557, 51);        // 8.16: shown 8, which would give back 50
        put(222, 558, 1000, 2);   // 8.3: shown 8, which would give back 964
        put(10, 575, 1);
        for (int r = 0; r < 5; ++r) {
            put(208 + 2 * r, 502 + 2 * r, 13);
            put(209 + 2 * r, 503 + 2 * r, 20);
        }
    }
    load(ecu);
    const QByteArray before = sim.eeprom();
    MessaP* w = openRead(4);
    Click(w->InMemor);
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(sim.commandLog().size(), 28);
    EXPECT_EQ(sim.commandLog().value(3), "I22000133");
    EXPECT_EQ(sim.commandLog().value(5), "I2220020" + QString("3E8"));
    EXPECT_EQ(sim.eeprom(), before); // byte-identical

    // A changed value differs: the exit asks, Yes restores the stored bytes
    // and closes on the last "ok".
    SetMessageAnswerer([](const QString&, int, const QString&) { return AnswerYes; });
    TypeAndLeave(w->ValPmp[0], "12");
    Click(w->Applica[0]);
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(ram(360), 12);
    sim.clearLog();
    QPointer<MessaP> alive = w;
    Click(w->Esci);
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(sim.commandLog().mid(0, 4), QStringList({"W3600010A", "W55700133", "W5580020" + QString("3E8"), "W57500101"}));
    EXPECT_EQ(ram(360), 10);
    EXPECT_TRUE(until([&] { return alive.isNull(); }, 2000));

    // Idle: the frequency 550 (5.5, shown 6) is stored and restored as 550.
    ecu = TestEcu();
    for (bool e : {true, false}) {
        auto put = [&](int eeAddr, int ramAddr, int v, int n = 1) { e ? ecu.putEe(eeAddr, v, n) : ecu.putRam(ramAddr, v, n); };
        put(60, 87, 800, 2);
        put(82, 386, 30);
        put(83, 385, 80);
        put(40, 185, 550, 2);
        put(233, 427, 10);
    }
    ecu.putEe(62, 2000, 2);
    area('0');
    load(ecu);
    const QByteArray idleBefore = sim.eeprom();
    w = openRead(2);
    Click(w->InMemor);
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(sim.commandLog().value(7), "I0400020226");
    EXPECT_EQ(sim.eeprom(), idleBefore);
    TypeAndLeave(w->ValMin[3], "3");
    Click(w->Applica[0]);
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(ram(185) * 256 + ram(186), 800);
    sim.clearLog();
    alive = w;
    Click(w->Esci);
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(sim.commandLog().value(3), "W1850020226");
    EXPECT_TRUE(until([&] { return alive.isNull(); }, 2000));

    // A stored list byte outside its list goes back as it is.
    ecu = TestEcu();
    ecu.putEe(227, 7);
    load(ecu);
    w = openRead(1);
    Click(w->Applica[1]);
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(sim.commandLog().value(1), "W42800107");
    EXPECT_EQ(ram(428), 7);
}

} // namespace TAVO_TEST_FILE
} // namespace
