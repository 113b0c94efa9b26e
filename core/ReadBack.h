// Writes in doubt, settled by reading the ECU.
//
// A write's answer is in doubt when a reply that no request can take comes
// within its window (core/LineRecord.h), when a single write (or a store's
// frame) got no answer at all (its command time-out, replies out of step, a
// later request answered before it, a self-calibration that cut it). It is
// never settled by a guess: the engine reads back what the written frame
// covered (an 'I' frame's cells with 'L', a 'W' frame's with 'R', same
// address and count) once no operation is under way and no self-calibration
// runs, and hands what it found to the settle case of the write's
// operation, which shows and files it.
//
// A read-back is proved as any read: the writes put in doubt together are
// read one after the other, at once, and what was read stands only once the
// line has stayed quiet for kQuietLineMs after the last reply with no other
// reply of a read-back's letter. A second reply, or a stray of a letter it
// read within the windows of its reads, voids it: it is read again (twice
// at most), then told unknown. A settlement that is voided after it was
// told is replaced by what the new read finds, in place: the window and its
// files show the new values, and the notice still on screen takes the new
// text. Where the read fails, the value is unknown and no file takes a value
// that no reply or read showed. The technician is told in one notice that
// stays until its OK, whatever window closes meanwhile: one verdict for
// each write.
#pragma once
#include "core/LineRecord.h"

#include <vector>

#include "core/Settlement.h"

// ---- the engine's side (core/Commands.cpp, core/Replies.cpp)

// The window of operation `code` says that its write is read back
// (kCheckingText, unless an operation of its own is under way); once
// settled, what it said before comes back unless the settle case says
// something else.
void SayChecking(int code);

// Writes put in doubt: read back once the line allows, as one notice.
// `unsent`: frames of their operation that never went out after them.
void QueueReadBack(const std::vector<LineRecord::Request>& writes, DoubtCause cause,
                   const std::vector<QByteArray>& unsent = {});
// True while a read-back waits, has a request on the line or awaits the
// quiet line after its last reply.
bool ReadBackWaiting();
// True while it has a request on the line or awaits the quiet line: no
// operation's frame goes meanwhile.
bool ReadBackHasLine();
// The read-back's request on the line (0: none).
quint64 ReadBackRequest();
// Its next frame goes out when no operation is under way, no self-
// calibration runs and no earlier request awaits a reply of its letter:
// true when it took the line.
bool StartReadBack();
// The letter the waiting read-back's next frame is held for (0: it is not
// held, or none waits).
char ReadBackHeldLetter(qint64 now);
// A reply was taken for the read-back's request `r`.
void ReadBackReply(const LineRecord::Request& r, const QByteArray& frame);
// The read-back's request got no reply in time.
void ReadBackTimedOut();
// True while the read-back awaits the quiet line: after its last reply
// (what it read stands then), or after a void (it reads again then, once
// the voided read's own replies have come and gone).
bool ReadBackAwaitsQuiet();
// The line stayed quiet for kQuietLineMs.
void ReadBackQuietLine();
// A stray reply of `letter` at `now`: a read-back reading that letter, or
// settled with a read of it whose window holds `now`, is voided and read
// again.
void ReadBackStray(char letter, qint64 now);
// A write `frame` goes out: a settlement told of the cells it writes is no
// longer read again when a stray would void it (the cells hold the new
// write's value now, which its own answer or read-back tells).
void ReadBackSuperseded(const QByteArray& frame);
// The link was lost: whatever waits to be read back is settled as unknown.
void AbortReadBack();
// A self-calibration took the ECU: the read on the line is forgotten, and
// what waits is read from its first write once the procedure has ended (a
// batch voided too often already is settled as unknown at once).
void PauseReadBack();
// Everything forgotten (the program's reset, for tests).
void ResetReadBack();

