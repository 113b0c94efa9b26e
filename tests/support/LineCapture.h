// What the program puts on the line, taken instead of being sent, and the
// frame helpers of the line tests.
#pragma once
#include "core/Line.h"
#include "core/Timers.h"
#include "core/LineSink.h"
#include "core/PendingCodes.h"
#include "support/Frames.h"

#include <QByteArray>
#include <QList>

#include <initializer_list>

// Requests on the line as if sent, for tests that cut replies without
// running an operation: the record awaits a reply to each.
inline void AwaitReplies(std::initializer_list<QByteArray> frames)
{
    for (const QByteArray& f : frames)
        TheLine().record.Sent(f, PendIdle, 0, LineNow());
}

// Takes what the program puts on the line while it lives.
class Line {
public:
    Line() { SetLineSink([this](const QByteArray& f) { sent << f; }); }
    ~Line() { SetLineSink({}); }
    QList<QByteArray> sent;
};
