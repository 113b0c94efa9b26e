#include "live/History.h"
#include "core/Shared.h"

// The history files come with the graph history module; until then the
// buffer is only emptied, so that the live path never overflows it.
void FlushLogBuffer()
{
    S.LogIndex = -1;
}

void ReplayLogFile() {}
