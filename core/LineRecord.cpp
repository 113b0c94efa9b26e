/*
 * Matches the ECU's replies to the requests sent. The requests are kept oldest first in a deque,
 * with ids rising by one, so id order is send order. Sent appends a request. Take gives a reply to
 * the oldest unanswered request it fits and erases the older unanswered ones. The doubt calls flag
 * answered writes and return copies as they stood before. Sent, Take and the doubt calls first run
 * Expire, and the awaiting questions use awaitingAt, which treats a request past its window end as
 * no longer awaiting.
 */
#include "core/LineRecord.h"

#include "core/Frame.h"
#include "core/PendingCodes.h"
#include "core/Timers.h"

#include <algorithm>

bool LineRecord::Request::IsWrite() const
{
    return letter == 'i' || letter == 'w';
}

bool LineRecord::Request::IsProbe() const
{
    return code == PendProbe;
}

bool LineRecord::Request::CarriesItsBytes(const QByteArray& reply) const
{
    if (IsWrite())
        return true;
    // The reply must be STX, the letter, two characters per byte asked, then ETX. For example, 4
    // bytes asked need 2*4+3 = 11 characters. A count of 0 or less never fits.
    const int bytes = CommandField(frame, 5);
    return bytes > 0 && reply.size() == 2 * bytes + 3;
}

bool LineRecord::Request::Fits(const QByteArray& reply) const
{
    if (reply.size() < 2 || reply.at(1) != letter)
        return false;
    // A read-back's: two characters for each byte it asked (what they hold
    // is compared with what was written); a reply of another length is no
    // answer of it, and proves nothing of the requests before it.
    if (code == PendReadBack)
        return CarriesItsBytes(reply);
    if (!IsProbe())
        return true;
    // STX, its letter, two upper-case hex digits, ETX: its one byte.
    const auto hex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); };
    return reply.size() == 5 && hex(reply.at(2)) && hex(reply.at(3));
}

qint64 LineRecord::Request::WindowEnd() const
{
    // A request sent at t stays until t + kCommandTimeoutMs + kLateReplyMs. At exactly that time
    // Expire drops it, and awaitingAt already answers false.
    return sentAt + kCommandTimeoutMs + kLateReplyMs;
}

char LineRecord::ReplyLetter(const QByteArray& frame)
{
    if (frame.size() < 2)
        return 0;
    // Other frames get letter 0 but are still recorded by Sent.
    switch (frame.at(1)) {
    case 'L': return 'l';
    case 'I': return 'i';
    case 'R': return 'r';
    case 'W': return 'w';
    default: return 0;
    }
}

namespace {
bool awaitingAt(const LineRecord::Request& r, qint64 now)
{
    return !r.answered && r.WindowEnd() > now;
}
} // namespace

quint64 LineRecord::Sent(const QByteArray& frame, int code, quint64 run, qint64 now)
{
    Expire(now);
    Request r;
    // Ids are never reused, so a larger id always means a later send; Take and Doubt rely on that
    // ordering.
    r.id = nextId_++;
    r.run = run;
    r.code = code;
    r.frame = frame;
    r.letter = ReplyLetter(frame);
    r.sentAt = now;
    requests_.push_back(std::move(r));
    return requests_.back().id;
}

LineRecord::Taken LineRecord::Take(const QByteArray& reply, qint64 now)
{
    Expire(now);
    Taken taken;
    if (reply.size() < 2)
        return taken;
    // Searching from the front finds the oldest fitting request. Answered requests are skipped, so
    // each request takes at most one reply.
    const auto taker = std::find_if(requests_.begin(), requests_.end(),
                                    [&reply](const Request& r) { return !r.answered && r.Fits(reply); });
    if (taker == requests_.end())
        return taken;
    taker->answered = true;
    taker->reply = reply;
    // The ECU answers in order: what an older request still awaits will not
    // come.
    const quint64 id = taker->id;
    // Walking oldest first, the first request seen of each letter is that letter's oldest. For
    // example, unanswered 'w' 3, 'r' 4 and 'w' 5 before taker 6 give it passed {('w',3),('r',4)},
    // and all three go into taken.passed.
    for (const Request& r : requests_)
        if (r.id < id && !r.answered) {
            taken.passed.push_back(r);
            const auto letter = std::find_if(taker->passed.begin(), taker->passed.end(),
                                             [&r](const std::pair<char, quint64>& p) { return p.first == r.letter; });
            if (letter == taker->passed.end())
                taker->passed.emplace_back(r.letter, r.id);
        }
    // Copied before erase_if, which may invalidate the iterator. The taker itself stays, answered,
    // until its window ends.
    taken.taker = *taker;
    std::erase_if(requests_, [id](const Request& r) { return r.id < id && !r.answered; });
    return taken;
}

std::vector<LineRecord::Request> LineRecord::Doubt(char letter, qint64 now)
{
    Expire(now);
    // (For each letter, the oldest request a reply of `letter` passed.)
    std::vector<std::pair<char, quint64>> passed;
    // For each passed letter, keeps the smallest id that any reply of `letter` skipped.
    for (const Request& q : requests_)
        if (q.answered && q.letter == letter)
            for (const std::pair<char, quint64>& one : q.passed) {
                const auto at = std::find_if(passed.begin(), passed.end(),
                                             [&one](const std::pair<char, quint64>& p) { return p.first == one.first; });
                if (at == passed.end())
                    passed.push_back(one);
                else
                    at->second = std::min(at->second, one.second);
            }
    const auto passedOne = [&passed](const Request& r) {
        return std::any_of(passed.begin(), passed.end(),
                           [&r](const std::pair<char, quint64>& p) { return p.first == r.letter && r.id > p.second; });
    };
    std::vector<Request> doubted;
    for (Request& r : requests_) {
        // A write already in doubt is skipped, so it is handed out only once until Unsettled
        // clears the flag. A write of another letter qualifies when it was sent after the earliest
        // skipped request of its letter. For example, passed ('w',3) catches answered 'w' writes
        // with ids 4 and above.
        if (r.answered && !r.doubted && r.IsWrite() && (r.letter == letter || passedOne(r))) {
            doubted.push_back(r);
            r.doubted = true;
            r.unsettled = false;
        }
    }
    return doubted;
}

