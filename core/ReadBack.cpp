#include "core/ReadBack.h"

#include "core/Commands.h"
#include "core/Line.h"
#include "core/Messaggio.h"
#include "core/PendingCodes.h"
#include "core/Replies.h"
#include "core/SharedApp.h"
#include "core/SharedProcs.h"
#include "core/Timers.h"
#include "core/Ui.h"
#include "core/Windows.h"

#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <deque>
#include <map>

SHARED_STATE(SharedApp);

namespace {
// The writes put in doubt at one moment: read back one after the other, and
// told in one notice once the last has been read (or could not be).
struct Batch {
    DoubtCause cause = DoubtCause::LaterReply;
    std::vector<WriteReadBack> writes;
    std::vector<LineRecord::Request> requests; // the writes' records, in the same order
    size_t next = 0;                           // the write to read next
};

struct ReadBackState {
    std::deque<Batch> batches;
    quint64 request = 0; // the read on the line
    quint64 run = 0;
};

ReadBackState& state()
{
    static ReadBackState s;
    return s;
}

std::map<int, SettleCase>& settleCases()
{
    static std::map<int, SettleCase> cases;
    return cases;
}

WriteReadBack fromFrame(const QByteArray& frame)
{
    WriteReadBack w;
    w.frame = frame;
    w.memory = frame.size() > 1 ? frame.at(1) : 'I';
    w.address = CommandField(frame, 2);
    w.count = CommandField(frame, 5);
    w.written = frame.size() > 9 ? frame.mid(8, frame.size() - 9) : QByteArray();
    return w;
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
// found, and the technician is told in a notice that stays until its OK.
void settle(const Batch& batch)
{
    // A write the ECU could not be read back at is not settled: the next
    // evidence against it, or its own late reply, has it read again.
    for (size_t k = 0; k < batch.writes.size(); ++k)
        if (!batch.writes[k].Known())
            TheLine().record.Unsettled(batch.requests[k].id);
    // The writes of one operation's run together, in the order sent.
    std::vector<quint64> runs;
    std::vector<Settlement> settlements;
    for (size_t k = 0; k < batch.writes.size(); ++k) {
        const LineRecord::Request& r = batch.requests[k];
        const auto at = std::find(runs.begin(), runs.end(), r.run);
        if (at == runs.end()) {
            runs.push_back(r.run);
            settlements.push_back({r.code, batch.cause, {}});
        }
        settlements[static_cast<size_t>(std::find(runs.begin(), runs.end(), r.run) - runs.begin())].writes.push_back(
            batch.writes[k]);
    }
    QStringList lines;
    for (const Settlement& s : settlements) {
        const auto found = settleCases().find(s.code);
        QString text = found != settleCases().end() && found->second ? found->second(s) : QString();
        lines << (text.isEmpty() ? SettleLines(s) : text);
    }
    // Verdicts that may have been each other's, found as they were taken:
    // nothing on screen changed, nothing to tell.
    const bool asAnswered = std::all_of(batch.writes.begin(), batch.writes.end(),
                                        [](const WriteReadBack& w) { return w.AsAnswered(); });
    if (lines.isEmpty() || S.MainClosing || (batch.cause == DoubtCause::Swapped && asAnswered))
        return;
    const QString notice =
        Txt(batch.cause == DoubtCause::NoAnswer ? kNoAnswerHeadText : kDoubtHeadText) + QLatin1Char('\n') + lines.join('\n');
    // Out of the reply handler or the tick that settled it; nothing waits on
    // the box, so the line is served while it shows.
    QTimer::singleShot(0, DeferredOwner(), [notice] {
        if (!S.MainClosing)
            TellLasting(notice, Icon::Exclamation);
    });
}

// The read on the line has its answer (or none): the next write of its
// batch is read next, and a batch read whole is settled.
void readDone(std::optional<QByteArray> held)
{
    ReadBackState& rb = state();
    rb.request = 0;
    Timers().TimeOutComandi.setEnabled(false);
    if (rb.batches.empty())
        return;
    Batch& batch = rb.batches.front();
    if (batch.next < batch.writes.size())
        batch.writes[batch.next++].held = std::move(held);
    // A read that got no answer: the ECU answers none now; the writes left
    // in the batch are unknown too.
    if (!batch.writes[batch.next - 1].held)
        batch.next = batch.writes.size();
    if (batch.next < batch.writes.size())
        return;
    const Batch done = std::move(batch);
    rb.batches.pop_front();
    settle(done);
}
} // namespace

bool WriteReadBack::AsAnswered() const
{
    if (!held || reply.isEmpty())
        return false;
    const bool acknowledged = reply.size() >= 4 && reply.at(2) == 'o' && reply.at(3) == 'k';
    return acknowledged == Same();
}

bool RegisterSettleCase(int code, SettleCase settle)
{
    settleCases()[code] = std::move(settle);
    return true;
}

qint64 HeldNumber(const QByteArray& digits)
{
    bool ok = false;
    const qint64 value = digits.toLongLong(&ok, 16);
    return ok ? value : -1;
}

QString SettleLines(const Settlement& settlement, const std::function<QString(const WriteReadBack&)>& name)
{
    QStringList lines;
    for (const WriteReadBack& w : settlement.writes) {
        const QString cells = w.count > 1 ? QStringLiteral("%1-%2").arg(w.address).arg(w.address + w.count - 1)
                                          : QString::number(w.address);
        const QString what = name ? name(w) : Txt(w.memory == 'W' ? 899 : 898).arg(cells);
        if (!w.Known())
            lines << Txt(904).arg(what);
        else if (w.Same())
            lines << Txt(902).arg(what, QString::fromLatin1(w.written));
        else
            lines << Txt(903).arg(what, QString::fromLatin1(*w.held), QString::fromLatin1(w.written));
    }
    return lines.join('\n');
}

void QueueReadBack(const std::vector<LineRecord::Request>& writes, DoubtCause cause)
{
    Batch batch;
    batch.cause = cause;
    for (const LineRecord::Request& r : writes) {
        WriteReadBack w = fromFrame(r.frame);
        if (w.address < 0 || w.count <= 0)
            continue;
        if (r.answered)
            w.reply = r.reply;
        batch.writes.push_back(std::move(w));
        batch.requests.push_back(r);
    }
    if (!batch.writes.empty())
        state().batches.push_back(std::move(batch));
}

bool ReadBackWaiting()
{
    return !state().batches.empty();
}

bool ReadBackHasLine()
{
    return state().request != 0;
}

quint64 ReadBackRequest()
{
    return state().request;
}

std::optional<qint64> ReadBackHeldUntil(qint64 now)
{
    const ReadBackState& rb = state();
    if (rb.request || rb.batches.empty())
        return std::nullopt;
    const Batch& batch = rb.batches.front();
    return TheLine().record.HeldUntil(readLetterFor(batch.writes[batch.next]), now);
}

bool StartReadBack()
{
    ReadBackState& rb = state();
    if (rb.request || rb.batches.empty())
        return false;
    const qint64 now = LineNow();
    if (ReadBackHeldUntil(now))
        return false;
    const Batch& batch = rb.batches.front();
    const QByteArray frame = readFrameFor(batch.writes[batch.next]);
    if (!rb.run)
        rb.run = NewRun();
    rb.request = TheLine().record.Sent(frame, PendReadBack, rb.run, now);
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
    if (r.id != rb.request)
        return; // the late reply of a read that got none in time
    const QByteArray payload = ReplyPayload(frame);
    const Batch& batch = rb.batches.front();
    const WriteReadBack& w = batch.writes[batch.next];
    // Two hex digits a byte, as every read reply is checked.
    if (payload.size() == 2 * w.count)
        readDone(payload);
    else
        readDone(std::nullopt);
}

void ReadBackTimedOut()
{
    readDone(std::nullopt);
}

void AbortReadBack()
{
    ReadBackState& rb = state();
    rb.request = 0;
    std::deque<Batch> batches = std::exchange(rb.batches, {});
    for (const Batch& b : batches)
        settle(b);
}

void ResetReadBack()
{
    state() = {};
}

void ClearSettleCases()
{
    settleCases().clear();
}
