#include "core/ReadBack.h"

#include "core/Frame.h"
#include "core/PendingCodes.h"
#include "core/Timers.h"

#include <algorithm>
#include <utility>

namespace {

QByteArray readFrameFor(const WriteReadBack& w)
{
    return CommandFrame(w.memory == 'W' ? 'R' : 'L', w.address, w.count);
}

char readLetterFor(const WriteReadBack& w)
{
    return w.memory == 'W' ? 'r' : 'l';
}

// How much a cause says: a write that had no usable answer heads the
// notice over one whose answer a later reply put in doubt.
int weight(DoubtCause cause)
{
    switch (cause) {
    case DoubtCause::LaterReply: return 0;
    case DoubtCause::Swapped: return 1;
    case DoubtCause::NoAnswer: return 2;
    case DoubtCause::OutOfStep: return 3;
    }
    return 0;
}

// The cells of `w` that a write `later` decides (empty: none): those it
// covers, when it went out after `w` and either `w`'s read went out after it
// (or has not gone: that read tells of `later`), or it is known done
// (`done`: acknowledged, or found written by its own read), so that a read
// of `w` before it is stale. (A refusal that stands decides nothing: the
// caller leaves it out.)
template <typename W>
std::pair<int, int> decidedBy(const W& w, quint64 laterId, qint64 laterSentAt, const WriteReadBack& later, bool done)
{
    const WriteReadBack& mine = w.found;
    if (laterId <= w.request.id || later.memory != mine.memory)
        return {0, 0};
    if (!done && mine.readAt >= 0 && !ReadAfter(mine.readAt, laterSentAt))
        return {0, 0};
    const int from = std::max(mine.address, later.address);
    const int to = std::min(mine.address + mine.count, later.address + later.count);
    return from < to ? std::make_pair(from, to) : std::make_pair(0, 0);
}

// The cells [from, to) of `w` decided by a later write; true once every
// cell of it is.
template <typename W> bool decideCells(W& w, int from, int to)
{
    WriteReadBack& f = w.found;
    if (f.unjudged.size() != size_t(f.count))
        f.unjudged.assign(size_t(f.count), false);
    for (int cell = from; cell < to; ++cell)
        f.unjudged[size_t(cell - f.address)] = true;
    return f.NoneJudged();
}

bool isReadOnLine(const LineRecord::Request& r, qint64 now)
{
    return r.code == PendReadBack && !r.answered && !r.overdue && r.WindowEnd() > now;
}

} // namespace

ReadBack::Steps ReadBack::Doubted(const std::vector<LineRecord::Request>& writes, DoubtCause cause)
{
    Steps steps;
    std::vector<Write> added;
    for (const LineRecord::Request& r : writes) {
        WriteReadBack w = WriteOfFrame(r.frame);
        if (w.address < 0 || w.count <= 0)
            continue;
        const bool queued = std::any_of(queue_.begin(), queue_.end(), [&r](const Batch& b) {
            return std::any_of(b.writes.begin(), b.writes.end(), [&r](const Write& q) { return q.request.id == r.id; });
        });
        if (queued)
            continue;
        if (r.answered)
            w.reply = r.reply;
        w.sentAt = r.sentAt;
        added.push_back({r, std::move(w)});
    }
    if (added.empty())
        return steps;
    // A write of an operation run whose batch waits or is read joins it:
    // one verdict for the operation.
    Batch* batch = nullptr;
    for (Batch& b : queue_) {
        const bool sameRun = std::any_of(b.writes.begin(), b.writes.end(), [&added](const Write& q) {
            return std::any_of(added.begin(), added.end(), [&q](const Write& a) { return a.request.run == q.request.run; });
        });
        if (sameRun && !b.voided) {
            batch = &b;
            break;
        }
    }
    if (!batch) {
        queue_.push_back({});
        batch = &queue_.back();
        batch->id = nextId_++;
        batch->cause = cause;
        batch->notice = std::make_shared<Notice>();
        batch->notice->id = batch->id;
    } else if (weight(cause) > weight(batch->cause)) {
        batch->cause = cause;
    }
    // A write read again after a read that failed: its verdict replaces what
    // was told of it, and its windows say that the ECU is read back again.
    Reopened again;
    for (const Write& w : added) {
        const auto at = w.request.unsettled ? toldUnknown_.find(w.request.id) : toldUnknown_.end();
        if (at == toldUnknown_.end())
            continue;
        if (batch->notice->text.isEmpty())
            batch->notice = at->second;
        toldUnknown_.erase(at);
        if (std::find(again.codes.begin(), again.codes.end(), w.request.code) == again.codes.end())
            again.codes.push_back(w.request.code);
    }
    if (!again.codes.empty())
        steps.reopened.push_back(std::move(again));
    batch->writes.insert(batch->writes.end(), added.begin(), added.end());
    return steps;
}

