#include "core/ReadBack.h"

#include "core/Commands.h"
#include "core/Dialog.h"
#include "core/Line.h"
#include "core/Messaggio.h"
#include "core/Operations.h"
#include "core/PendingCodes.h"
#include "core/Replies.h"
#include "core/SharedApp.h"
#include "core/SharedProcs.h"
#include "core/SharedSelfCal.h"
#include "core/Timers.h"
#include "core/Ui.h"
#include "core/WaitStatus.h"
#include "core/Windows.h"

#include <QLabel>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <deque>
#include <map>
#include <memory>

SHARED_STATE(SharedApp, SharedSelfCal);

namespace {
// The notice a batch was told in, while it may still be replaced.
struct Told {
    QPointer<Messaggio> box;
    QString text;
};

// A window that says kCheckingText for a write in doubt, and what it said
// before: once the write is settled, a status line the settle case left at
// kCheckingText says that again (a write that got no answer: nothing).
struct Checking {
    QPointer<TavoDialog> window;
    QString before;
};
std::map<int, Checking>& checking()
{
    static std::map<int, Checking> windows;
    return windows;
}

// The writes put in doubt at one moment: read back one after the other, at
// once, proved by the quiet line after the last read, and told in one
// notice.
struct Batch {
    DoubtCause cause = DoubtCause::LaterReply;
    std::vector<WriteReadBack> writes;
    std::vector<LineRecord::Request> requests; // the writes' records, in the same order
    std::map<quint64, std::vector<QByteArray>> unsent; // by the writes' run
    size_t next = 0;       // the write to read next
    int voids = 0;         // reads of it voided so far
    bool voided = false;   // voided while its read was on the line
    // The letters it has read and when their windows end: a stray of one of
    // them within its window voids what was read.
    std::vector<std::pair<char, qint64>> reads;
    std::shared_ptr<Told> told = std::make_shared<Told>();
    // Its windows: what each said before kCheckingText, and what it said
    // once settled (a read again says kCheckingText over that again).
    std::map<int, Checking> checking;
    std::map<int, QString> said;
};

// The read of `batch` is settled for operation `code`: its window says again
// what it said before the read-back, unless the settle case said something
// else; what it says now is kept, for a read again.
void endChecking(Batch& batch, int code)
{
    if (!batch.checking.count(code)) {
        const auto at = checking().find(code);
        batch.checking[code] = at != checking().end() ? at->second : Checking{OwnerOf(code), QString()};
        if (at != checking().end())
            checking().erase(at);
    }
    const Checking& c = batch.checking[code];
    TavoDialog* w = c.window;
    if (!w || WindowGoing(w) || !w->Segnalazione)
        return;
    if (w->Segnalazione->text() == Txt(kCheckingText))
        w->SayText(c.before);
    batch.said[code] = w->Segnalazione->text();
}

// A settled batch is read again: its windows that still say what it told
// say that the ECU is read back again.
void sayCheckingAgain(const Batch& batch)
{
    for (const auto& [code, text] : batch.said) {
        const auto at = batch.checking.find(code);
        TavoDialog* w = at != batch.checking.end() ? at->second.window.data() : nullptr;
        if (w && !WindowGoing(w) && w->Segnalazione && w->Segnalazione->text() == text)
            w->SayText(Txt(kCheckingText));
    }
}

constexpr int kMostVoids = 2; // reads again after a void, at most


// What a batch told of a write that could not be read back: when that write
// is read again (its own late reply, or a later answer proved it will not
// come), the new read replaces what was told, in place.
struct Unread {
    std::shared_ptr<Told> told;
    std::map<int, Checking> checking;
    std::map<int, QString> said;
};

struct ReadBackState {
    std::deque<Batch> queue;   // waiting or being read (the front)
    std::deque<Batch> settled; // told, while a read's window still runs
    std::map<quint64, Unread> unread; // by the write's request
    quint64 request = 0;       // the read on the line
    bool proving = false;      // the front's reads all answered: the quiet line awaited
    bool settling = false;     // the front voided: the quiet line awaited before it is read again
    quint64 run = 0;
};

ReadBackState& state()
{
    static ReadBackState s;
    return s;
}

QByteArray readFrameFor(const WriteReadBack& w)
{
    return CommandFrame(w.memory == 'W' ? 'R' : 'L', w.address, w.count);
}

char readLetterFor(const WriteReadBack& w)
{
    return w.memory == 'W' ? 'r' : 'l';
}

// The batch is read: each operation's settle case shows and files what was
// found, and the technician is told in one notice that stays until its OK.
// A batch read again after a void replaces what it told: the notice still
// on screen takes the new text.
void settle(Batch& batch)
{
    // A write the ECU could not be read back at is not settled: the next
    // evidence against it, or its own late reply, has it read again.
    for (size_t k = 0; k < batch.writes.size(); ++k)
        if (!batch.writes[k].Known())
            TheLine().record.Unsettled(batch.requests[k].id);
    // (Writes no longer in the record are past reading again.)
    std::erase_if(state().unread, [](const auto& u) { return !TheLine().record.Find(u.first); });
    // The writes of one operation's run together, in the order sent.
    std::vector<quint64> runs;
    std::vector<Settlement> settlements;
    for (size_t k = 0; k < batch.writes.size(); ++k) {
        const LineRecord::Request& r = batch.requests[k];
        auto at = std::find(runs.begin(), runs.end(), r.run);
        if (at == runs.end()) {
            runs.push_back(r.run);
            Settlement s;
            s.code = r.code;
            s.cause = batch.cause;
            const auto unsent = batch.unsent.find(r.run);
            if (unsent != batch.unsent.end())
                s.unsent = unsent->second;
            s.latest = LatestRunOf(r.code, r.run);
            settlements.push_back(std::move(s));
            at = runs.end() - 1;
        }
        settlements[static_cast<size_t>(at - runs.begin())].writes.push_back(batch.writes[k]);
    }
    QStringList parts;
    QStringList lines; // each settlement's
    for (const Settlement& s : settlements) {
        const SettleCase* settleCase = FindSettleCase(s.code);
        const QString text = settleCase ? (*settleCase)(s).lines : QString();
        endChecking(batch, s.code);
        lines << (text.isEmpty() ? SettleLines(s) : text);
        const QString part = NoticePart(s, lines.last());
        // (Two writes found alike, told alike: said once.)
        if (!part.isEmpty() && !parts.contains(part))
            parts << part;
    }
    if (S.MainClosing)
        return;
    const std::shared_ptr<Told> told = batch.told;
    // A notice on screen from a read that was voided says what the new read
    // found, even when that is nothing new: every value as written, or what
    // the ECU holds where a refusal stands.
    if (parts.isEmpty() && !told->text.isEmpty())
        for (size_t k = 0; k < settlements.size(); ++k)
            parts << NoticePart(settlements[k], lines[qsizetype(k)], true);
    if (parts.isEmpty())
        return;
    // A write not read is remembered with what was told of it.
    for (size_t k = 0; k < batch.writes.size(); ++k)
        if (!batch.writes[k].Known())
            state().unread[batch.requests[k].id] = {told, batch.checking, batch.said};
    const QString notice = parts.join(QStringLiteral("\n\n"));
    // Out of the reply handler or the tick that settled it; nothing waits on
    // the box, so the line is served while it shows.
    QTimer::singleShot(0, DeferredOwner(), [notice, told] {
        if (S.MainClosing)
            return;
        if (told->box) {
            ReplaceNotice(told->box, notice);
        } else if (told->text != notice) {
            told->box = TellNotice(notice, Icon::Exclamation);
        }
        told->text = notice;
    });
}

// The batch's reads so far no longer stand: read from its first write again,
// or, voided too often, told unknown.
void readAgainOrGiveUp(Batch& batch)
{
    batch.voided = false;
    batch.reads.clear();
    for (WriteReadBack& w : batch.writes)
        w.held.reset();
    batch.next = batch.voids > kMostVoids ? batch.writes.size() : 0;
}

// The front batch is done (read, proved or failed): settled, and kept while
// a stray may still void it.
void settleFront()
{
    ReadBackState& rb = state();
    Batch done = std::move(rb.queue.front());
    rb.queue.pop_front();
    settle(done);
    const qint64 now = LineNow();
    if (std::any_of(done.reads.begin(), done.reads.end(), [now](const auto& r) { return r.second > now; }))
        rb.settled.push_back(std::move(done));
}

void armQuiet()
{
    AppTimer& quiet = Timers().Quiete;
    quiet.setEnabled(false);
    quiet.setInterval(kQuietLineMs);
    quiet.setEnabled(true);
}

// The front batch was voided: it is read again from its first write (or,
// voided too often, settled as unknown) once the read on the line has had
// its answer and the line has then stayed quiet, so that the voided reads'
// own replies, still on their way, are not taken for the new reads.
void voidFront()
{
    ReadBackState& rb = state();
    Batch& batch = rb.queue.front();
    ++batch.voids;
    if (rb.request) {
        batch.voided = true;
        return;
    }
    rb.proving = false;
    rb.settling = true;
    armQuiet();
}

void stopTimeout()
{
    Timers().TimeOutComandi.setEnabled(false);
}
} // namespace

