/*
 * Keeps one process-wide sink, built on first use, which SetLineSink replaces.
 */
#include "core/LineSink.h"

namespace {
LineSink& sink()
{
    static LineSink s;
    return s;
}
} // namespace

void SetLineSink(LineSink s) { sink() = std::move(s); }
const LineSink& CurrentLineSink() { return sink(); }
