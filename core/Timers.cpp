#include "core/Timers.h"

AppTimer::AppTimer(int intervalMs) : interval_(intervalMs) {}

void AppTimer::ensureTimer()
{
    if (timer_)
        return;
    timer_ = new QTimer(); // lives for the whole run, like the window's timers
    // A coarse timer may fire 5 % of its interval late (250 ms of a 5 s
    // time-out); the window-system timers it stands for do not.
    timer_->setTimerType(Qt::PreciseTimer);
    timer_->setInterval(interval_);
    QObject::connect(timer_, &QTimer::timeout, [this] { fire(); });
}

void AppTimer::setEnabled(bool on)
{
    if (on == enabled_)
        return;
    enabled_ = on;
    ensureTimer();
    if (on)
        timer_->start(interval_);
    else
        timer_->stop();
}

void AppTimer::setInterval(int ms)
{
    interval_ = ms;
    ensureTimer();
    timer_->setInterval(ms);
    if (enabled_)
        timer_->start(ms);
}

void AppTimer::fire()
{
    if (handler_)
        handler_();
}

CoreTimers& Timers()
{
    static CoreTimers* timers = new CoreTimers();
    return *timers;
}
