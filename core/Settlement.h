// What a read-back found of writes in doubt (core/ReadBack.h), as the
// settle cases of the writes' windows see it, and the texts the notice is
// made of.
#pragma once
#include <QByteArray>
#include <QString>
#include <algorithm>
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
    qint64 sentAt = 0;              // when the write went out, on the line's clock
    qint64 readAt = -1;             // when the read that found `held` went out (-1: none since it was queued or voided)
    // Its cells a later write decides (core/ReadBack.h), one flag a cell
    // (empty: none): no read judges them, and no notice names them.
    std::vector<bool> unjudged;
    bool Known() const { return held.has_value(); }
    bool Judged(int cell) const { return unjudged.empty() || !unjudged[size_t(cell)]; }
    // Every cell of it decided by a later write: nothing of it is judged.
    bool NoneJudged() const
    {
        return !unjudged.empty() && std::all_of(unjudged.begin(), unjudged.end(), [](bool u) { return u; });
    }
    // Every cell judged holds what was written.
    bool Same() const;
    // What was read agrees with the answer it had taken: an acknowledged
    // write holds what was written, a refused one does not.
    bool AsAnswered() const;
};

// True when a read that went out at `readAt` tells what the ECU holds after
// a write that went out at `sentAt` (both on the line's clock; -1: no read).
// The one clock for "read after the write": the time the read went out, not
// the time its reply came or its value was filed.
inline bool ReadAfter(qint64 readAt, qint64 sentAt)
{
    return readAt >= 0 && readAt > sentAt;
}

enum class DoubtCause {
    LaterReply, // a later reply put the answer it had in doubt
    NoAnswer,   // it had no answer (its time-out, a later request answered first, a self-calibration)
    Swapped,    // its verdict and another write's may have been each other's
    OutOfStep,  // its answer came with another reply beside it: neither is usable
};

// What the read found, as the one rule that both the notice and the
// window's status line tell (Settlement::Outcome).
enum class SettleOutcome {
    AsTold,        // nothing to tell: every write holds what its answer said
    Done,          // every value holds what was written, after no answer or an answer that said otherwise
    Differs,       // every value read, none left unwritten: one holds other than what was written
    NotAllWritten, // every value sent was read; one the operation was to change never went out
    NotRead,       // a value could not be read back
};

