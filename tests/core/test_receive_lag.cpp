// How far the program may fall behind the line: replies never wait behind
// live frames, stale live frames give way, a silent ECU is noticed; and a
// port whose device goes away is opened again when it comes back.
#include "app/Tavo.h"
#include "core/Commands.h"
#include "core/FrameCutter.h"
#include "core/LineSink.h"
#include "core/Serial.h"
#include "core/SharedApp.h"
#include "core/SharedEcu.h"
#include "core/SharedLink.h"
#include "core/Timers.h"
#include "core/Windows.h"
#include "ecu/LeggoIn.h"
#include "platform/CommControl.h"
#include "support/LineCapture.h"
#include "support/SimEnv.h"
#include "support/TestEnv.h"

#include <QLabel>
#include <gtest/gtest.h>

namespace {
namespace TAVO_TEST_FILE {

SHARED_STATE(SharedApp, SharedLink, SharedEcu);

namespace {
const char STX = '\x02', ETX = '\x03';

QByteArray Frame(const QByteArray& body)
{
    return STX + body + ETX;
}

// A live frame whose revs field carries its number.
QByteArray Live(int n)
{
    return Frame("D" + QByteArray::number(1000 + n % 9000).rightJustified(4, '0') + "128000100128120010120311");
}

// The ECU in virtual time: every 100 ms tick it sends a live frame, a few
// bytes of noise now and then, and the reply to the command of the tick
// before; some ticks come late (the program cuts frames only every other
// time then).
struct Bench {
    Bench()
    {
        SetLineSink([this](const QByteArray& f) { commands << f; });
    }
    // One tick of the line and, unless the tick comes late, one of the cutter.
    void tick(bool ecuSpeaks = true)
    {
        ++n;
        QByteArray line;
        if (ecuSpeaks) {
            if (n % 5 == 0)
                line += "\x11\x7F#";
            line += Live(n);
        }
        for (const QByteArray& c : std::exchange(commands, {}))
            line += reply(c);
        S.RxBuffer += line;
        BoundRxBuffer();
        if (n % 7 != 0)
            CutFrames();
    }
    QByteArray reply(const QByteArray& command) const
    {
        const int count = command.mid(5, 3).toInt();
        return Frame(QByteArray(1, char(command[1] + 32)) + QByteArray(2 * count, 'A'));
    }
    TestEnv env;
    QList<QByteArray> commands;
    int n = 0;
};
} // namespace

TEST(ReceiveLag, ReadoutIsNotHeldUpByLiveFrames)
{
    Bench b;
    TestClock::Start(); // the program's timers on the ticks' time
    b.tick(); // the first live frame starts the readout
    ASSERT_EQ(S.PendingCommand, PendInitialRead);
    int ticks = 0, quiet = 0;
    while (S.PendingCommand == PendInitialRead && ticks + quiet < 200) {
        TestClock::Advance(100);
        (AwaitingQuietLine() ? quiet : ticks) += 1;
        b.tick();
    }
    EXPECT_NE(S.PendingCommand, PendInitialRead);
    EXPECT_LE(ticks, 40); // 32 blocks, a reply a tick, and the late ticks
    EXPECT_LE(quiet, kQuietLineMs / 100 + 1); // then the line stays quiet, and the readout ends
}

TEST(ReceiveLag, LiveDisplayStaysWithinASecondAndSilenceIsNoticed)
{
    for (int computer : {0, 1}) {
        SCOPED_TRACE(computer);
        Bench b;
        S.ComputerClass = computer;
        S.InitialReadoutDue = false;
        S.EcuVariant = 0;
        int lastShown = 0;
        FrameDispatch().Live = [&](QByteArray& f) { lastShown = f.mid(2, 4).toInt() - 1000; };
        int worst = 0;
        for (int i = 0; i < 6000; ++i) { // ten minutes
            b.tick();
            worst = std::max(worst, b.n - lastShown);
        }
        EXPECT_LE(worst, 12); // frames of 100 ms each
        // The ECU falls silent: the backlog is gone within about a second,
        // after which nothing keeps the link looking alive.
        int afterSilence = 0;
        for (int i = 0; i < 60; ++i) {
            const int before = lastShown;
            b.tick(false);
            if (lastShown != before)
                afterSilence = i + 1;
        }
        EXPECT_LE(afterSilence, 12);
    }
}

TEST(ReceiveLag, RepliesAndSelfCalibrationFramesAreNeverDropped)
{
    TestEnv env;
    QStringList seen;
    FrameDispatch().Live = [&](QByteArray&) { seen << "D"; };
    FrameDispatch().SelfConfig = [&](QByteArray&) { seen << "T"; };
    FrameDispatch().Eeprom = [&](QByteArray&) {
        seen << "l";
        return true;
    };
    S.ComputerClass = 0;
    Line line;
    ASSERT_TRUE(StartOperation(PendFaultRead, CommandFrame('L', 240, 5))); // the reply is awaited
    for (int i = 0; i < 40; ++i)
        S.RxBuffer += Live(i);
    S.RxBuffer += Frame("T0") + Frame("l00");
    for (int i = 0; i < 40; ++i)
        S.RxBuffer += Live(i);
    for (int i = 0; i < 200 && !S.RxBuffer.isEmpty(); ++i)
        CutFrames();
    EXPECT_TRUE(seen.contains("T"));
    EXPECT_TRUE(seen.contains("l"));
    EXPECT_LT(seen.count("D"), 80);
}

TEST(Reconnect, PortThatVanishesMidReadoutIsOpenedAgain)
{
    SimEnv s({}, 100);
    ASSERT_TRUE(s.linked);
    Tavo& main = s.startProgram();
    ASSERT_TRUE(Telefono().PortOpen());
    ASSERT_TRUE(WaitFor([] { return S.PendingCommand == PendInitialRead; }, 5000));

    s.sim.close(); // the adapter is pulled
    ASSERT_TRUE(WaitFor([] { return !Telefono().PortOpen(); }, 5000));
    EXPECT_EQ(S.PendingCommand, PendIdle);
    EXPECT_TRUE(S.InitialReadoutDue);
    EXPECT_TRUE(main.isEnabled());
    EXPECT_TRUE(WaitFor([] { return FindWindow<LeggoIn>() == nullptr; }, 2000));
    EXPECT_EQ(main.Label1->text(), "Serial port closed: trying to open it again...");
    EXPECT_TRUE(Timers().Riapertura.enabled());

    ASSERT_TRUE(s.sim.open(s.env.path("COM1"))); // and plugged in again
    ASSERT_TRUE(WaitFor([] { return Telefono().PortOpen(); }, 5000));
    EXPECT_FALSE(Timers().Riapertura.enabled());
    auto identified = [] { return S.PendingCommand == PendIdle && !S.InitialReadoutDue && S.EcuVariant >= 0; };
    EXPECT_TRUE(WaitFor(identified, 15000));
    EXPECT_TRUE(main.isEnabled());
    for (QWidget* w : OpenWindows())
        EXPECT_NE(w->objectName(), "Messaggio");
}

} // namespace TAVO_TEST_FILE
} // namespace
