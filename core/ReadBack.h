// Writes in doubt, settled by reading the ECU.
//
// A write's answer is in doubt when a reply that no request can take comes
// within its window (core/LineRecord.h), or when a single write got no
// answer at all (its command time-out, or replies out of step). It is never
// settled by a guess: the engine reads back what the written frame covered
// (an 'I' frame's cells with 'L', a 'W' frame's with 'R', same address and
// count) once no operation is under way, and hands what it found to the
// settle case of the write's operation, which shows and files it; where the
// read fails, the value is unknown and no file takes a value that no reply
// or read showed. The technician is told in a notice that stays until its OK,
// whatever window closes meanwhile.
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
    NoAnswer,   // it had no usable answer (its time-out, replies out of step)
    Swapped,    // its verdict and another write's may have been each other's
};

struct Settlement {
    int code = -1; // the write's operation
    DoubtCause cause = DoubtCause::LaterReply;
    std::vector<WriteReadBack> writes; // in the order they went out
};

// What the operation's window and files make of the read: the case shows
// and files what was read (and "unknown" where nothing could be), and
// answers the notice's lines on it (empty: the engine's own, which name the
// cells and what they hold). Run even when the window has gone: a file the
// write changed is put right all the same.
using SettleCase = std::function<QString(const Settlement&)>;
bool RegisterSettleCase(int code, SettleCase settle);
// Every settle case forgotten (with the reply cases).
void ClearSettleCases();

// The engine's own lines for a settlement: each write's cells and what the
// ECU holds there (or that they could not be read).
// `name` names a write's cells (default: the memory and the addresses).
QString SettleLines(const Settlement& settlement, const std::function<QString(const WriteReadBack&)>& name = {});
// A value of `digits` (hex, most significant byte first) as a number.
qint64 HeldNumber(const QByteArray& digits);

// ---- the engine's side (core/Commands.cpp, core/Replies.cpp)

// Writes put in doubt: read back once the line allows, as one notice.
void QueueReadBack(const std::vector<LineRecord::Request>& writes, DoubtCause cause);
// True while a read-back waits or has a request on the line.
bool ReadBackWaiting();
bool ReadBackHasLine();
// The read-back's request on the line (0: none).
quint64 ReadBackRequest();
// Its next frame goes out when no operation is under way and no earlier
// request awaits a reply of its letter: true when it took the line.
bool StartReadBack();
// When a waiting read-back's next frame may go (its letter held until
// then); nothing when it may go now or none waits.
std::optional<qint64> ReadBackHeldUntil(qint64 now);
// A reply was taken for the read-back's request `r`.
void ReadBackReply(const LineRecord::Request& r, const QByteArray& frame);
// The read-back's request got no reply in time.
void ReadBackTimedOut();
// The link was lost or a self-calibration took the ECU: whatever waits to
// be read back is settled as unknown.
void AbortReadBack();
// Everything forgotten (the program's reset, for tests).
void ResetReadBack();

// Texts of the doubt.
constexpr int kCheckingText = 895;     // the window, while the read-back waits or runs
constexpr int kDoubtHeadText = 896;    // the notice: a later reply put an answer in doubt
constexpr int kNoAnswerHeadText = 897; // the notice: a write got no usable answer
// The window once settled: what it shows was read back from the ECU, or
// could not be.
constexpr int kReadBackText = 905;
constexpr int kNotReadBackText = 906;
