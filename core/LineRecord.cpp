#include "core/LineRecord.h"

#include "core/Timers.h"

#include <algorithm>

bool LineRecord::Request::IsWrite() const
{
    return letter == 'i' || letter == 'w';
}

qint64 LineRecord::Request::WindowEnd() const
{
    return sentAt + kCommandTimeoutMs + kLateReplyMs;
}

char LineRecord::ReplyLetter(const QByteArray& frame)
{
    if (frame.size() < 2)
        return 0;
    switch (frame.at(1)) {
    case 'L': return 'l';
    case 'I': return 'i';
    case 'R': return 'r';
    case 'W': return 'w';
    default: return 0;
    }
}

quint64 LineRecord::Sent(const QByteArray& frame, int code, quint64 run, qint64 now)
{
    Expire(now);
    Request r;
    r.id = nextId_++;
    r.run = run;
    r.code = code;
    r.frame = frame;
    r.letter = ReplyLetter(frame);
    r.sentAt = now;
    requests_.push_back(std::move(r));
    return requests_.back().id;
}

const LineRecord::Request* LineRecord::Taker(char letter, qint64 now)
{
    Expire(now);
    for (const Request& r : requests_)
        if (!r.answered && r.letter == letter)
            return &r;
    return nullptr;
}

const LineRecord::Request* LineRecord::Take(const QByteArray& reply, qint64 now)
{
    if (reply.size() < 2)
        return nullptr;
    const Request* taker = Taker(reply.at(1), now);
    if (!taker)
        return nullptr;
    auto& r = const_cast<Request&>(*taker);
    r.answered = true;
    r.reply = reply;
    return taker;
}

std::vector<LineRecord::Request> LineRecord::Doubt(char letter, qint64 now)
{
    Expire(now);
    std::vector<Request> doubted;
    for (Request& r : requests_) {
        if (r.answered && !r.doubted && r.IsWrite() && r.letter == letter) {
            r.doubted = true;
            r.unsettled = false;
            doubted.push_back(r);
        }
    }
    return doubted;
}

std::vector<LineRecord::Request> LineRecord::DoubtSwapped(quint64 id, qint64 now)
{
    Expire(now);
    const auto good = [](const Request& r) { return r.reply.size() >= 4 && r.reply.at(2) == 'o' && r.reply.at(3) == 'k'; };
    const Request* taken = Find(id);
    if (!taken || !taken->answered || !taken->IsWrite() || now - taken->sentAt < kAnswerWaitMs)
        return {};
    std::vector<Request*> swapped;
    for (Request& r : requests_)
        if (&r != taken && r.answered && r.IsWrite() && r.letter == taken->letter && r.run != taken->run && !r.doubted &&
            (!good(r) || !good(*taken)))
            swapped.push_back(&r);
    if (swapped.empty())
        return {};
    swapped.push_back(const_cast<Request*>(taken));
    std::vector<Request> doubted;
    for (Request& r : requests_) {
        if (std::find(swapped.begin(), swapped.end(), &r) == swapped.end() || r.doubted)
            continue;
        r.doubted = true;
        r.unsettled = false;
        doubted.push_back(r);
    }
    return doubted;
}

bool LineRecord::DoubtOne(quint64 id, qint64 now)
{
    Expire(now);
    for (Request& r : requests_) {
        if (r.id != id)
            continue;
        if (r.doubted)
            return false;
        r.doubted = true;
        r.unsettled = false;
        return true;
    }
    return false;
}

void LineRecord::Unsettled(quint64 id)
{
    for (Request& r : requests_) {
        if (r.id == id) {
            r.doubted = false;
            r.unsettled = true;
        }
    }
}

std::optional<qint64> LineRecord::HeldUntil(char letter, qint64 now)
{
    Expire(now);
    std::optional<qint64> until;
    for (const Request& r : requests_)
        if (!r.answered && r.letter == letter)
            until = std::max(until.value_or(r.WindowEnd()), r.WindowEnd());
    return until;
}

bool LineRecord::Owes(qint64 now)
{
    Expire(now);
    return std::any_of(requests_.begin(), requests_.end(), [](const Request& r) { return !r.answered; });
}

std::optional<qint64> LineRecord::NextWindowEnd(qint64 now)
{
    Expire(now);
    std::optional<qint64> next;
    for (const Request& r : requests_)
        next = std::min(next.value_or(r.WindowEnd()), r.WindowEnd());
    return next;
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

void LineRecord::Expire(qint64 t, quint64 keep)
{
    std::erase_if(requests_, [t, keep](const Request& r) { return r.WindowEnd() <= t && r.id != keep; });
}

void LineRecord::ForgetAwaiting()
{
    std::erase_if(requests_, [](const Request& r) { return !r.answered; });
}

void LineRecord::Clear()
{
    requests_.clear();
}