std::optional<QByteArray> ReadBack::Start(LineRecord& record, qint64 now, Steps& steps)
{
    prune(record, now);
    if (Now(record, now) != Stage::Waiting)
        return std::nullopt;
    overtake(record, steps);
    // (A front left with every write read, its own or the next batch, is
    // proved by the quiet line.)
    if (Now(record, now) == Stage::Proving)
        steps.awaitQuiet = true;
    if (Now(record, now) != Stage::Waiting)
        return std::nullopt;
    Batch& batch = queue_.front();
    const WriteReadBack& w = batch.writes[batch.next].found;
    if (record.Awaits(readLetterFor(w), now))
        return std::nullopt;
    if (!batch.run)
        batch.run = record.NewRun();
    const QByteArray frame = readFrameFor(w);
    record.Sent(frame, PendReadBack, batch.run, now);
    batch.writes[batch.next].found.readAt = now;
    return frame;
}

ReadBack::Steps ReadBack::Reply(const LineRecord::Request& r, const QByteArray& frame, LineRecord& record, qint64 now)
{
    prune(record, now);
    // The late reply of a read that timed out is the answer of the oldest
    // read still owed (the ECU answers in order): its own, unless an earlier
    // read of its letter took line noise or a stray for its answer, whose own
    // reply this then is. Only such a read is voided, as after a stray: one
    // that took a reply this one could be and that says something else. A
    // slow ECU's late replies say what the reads before them took, and void
    // nothing; and a batch is read again for a late reply once at most, so
    // that replies late by more than a read's time-out never keep it cycling.
    Steps voids;
    if (r.overdue) {
        const auto answeredBefore = [&record, &r, &frame, now](const Batch& b) {
            return b.run && b.run != r.run
                   && std::any_of(record.Requests().begin(), record.Requests().end(), [&](const LineRecord::Request& q) {
                          return q.run == b.run && q.letter == r.letter && q.answered && q.id < r.id
                                 && q.WindowEnd() > now && q.Fits(frame) && q.reply != frame;
                      });
        };
        voidForLateAnswer(answeredBefore, record, now, voids);
    }
    Steps steps = replyTaken(r, frame, record, now);
    steps.reopened.insert(steps.reopened.begin(), voids.reopened.begin(), voids.reopened.end());
    steps.verdicts.insert(steps.verdicts.begin(), voids.verdicts.begin(), voids.verdicts.end());
    steps.superseded.insert(steps.superseded.end(), voids.superseded.begin(), voids.superseded.end());
    steps.awaitQuiet = steps.awaitQuiet || voids.awaitQuiet;
    std::stable_sort(steps.reopened.begin(), steps.reopened.end(),
                     [](const Reopened& a, const Reopened& b) { return a.filed > b.filed; });
    return steps;
}

