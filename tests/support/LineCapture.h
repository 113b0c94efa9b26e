// What the program puts on the line, taken instead of being sent, and the
// frame helpers of the line tests.
#pragma once
#include "core/LineSink.h"
#include "support/Frames.h"

#include <QByteArray>
#include <QList>

// Takes what the program puts on the line while it lives.
class Line {
public:
    Line() { SetLineSink([this](const QByteArray& f) { sent << f; }); }
    ~Line() { SetLineSink({}); }
    QList<QByteArray> sent;
};
