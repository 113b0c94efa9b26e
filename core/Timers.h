// The program's timers. They behave as the window-system timers the program
// was designed around: Enabled and Interval properties, switching a running
// timer on again does not restart it, switching it off and on does. Tests
// drive them directly with fire() instead of waiting.
#pragma once
#include <QTimer>
#include <functional>

class AppTimer {
public:
    explicit AppTimer(int intervalMs = 1000);
    void setEnabled(bool on);
    bool enabled() const { return enabled_; }
    void setInterval(int ms);
    int interval() const { return interval_; }
    void setHandler(std::function<void()> handler) { handler_ = std::move(handler); }
    // Run the handler as a tick would (tests; also used by the real tick).
    void fire();

private:
    void ensureTimer();
    QTimer* timer_ = nullptr;
    bool enabled_ = false;
    int interval_;
    std::function<void()> handler_;
};

// The main window's timers, owned by the shared module so that the core's
// procedures work without the window.
struct CoreTimers {
    AppTimer Elaborazione{100};
    AppTimer TimeOutComandi{1000};
    AppTimer TimeOutDati{4000};
    AppTimer Lampeggio{500};
    AppTimer LampeggioC{500};
    AppTimer Riapertura{1000}; // reopening a port whose device went away
    AppTimer Assestamento{2000}; // the line settling after a command time-out
};
CoreTimers& Timers();