ReadBack::Steps ReadBack::replyTaken(const LineRecord::Request& r, const QByteArray& frame, LineRecord& record, qint64 now)
{
    Steps steps;
    Batch* batch = batchOfRun(r.run);
    const bool front = batch && !queue_.empty() && batch == &queue_.front();
    if (!batch || (front && batch->voided)) {
        // A read voided since (or of a batch gone): once the front was
        // voided, its reply starts the quiet line again.
        steps.awaitQuiet = !queue_.empty() && queue_.front().voided;
        return steps;
    }
    // (The front's read is its next write's; a write later writes decided
    // whole is read no more, though it may read as another write of it.)
    auto write = std::find_if(batch->writes.begin(), batch->writes.end(), [&r](const Write& w) {
        return !w.found.held && !w.found.NoneJudged() && readFrameFor(w.found) == r.frame;
    });
    if (front && batch->next < batch->writes.size() && readFrameFor(batch->writes[batch->next].found) == r.frame)
        write = batch->writes.begin() + static_cast<long>(batch->next);
    if (write == batch->writes.end())
        return steps;
    // (Two hex digits a byte: the record hands a read-back only a reply of
    // the length its read asked, LineRecord::Request::CarriesItsBytes.)
    const QByteArray payload = ReplyPayload(frame);
    // (A write a later one decided whole since its read went out is told
    // unknown: what the read found is that write's.)
    if (!write->found.NoneJudged())
        write->found.held = payload;
    const size_t k = static_cast<size_t>(write - batch->writes.begin());
    if (front) {
        if (k == batch->next && ++batch->next >= batch->writes.size())
            steps.awaitQuiet = true; // every read answered: proved by the quiet line
        return steps;
    }
    // The late reply of a read that timed out: the batch takes it, reads
    // what it had not read yet, is proved, and replaces what it told (what
    // it filed before stands).
    const auto settled = std::find_if(settled_.begin(), settled_.end(), [batch](const Batch& b) { return &b == batch; });
    if (settled == settled_.end())
        return steps;
    Batch again = std::move(*settled);
    settled_.erase(settled);
    again.lateRead = true;
    again.next = k + 1;
    while (again.next < again.writes.size() && again.writes[again.next].found.held)
        ++again.next;
    steps.reopened.push_back({codesOf(again), {}, true});
    queue_.push_back(std::move(again));
    if (queue_.size() == 1 && Now(record, now) == Stage::Proving)
        steps.awaitQuiet = true;
    return steps;
}

ReadBack::Steps ReadBack::TimedOut(LineRecord& record, qint64 now)
{
    prune(record, now);
    Steps steps;
    quint64 run = 0;
    for (const LineRecord::Request& r : record.Requests()) {
        if (isReadOnLine(r, now)) {
            record.TimedOut(r.id);
            run = r.run;
        }
    }
    // (No read of its on the line, or of a batch gone since: nothing of the
    // front timed out.)
    if (!run || queue_.empty() || !batchOfRun(run))
        return steps;
    // The ECU answers nothing now: the writes not read yet are unknown (those
    // read before stand: the line stayed quiet after them); a batch voided
    // since that read went out has nothing that stands.
    Batch& batch = queue_.front();
    const bool own = batch.run && run == batch.run && !batch.voided;
    for (size_t k = own ? batch.next : 0; k < batch.writes.size(); ++k)
        batch.writes[k].found.held.reset();
    batch.voided = false;
    batch.next = batch.writes.size();
    settleFront(record, now, steps);
    return steps;
}

ReadBack::Steps ReadBack::Quiet(LineRecord& record, qint64 now)
{
    prune(record, now);
    Steps steps;
    const Stage stage = Now(record, now);
    if (stage == Stage::Voided) {
        // (A voided read still on the line starts the quiet line again with
        // its answer.)
        Batch& batch = queue_.front();
        readAgainOrGiveUp(batch);
        if (batch.next >= batch.writes.size())
            settleFront(record, now, steps);
    } else if (stage == Stage::Proving) {
        settleFront(record, now, steps);
    }
    return steps;
}

