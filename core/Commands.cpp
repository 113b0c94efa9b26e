#include "core/Commands.h"
#include "core/LineSink.h"

QByteArray CommandFrame(char, int, int, const QByteArray&) { return {}; }
void StartOperation(int, const QByteArray&, bool) {}
void OnCommandTimeout() {}
void OnLinkLost() {}
void PutOnLine(const QByteArray& frame)
{
    if (const auto& sink = CurrentLineSink())
        sink(frame);
}
void DiscardInput() {}
