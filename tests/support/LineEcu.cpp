/*
 * Drives the simulated ECU in one of two modes. Without the test clock, a frame from the line sink
 * waits in input_ until answerOne() hands it to the simulator, and the reply waits in wire_ until
 * it is appended to the receive buffer and cut. After runOnTestClock(), each frame reaches the
 * simulator latencyMs_ later through a one-shot timer kept in due_, and the simulator's output
 * goes straight into the receive buffer. step() moves the clock from one timer tick to the next
 * and drops the timers that have fired. clocked_ picks the mode in the output callback, in take()
 * and in the destructor.
 */
#include "support/LineEcu.h"

#include "core/Commands.h"
#include "core/FrameCutter.h"
#include "core/LineSink.h"
#include "core/SharedLink.h"
#include "core/SharedState.h"
#include "core/Timers.h"

#include <QCoreApplication>
#include <QEvent>
#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

SHARED_STATE(SharedLink);

LineEcu::LineEcu(const QByteArray& eeprom, const QByteArray& ram, bool listenNow)
{
    sim.eeprom() = eeprom;
    sim.ram() = ram;
    sim.setLiveRate(0);
    // In clocked mode the simulator's output lands in the buffer at once; otherwise it waits in
    // wire_ until answerOne() lets it through.
    sim.attach([this](const QByteArray& bytes) {
        if (clocked_)
            S.RxBuffer += bytes; // on the line now, as the tests' clock says
        else
            wire_ += bytes;
    });
    if (listenNow)
        listen();
}

LineEcu::~LineEcu()
{
    if (listened_)
        SetLineSink({});
    // The scheduler captures this, so it is cleared before the timers it posts to are destroyed.
    if (clocked_) {
        sim.setScheduler({});
        TestClock::Stop();
    }
}

void LineEcu::runOnTestClock(int liveMs, int latencyMs)
{
    TestClock::Start();
    clocked_ = true;
    latencyMs_ = latencyMs;
    sim.setScheduler([this](int ms, std::function<void()> send) { later(ms, std::move(send)); });
    // The live timer needs an interval of at least 1 even when liveMs is 0; it is then left
    // disabled.
    live_ = std::make_unique<AppTimer>(std::max(liveMs, 1));
    live_->setHandler([this] { sim.tick(); });
    live_->setEnabled(liveMs > 0);
}

void LineEcu::later(int ms, std::function<void()> action)
{
    auto timer = std::make_unique<AppTimer>(std::max(ms, 1));
    AppTimer* t = timer.get();
    // The handler disables its own timer so it fires once; step() then drops it from due_, as it
    // drops every disabled timer.
    t->setHandler([t, action = std::move(action)] {
        t->setEnabled(false); // once
        action();
    });
    t->setEnabled(true);
    due_.push_back(std::move(timer));
}

// One step of the clock: to the next tick of a running timer (nothing of
// the program moves between two ticks but the events they post, which each
// step takes), `ms` at most.
qint64 LineEcu::step(qint64 ms)
{
    const qint64 next = TestClock::NextDue();
    // Example: now 10, next tick due at 13, ms 50 gives a step of 3; a tick already due gives 1; a
    // negative NextDue (no running timer) takes the whole ms.
    const qint64 step = next < 0 ? ms : std::clamp<qint64>(next - TestClock::Now(), 1, ms);
    TestClock::Advance(step);
    QCoreApplication::processEvents();
    // Deferred deletions are sent here as well, so windows and boxes closed during this step are
    // gone before the next one.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    due_.remove_if([](const std::unique_ptr<AppTimer>& t) { return !t->enabled(); });
    return step;
}

void LineEcu::run(qint64 ms)
{
    for (qint64 done = 0; done < ms;)
        done += step(ms - done);
}

bool LineEcu::runUntil(const std::function<bool()>& done, qint64 ms)
{
    for (qint64 spent = 0; spent < ms;) {
        // done is asked before each step and once more after the budget runs out, so a condition
        // met by the last step still counts.
        if (done())
            return true;
        spent += step(ms - spent);
    }
    return done();
}

void LineEcu::listen()
{
    listened_ = true;
    SetLineSink([this](const QByteArray& frame) { take(frame); });
}

void LineEcu::take(const QByteArray& frame)
{
    sent.push_back(frame);
    if (clocked_) {
        // The frame is captured by value; the simulator receives it latencyMs_ later on the tests'
        // clock.
        later(latencyMs_, [this, frame] { sim.receive(frame); });
        return;
    }
    // Unclocked, the newest frame replaces any unanswered one, and a reply not yet let through is
    // dropped.
    input_ = frame;
    wire_.clear();
}

void LineEcu::putEe(int address, int value, int count)
{
    // Highest byte first: putEe(10, 0x1234, 2) writes 0x12 at 10 and 0x34 at 11.
    for (int k = count - 1; k >= 0; --k, value >>= 8)
        eeprom()[address + k] = char(value & 0xFF);
}

void LineEcu::putRam(int address, int value, int count)
{
    // Subtracting kRamBase turns a RAM address into an index of the RAM image.
    for (int k = count - 1; k >= 0; --k, value >>= 8)
        ram()[address - ecusim::EcuSim::kRamBase + k] = char(value & 0xFF);
}

void LineEcu::setFault(const QString& name, int times, int after)
{
    ecusim::EcuSim::Fault fault;
    // An unknown name fails the test and leaves the faults as they were.
    if (!ecusim::EcuSim::faultFromName(name, fault)) {
        ADD_FAILURE() << "no simulated fault is called " << name.toStdString();
        return;
    }
    sim.setFault(fault, times, after);
}

bool LineEcu::answerOne()
{
    if (!input_.isEmpty()) {
        // input_ is emptied before receive, so the same frame is never answered twice; the reply
        // arrives in wire_ through the unclocked output callback.
        const QByteArray frame = std::exchange(input_, QByteArray());
        sim.receive(frame);
    }
    // A complete frame already in the buffer lets the cutter run even when no new bytes came.
    if (wire_.isEmpty() && !HasCompleteFrame(S.RxBuffer))
        return false;
    S.RxBuffer += wire_;
    wire_.clear();
    CutFrames();
    // The operation has had its last reply and waits for a quiet line; the
    // ECU sends nothing unasked, so the line is quiet: its end comes now.
    if (wire_.isEmpty() && !HasCompleteFrame(S.RxBuffer))
        for (AppTimer* quiet : {&Timers().Prova, &Timers().Quiete})
            if (quiet->enabled())
                quiet->fire();
    return true;
}

int LineEcu::answer(int limit)
{
    int n = 0;
    // Stops as soon as no command is pending or a reply fails to come.
    while (n < limit && S.PendingCommand != PendIdle && answerOne())
        ++n;
    return n;
}

void LineEcu::answerWith(const QByteArray& frame)
{
    // The pending frame is dropped unanswered, so only `frame` reaches the buffer.
    input_.clear();
    wire_ = frame;
    answerOne();
}

QStringList LineEcu::sentText() const
{
    QStringList out;
    // mid(1, size - 2) drops the first and last bytes, the STX and ETX.
    for (const QByteArray& f : sent)
        out << QString::fromLatin1(f.mid(1, f.size() - 2));
    return out;
}