void SayChecking(int code)
{
    TavoDialog* owner = OwnerOf(code);
    if (!owner || WindowGoing(owner) || !owner->Segnalazione || owner->OwnOperationPending())
        return;
    const QString now = owner->Segnalazione->text();
    if (now != Txt(kCheckingText))
        checking()[code] = {owner, now};
    owner->OperationInDoubt(code, kCheckingText);
}

void QueueReadBack(const std::vector<LineRecord::Request>& writes, DoubtCause cause, const std::vector<QByteArray>& unsent)
{
    Batch batch;
    batch.cause = cause;
    for (const LineRecord::Request& r : writes) {
        WriteReadBack w = WriteOfFrame(r.frame);
        if (w.address < 0 || w.count <= 0)
            continue;
        if (r.answered)
            w.reply = r.reply;
        batch.writes.push_back(std::move(w));
        batch.requests.push_back(r);
    }
    if (batch.writes.empty())
        return;
    if (!unsent.empty())
        batch.unsent[batch.requests.back().run] = unsent;
    // A write read again after a read that failed replaces what was told.
    for (const LineRecord::Request& r : batch.requests) {
        const auto at = state().unread.find(r.id);
        if (at == state().unread.end())
            continue;
        batch.told = at->second.told;
        batch.checking = at->second.checking;
        batch.said = at->second.said;
        state().unread.erase(at);
        sayCheckingAgain(batch);
        break;
    }
    state().queue.push_back(std::move(batch));
}