ReadBack::Steps ReadBack::Stray(char letter, LineRecord& record, qint64 now)
{
    prune(record, now);
    Steps steps;
    if (letter != 'l' && letter != 'r') {
        // A write's letter: it may be the late answer of a write read back
        // in its window that had none. The ECU answers in order, so a read
        // of that write answered before it took line noise or a stray for
        // its answer: it is read again (a batch once at most, as for a late
        // reply of a read), unless later writes have gone out over all of it
        // since: a read now would tell of them alone.
        const auto readBeforeItsAnswer = [this, letter, now, &record](const Batch& b) {
            return std::any_of(b.writes.begin(), b.writes.end(), [&](const Write& w) {
                // (The record may have let it go: a later reply passed it.)
                const LineRecord::Request* r = record.Find(w.request.id);
                if (w.request.letter != letter || w.request.answered || (r && r->answered)
                    || w.request.WindowEnd() <= now || !w.found.held)
                    return false;
                // (Whether later writes would decide all of it for a read
                // going now: asked of a copy, which it marks.)
                Write readNow = w;
                readNow.found.readAt = -1;
                return !decide(readNow, record);
            });
        };
        voidForLateAnswer(readBeforeItsAnswer, record, now, steps);
        return steps;
    }
    if (!queue_.empty()) {
        Batch& front = queue_.front();
        const bool readsLetter = std::any_of(front.writes.begin(), front.writes.end(),
                                             [letter](const Write& w) { return readLetterFor(w.found) == letter; });
        if (front.voided && readsLetter)
            steps.awaitQuiet = true; // a voided read's own reply: the quiet line starts again
        else if (!front.voided && reads(front, record, letter, now))
            voidFront(steps);
    }
    voidWhere([&](const Batch& b) { return reads(b, record, letter, now); }, record, now, steps);
    return steps;
}

// A late answer `evidence` holds against a batch, the front among them: it
// is voided as after a stray, once a batch at most (a slow ECU's late
// answers never keep it cycling).
void ReadBack::voidForLateAnswer(const std::function<bool(const Batch&)>& evidence, LineRecord& record, qint64 now,
                                 Steps& steps)
{
    const auto once = [&evidence](const Batch& b) { return b.lateVoids == 0 && evidence(b); };
    if (!queue_.empty() && !queue_.front().voided && once(queue_.front())) {
        ++queue_.front().lateVoids;
        voidFront(steps);
    }
    voidWhere(once, record, now, steps, true);
}

// A batch that waits with a late reply, or one settled already, that
// `evidence` holds against: what it filed is taken back, and it is read
// again, or given up and settled as unknown at once. (The front is the
// caller's.)
void ReadBack::voidWhere(const std::function<bool(const Batch&)>& evidence, LineRecord& record, qint64 now, Steps& steps,
                         bool lateReply)
{
    std::vector<Batch> voided;
    const auto take = [&](std::deque<Batch>& batches, bool skipFront) {
        for (auto b = batches.begin() + (skipFront && !batches.empty() ? 1 : 0); b != batches.end();) {
            if (!evidence(*b)) {
                ++b;
                continue;
            }
            voided.push_back(std::move(*b));
            b = batches.erase(b);
        }
    };
    take(queue_, true);
    take(settled_, false);
    for (Batch& b : voided) {
        ++b.voids;
        b.lateVoids += lateReply ? 1 : 0;
        readAgainOrGiveUp(b);
        const bool givenUp = b.next >= b.writes.size();
        steps.reopened.push_back(reopen(b, !givenUp));
        queue_.push_back(std::move(b));
        if (givenUp) {
            // Settled at once, out of its turn.
            std::rotate(queue_.begin(), queue_.end() - 1, queue_.end());
            settleFront(record, now, steps);
        }
    }
    std::stable_sort(steps.reopened.begin(), steps.reopened.end(),
                     [](const Reopened& a, const Reopened& b) { return a.filed > b.filed; });
}

ReadBack::Steps ReadBack::Superseded(const LineRecord::Request& later, const LineRecord& record, qint64 now)
{
    Steps steps;
    const Stage before = Now(record, now);
    supersede(later, steps);
    if (before != Stage::Proving && Now(record, now) == Stage::Proving)
        steps.awaitQuiet = true;
    return steps;
}

