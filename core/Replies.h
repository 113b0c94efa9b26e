// Replies of the ECU to the program's commands, and the steps that every
// operation's reply case shares.
//
// The ECU answers each command frame with one reply frame whose letter is the
// command letter in lower case: 'l' (EEPROM read), 'i' (EEPROM write
// acknowledgement), 'r' (RAM read), 'w' (RAM write acknowledgement).
// The ECU answers in the order it is asked. OnEepromReply and OnRamReply
// hand a reply to the record of what the line owes (core/LineRecord.h),
// once: the request that takes it is the oldest awaiting its letter, and
// the older ones still awaiting are proved unanswered (a write among them
// is read back). A frame without a reply's form (IsReplyFrame) is line
// noise and dropped; a reply no request takes is a stray, evidence against
// the answered writes of its letter in its window (they are read back) and
// against a read-back that read that letter. A write acknowledged
// supersedes the writes in doubt before it over its cells. A reply taken
// for the read-back (core/ReadBack.h), the probe, or a request whose
// operation has ended is accounted for there. A reply taken for the pending operation's request
// runs the case registered for (S.PendingCommand, letter); only the pairs
// the operation table serves can be registered. A reply while another of
// its letter already waits behind it with no request to take it, or a stray
// of a letter its reads took while it awaits the quiet line, proves the
// replies out of step: the operation fails (FailOutOfStep,
// core/Commands.h). A served pair without a case is dropped without
// touching anything. Each subsystem registers its cases beside the window
// they serve; the wiring point installs them all.
#pragma once
#include "core/Frame.h"

#include <QByteArray>
#include <functional>

// Called by the frame cutter with one whole frame, STX through ETX: true
// when a request took it (it spends the tick), false for a stray or noise.
bool OnEepromReply(QByteArray& frame); // 'l' and 'i'
bool OnRamReply(QByteArray& frame);    // 'r' and 'w'

// ---- registration

using ReplyCase = std::function<void(const QByteArray& frame)>;

// Install the case of one operation for one reply letter (replacing an
// earlier one). Refused (false) for a pair the operation table does not serve.
bool RegisterReplyCase(int code, char letter, ReplyCase handler);

// The same for a reply that ends its operation (a single frame, or the last
// of a chain): the case runs once the line has stayed quiet after it
// (EndOnQuietLine), so that a reply that came for an earlier request and the
// one for this request never both pass.
bool RegisterFinalReply(int code, char letter, ReplyCase handler);

// Every case forgotten (tests, before the wiring installs them again).
void ClearReplyCases();

// ---- steps the cases share
//
// Before a case runs, the dispatcher has switched the command time-out off
// and, for a read reply, checked that the payload holds exactly two
// upper-case hex digits for every byte the frame on the line asked for; a
// reply that fails the check ends the operation with its failure text, so
// no case ever sees it. A write acknowledgement is counted for the pending
// operation; a refusal after good ones is told as a write left partly done.

// (A reply's payload and the acknowledgement test: ReplyPayload and
// IsGoodAck, core/Frame.h.)

// Cursor step: advance the operation's cursor (SequenceStep or
// SequenceStep2) and return the new value, the index of the record the reply
// belongs to. The first reply of an operation gets index 0.
int CursorStep(int& cursor);

// Queue step: drop the answered frame from CommandQueue; when another frame
// follows, switch the data time-out off, send it (SendStep) and return
// true; when the queue is empty return false: the case ends its operation.
bool QueueStep();

// Frames made from a reply (a write sequence's derived writes) join the end
// of the pending operation's queue: its queue steps send them in turn.
void AddToQueue(const QByteArray& frames);

// End of the operation, the common part: nothing pending, the arrow
// pointer, and the data time-out switched on when the case's operation does
// so. The window, its controls and its text are the case's own.
void EndOperation(bool dataTimeoutOn);


