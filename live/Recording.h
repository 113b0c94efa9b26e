// The user's data recording into a vehicle's .DAT file.
#pragma once

// Writes the buffered samples to the file at RecordingPath (header lines
// first when the file is new) and empties the buffer.
void FlushRecording();