void ReadBack::supersede(const LineRecord::Request& later, Steps& steps)
{
    const WriteReadBack next = WriteOfFrame(later.frame);
    if (next.address < 0 || next.count <= 0)
        return;
    std::vector<quint64> retold; // settled batches told again
    const auto supersede = [&next, &later, &retold](Batch& b, bool settled) {
        for (size_t k = 0; k < b.writes.size();) {
            Write& w = b.writes[k];
            const auto [from, to] = decidedBy(w, later.id, later.sentAt, next, true);
            if (from >= to) {
                ++k;
                continue;
            }
            // What was read there before it went out is stale: the ECU holds
            // its value there now, which is all a filing of the cells keeps.
            WriteReadBack& f = w.found;
            if (f.held && f.held->size() == 2 * f.count && next.written.size() == 2 * next.count
                && !ReadAfter(f.readAt, later.sentAt))
                f.held->replace(2 * (from - f.address), 2 * (to - from),
                                next.written.mid(2 * (from - next.address), 2 * (to - from)));
            if (!decideCells(w, from, to)) {
                ++k;
                continue;
            }
            if (settled && !b.notice->text.isEmpty()) {
                // Its verdict stands, but where it was told while this
                // write was on the line already, from a read before it: it
                // is told again now, unknown.
                if (f.held && b.toldAt > later.sentAt) {
                    f.held.reset();
                    if (std::find(retold.begin(), retold.end(), b.id) == retold.end())
                        retold.push_back(b.id);
                }
                ++k;
                continue;
            }
            if (keepDecided(b, k))
                ++k;
        }
        return b.writes.empty();
    };
    // (While the front reads, only an older write's late answer comes: what
    // was read after that write went out stands.)
    std::vector<int> gone;
    for (auto b = queue_.begin(); b != queue_.end();) {
        const std::vector<int> codes = codesOf(*b);
        if (!supersede(*b, false)) {
            ++b;
            continue;
        }
        gone.insert(gone.end(), codes.begin(), codes.end());
        b = queue_.erase(b);
    }
    std::erase_if(settled_, [&supersede](Batch& b) { return supersede(b, true); });
    for (const Batch& b : settled_)
        if (std::find(retold.begin(), retold.end(), b.id) != retold.end())
            steps.verdicts.push_back(verdictOf(b));
    noteNothingToRead(gone, steps);
}

// The front's next read is to go: a write later writes decide whole is read
// no more, nor told, unless its batch told a verdict of it already (it is
// then told unknown); one they decide in part is read, and judged by its
// other cells alone.
void ReadBack::overtake(const LineRecord& record, Steps& steps)
{
    while (!queue_.empty()) {
        Batch& b = queue_.front();
        if (b.voided || b.next >= b.writes.size())
            return;
        if (!decide(b.writes[b.next], record))
            return;
        const std::vector<int> codes = codesOf(b);
        if (keepDecided(b, b.next)) {
            ++b.next;
            continue;
        }
        if (!b.writes.empty())
            continue;
        queue_.pop_front();
        noteNothingToRead(codes, steps);
    }
}

// The operations `codes` whose writes are read no more: their windows stop
// saying that they wait (an operation with writes still to read is read
// back all the same).
void ReadBack::noteNothingToRead(const std::vector<int>& codes, Steps& steps) const
{
    for (int code : codes)
        if (!ReadsCode(code) && std::find(steps.superseded.begin(), steps.superseded.end(), code) == steps.superseded.end())
            steps.superseded.push_back(code);
}

// Write `k` of `b`, decided whole by later writes: told unknown where its
// batch told a verdict of it already (kept: true), else read no more and
// told nothing (erased, the batch's next read where it was).
bool ReadBack::keepDecided(Batch& b, size_t k)
{
    if (!b.notice->text.isEmpty()) {
        b.writes[k].found.held.reset();
        return true;
    }
    b.writes.erase(b.writes.begin() + static_cast<long>(k));
    if (k < b.next)
        --b.next;
    return false;
}

bool ReadBack::decide(Write& w, const LineRecord& record) const
{
    bool whole = false;
    const auto over = [&w, &whole](quint64 id, qint64 sentAt, const WriteReadBack& later, bool done) {
        const auto [from, to] = decidedBy(w, id, sentAt, later, done);
        if (from < to)
            whole = decideCells(w, from, to) || whole;
    };
    for (const LineRecord::Request& r : record.Requests()) {
        const bool refused = r.answered && !IsGoodAck(r.reply) && !r.doubted;
        if (r.IsWrite() && !refused)
            over(r.id, r.sentAt, WriteOfFrame(r.frame), r.answered && IsGoodAck(r.reply) && !r.doubted);
    }
    for (const std::deque<Batch>* batches : {&queue_, &settled_})
        for (const Batch& other : *batches)
            for (const Write& q : other.writes)
                over(q.request.id, q.request.sentAt, q.found, false);
    return whole || w.found.NoneJudged();
}

