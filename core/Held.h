// What waits for the line, the command engine's part that keeps it moving:
// a frame held behind an earlier request of its letter, or behind a
// read-back of writes in doubt, says on its windows what it waits for and
// how many seconds it may still wait (Conteggio); a probe goes while what is
// held waits for an overdue reply (Sonda, its own time-out); the late-reply
// timer (Assestamento) is armed for the window end that frees what waits.
// Windows ask the engine through core/Commands.h, never here.
#pragma once
#include "core/ReadBack.h"

#include <QtGlobal>

// Where the read-back stands, asked of it with the record and the time.
// What follows takes it from the caller, who asks once per look at the line
// (nothing the engine sends in between is the read-back's).
ReadBack::Stage ReadBackStage();
// True while the read-back at `stage` keeps the pending operation's frame
// held: it has the line, or waits for it before an operation that sent
// nothing yet, unless its own next read is held for its letter.
bool ReadBackFirst(ReadBack::Stage stage, qint64 now);
// The letter of what waits for the line: the pending operation's held
// frame, or the read-back's next read (0: nothing waits for a letter).
char HeldLetter(ReadBack::Stage stage, qint64 now);

// The held frame's windows say what it waits for, and the countdown runs.
void SayHeld();
// The same once the starter's own texts are shown, if still held.
void SayHeldLater();
// A probe goes when what is held waits for an overdue reply and nothing of
// the program's is within its time-out on the line.
void ProbeForOverdue(ReadBack::Stage stage, qint64 now);
// The late-reply timer armed for the next window end that frees what
// waits (or, while the line owes a reply, for the last such window).
void ArmLateReplyWait(ReadBack::Stage stage, qint64 now);