struct Settlement {
    int code = -1; // the write's operation
    DoubtCause cause = DoubtCause::LaterReply;
    std::vector<WriteReadBack> writes; // in the order they went out
    // The frames of the same operation that never went out after the one
    // that got no answer (a store cut off there): what they carried was not
    // written.
    std::vector<QByteArray> unsent;
    // ...and where no frame was queued to tell it: before a read of it was
    // answered (the writes its reply would have added, LineRecord's
    // `readCut`), or as its case found (the memory's blocks, sent one by
    // one, Settled::whole): what it was to write was not all written, even
    // where every value read holds what was sent.
    bool cutShort = false;
    // Its case's lines tell of a part of the operation alone (Settled::part).
    bool part = false;
    // The write frames of the same operation that the ECU acknowledged and
    // that are not read back with these (answered before the fault, say):
    // as their answers said, they hold what was written, which the window
    // shows. A notice that counts the operation's values counts them too.
    std::vector<QByteArray> acknowledged;
    // ...and those it refused (the refusal that ended a store, of the other
    // memory than the writes a stray put in doubt): as their answers said,
    // the ECU holds there what it held, which the window shows. Counted as
    // `acknowledged` is.
    std::vector<QByteArray> refused;
    // No later operation of the write's window has started since it: the
    // case may say the outcome on the window's status line; otherwise that
    // line holds a later operation's result, which stays.
    bool latest = true;
    // The one rule: what the notice says and what the window's status line
    // says, both from it. A frame that never went out counts as a value not
    // written unless it carries what the ECU was last known to hold (the
    // operation's UnsentHeld, below).
    SettleOutcome Outcome() const;
    // True when every write could be read.
    bool AllKnown() const;
    // True when the writes had no usable answer: nothing was told of them,
    // and the frames after them that never went out are in `unsent`.
    bool Unanswered() const;
    // True for a frame that never went out whose value the ECU was last
    // known to hold: leaving it unsent changed nothing.
    bool UnsentHeld(const QByteArray& frame) const;
    // True when a value the operation was to change was never written: a
    // frame that never went out and changes what the ECU holds, or a write
    // a reply would have added, or a write cut short (`cutShort`).
    bool LeftUnwritten() const;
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
// and the engine calls `takeBack` before the writes are read again. A case
// that finds its operation's write cut short says so (`whole` false): the
// notice then never tells every value as written.
struct Settled {
    Settled(QString text = {}, std::function<void()> back = {}) : lines(std::move(text)), takeBack(std::move(back)) {}
    QString lines;
    std::function<void()> takeBack;
    bool whole = true;
    // The lines tell of a part of the operation alone (a programming's
    // blocks, its numberplate told apart): found as written, they are named
    // as found, never summed up as every value of the operation.
    bool part = false;
};
using SettleCase = std::function<Settled(const Settlement&)>;
// What an operation's window knows beside its case. `unsentHeld`: whether
// a frame of the operation that never went out carries what the ECU was
// last known to hold (none: every such frame counts as a value not
// written). `asWrittenText`: the notice of a write
// found done in the window's own words (0: the operation's name and every
// value as written, or, with frames that never went out, every value as
// shown). `oneValue`: the operation writes one value (a cell, the T.P.S.
// minimum): found done, the notice says that value, not every value.
struct SettleKnowledge {
    std::function<bool(const QByteArray& frame)> unsentHeld = {};
    int asWrittenText = 0;
    bool oneValue = false;
};
bool RegisterSettleCase(int code, SettleCase settle, SettleKnowledge knowledge = {});
// The case registered for `code` (none: the engine's own lines).
const SettleCase* FindSettleCase(int code);
// Every settle case forgotten (with the reply cases).
void ClearSettleCases();

// One value of a settlement as the notice names it: its own line, and
// whether it matters (it holds other than what was written, it could not be
// read, or it was to change and never went out). The rest hold what was
// written (or, never sent, what they would have written).
struct NoticeLine {
    QString text; // empty: none of its own
    bool matters = true;
};
// The notice's lines on a settlement's values: each one that matters on a
// line of its own, then one line for the rest (a lone value of the rest
// with a line of its own: that line). A rest that counts a value with no
// line of its own (never sent, or acknowledged beside the read) says its
// values are held as shown: that one was not written, or not read.
QString NoticeLines(const std::vector<NoticeLine>& values);

// How the notice advises writing again what the ECU does not hold: with
// the control of the window that writes it, a button named by its face
// word (`face`, a picture id as SetButtonFaces takes it), pressed again, or
// after entering again the values the window now shows as the ECU holds
// them.
enum class Again { Press, Enter };
QString AgainAdvice(Again how, int face);
// The notice's advice line for a settlement (AgainAdvice), or nothing when
// it leaves nothing to write again: no value the ECU holds other than
// written, no value to change that never went out.
QString AdviceLine(const Settlement& settlement, Again how, int face);

// Cells of the EEPROM ('I') or the RAM ('W') as the notice names them, their
// addresses as the viewers label them (CellRangeText, core/LabelTable.h).
QString CellsName(char memory, int address, int count = 1);

// How the engine's lines show a cell's hex digits (none: as hex digits
// with their H, as the viewers label addresses).
using ShownDigits = std::function<QString(const QByteArray& digits)>;

// The engine's own lines for a settlement: each write's cells and what the
// ECU holds there (or that they could not be read), then the frames that
// never went out. `name` names a write's cells (default: the memory and the
// addresses); `shown` shows the digits.
std::vector<NoticeLine> SettleValueLines(const Settlement& settlement,
                                         const std::function<QString(const WriteReadBack&)>& name = {},
                                         const ShownDigits& shown = {});
// The same as the notice lists them (NoticeLines).
QString SettleLines(const Settlement& settlement, const std::function<QString(const WriteReadBack&)>& name = {});
// The line of a frame of a write that never went out, named `name`.
QString UnsentLine(const QString& name);
// A frame of the settlement that never went out as the notice lists it:
// that line, or, carrying what the ECU holds (Settlement::UnsentHeld), one
// of the rest with no line of its own.
NoticeLine UnsentNoticeLine(const Settlement& settlement, const QByteArray& frame, const QString& name);
// A value of a window's record read back, as the notice names it (`name`)
// and shows it (`shown`: the digits as the window shows that value): held
// as written (one of the rest), held otherwise (an entry of a list, chosen,
// not typed: no "as written"), or `notRead` when it could not be read.
NoticeLine HeldValueLine(const WriteReadBack& write, const QString& name, const ShownDigits& shown, bool entry,
                         const QString& notRead);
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
constexpr int kOneAsWrittenText = 993; // ... the one value the operation writes
constexpr int kAllAsShownText = 992;   // ... some never sent, holding what the window shows
constexpr int kUnsentText = 948;       // a line of it: a value whose frame never went out
constexpr int kOthersAsWrittenText = 916; // ... the rest, other values held as written
constexpr int kEveryAsWrittenText = 918;  // ... the rest, with nothing above it
// The rest counting values never sent (held as the window shows them, not
// written):
constexpr int kOthersAsShownText = 990;
constexpr int kOtherAsShownText = 917; // one other value
constexpr int kEveryAsShownText = 991;
constexpr int kEnterAgainText = 919;      // its advice: enter again and press a button
constexpr int kPressAgainText = 920;      // ... press a button again
constexpr int kHeldAsWrittenText = 930;   // a record's value: held as written
constexpr int kHeldOtherText = 931;       // ... held otherwise
constexpr int kHeldOtherEntryText = 983;  // ... an entry of a list held otherwise
// The window once settled: what it shows was read back from the ECU, or
// could not be.
constexpr int kReadBackText = 905;
constexpr int kNotReadBackText = 906;
