// The program's link code against the simulated ECU over a pseudo-terminal:
// CONFIG.INI created, the port opened, frames cut and dispatched, a command
// answered, a late reply ending in the command time-out and ignored, silence
// ending in the link reset, and a port whose device appears only after the
// start opened by itself. The frame tick runs on the real clock; the long
// time-outs are fired once what they wait for has happened.
#include "app/Tavo.h"
#include "app/Wiring.h"
#include "core/Dialog.h"
#include "core/Commands.h"
#include "core/Replies.h"
#include "core/FrameCutter.h"
#include "core/Serial.h"
#include "core/SharedEcu.h"
#include "core/SharedLink.h"
#include "core/SharedLive.h"
#include "core/SharedProcs.h"
#include "core/Timers.h"
#include "core/Windows.h"
#include "ecusim/EcuSim.h"
#include "platform/CommControl.h"
#include "support/Frames.h"
#include "support/PlatformBoxes.h"
#include "support/SimEnv.h"
#include "support/TestEnv.h"

#include <QDialog>
#include <QLabel>
#include <QPointer>
#include <gtest/gtest.h>

namespace {
namespace TAVO_TEST_FILE {

SHARED_STATE(SharedLink, SharedEcu, SharedLive);

using ecusim::EcuSim;

namespace {

// Stands in for the subsystems behind the cutter, doing only what the link
// relies on: a live frame restarts the data time-out (outside a command) and
// the pending fault read's reply ends it (a reply for no pending operation
// reaches no case).
struct Handlers {
    Handlers()
    {
        FrameDispatch().Live = [this](QByteArray& f) {
            live << f;
            Timers().TimeOutDati.setEnabled(false);
            if (S.PendingCommand == PendIdle) {
                S.LiveDataSeen = true;
                Timers().TimeOutDati.setEnabled(true);
            }
        };
        RegisterReplyCase(PendFaultRead, 'l', [this](const QByteArray& f) {
            replies << QString::fromLatin1(f) + "@" + QString::number(S.PendingCommand);
            EndOperation(false);
            Timers().TimeOutDati.setEnabled(S.LiveDataSeen);
        });
    }
    ~Handlers() { InstallProgram(); }
    QList<QByteArray> live;
    QStringList replies;
};
} // namespace

TEST(Link, AgainstTheSimulatedEcu)
{
    SimEnv s({}, 100);
    TestEnv& env = s.env;
    EcuSim& sim = s.sim;
    // Late enough that the time-out, fired once the command is on its way,
    // comes first even on a loaded machine.
    sim.setLateDelay(500);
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

    // A reply that comes too late: the time-out (5 seconds after the frame)
    // ends the operation, and the reply, when it comes, is handed to no
    // case: it is taken for its own request, which the line owed till then.
    h.replies.clear();
    sim.setFault(EcuSim::Fault::LateReply, 1);
    StartOperation(PendFaultRead, CommandFrame('L', 240, 5));
    EXPECT_TRUE(t.TimeOutComandi.enabled());
    EXPECT_EQ(t.TimeOutComandi.interval(), 5000);
    ASSERT_TRUE(WaitFor([&] { return sim.commandLog().contains("L240005 (late)"); }, 3000));
    t.TimeOutComandi.fire();
    EXPECT_EQ(S.PendingCommand, PendIdle);
    EXPECT_EQ(label->text(), "Readout: interrupted!");
    EXPECT_TRUE(h.replies.isEmpty());
    EXPECT_TRUE(LineOwesReply());
    ASSERT_TRUE(WaitFor([&] { return !LineOwesReply(); }, 4000));
    EXPECT_TRUE(h.replies.isEmpty());
    EXPECT_EQ(label->text(), "Readout: interrupted!");
    EXPECT_EQ(S.PendingCommand, PendIdle);

    // Live data stops: the data time-out (4 seconds after the last frame)
    // resets the link.
    ASSERT_TRUE(WaitFor([&] { return S.LiveDataSeen && t.TimeOutDati.enabled(); }, 3000));
    EXPECT_EQ(t.TimeOutDati.interval(), 4000);
    S.InitialReadoutDue = false;
    S.EcuVariant = 0;
    ASSERT_TRUE(s.fallSilent()); // the frames on their way when the ECU stopped are taken first
    t.TimeOutDati.fire();
    EXPECT_TRUE(S.InitialReadoutDue);
    EXPECT_FALSE(S.LiveDataSeen);
    EXPECT_FALSE(t.TimeOutDati.enabled());
    EXPECT_EQ(S.EcuVariant, -1);
    EXPECT_TRUE(Telefono().PortOpen()); // the port stays open
    Settle();
    EXPECT_TRUE(faults.isNull());       // side windows closed

    t.Elaborazione.setEnabled(false);
    Telefono().setPortOpen(false);
}

// The COM1 link leads to an adapter that is plugged in only after the
// program started: the start says the port could not be opened, naming the
// device the link leads to, and tries it again every second; once the
// device is there, the port opens and the ECU is read without any click.
TEST(Link, APortWhoseDeviceAppearsLaterIsOpenedByItself)
{
    SimEnv s({}, 100);
    ASSERT_TRUE(s.linked);
    s.sim.close(); // not plugged in yet: the link leads nowhere
    const QString device = s.env.path("usb-adapter-port0");
    const QString link = s.env.path("COM1");
    ASSERT_TRUE(QFile::link(device, link));
    PlatformBoxes boxes;
    Tavo& main = s.startProgram();
    EXPECT_FALSE(Telefono().PortOpen());
    ASSERT_EQ(boxes.texts, QStringList{"ERROR!|" + Txt(669)});
    EXPECT_EQ(boxes.details.value(0), Txt(850).arg(device + " (" + link + ")"));
    EXPECT_TRUE(Timers().Riapertura.enabled());
    EXPECT_EQ(Timers().Riapertura.interval(), 1000);
    EXPECT_EQ(main.Label1->text(), Txt(750));

    // Each second the link is tried again; the device is not there.
    for (int second = 0; second < 4; ++second)
        Timers().Riapertura.fire();
    EXPECT_FALSE(Telefono().PortOpen());
    EXPECT_EQ(Telefono().portName(), link);

    // Plugged in: the next try opens the port; live data and the ECU read.
    ASSERT_TRUE(s.sim.open(device));
    Timers().Riapertura.fire();
    EXPECT_TRUE(Telefono().PortOpen());
    EXPECT_FALSE(Timers().Riapertura.enabled());
    EXPECT_EQ(main.Label1->text(), "");
    EXPECT_TRUE(WaitFor([] { return S.EcuVariant == 0 && S.PendingCommand == PendIdle; }, 10000));
    EXPECT_TRUE(WaitFor([] { return S.CurrentSample[0].SampleNumber >= 3; }, 5000));
    EXPECT_EQ(boxes.texts.size(), 1);
}

} // namespace TAVO_TEST_FILE
} // namespace