bool ReadBackWaiting()
{
    return !state().queue.empty();
}

bool ReadBackHasLine()
{
    return state().request != 0 || ReadBackAwaitsQuiet();
}

bool ReadBackAwaitsQuiet()
{
    return state().proving || state().settling;
}

quint64 ReadBackRequest()
{
    return state().request;
}

char ReadBackHeldLetter(qint64 now)
{
    const ReadBackState& rb = state();
    if (ReadBackHasLine() || rb.queue.empty())
        return 0;
    const Batch& batch = rb.queue.front();
    const char letter = readLetterFor(batch.writes[batch.next]);
    return TheLine().record.Awaits(letter, now) ? letter : 0;
}

bool StartReadBack()
{
    ReadBackState& rb = state();
    // Nothing is read while the ECU runs a procedure of its own.
    if (ReadBackHasLine() || rb.queue.empty() || S.SpecialMode != -1)
        return false;
    const qint64 now = LineNow();
    if (ReadBackHeldLetter(now))
        return false;
    Batch& batch = rb.queue.front();
    const WriteReadBack& w = batch.writes[batch.next];
    const QByteArray frame = readFrameFor(w);
    if (!rb.run)
        rb.run = NewRun();
    rb.request = TheLine().record.Sent(frame, PendReadBack, rb.run, now);
    batch.reads.emplace_back(readLetterFor(w), now + kCommandTimeoutMs + kLateReplyMs);
    AppTimer& timeout = Timers().TimeOutComandi;
    timeout.setEnabled(false);
    timeout.setInterval(kCommandTimeoutMs);
    TransmitFrame(frame);
    timeout.setEnabled(true);
    return true;
}

void ReadBackReply(const LineRecord::Request& r, const QByteArray& frame)
{
    ReadBackState& rb = state();
    if (r.id != rb.request || rb.queue.empty())
        return; // the late reply of a read that got none in time
    rb.request = 0;
    stopTimeout();
    Batch& batch = rb.queue.front();
    if (batch.voided) {
        batch.voided = false;
        rb.settling = true;
        armQuiet();
        return;
    }
    // Two hex digits a byte, as every read reply is checked: a reply of
    // another length is no proof of anything.
    const QByteArray payload = ReplyPayload(frame);
    WriteReadBack& w = batch.writes[batch.next];
    if (payload.size() != 2 * w.count) {
        voidFront();
        return;
    }
    w.held = payload;
    if (++batch.next < batch.writes.size())
        return; // the next read goes at once (PumpLine)
    // Every read answered: it stands once the line has stayed quiet.
    rb.proving = true;
    armQuiet();
}

