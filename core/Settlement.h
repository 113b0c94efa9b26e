// What a read-back found of writes in doubt (core/ReadBack.h), as the
// settle cases of the writes' windows see it, and the texts the notice is
// made of.
#pragma once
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
    NoAnswer,   // it had no answer (its time-out, a later request answered first, a self-calibration)
    Swapped,    // its verdict and another write's may have been each other's
    OutOfStep,  // its answer came with another reply beside it: neither is usable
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
    // True when the writes had no usable answer: none, or out of step.
    bool Unanswered() const { return cause == DoubtCause::NoAnswer || cause == DoubtCause::OutOfStep; }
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
//
// A case that files a value it read (an image file, say) answers with it how
// to take that back: a read-back voided after it was settled is no proof,
// and the engine calls `takeBack` before the writes are read again.
struct Settled {
    Settled(QString text = {}, std::function<void()> back = {}) : lines(std::move(text)), takeBack(std::move(back)) {}
    QString lines;
    std::function<void()> takeBack;
};
using SettleCase = std::function<Settled(const Settlement&)>;
bool RegisterSettleCase(int code, SettleCase settle);
// The case registered for `code` (none: the engine's own lines).
const SettleCase* FindSettleCase(int code);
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
// The write a command frame carries (its memory, cells and hex digits).
WriteReadBack WriteOfFrame(const QByteArray& frame);
// A value of `digits` (hex, most significant byte first) as a number.
qint64 HeldNumber(const QByteArray& digits);
// One settlement's part of the notice: its head, naming the operation, and
// `lines`; empty when nothing is to be told. `evenAsTold`: a notice from a
// read that was voided stands, so even a settlement as told is said.
QString NoticePart(const Settlement& s, const QString& lines, bool evenAsTold = false);

// Texts of the doubt.
constexpr int kCheckingText = 895;     // the window, while the read-back waits or runs
constexpr int kDoubtHeadText = 896;    // the notice: a later reply put an answer in doubt
constexpr int kNoAnswerHeadText = 897; // the notice: a write got no answer in time
constexpr int kOutOfStepHeadText = 984; // the notice: a write's replies came out of step
constexpr int kNotReadHeadText = 946;  // the notice: the ECU could not be read back
constexpr int kAllAsWrittenText = 947; // the notice: every value as written
constexpr int kUnsentText = 948;       // a line of it: a value whose frame never went out
// The window once settled: what it shows was read back from the ECU, or
// could not be.
constexpr int kReadBackText = 905;
constexpr int kNotReadBackText = 906;
