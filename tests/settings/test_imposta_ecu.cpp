// The settings window against the in-process ECU (support/LineEcu.h, no
// serial line): every page read, stored,
// reset and defaulted with the frames byte for byte and the EEPROM holding
// exactly what was sent; refusals and silences in the middle of a sequence;
// the T.P.S. minimum and the tank acquisition from live values. The ECU
// answers by itself and streams live frames on the tests' clock, on which
// the program's timers run too: its waits cost no real time.
#include "core/Messaggio.h"
#include "core/SharedApp.h"
#include "core/SharedEcu.h"
#include "core/Commands.h"
#include "core/SharedLink.h"
#include "core/SharedLive.h"
#include "core/Timers.h"
#include "core/Windows.h"
#include "ecu/LeggoIn.h"
#include "settings/Imposta.h"
#include "support/LineEcu.h"
#include "support/PrintTexts.h"
#include "support/TestEnv.h"
#include "support/Ticks.h"
#include "support/Typing.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {
namespace TAVO_TEST_FILE {

SHARED_STATE(SharedApp, SharedLink, SharedEcu, SharedLive);

using ecusim::EcuSim;

namespace {

QString R8(const QString& t)
{
    return (QString(8, ' ') + t).right(8);
}

// The program folder of `edition` and the simulated ECU on its line.
struct Bench {
    explicit Bench(const QString& edition) : env(edition) {}
    TestEnv env;
    LineEcu ecu;
    EcuSim& sim = ecu.sim;
};

// The line's clock run until `done` holds (true) or `ms` have passed.
Bench* bench = nullptr;
bool Until(const std::function<bool()>& done, qint64 ms)
{
    return bench->ecu.runUntil(done, ms);
}

// The simulated ECU with installation values, identified as `variant`
// (1 S_OEM, 2 OEM, else AFTM), streaming a live frame every 40 ms, the
// program's frame cutter and time-outs running and the initial readout done.
std::unique_ptr<Bench> Connect(const QString& edition, int variant)
{
    auto s = std::make_unique<Bench>(edition);
    bench = s.get();
    QByteArray& e = s->sim.eeprom();
    auto put = [&e](int address, const QByteArray& bytes) { e.replace(address, bytes.size(), bytes); };
    e[18] = 20;
    e[19] = char(230);
    put(24, "\x64");
    put(58, "\x07\xD0");
    put(6, "\x02\x8A");
    put(238, "\x0A");
    put(122, QByteArray("\x00\x04", 2));
    e[16] = 7;
    e[25] = '0';
    put(60, "\x07\x08"); // idle revs 1800
    e[2] = 0;
    e[191] = 46;
    const int tank[7] = {50, 57, 92, 127, 162, 211, 200}; // 112..118
    for (int i = 0; i < 7; ++i)
        e[112 + i] = char(tank[i]);
    e[237] = 1;
    put(124, QByteArray("\x00\x02\x00\x03", 4));
    e[256] = 'A';
    put(46, variant == 1 ? "SS" : variant == 2 ? "MN" : "\xFF\xFF");
    put(182, variant == 1 ? "SSS" : variant == 2 ? "PQR" : "\xFF\xFF\xFF");
    put(250, variant == 1 ? "SS" : variant == 2 ? "42" : "\xFF\xFF");
    put(368, variant == 1 ? "S" : variant == 2 ? "H" : "\xFF");
    s->ecu.runOnTestClock(40);
    Timers().Elaborazione.setEnabled(true);
    EXPECT_TRUE(Until([] { return S.PendingCommand == PendIdle && !S.InitialReadoutDue && S.EcuVariant >= 0; }, 15000));
    EXPECT_TRUE(Until([] { return FindWindow<LeggoIn>() == nullptr; }, 2000));
    s->sim.clearLog();
    return s;
}

Imposta* Open(int page)
{
    S.TuningPage = page;
    auto* w = new Imposta();
    ShowActive(w);
    EXPECT_TRUE(Until([w] { return w->isEnabled() && S.PendingCommand == PendIdle; }, 25000));
    return w;
}

// The window unloaded and gone.
void Close(Imposta* w)
{
    QPointer<Imposta> watch(w);
    UnloadWindow(w);
    EXPECT_TRUE(Until([&watch] { return watch.isNull(); }, 2000));
}

bool Idle(Imposta* w)
{
    return Until([w] { return w->isEnabled() && S.PendingCommand == PendIdle; }, 8000);
}

QByteArray Bytes(Bench& s, int address, int count)
{
    return s.sim.eeprom().mid(address, count);
}

} // namespace

TEST(ImpostaEcu, EveryPageReadStoredResetAndDefaulted)
{
    auto s = Connect("ZED", 1);
    ASSERT_EQ(S.EcuVariant, 1);
    SetMessageAnswerer([](const QString&, int, const QString&) { return AnswerYes; });
    const QByteArray original = s->sim.eeprom();

    struct Case {
        int page;
        QStringList reads;
        QStringList defaults;
    };
    const Case cases[] = {
        {0, {"L024001", "L058002", "L006002", "L238001", "L122002"},
         {"I0240011B", "I05800207D0", "I00600202D0", "I2380010A", "I1220020004"}},
        {1, {"L016001", "L025001", "L060002"}, {"I01600100", "I02500131"}},
        {2, {"L002001", "L191001"}, {"I00200100", "I1910012E"}},
        {3, {"L112001", "L118001", "L113001", "L114001", "L115001", "L116001", "L117001"},
         {"I11200132", "I118001C8", "I11300139", "I1140015C", "I1150017F", "I116001A2", "I117001D3"}},
        {4, {"L237001"}, {"I23700100"}},
        {5, {"L124002", "L126002"}, {"I1240020002", "I1260020003"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page);
        s->sim.clearLog();
        Imposta* w = Open(c.page);
        ASSERT_TRUE(w->isEnabled());
        EXPECT_EQ(s->sim.commandLog(), c.reads);

        s->sim.clearLog();
        Click(w->InMemor);
        ASSERT_TRUE(Idle(w));
        EXPECT_EQ(s->sim.commandLog(), c.defaults);
        EXPECT_EQ(w->Segnalazione->text(), "Stop and restart the engine to make the entered values active.");

        // Reset: the EEPROM holds again what was read at opening.
        Click(w->Applica[1]);
        ASSERT_TRUE(Idle(w));
        EXPECT_EQ(s->sim.eeprom(), original);
        Close(w);
    }

    // Page 0 with the overlap time 5 read as 650: stored unchanged it stays
    // 650; 6 is stored as 720.
    Imposta* w = Open(0);
    EXPECT_EQ(w->ValCom[2]->text(), R8("5"));
    s->sim.clearLog();
    Click(w->Applica[0]);
    ASSERT_TRUE(Idle(w));
    EXPECT_EQ(s->sim.commandLog().at(2), "I006002028A");
    EXPECT_EQ(Bytes(*s, 6, 2), QByteArray("\x02\x8A"));
    TypeAndLeave(w->ValCom[2], "6");
    Click(w->Applica[0]);
    ASSERT_TRUE(Idle(w));
    EXPECT_EQ(Bytes(*s, 6, 2), QByteArray("\x02\xD0"));
    Click(w->Applica[1]);
    ASSERT_TRUE(Idle(w));
    EXPECT_EQ(s->sim.eeprom(), original);
    Close(w);

    // The T.P.S. type read as 7 shows "Analogical" and goes back as 07.
    w = Open(1);
    EXPECT_EQ(w->TipoTPS->currentText(), "Analogical");
    Choose(w->Adatta, 2);
    s->sim.clearLog();
    Click(w->Applica[0]);
    ASSERT_TRUE(Idle(w));
    EXPECT_EQ(s->sim.commandLog(), QStringList({"I01600107", "I02500132"}));
    EXPECT_EQ(S.EcuParams.TpsSetVars[1].CurrentText, R8("50"));
    Close(w);

    // NC1/NC2: one frame, the duty cycle untouched.
    w = Open(2);
    TypeAndLeave(w->ValEMU[1], "60");
    Choose(w->ConfR, 1);
    s->sim.clearLog();
    Click(w->Applica[0]);
    ASSERT_TRUE(Idle(w));
    EXPECT_EQ(s->sim.commandLog(), QStringList{"I00200101"});
    EXPECT_EQ(s->sim.eeprom().at(191), char(46));
    EXPECT_EQ(S.EcuParams.LambdaEmuVars[1].CurrentText, R8("46"));
}

TEST(ImpostaEcu, FailuresInTheMiddleOfASequence)
{
    auto s = Connect("OEM", 0);
    SetMessageAnswerer([](const QString&, int, const QString&) { return AnswerYes; });

    // The third tank frame refused: the first two written, nothing more sent.
    Imposta* w = Open(3);
    for (int i = 112; i <= 118; ++i)
        s->sim.eeprom()[i] = char(100);
    s->sim.clearLog();
    s->sim.setFault(EcuSim::Fault::RefuseWrite, 1, 2);
    Click(w->InMemor);
    ASSERT_TRUE(Idle(w)); // ended at the refusal: nothing more goes out
    EXPECT_EQ(s->sim.commandLog().size(), 3);
    EXPECT_EQ(w->Segnalazione->text(), "Programming: not correct!");
    EXPECT_EQ(s->sim.eeprom().at(112), char(50));
    EXPECT_EQ(s->sim.eeprom().at(118), char(200));
    EXPECT_EQ(s->sim.eeprom().at(113), char(100));
    EXPECT_EQ(S.EcuParams.TankVars[2].CurrentText, R8("57")); // as read
    EXPECT_EQ(S.EcuParams.TankVars[1].CurrentText, R8("200"));
    Close(w);

    // Silence at the second frame: at the command time-out the window says
    // that the ECU is read back (the read-back gives the one verdict).
    w = Open(5);
    TypeAndLeave(w->ValInibiz[0], "7");
    TypeAndLeave(w->ValInibiz[1], "8");
    s->sim.clearLog();
    s->sim.setFault(EcuSim::Fault::NoReply, 1, 1);
    Click(w->Applica[0]);
    ASSERT_TRUE(Until([&] { return s->sim.commandLog().size() == 2; }, 5000));
    Timers().TimeOutComandi.fire();
    EXPECT_EQ(w->Segnalazione->text(), Txt(895));
    EXPECT_TRUE(w->isEnabled());
    EXPECT_EQ(S.PendingCommand, PendIdle);
    EXPECT_EQ(Bytes(*s, 124, 4), QByteArray("\x00\x07\x00\x03", 4));
    // The unanswered frame is read back: its field shows what the ECU holds.
    ASSERT_TRUE(Until([w] { return w->Segnalazione->text() == Txt(905); }, 2000));
    EXPECT_EQ(s->sim.commandLog().mid(1), QStringList({"I1260020008 (no reply)", "L126002"}));
    EXPECT_EQ(w->ValInibiz[1]->text(), R8("3"));
    Close(w);

    // The page-1 read stopping after one reply: the self-adapting T.P.S. the
    // tuning window reads is left as it was.
    const QString before = S.EcuParams.TpsSetVars[1].CurrentText;
    s->sim.clearLog();
    s->sim.setFault(EcuSim::Fault::NoReply, 1, 1);
    S.TuningPage = 1;
    w = new Imposta();
    w->show();
    // No late reply came for the whole wait: the line owes nothing, and the
    // first answer is taken as it comes.
    ASSERT_TRUE(Until([&] { return s->sim.commandLog().size() == 2; }, 5000));
    Timers().TimeOutComandi.fire();
    EXPECT_EQ(w->Segnalazione->text(), "Readout: interrupted!");
    EXPECT_TRUE(w->Esci->isEnabled());
    EXPECT_FALSE(w->MP1[1]->isEnabled());
    EXPECT_EQ(S.EcuParams.TpsSetVars[1].CurrentText, before);
    EXPECT_EQ(S.PendingCommand, PendIdle); // ended: nothing more goes out
    EXPECT_EQ(s->sim.commandLog().size(), 2);
}

TEST(ImpostaEcu, TpsMinimumAndTankAcquisitionFromLiveValues)
{
    auto s = Connect("ZED", 2);
    ASSERT_EQ(S.EcuVariant, 2);
    s->sim.setLiveValue(EcuSim::LiveField::Tps, 25);
    s->sim.setLiveValue(EcuSim::LiveField::Revs, 1800);
    s->sim.setLiveValue(EcuSim::LiveField::GasLevel, 198);

    Imposta* w = Open(1);
    EXPECT_EQ(S.IdleRevsLimit, 1800);
    // The live T.P.S. reaches the window's display at its timer's next tick.
    ASSERT_TRUE(Until([] { return S.CurrentSample[0].RawText[2] == " 025"; }, 3000));
    Tick(w->TimerTPS);
    ASSERT_EQ(w->TpsVis->text(), " 025");
    s->sim.clearLog();
    Click(w->MemorTPS); // read-only with an OEM ECU, the minimum is still taken
    ASSERT_TRUE(Idle(w));
    EXPECT_EQ(s->sim.commandLog(), QStringList{"I01800119"});
    EXPECT_EQ(s->sim.eeprom().at(18), char(0x19));
    EXPECT_EQ(w->Segnalazione->text(), "");

    s->sim.setLiveValue(EcuSim::LiveField::Revs, 1900);
    ASSERT_TRUE(Until([] { return S.CurrentSample[0].RawText[0] == "1900"; }, 3000));
    s->sim.clearLog();
    Click(w->MemorTPS);
    EXPECT_EQ(w->Segnalazione->text(), "R.p.m. over the idle speed!");
    EXPECT_EQ(S.PendingCommand, PendIdle); // refused before anything started
    EXPECT_TRUE(s->sim.commandLog().isEmpty());
    Close(w);

    // The limit stays known after the window closed.
    EXPECT_EQ(S.IdleRevsLimit, 1800);

    // The tank page of an OEM ECU is read-only: no acquisition there.
    w = Open(3);
    EXPECT_FALSE(w->Acquisisci[1]->isEnabled());
}

TEST(ImpostaEcu, TankAcquisitionSpreadsAndStores)
{
    auto s = Connect("", 0);
    s->sim.setLiveValue(EcuSim::LiveField::GasLevel, 198);
    ASSERT_TRUE(Until([] { return S.CurrentSample[0].RawText[3] == " 198"; }, 3000));
    Imposta* w = Open(3);
    Click(w->Acquisisci[1]);
    EXPECT_EQ(w->ValSerb[1]->text(), R8("198"));
    s->sim.clearLog();
    Click(w->Applica[0]);
    ASSERT_TRUE(Idle(w));
    // empty 50, full 198: low fuel 57, levels 92, 127, 162, extrafull 207
    EXPECT_EQ(s->sim.commandLog(), QStringList({"I11200132", "I118001C6", "I11300139", "I1140015C", "I1150017F",
                                                "I116001A2", "I117001CF"}));
    EXPECT_EQ(s->sim.eeprom().at(118), char(198));
    EXPECT_EQ(s->sim.eeprom().at(117), char(207));
}

} // namespace TAVO_TEST_FILE
} // namespace