void ReadBackTimedOut()
{
    ReadBackState& rb = state();
    TheLine().record.TimedOut(rb.request);
    rb.request = 0;
    stopTimeout();
    if (rb.queue.empty())
        return;
    // The ECU answers nothing now: the writes not read yet are unknown
    // (those read before stand: the line stayed quiet after them); a batch
    // voided meanwhile has nothing that stands.
    Batch& batch = rb.queue.front();
    for (size_t k = batch.voided ? 0 : batch.next; k < batch.writes.size(); ++k)
        batch.writes[k].held.reset();
    settleFront();
}

void ReadBackQuietLine()
{
    ReadBackState& rb = state();
    Timers().Quiete.setEnabled(false);
    if (rb.settling && !rb.queue.empty()) {
        rb.settling = false;
        Batch& batch = rb.queue.front();
        readAgainOrGiveUp(batch);
        if (batch.next >= batch.writes.size())
            settleFront();
        return;
    }
    rb.settling = false;
    if (!rb.proving)
        return;
    rb.proving = false;
    settleFront();
}

void ReadBackStray(char letter, qint64 now)
{
    if (letter != 'l' && letter != 'r')
        return;
    ReadBackState& rb = state();
    const auto readsIt = [letter, now](const Batch& b) {
        return std::any_of(b.reads.begin(), b.reads.end(),
                           [letter, now](const auto& r) { return r.first == letter && r.second > now; });
    };
    if (!rb.queue.empty() && rb.settling && readsIt(rb.queue.front()))
        armQuiet(); // a voided read's own reply: the quiet line starts again
    else if (!rb.queue.empty() && (rb.request || rb.proving) && readsIt(rb.queue.front()))
        voidFront();
    // A settlement already told: read again, and its notice replaced.
    std::deque<Batch> keep;
    for (Batch& b : rb.settled) {
        if (!readsIt(b)) {
            if (std::any_of(b.reads.begin(), b.reads.end(), [now](const auto& r) { return r.second > now; }))
                keep.push_back(std::move(b));
            continue;
        }
        ++b.voids;
        readAgainOrGiveUp(b);
        if (b.next >= b.writes.size()) {
            settle(b);
        } else {
            sayCheckingAgain(b);
            rb.queue.push_back(std::move(b));
        }
    }
    rb.settled = std::move(keep);
}

void ReadBackSuperseded(const QByteArray& frame)
{
    const WriteReadBack next = WriteOfFrame(frame);
    if (next.address < 0 || next.count <= 0)
        return;
    const auto overlaps = [&next](const Batch& b) {
        return std::any_of(b.writes.begin(), b.writes.end(), [&next](const WriteReadBack& w) {
            return w.memory == next.memory && w.address < next.address + next.count && next.address < w.address + w.count;
        });
    };
    std::erase_if(state().settled, overlaps);
}

void AbortReadBack()
{
    ReadBackState& rb = state();
    rb.request = 0;
    rb.proving = false;
    rb.settling = false;
    rb.settled.clear();
    rb.unread.clear();
    std::deque<Batch> batches = std::exchange(rb.queue, {});
    for (Batch& b : batches) {
        for (WriteReadBack& w : b.writes)
            w.held.reset();
        settle(b);
    }
}

void PauseReadBack()
{
    ReadBackState& rb = state();
    const bool active = rb.request || rb.proving || rb.settling;
    rb.request = 0;
    rb.proving = false;
    rb.settling = false;
    Timers().Quiete.setEnabled(false);
    if (active && !rb.queue.empty()) {
        Batch& batch = rb.queue.front();
        readAgainOrGiveUp(batch);
        // Voided too often already: it has given up, and nothing is left
        // to read for it after the procedure.
        if (batch.next >= batch.writes.size())
            settleFront();
    }
}

void ResetReadBack()
{
    state() = {};
    checking().clear();
}
