// Writes in doubt, the engine's side: what the read-back's verdicts do on
// screen and in the files. The read-back itself (core/ReadBack.h) holds no
// timer and no window; the command engine feeds it and hands what each
// event leaves to do to ActOn.
#pragma once
#include "core/LineRecord.h"
#include "core/ReadBack.h"

// What an event of the read-back leaves to do: the settled batches it read
// again take back what their settle cases filed (the latest first) and
// their windows say that the ECU is read back again; each verdict runs the
// settle cases of its writes' operations, which show and file what was
// read and give their lines, each window says what it said before the
// doubt unless its case said something else, and the technician is told in
// one notice that stays until its OK (a verdict that replaces one told
// takes its box in place); the quiet line is awaited.
void ActOn(const ReadBack::Steps& steps);

// The window of operation `code` says that its write is read back
// (kCheckingText, unless an operation of its own is under way); once
// settled, what it said before comes back unless the settle case says
// something else.
void SayChecking(int code);

// Nothing of operation `code` is read back any more (a later write
// superseded it whole): its window says again what it said before.
void EndChecking(int code);

// The same once operation `code` has ended while a write of it waits to be
// read back: what its own end said was a guess, which the read-back's
// verdict replaces (it is not said again once settled).
void SayCheckingOverItsEnd(int code);

// True when `request` is a write that is read back when its answer is
// missing or in doubt: a single write, or a frame of a store of values (a
// block of the memory's is told to be programmed again: its read would
// change nothing).
bool ReadBackWhenUnanswered(const LineRecord::Request& request);
