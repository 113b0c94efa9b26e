// The program's timers. They behave as the window-system timers the program
// was designed around: Enabled and Interval properties, switching a running
// timer on again does not restart it, switching it off and on does. Tests
// drive them directly with fire() instead of waiting, or run them on a clock
// of their own (TestClock below).
#pragma once
#include <QTimer>
#include <QtGlobal>
#include <array>
#include <functional>

class AppTimer {
public:
    explicit AppTimer(int intervalMs = 1000);
    ~AppTimer();
    AppTimer(const AppTimer&) = delete;
    AppTimer& operator=(const AppTimer&) = delete;
    void setEnabled(bool on);
    bool enabled() const { return enabled_; }
    void setInterval(int ms);
    int interval() const { return interval_; }
    void setHandler(std::function<void()> handler) { handler_ = std::move(handler); }
    // Run the handler as a tick would (tests; also used by the real tick).
    void fire();

private:
    friend struct TestClock;
    void ensureTimer();
    void start(); // (re)starts the interval now
    QTimer* timer_ = nullptr;
    bool enabled_ = false;
    int interval_;
    qint64 due_ = 0; // on the test clock: when the next tick comes
    std::function<void()> handler_;
};

// A clock the tests move by hand. While it runs, no timer ticks on its own:
// Advance(ms) moves the clock on and ticks every running timer whose
// interval has passed, in the order their ticks fall due, as the real
// clock would over that time (a timer switched on or off by a tick takes
// effect at that very moment). The program's timers then cost a test no
// real time at all.
struct TestClock {
    static void Start(); // the clock at 0; running timers restart on it
    static void Stop();  // back to the real clock; running timers restart on it
    static bool Running();
    static qint64 Now();
    static void Advance(qint64 ms);
    // When the next running timer ticks; -1 when none runs.
    static qint64 NextDue();
};

// The line's clock (ms), as the engine times every request: the tests'
// clock while it runs, else the time since the start.
qint64 LineNow();

// The link's times, in milliseconds.
// The processing tick: the frame cutter hands on one frame a tick.
constexpr int kTickMs = 100;
// Without live frames (or self-calibration frames) for this long the link
// counts as lost (the data time-out).
constexpr int kDataTimeoutMs = 4000;
// Every frame's reply is waited for this long (the command time-out).
constexpr int kCommandTimeoutMs = 5000;
// The command time-out's interval while no frame has set its own: every
// sender sets kCommandTimeoutMs before switching it on.
constexpr int kCommandTimeoutIdleMs = 1000;
// Replies carry no address: an operation whose last reply has come ends only
// once the line has stayed free of replies this long after it.
constexpr int kQuietLineMs = 300;
// A probe (a one-byte read whose answer proves an overdue reply lost) that
// has had no answer this long is overdue, and the next goes: shorter than
// the command time-out, so that an ECU silent for a while meets a probe
// soon after it answers again and what was held goes within a few seconds.
// A probe's late answer still counts (its window is any request's).
constexpr int kProbeTimeoutMs = 2500;
// A request that has had no answer this long: its windows say that the ECU's
// answer is waited for.
constexpr int kAnswerWaitMs = 500;
// A request's reply may come this long after its command time-out: its
// window (core/LineRecord.h) is kCommandTimeoutMs + kLateReplyMs from the
// moment it went out. A reply 30 s after its request is no longer waited for.
constexpr int kLateReplyMs = 25000;
// The live-data window's LED animation steps this often; a blink timer
// switched on takes its first step at once (kBlinkStartMs).
constexpr int kBlinkMs = 500;
constexpr int kBlinkStartMs = 1;

// The main window's timers, owned by the shared module so that the core's
// procedures work without the window.
struct CoreTimers {
    AppTimer Elaborazione{kTickMs};
    AppTimer TimeOutComandi{kCommandTimeoutIdleMs};
    AppTimer TimeOutDati{kDataTimeoutMs};
    AppTimer Lampeggio{kBlinkMs};
    AppTimer LampeggioC{kBlinkMs};
    AppTimer Riapertura{1000}; // reopening a port whose device is not there
    AppTimer Assestamento{kLateReplyMs}; // a window of the record ends: what it held may go
    AppTimer Quiete{kQuietLineMs};       // the line kept quiet after an operation's last reply
    AppTimer Attesa{kAnswerWaitMs};      // a request without an answer yet: the wait is said
    AppTimer Conteggio{1000};            // a held frame's wait: its seconds said again
    AppTimer Sonda{kProbeTimeoutMs};     // the probe's time-out
    // The read-back's own: its read's command time-out, and the quiet line
    // that proves what it read. An operation's request and end never share
    // them, so each tick has one meaning whatever else is on the line.
    AppTimer Rilettura{kCommandTimeoutMs};
    AppTimer Prova{kQuietLineMs};

    // Every one of them, for what is done to all (the program's reset).
    std::array<AppTimer*, 13> All()
    {
        return {&Elaborazione, &TimeOutComandi, &TimeOutDati, &Lampeggio, &LampeggioC, &Riapertura,
                &Assestamento, &Quiete, &Attesa, &Conteggio, &Sonda, &Rilettura, &Prova};
    }
};
CoreTimers& Timers();
