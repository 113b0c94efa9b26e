// What waits for the line, the command engine's part that keeps it moving:
// a frame held behind an earlier request of its letter, or behind a
// read-back of writes in doubt, says on its windows what it waits for and
// how many seconds it may still wait (Conteggio); a probe goes while what is
// held waits for an overdue reply (Sonda, its own time-out); the late-reply
// timer (Assestamento) is armed for the window end that frees what waits.
// Windows ask the engine through core/Commands.h, never here; the wiring
// installs the two ticks below. This part builds on the engine's shared
// state (core/Line.h) alone: core/Commands.cpp uses it, never the reverse.
#pragma once
#include "core/ReadBack.h"

#include <QtGlobal>

// The RAM address the engine's probe reads one byte of (the first of the
// RAM's image; reading it changes nothing in the ECU).
constexpr int kProbeRamAddress = 64;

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

// Conteggio tick: a held frame's windows say again how long it may still
// wait.
void OnHoldCountdown();
// Sonda tick: the probe had no answer within its time-out (kProbeTimeoutMs,
// core/Timers.h). It is overdue like any request, and while something is
// still held behind an overdue reply another probe goes (PumpLine), one
// within its time-out at a time.
void OnProbeTimeout();
