/*
 * Each AppTimer enters a list in creation order and makes its QTimer only when first started.
 * While the test clock runs, start sets a due time on that clock instead, and Advance fires the
 * listed timers in due order. LineNow reads whichever clock runs.
 */
#include "core/Timers.h"

#include <QElapsedTimer>

#include <algorithm>
#include <vector>

namespace {
bool g_testClock = false;
qint64 g_now = 0;

std::vector<AppTimer*>& allTimers()
{
    static std::vector<AppTimer*> timers;
    return timers;
}
} // namespace

AppTimer::AppTimer(int intervalMs) : interval_(intervalMs)
{
    allTimers().push_back(this);
}

AppTimer::~AppTimer()
{
    // Removed on destruction, so the test clock never reaches a deleted timer.
    std::erase(allTimers(), this);
    delete timer_;
}

void AppTimer::ensureTimer()
{
    if (timer_)
        return;
    timer_ = new QTimer();
    // A coarse timer may fire 5 % of its interval late (250 ms of a 5 s
    // time-out); the window-system timers it stands for do not.
    timer_->setTimerType(Qt::PreciseTimer);
    timer_->setInterval(interval_);
    QObject::connect(timer_, &QTimer::timeout, [this] { fire(); });
}

void AppTimer::start()
{
    if (g_testClock) {
        if (timer_)
            timer_->stop();
        // At least 1 ms, so a zero interval cannot fire forever at one instant; at Now 200, an
        // interval of 100 falls due at 300.
        due_ = g_now + std::max(interval_, 1);
        return;
    }
    ensureTimer();
    timer_->start(interval_);
}

void AppTimer::setEnabled(bool on)
{
    if (on == enabled_)
        return;
    enabled_ = on;
    if (on)
        start();
    else if (timer_)
        timer_->stop();
}

void AppTimer::setInterval(int ms)
{
    interval_ = ms;
    if (timer_)
        timer_->setInterval(ms);
    if (enabled_)
        start();
}

void AppTimer::fire()
{
    if (handler_)
        handler_();
}

void TestClock::Start()
{
    g_testClock = true;
    g_now = 0;
    for (AppTimer* t : allTimers())
        if (t->enabled_)
            t->start();
}

void TestClock::Stop()
{
    g_testClock = false;
    for (AppTimer* t : allTimers())
        if (t->enabled_)
            t->start();
}

bool TestClock::Running()
{
    return g_testClock;
}

qint64 TestClock::Now()
{
    return g_now;
}

void TestClock::Advance(qint64 ms)
{
    const qint64 until = g_now + std::max<qint64>(ms, 0);
    for (;;) {
        // The running timer whose tick falls due first; on a tie the one
        // made first, as the timers of one window tick in their order.
        AppTimer* next = nullptr;
        for (AppTimer* t : allTimers())
            if (t->enabled_ && t->due_ <= until && (!next || t->due_ < next->due_))
                next = t;
        // A handler that stops the test clock ends the loop.
        if (!next || !g_testClock)
            break;
        g_now = next->due_;
        // Rescheduled before the handler runs, so a handler that restarts or stops its timer has
        // the last word; a 100 ms timer due at 100, advanced by 250, fires at 100 and 200 and is
        // then due at 300.
        next->due_ = g_now + std::max(next->interval_, 1);
        next->fire();
    }
    if (g_testClock)
        g_now = until;
}

qint64 TestClock::NextDue()
{
    qint64 next = -1;
    for (AppTimer* t : allTimers())
        if (t->enabled_ && (next < 0 || t->due_ < next))
            next = t->due_;
    return next;
}

CoreTimers& Timers()
{
    static CoreTimers* timers = new CoreTimers();
    return *timers;
}

qint64 LineNow()
{
    if (TestClock::Running())
        return TestClock::Now();
    static QElapsedTimer clock;
    if (!clock.isValid())
        clock.start();
    return clock.elapsed();
}