std::vector<LineRecord::Request> LineRecord::DoubtSwapped(quint64 id, qint64 now, bool ownRun)
{
    Expire(now);
    const auto good = [](const Request& r) { return r.reply.size() >= 4 && r.reply.at(2) == 'o' && r.reply.at(3) == 'k'; };
    const Request* taken = Find(id);
    // The wait is measured from sentAt to the time of this call. A missing, unanswered or
    // non-write request also yields nothing.
    if (!taken || !taken->answered || !taken->IsWrite() || now - taken->sentAt < kAnswerWaitMs)
        return {};
    std::vector<quint64> swapped;
    // A partner is another answered write of the same letter, not yet in doubt, from another run
    // unless `ownRun`. The pair must not both have replies whose characters 2 and 3 read "ok".
    for (const Request& r : requests_)
        if (r.id != id && r.answered && !r.doubted && r.IsWrite() && r.letter == taken->letter &&
            (ownRun || r.run != taken->run) && (!good(r) || !good(*taken)))
            swapped.push_back(r.id);
    if (swapped.empty())
        return {};
    // The late write joins its partners. Walking the deque keeps the result oldest first, and any
    // request already in doubt, including the late write itself, is left out.
    swapped.push_back(id);
    std::vector<Request> doubted;
    for (Request& r : requests_) {
        if (std::find(swapped.begin(), swapped.end(), r.id) == swapped.end() || r.doubted)
            continue;
        doubted.push_back(r);
        r.doubted = true;
        r.unsettled = false;
    }
    return doubted;
}

bool LineRecord::DoubtOne(quint64 id, qint64 now)
{
    Expire(now);
    for (Request& r : requests_) {
        if (r.id != id)
            continue;
        // Returns true only when this call sets the flag. It does not check that the request is an
        // answered write.
        if (r.doubted)
            return false;
        r.doubted = true;
        r.unsettled = false;
        return true;
    }
    return false;
}

void LineRecord::TimedOut(quint64 id)
{
    for (Request& r : requests_)
        if (r.id == id)
            r.overdue = true;
}

void LineRecord::Unsettled(quint64 id)
{
    for (Request& r : requests_) {
        if (r.id == id) {
            // With doubted cleared, Doubt, DoubtSwapped or DoubtOne can pick the write again.
            r.doubted = false;
            r.unsettled = true;
        }
    }
}

bool LineRecord::Awaits(char letter, qint64 now) const
{
    return std::any_of(requests_.begin(), requests_.end(),
                       [letter, now](const Request& r) { return r.letter == letter && awaitingAt(r, now); });
}

std::optional<qint64> LineRecord::HeldUntil(char letter, qint64 now) const
{
    std::optional<qint64> until;
    for (const Request& r : requests_)
        if (r.letter == letter && awaitingAt(r, now))
            until = std::max(until.value_or(r.WindowEnd()), r.WindowEnd());
    return until;
}

bool LineRecord::Overdue(char letter, qint64 now) const
{
    return std::any_of(requests_.begin(), requests_.end(), [letter, now](const Request& r) {
        return r.letter == letter && awaitingAt(r, now) && r.overdue;
    });
}

bool LineRecord::FreeForProbe(char letter, qint64 now) const
{
    return std::none_of(requests_.begin(), requests_.end(), [letter, now](const Request& r) {
        // Only probes past their time-out leave the letter free. An on-time probe or any other
        // awaiting request blocks it.
        return r.letter == letter && awaitingAt(r, now) && !(r.IsProbe() && r.overdue);
    });
}

bool LineRecord::OnTime(qint64 now) const
{
    return std::any_of(requests_.begin(), requests_.end(), [now](const Request& r) { return awaitingAt(r, now) && !r.overdue; });
}

bool LineRecord::Owes(qint64 now) const
{
    return std::any_of(requests_.begin(), requests_.end(), [now](const Request& r) { return awaitingAt(r, now); });
}

bool LineRecord::Answered(quint64 run, char letter) const
{
    return std::any_of(requests_.begin(), requests_.end(),
                       [run, letter](const Request& r) { return r.run == run && r.answered && r.letter == letter; });
}

const LineRecord::Request* LineRecord::Find(quint64 id) const
{
    for (const Request& r : requests_)
        if (r.id == id)
            return &r;
    return nullptr;
}

void LineRecord::Expire(qint64 t)
{
    std::erase_if(requests_, [t](const Request& r) { return r.WindowEnd() <= t; });
}

void LineRecord::Cut(quint64 run, const std::vector<QByteArray>& unsent, bool readCut)
{
    for (Request& r : requests_)
        if (r.run == run) {
            // This replaces what any earlier Cut of the run set, on answered and awaiting requests
            // alike.
            r.unsent = unsent;
            r.readCut = readCut;
        }
}

void LineRecord::ForgetAwaiting()
{
    // Expire is not called here. Answered requests stay, with their doubt flags, until their
    // windows end.
    std::erase_if(requests_, [](const Request& r) { return !r.answered; });
}