ReadBack::Steps ReadBack::Abort(LineRecord& record, qint64 now)
{
    Steps steps;
    while (!queue_.empty()) {
        Batch& b = queue_.front();
        for (Write& w : b.writes)
            w.found.held.reset();
        b.next = b.writes.size();
        b.voided = false;
        settleFront(record, now, steps);
    }
    // (What settling them kept is past reading again too.)
    settled_.clear();
    toldUnknown_.clear();
    return steps;
}

ReadBack::Steps ReadBack::Pause(LineRecord& record, qint64 now)
{
    prune(record, now);
    Steps steps;
    if (queue_.empty())
        return steps;
    Batch& batch = queue_.front();
    readAgainOrGiveUp(batch);
    // Voided too often already: it has given up, and nothing is left to read
    // for it after the procedure.
    if (batch.next >= batch.writes.size())
        settleFront(record, now, steps);
    return steps;
}

void ReadBack::Filed(quint64 batch, std::vector<std::function<void()>> takeBack)
{
    if (takeBack.empty())
        return;
    ++filings_;
    for (std::deque<Batch>* batches : {&settled_, &queue_})
        for (Batch& b : *batches)
            if (b.id == batch) {
                b.takeBack.insert(b.takeBack.end(), takeBack.begin(), takeBack.end());
                b.filed = filings_;
            }
}

ReadBack::Stage ReadBack::Now(const LineRecord& record, qint64 now) const
{
    // (A read of a batch voided or given up since is still the read-back's
    // on the line: nothing else goes before its answer or its time-out.)
    if (readOnLine(record, now))
        return Stage::Reading;
    if (queue_.empty())
        return Stage::Idle;
    const Batch& front = queue_.front();
    if (front.voided)
        return Stage::Voided;
    return front.next >= front.writes.size() ? Stage::Proving : Stage::Waiting;
}

std::optional<qint64> ReadBack::OpenUntil(int code, const LineRecord& record, qint64 now) const
{
    const auto writesOf = [code](const Batch& b) {
        return std::any_of(b.writes.begin(), b.writes.end(), [code](const Write& w) { return w.request.code == code; });
    };
    std::optional<qint64> until;
    const auto atLeast = [&until](qint64 t) { until = std::max(until.value_or(t), t); };
    const LineRecord::Request* onLine = readOnLine(record, now);
    for (const Batch& b : queue_) {
        if (!writesOf(b))
            continue;
        // The windows of the reads it sent, and of one still to go: from now
        // at the earliest.
        const bool reading = b.run && onLine && onLine->run == b.run;
        if (b.voided || b.next + (reading ? 1 : 0) < b.writes.size())
            atLeast(now + kCommandTimeoutMs + kLateReplyMs);
        for (const LineRecord::Request& r : record.Requests())
            if (b.run && r.run == b.run && r.WindowEnd() > now)
                atLeast(r.WindowEnd());
    }
    // A settled batch that filed nothing (every value as written, or none
    // known) has nothing a void could take back.
    for (const Batch& b : settled_) {
        if (!b.run || b.takeBack.empty() || !writesOf(b))
            continue;
        for (const LineRecord::Request& r : record.Requests())
            if (r.run == b.run && r.WindowEnd() > now)
                atLeast(r.WindowEnd());
    }
    return until;
}

bool ReadBack::ReadsCode(int code) const
{
    return std::any_of(queue_.begin(), queue_.end(), [code](const Batch& b) {
        return std::any_of(b.writes.begin(), b.writes.end(), [code](const Write& w) { return w.request.code == code; });
    });
}

