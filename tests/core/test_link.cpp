// The program's link code against the simulated ECU over a pseudo-terminal,
// with the real timers: CONFIG.INI created, the port opened, frames cut and
// dispatched, a command answered, a late reply ending in the command time-out
// and ignored, and silence ending in the link reset.
#include "core/Dialog.h"
#include "app/Wiring.h"
#include "core/Commands.h"
#include "core/FrameCutter.h"
#include "core/Serial.h"
#include "core/SharedEcu.h"
#include "core/SharedLink.h"
#include "core/Timers.h"
#include "core/Windows.h"
#include "ecusim/EcuSim.h"
#include "platform/CommControl.h"
#include "support/Frames.h"
#include "support/SimEnv.h"
#include "support/TestEnv.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QLabel>
#include <QPointer>
#include <gtest/gtest.h>

SHARED_STATE(SharedLink, SharedEcu);

using ecusim::EcuSim;

namespace {

// Stands in for the subsystems behind the cutter, doing only what the link
// relies on: a live frame restarts the data time-out (outside a command) and
// an EEPROM reply of the pending fault read ends it.
struct Handlers {
    Handlers()
    {
        FrameDispatch().Live = [this](QByteArray& f) {
            live << f;
            lastLive.start();
            Timers().TimeOutDati.setEnabled(false);
            if (S.PendingCommand == PendIdle) {
                S.LiveDataSeen = true;
                Timers().TimeOutDati.setEnabled(true);
            }
        };
        FrameDispatch().Eeprom = [this](QByteArray& f) {
            replies << QString::fromLatin1(f) + "@" + QString::number(S.PendingCommand);
            if (S.PendingCommand != PendFaultRead)
                return; // a reply for no pending operation has no effect
            Timers().TimeOutComandi.setEnabled(false);
            S.PendingCommand = PendIdle;
            Timers().TimeOutDati.setEnabled(S.LiveDataSeen);
        };
    }
    ~Handlers() { InstallProgram(); }
    QList<QByteArray> live;
    QStringList replies;
    QElapsedTimer lastLive;
};
} // namespace

TEST(Link, AgainstTheSimulatedEcu)
{
    SimEnv s({}, 100);
    TestEnv& env = s.env;
    EcuSim& sim = s.sim;
    // Late enough that the 5-second time-out comes first even on a loaded machine.
    sim.setLateDelay(7500);
    ASSERT_TRUE(s.linked);

    EnsureSerialConfig();
    EXPECT_TRUE(env.readFile("CONFIG.INI").contains("BAUD_RATE=38400"));
    ASSERT_EQ(OpenSerialPort(), 0);

    Handlers h;
    auto& t = Timers();
    t.Elaborazione.setHandler([] { CutFrames(); });
    t.TimeOutComandi.setHandler([] { OnCommandTimeout(); });
    t.TimeOutDati.setHandler([] { OnLinkLost(); });
    t.Elaborazione.setInterval(100);
    t.Elaborazione.setEnabled(true);

    // Live frames arrive whole, through line noise and a long burst of it.
    sim.setFault(EcuSim::Fault::Noise);
    ASSERT_TRUE(WaitFor([&] { return h.live.size() >= 3; }, 5000));
    sim.sendNoise(6000);
    const qsizetype before = h.live.size();
    ASSERT_TRUE(WaitFor([&] { return h.live.size() >= before + 3; }, 5000));
    sim.clearFaults();
    for (const QByteArray& f : h.live)
        EXPECT_TRUE(f.size() == 30 && f.startsWith(STX + "D") && f.endsWith(ETX)) << f.toStdString();
    EXPECT_LE(S.RxBuffer.size(), kRxBufferBound);

    // A command is sent and answered.
    QPointer<TavoDialog> faults = new TavoDialog("Anomalie");
    QPointer<QLabel> label = faults->CreateStatusLabel();
    StartOperation(PendFaultRead, CommandFrame('L', 240, 5));
    ASSERT_TRUE(WaitFor([&] { return S.PendingCommand == PendIdle; }, 5000));
    EXPECT_EQ(h.replies, QStringList{QString::fromLatin1(F("lFFFFFFFFFF")) + "@90"});
    EXPECT_TRUE(sim.commandLog().contains("L240005"));

    // A reply that comes too late: the time-out ends the operation 5 seconds
    // after its frame, and the reply, when it comes, changes nothing.
    h.replies.clear();
    sim.setFault(EcuSim::Fault::LateReply, 1);
    QElapsedTimer sent;
    sent.start();
    StartOperation(PendFaultRead, CommandFrame('L', 240, 5));
    ASSERT_TRUE(WaitFor([&] { return S.PendingCommand == PendIdle; }, 7400));
    // Never before its 5 seconds; a loaded machine may take longer.
    EXPECT_GE(sent.elapsed(), 5000);
    EXPECT_EQ(label->text(), "Readout: interrupted!");
    EXPECT_TRUE(h.replies.isEmpty());
    ASSERT_TRUE(WaitFor([&] { return !h.replies.isEmpty(); }, 4000));
    EXPECT_EQ(h.replies, QStringList{QString::fromLatin1(F("lFFFFFFFFFF")) + "@-1"});
    EXPECT_EQ(label->text(), "Readout: interrupted!");
    EXPECT_EQ(S.PendingCommand, PendIdle);

    // Live data stops: 4 seconds after the last frame the link is reset.
    ASSERT_TRUE(WaitFor([&] { return S.LiveDataSeen && t.TimeOutDati.enabled(); }, 3000));
    S.InitialReadoutDue = false;
    S.EcuVariant = 0;
    sim.setFault(EcuSim::Fault::LiveStopped);
    ASSERT_TRUE(WaitFor([&] { return S.InitialReadoutDue; }, 8000));
    EXPECT_GE(h.lastLive.elapsed(), 3700);
    EXPECT_FALSE(S.LiveDataSeen);
    EXPECT_FALSE(t.TimeOutDati.enabled());
    EXPECT_EQ(S.EcuVariant, -1);
    EXPECT_TRUE(Telefono().PortOpen()); // the port stays open
    Pump(10);
    EXPECT_TRUE(faults.isNull());       // side windows closed

    t.Elaborazione.setEnabled(false);
    Telefono().setPortOpen(false);
}
