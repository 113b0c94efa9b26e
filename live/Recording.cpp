#include "live/Recording.h"
#include "core/Shared.h"

// The recording file is written by the recording module; a recording cannot
// be started before it exists, so this only keeps the buffer in bounds.
void FlushRecording()
{
    if (S.RecordingIndex < 0 || S.RecordingPath.isEmpty())
        return;
    S.RecordingIndex = -1;
}