bool ReadBack::Reads(quint64 run) const
{
    return std::any_of(queue_.begin(), queue_.end(), [run](const Batch& b) {
        return std::any_of(b.writes.begin(), b.writes.end(), [run](const Write& w) { return w.request.run == run; });
    });
}

char ReadBack::NextLetter() const
{
    if (queue_.empty() || queue_.front().voided || queue_.front().next >= queue_.front().writes.size())
        return 0;
    const Batch& front = queue_.front();
    return readLetterFor(front.writes[front.next].found);
}

qint64 ReadBack::KeepsLineUntil(const LineRecord& record, qint64 now) const
{
    if (const LineRecord::Request* read = readOnLine(record, now))
        return read->sentAt + kCommandTimeoutMs + kQuietLineMs;
    return now + (HasLine(Now(record, now)) ? kQuietLineMs : kCommandTimeoutMs + kQuietLineMs);
}

// ---- private

const LineRecord::Request* ReadBack::readOnLine(const LineRecord& record, qint64 now)
{
    const auto read = std::find_if(record.Requests().begin(), record.Requests().end(),
                                   [now](const LineRecord::Request& r) { return isReadOnLine(r, now); });
    return read == record.Requests().end() ? nullptr : &*read;
}

// A settled batch is kept while a window of its reads runs: a stray of a
// letter it read, or a late reply of its, may still reopen it.
void ReadBack::prune(const LineRecord& record, qint64 now)
{
    std::erase_if(settled_, [&record, now](const Batch& b) {
        return !b.run || std::none_of(record.Requests().begin(), record.Requests().end(), [&b, now](const LineRecord::Request& r) {
                   return r.run == b.run && r.WindowEnd() > now;
               });
    });
}

ReadBack::Batch* ReadBack::batchOfRun(quint64 run)
{
    if (!run)
        return nullptr;
    for (std::deque<Batch>* batches : {&queue_, &settled_})
        for (Batch& b : *batches)
            if (b.run == run)
                return &b;
    return nullptr;
}

bool ReadBack::reads(const Batch& batch, const LineRecord& record, char letter, qint64 now)
{
    return batch.run && std::any_of(record.Requests().begin(), record.Requests().end(), [&](const LineRecord::Request& r) {
               return r.run == batch.run && r.letter == letter && r.WindowEnd() > now;
           });
}

ReadBack::Verdict ReadBack::verdictOf(const Batch& batch)
{
    Verdict verdict;
    verdict.batch = batch.id;
    verdict.notice = batch.notice;
    // (A read that went out once its verdict was last told: a verdict comes
    // only once the line has stayed quiet after its read's reply.)
    const bool readSinceTold = std::any_of(batch.writes.begin(), batch.writes.end(), [&batch](const Write& w) {
        return w.found.readAt >= 0 && w.found.readAt >= batch.toldAt;
    });
    verdict.correction = batch.lateRead ? Correction::LateRead
                         : readSinceTold ? Correction::ReadAgain
                                         : Correction::InDoubt;
    // The writes of one operation run together, in the order they went out.
    std::vector<Write> writes = batch.writes;
    std::stable_sort(writes.begin(), writes.end(), [](const Write& a, const Write& b) { return a.request.id < b.request.id; });
    for (const Write& w : writes) {
        auto part = std::find_if(verdict.parts.begin(), verdict.parts.end(),
                                 [&w](const Part& p) { return p.run == w.request.run; });
        if (part == verdict.parts.end()) {
            Part p;
            p.run = w.request.run;
            p.settlement.code = w.request.code;
            p.settlement.cause = batch.cause;
            verdict.parts.push_back(std::move(p));
            part = verdict.parts.end() - 1;
        }
        // (Every request of a run cut off carries the same frames.)
        if (part->settlement.unsent.empty())
            part->settlement.unsent = w.request.unsent;
        part->settlement.cutShort = part->settlement.cutShort || w.request.readCut;
        part->settlement.writes.push_back(w.found);
    }
    return verdict;
}

