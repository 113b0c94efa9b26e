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

#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

// One write in doubt and what the ECU was found to hold.
struct WriteReadBack {
    QByteArray frame;               // the write as it went out
    QByteArray reply;               // the answer it had taken (none: no answer)
    char memory = 'I';              // 'I' EEPROM, 'W' RAM
    int address = 0;
    int count = 0;
    QByteArray written;             // the hex digits written
    std::optional<QByteArray> held; // the hex digits read back; none when the read failed
    bool Known() const { return held.has_value(); }
    bool Same() const { return held && *held == written; }
    // What was read agrees with the answer it had taken: an acknowledged
    // write holds what was written, a refused one does not.
    bool AsAnswered() const;
};

enum class DoubtCause {
    LaterReply, // a later reply put the answer it had in doubt
    NoAnswer,   // it had no usable answer (its time-out, replies out of step, a self-calibration)
    Swapped,    // its verdict and another write's may have been each other's
};

struct Settlement {
    int code = -1; // the write's operation
    DoubtCause cause = DoubtCause::LaterReply;
    std::vector<WriteReadBack> writes; // in the order they went out
    // The frames of the same operation that never went out after the one
    // that got no answer (a store cut off there): what they carried was not
    // written.
    std::vector<QByteArray> unsent;
    // No later operation of the write's window has started since it: the
    // case may say the outcome on the window's status line; otherwise that
    // line holds a later operation's result, which stays.
    bool latest = true;
    // True when every write holds what was written and nothing was left
    // unsent.
    bool AllAsWritten() const;
    // True when nothing is to be told: every write was acknowledged and
    // holds what was written, or (verdicts that may have been each other's)
    // every write holds what its answer said. The windows' lines stand.
    bool AsTold() const;
    // True when every write could be read.
    bool AllKnown() const;
};

// What the operation's window and files make of the read: the case shows
// and files what was read (and "unknown" where nothing could be), and
// answers the notice's lines on it, one value a line (empty: the engine's
// own, which name the cells and what they hold). Run even when the window
// has gone: a file the write changed is put right all the same. Run again
// when a read-back it settled is voided and read again.
using SettleCase = std::function<QString(const Settlement&)>;
bool RegisterSettleCase(int code, SettleCase settle);
// Every settle case forgotten (with the reply cases).
void ClearSettleCases();

// The engine's own lines for a settlement: each write's cells and what the
// ECU holds there (or that they could not be read).
// `name` names a write's cells (default: the memory and the addresses).
QString SettleLines(const Settlement& settlement, const std::function<QString(const WriteReadBack&)>& name = {});
// The engine's lines for the frames of a write that never went out, named
// as SettleLines names them.
QString UnsentLines(const std::vector<QByteArray>& unsent,
                    const std::function<QString(const WriteReadBack&)>& name = {});
// A value of `digits` (hex, most significant byte first) as a number.
qint64 HeldNumber(const QByteArray& digits);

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

// Texts of the doubt.
constexpr int kCheckingText = 895;     // the window, while the read-back waits or runs
constexpr int kDoubtHeadText = 896;    // the notice: a later reply put an answer in doubt
constexpr int kNoAnswerHeadText = 897; // the notice: a write got no usable answer
constexpr int kNotReadHeadText = 946;  // the notice: the ECU could not be read back
constexpr int kAllAsWrittenText = 947; // the notice: every value as written
constexpr int kUnsentText = 948;       // a line of it: a value whose frame never went out
// The window once settled: what it shows was read back from the ECU, or
// could not be.
constexpr int kReadBackText = 905;
constexpr int kNotReadBackText = 906;
