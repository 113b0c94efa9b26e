// A window's own timer ticking when the test says so: the timer event the
// event loop delivers once the timer's interval has passed, so the tick goes
// through the timer and whatever its timeout is connected to, exactly as
// in the program. A stopped timer never ticks.
#pragma once
#include "core/Commands.h"
#include "core/SharedLink.h"
#include "core/Timers.h"

#include <QCoreApplication>
#include <QTimer>
#include <QTimerEvent>
#include <gtest/gtest.h>

inline void Tick(QTimer* timer)
{
    ASSERT_NE(timer, nullptr);
    ASSERT_TRUE(timer->isActive()) << timer->objectName().toStdString() << " is stopped: no tick comes";
    QTimerEvent tick(timer->timerId());
    QCoreApplication::sendEvent(timer, &tick);
}

// Nothing more comes on the line: an answer that waits for the line to stay
// quiet is final now.
inline void LineStaysQuiet()
{
    // (The read-back's proof first, then the operation's end.)
    for (AppTimer* quiet : {&Timers().Prova, &Timers().Quiete})
        if (quiet->enabled())
            quiet->fire();
}