// The front batch is done (read, proved or failed): its verdict handed out,
// and the batch kept while a stray may still void it.
void ReadBack::settleFront(LineRecord& record, qint64 now, Steps& steps)
{
    Batch done = std::move(queue_.front());
    queue_.pop_front();
    // The operation of a write may have been cut off after it was put in
    // doubt (a store that went on, then was refused): the record knows.
    for (Write& w : done.writes)
        if (const LineRecord::Request* r = record.Find(w.request.id)) {
            w.request.unsent = r->unsent;
            w.request.readCut = r->readCut;
        }
    const std::vector<int> codes = codesOf(done);
    // The later writes decide again what they now cover (one whose refusal
    // stood when a read went out may have been put in doubt since): a write
    // they decide whole is told nothing, or unknown where a verdict of it
    // was told.
    for (size_t k = 0; k < done.writes.size();)
        k += !decide(done.writes[k], record) || keepDecided(done, k) ? 1 : 0;
    if (done.writes.empty()) {
        noteNothingToRead(codes, steps);
        if (Now(record, now) == Stage::Proving)
            steps.awaitQuiet = true;
        return;
    }
    // A write the ECU could not be read back at is not settled: the next
    // evidence against it, or its own late reply, has it read again (but
    // one later writes decide whole: no read tells of it). One read now is
    // settled.
    for (const Write& w : done.writes) {
        const LineRecord::Request* r = record.Find(w.request.id);
        if (w.found.NoneJudged()) {
            continue;
        } else if (!w.found.Known()) {
            record.Unsettled(w.request.id);
            toldUnknown_[w.request.id] = done.notice;
        } else if (r && r->unsettled) {
            record.DoubtOne(w.request.id, now);
        }
    }
    // (Writes no longer unsettled in the record are past reading again, or
    // read already.)
    std::erase_if(toldUnknown_, [&record](const auto& u) {
        const LineRecord::Request* r = record.Find(u.first);
        return !r || !r->unsettled;
    });
    steps.verdicts.push_back(verdictOf(done));
    done.toldAt = now;
    done.lateRead = false;
    // A write its read found written stands over the earlier writes of its
    // cells, as its acknowledgement would have: what was read of them before
    // it went out no longer tells what the ECU holds.
    for (const Write& w : done.writes)
        if (w.found.Same())
            supersede(w.request, steps);
    const bool windowsRun = done.run && std::any_of(record.Requests().begin(), record.Requests().end(),
                                                    [&done](const LineRecord::Request& r) { return r.run == done.run; });
    if (windowsRun)
        settled_.push_back(std::move(done));
    if (Now(record, now) == Stage::Proving)
        steps.awaitQuiet = true;
}

// The front was voided: it is read again from its first write (or, voided
// too often, given up) once the line has stayed quiet. A batch told before
// (read again after a late reply) takes back what it filed.
void ReadBack::voidFront(Steps& steps)
{
    Batch& batch = queue_.front();
    ++batch.voids;
    batch.voided = true;
    if (!batch.takeBack.empty() || !batch.notice->text.isEmpty())
        steps.reopened.push_back(reopen(batch, true));
    steps.awaitQuiet = true;
}

// What was read no longer stands: read from the first write again, with a
// new run, or, voided too often, every write unknown.
void ReadBack::readAgainOrGiveUp(Batch& batch)
{
    batch.voided = false;
    batch.lateRead = false; // what it took is read again, or given up
    batch.run = 0;
    for (Write& w : batch.writes) {
        w.found.held.reset();
        w.found.readAt = -1;
    }
    batch.next = batch.voids > kMostVoids ? batch.writes.size() : 0;
}

std::vector<int> ReadBack::codesOf(const Batch& batch)
{
    std::vector<int> codes;
    for (const Write& w : batch.writes)
        if (std::find(codes.begin(), codes.end(), w.request.code) == codes.end())
            codes.push_back(w.request.code);
    return codes;
}

ReadBack::Reopened ReadBack::reopen(Batch& batch, bool readAgain)
{
    Reopened r;
    r.readAgain = readAgain;
    r.codes = codesOf(batch);
    r.takeBack = std::exchange(batch.takeBack, {});
    std::reverse(r.takeBack.begin(), r.takeBack.end());
    r.filed = std::exchange(batch.filed, 0);
    return r;
}
