// What the windows say while an operation waits: its frame held for the line,
// or its answer not yet come. The status lines that say it are the owner's
// and that of a window of its open over it (the cell editor over its viewer);
// once the wait is over, each says what the operation's starter said when
// it started it, or nothing, never a text left from before (unless it has
// said something else meanwhile). Used by the command engine alone.
#pragma once
#include <QString>

class TavoDialog;

// The open window that owns operation `code`, or nullptr.
TavoDialog* OwnerOf(int code);
// The owner's status as operation `code` starts, to tell afterwards whether
// its starter said something of it.
void NoteStartStatus(int code);
// The owner (and the window over it) says `text` while the wait lasts.
void SayWait(int code, const QString& text);
// The wait is over (its answer has come, or the operation ends).
void EndWait();
// True while a wait is on show.
bool WaitShown();
// Everything forgotten (the program's reset, for tests).
void ResetWaitStatus();
