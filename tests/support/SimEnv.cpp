/*
 * Sets up a test environment whose simulated ECU sits on the environment's COM1 path, and can
 * start the whole program on it. After building a SimEnv, a test may open the port, start the
 * program and its processing tick, and then wait on the program's shared state: no pending
 * command, live frames counted off the simulator's frameSent signal, or a line fallen silent. The
 * destructor stops every program timer and closes the port before the program goes, with
 * MainClosing set.
 */
#include "support/SimEnv.h"

#include "app/Tavo.h"
#include "core/Commands.h"
#include "core/FrameCutter.h"
#include "core/Serial.h"
#include "core/SharedApp.h"
#include "core/SharedLink.h"
#include "core/Timers.h"
#include "platform/CommControl.h"

SHARED_STATE(SharedApp, SharedLink);

SimEnv::SimEnv(const QString& edition, int liveRateMs) : env(edition)
{
    sim.setLiveRate(liveRateMs);
    // linked records whether the simulator opened the environment's COM1 path.
    linked = sim.open(env.path("COM1"));
}

SimEnv::~SimEnv()
{
    // All timers stop first, so none fires into the program while it is torn down.
    for (AppTimer* timer : Timers().All())
        timer->setEnabled(false);
    Telefono().setPortOpen(false);
    if (program) {
        // MainClosing is set before the program is destroyed, so its teardown runs with the
        // program marked as closing.
        S.MainClosing = true;
        program.reset();
    }
}

::testing::AssertionResult OpenOnLink(CommControl& control, const QString& folder, int n)
{
    control.setLinkFolder(folder);
    // Each step stops at its first refusal with a message naming it; the port opens only after the
    // number and the settings are accepted.
    if (!control.setCommPort(n))
        return ::testing::AssertionFailure() << "COM" << n << " refused";
    if (!control.setSettings("38400,N,8,1"))
        return ::testing::AssertionFailure() << "line settings refused";
    if (!control.setPortOpen(true))
        return ::testing::AssertionFailure() << "COM" << n << " did not open";
    return ::testing::AssertionSuccess();
}

bool SimEnv::openPort()
{
    EnsureSerialConfig();
    // OpenSerialPort returning zero counts as success.
    return OpenSerialPort() == 0;
}

void SimEnv::runTicks(int tickMs)
{
    auto& t = Timers();
    t.Elaborazione.setInterval(tickMs);
    t.Elaborazione.setEnabled(true);
}

Tavo& SimEnv::startProgram(int tickMs)
{
    program = std::make_unique<Tavo>();
    program->Load();
    // The tick interval is set here, but the timer is not enabled; runTicks does that.
    Timers().Elaborazione.setInterval(tickMs);
    return *program;
}

bool SimEnv::waitIdle(int ms)
{
    return WaitFor([] { return S.PendingCommand == PendIdle; }, ms);
}

bool SimEnv::awaitLiveFrames(int count, int ms)
{
    int sent = 0;
    const QMetaObject::Connection counting = QObject::connect(&sim, &ecusim::EcuSim::frameSent, [&sent](const QByteArray& f) {
        // Counts only frames whose second byte is 'D'; the connection lives only for this wait.
        if (f.size() > 1 && f[1] == 'D')
            ++sent;
    });
    const bool came = WaitFor([&sent, count] { return sent >= count; }, ms);
    QObject::disconnect(counting);
    Settle();
    return came;
}

bool SimEnv::fallSilent(int ms)
{
    // The last frame sent, and whether the program's buffer has taken it
    // whole (the receive event runs the program's reading first).
    QByteArray last;
    bool received = false;
    const QMetaObject::Connection sent = QObject::connect(&sim, &ecusim::EcuSim::frameSent, [&](const QByteArray& f) {
        last = f;
        received = false;
    });
    const QMetaObject::Connection taken = QObject::connect(&Telefono(), &CommControl::OnComm, [&](int) {
        // received latches true once the buffer ends with the last frame sent; each new frame
        // resets it in the frameSent handler.
        received = received || (!last.isEmpty() && S.RxBuffer.endsWith(last));
    });
    // One frame seen on both sides, then the ECU stops at once: no frame
    // can slip between.
    bool done = WaitFor([&] { return received; }, ms);
    // The live frames stop only after a frame has been seen taken whole, so the last one cannot be
    // left half in the buffer.
    sim.setFault(ecusim::EcuSim::Fault::LiveStopped);
    // Done once that frame is received and the buffer holds no complete frame still left for the
    // cutter.
    done = done && WaitFor([&] { return received && !HasCompleteFrame(S.RxBuffer); }, ms);
    QObject::disconnect(sent);
    QObject::disconnect(taken);
    return done;
}
