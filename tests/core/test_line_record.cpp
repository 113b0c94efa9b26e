// The record of what the line owes, alone: sequences of frames sent, replies
// cut and times, and what each reply is taken for, which writes a stray
// reply puts in doubt, and what the line still owes.
#include "core/LineRecord.h"
#include "core/PendingCodes.h"
#include "core/Timers.h"
#include "support/Frames.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
namespace TAVO_TEST_FILE {

namespace {

constexpr qint64 kWindow = kCommandTimeoutMs + kLateReplyMs;

// One step of a sequence: a frame sent (`send`), or a reply cut (`reply`),
// at `at` ms.
struct Step {
    qint64 at;
    const char* send = nullptr;
    const char* reply = nullptr;
};

struct Case {
    const char* name;
    std::vector<Step> steps;
    // For each reply, in order: the index (among the frames sent) of the
    // request it is taken for, or -1 for a stray.
    std::vector<int> takenFor;
    // The frames sent (indexes) put in doubt, all strays together.
    std::vector<int> doubted;
    // At the end: the frames still awaiting a reply.
    std::vector<int> awaiting;
    // The frames a reply to a later one proved unanswered, all replies
    // together.
    std::vector<int> passed = {};
};

std::vector<int> IndexesOf(const std::vector<quint64>& ids, const std::vector<LineRecord::Request>& requests)
{
    std::vector<int> out;
    for (const LineRecord::Request& r : requests)
        for (size_t i = 0; i < ids.size(); ++i)
            if (ids[i] == r.id)
                out.push_back(static_cast<int>(i));
    return out;
}

} // namespace

TEST(LineRecord, RepliesAreTakenInTheOrderAskedAndStraysDoubtTheWritesInTheirWindow)
{
    const Case cases[] = {
        {"a read and its reply", {{0, "L240005"}, {20, nullptr, "lFFFFFFFFFF"}}, {0}, {}, {}},
        {"a write and its acknowledgement", {{0, "I010001" "42"}, {20, nullptr, "iok"}}, {0}, {}, {}},
        {"a refusal is an answer like any other", {{0, "I010001" "42"}, {20, nullptr, "ino"}}, {0}, {}, {}},
        {"noise acknowledged, the ECU's refusal 4 s later puts the write in doubt",
         {{0, "I010001" "4D"}, {400, nullptr, "iok"}, {4400, nullptr, "ino"}},
         {0, -1},
         {0},
         {}},
        {"the doubt lands on every write of its letter in its window, not only the last",
         {{0, "I010001" "4D"}, {400, nullptr, "iok"}, {1000, "I020001" "42"}, {1010, nullptr, "iok"},
          {4400, nullptr, "ino"}},
         {0, 1, -1},
         {0, 1},
         {}},
        {"a stray of another letter doubts no write",
         {{0, "I010001" "4D"}, {20, nullptr, "iok"}, {2000, nullptr, "l12"}},
         {0, -1},
         {},
         {}},
        {"a stray after the window doubts nothing",
         {{0, "I010001" "4D"}, {20, nullptr, "iok"}, {kWindow + 1, nullptr, "i12"}},
         {0, -1},
         {},
         {}},
        {"a read is never put in doubt", {{0, "L010001"}, {20, nullptr, "l12"}, {500, nullptr, "l12"}}, {0, -1}, {}, {}},
        {"a reply late after the time-out is taken for its own request",
         {{0, "L240005"}, {kCommandTimeoutMs + 3000, nullptr, "lFFFFFFFFFF"}},
         {0},
         {},
         {}},
        {"an unanswered request awaits while no later one is answered",
         {{0, "I010001" "4D"}, {kCommandTimeoutMs, "L240005"}},
         {},
         {},
         {0, 1}},
        {"the answer to a later request proves an older one unanswered",
         {{0, "I010001" "4D"}, {kCommandTimeoutMs, "L240005"}, {kCommandTimeoutMs + 10, nullptr, "lFFFFFFFFFF"}},
         {1},
         {},
         {},
         {0}},
        {"a stray of a read's letter: the read's reply may have been noise, and the write its reply proved "
         "unanswered may have been answered since, its reply taken for a later write of its letter, now in doubt",
         {{0, "I010001" "4D"}, {kCommandTimeoutMs, "L010001"}, {kCommandTimeoutMs + 100, nullptr, "l00"},
          {kCommandTimeoutMs + 500, "I010001" "42"}, {kCommandTimeoutMs + 5000, nullptr, "iok"},
          {kCommandTimeoutMs + 6000, nullptr, "lDB"}},
         {1, 2, -1},
         {2},
         {},
         {0}},
        {"...but not a write answered before that read's reply, nor one of another letter",
         {{0, "I010001" "4D"}, {20, nullptr, "iok"}, {100, "W100001" "12"}, {110, nullptr, "wok"},
          {200, "I010001" "42"}, {kCommandTimeoutMs + 200, "L010001"}, {kCommandTimeoutMs + 300, nullptr, "l00"},
          {kCommandTimeoutMs + 1000, nullptr, "l12"}},
         {0, 1, 3, -1},
         {},
         {},
         {2}},
        {"the ECU answers in order: a reply against that order is a stray",
         {{0, "R064001"}, {100, "I010001" "4D"}, {200, "L010001"}, {300, nullptr, "r12"}, {400, nullptr, "l4D"},
          {500, nullptr, "iok"}},
         {0, 2, -1},
         {},
         {},
         {1}},
        {"a write doubted once is handed out once",
         {{0, "W100001" "12"}, {20, nullptr, "wok"}, {1000, nullptr, "w12"}, {2000, nullptr, "wok"}},
         {0, -1, -1},
         {0},
         {}},
        {"blocks of a programming: the refusal of the last, after noise, doubts them all",
         {{0, "I000016" "00"}, {10, nullptr, "iok"}, {20, "I016016" "00"}, {30, nullptr, "iok"}, {40, "I032016" "00"},
          {50, nullptr, "iok"}, {1550, nullptr, "ino"}},
         {0, 1, 2, -1},
         {0, 1, 2},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LineRecord record;
        std::vector<quint64> ids;
        std::vector<int> taken;
        std::vector<LineRecord::Request> doubted, passed;
        qint64 end = 0;
        for (const Step& s : c.steps) {
            end = s.at;
            if (s.send) {
                ids.push_back(record.Sent(F(s.send), 71, ids.size() + 1, s.at));
                continue;
            }
            const QByteArray reply = F(s.reply);
            const LineRecord::Taken t = record.Take(reply, s.at);
            passed.insert(passed.end(), t.passed.begin(), t.passed.end());
            if (t.taker) {
                EXPECT_EQ(t.taker->reply, reply);
                EXPECT_TRUE(t.taker->answered);
                taken.push_back(IndexesOf(ids, {*t.taker}).front());
            } else {
                taken.push_back(-1);
                for (const LineRecord::Request& r : record.Doubt(reply.at(1), s.at))
                    doubted.push_back(r);
            }
        }
        EXPECT_EQ(taken, c.takenFor);
        EXPECT_EQ(IndexesOf(ids, doubted), c.doubted);
        EXPECT_EQ(IndexesOf(ids, passed), c.passed);
        std::vector<LineRecord::Request> awaiting;
        for (const LineRecord::Request& r : record.Requests())
            if (!r.answered && r.WindowEnd() > end)
                awaiting.push_back(r);
        EXPECT_EQ(IndexesOf(ids, awaiting), c.awaiting);
        EXPECT_EQ(record.Owes(end), !c.awaiting.empty());
    }
}

// A request of a letter an earlier request still awaits is held until that
// reply has come, a later request has been answered, or that window has
// ended; one of another letter goes at once. Nothing is owed, nor held, once
// the last window has ended. The questions change nothing.
TEST(LineRecord, AHoldLastsUntilTheReplyComesALaterOneIsAnsweredOrTheWindowEnds)
{
    LineRecord record;
    const quint64 lost = record.Sent(F("I010001" "4D"), 71, 1, 0);
    EXPECT_EQ(record.HeldUntil('i', kCommandTimeoutMs), std::optional<qint64>(kWindow));
    EXPECT_EQ(record.HeldUntil('l', kCommandTimeoutMs), std::nullopt);
    EXPECT_FALSE(record.Overdue('i', kCommandTimeoutMs)) << "within its time-out";
    EXPECT_TRUE(record.OnTime(kCommandTimeoutMs));
    record.TimedOut(lost);
    EXPECT_TRUE(record.Overdue('i', kCommandTimeoutMs));
    EXPECT_FALSE(record.OnTime(kCommandTimeoutMs));

    // Its reply comes late: nothing holds any more.
    record.Sent(F("L010001"), 70, 2, 100);
    const LineRecord::Taken late = record.Take(F("iok"), 9000);
    ASSERT_TRUE(late.taker);
    EXPECT_EQ(late.taker->id, lost);
    EXPECT_TRUE(late.passed.empty());
    EXPECT_EQ(record.HeldUntil('i', 9000), std::nullopt);
    EXPECT_TRUE(record.Owes(9000)) << "the read";

    // Another one never answered: held till its window, then nothing; the
    // question leaves the record as it is, Expire empties it.
    record.Sent(F("W100001" "12"), 76, 3, 10000);
    EXPECT_EQ(record.HeldUntil('w', 10000 + kWindow - 1), std::optional<qint64>(10000 + kWindow));
    EXPECT_EQ(record.HeldUntil('w', 10000 + kWindow), std::nullopt);
    EXPECT_FALSE(record.Owes(10000 + kWindow));
    EXPECT_EQ(record.Requests().size(), 3u);
    record.Expire(10000 + kWindow);
    EXPECT_TRUE(record.Requests().empty());
    // A reply now is a stray, evidence against nothing.
    EXPECT_FALSE(record.Take(F("wok"), 10000 + kWindow).taker);
    EXPECT_TRUE(record.Doubt('w', 10000 + kWindow).empty());

    // One lost, then a probe of another letter answered at once: the lost
    // one is proved unanswered and holds nothing any more.
    const quint64 lostRead = record.Sent(F("L010001"), 70, 4, 50000);
    record.TimedOut(lostRead);
    record.Sent(F("R064001"), PendProbe, 5, 50000 + kCommandTimeoutMs + 100);
    const LineRecord::Taken probe = record.Take(F("r12"), 50000 + kCommandTimeoutMs + 150);
    ASSERT_TRUE(probe.taker);
    ASSERT_EQ(probe.passed.size(), 1u);
    EXPECT_EQ(probe.passed.front().id, lostRead);
    EXPECT_EQ(record.HeldUntil('l', 50000 + kCommandTimeoutMs + 150), std::nullopt);
    EXPECT_FALSE(record.Owes(50000 + kCommandTimeoutMs + 150));
}

// Replies carry no address: a refusal taken late while another write of
// its letter stands answered in its window (or a late acknowledgement while
// a refused one does) may have been that write's, its own lost or line
// noise. Both are put in doubt: another operation's write, or a frame of the
// same store of values. An answer that comes at once, two acknowledgements,
// writes of another letter, or blocks of one memory write are not.
TEST(LineRecord, AVerdictThatMayBeAnotherWritesPutsBothInDoubt)
{
    struct Swap {
        const char* name;
        const char* first;   // the earlier write's answer
        quint64 secondRun;   // the later write's operation run (1: the same)
        const char* secondFrame;
        const char* second;  // the later write's answer
        qint64 at;           // when the later one is answered
        bool doubted;
        qint64 after = 3000; // how long after its request
        bool ownRun = true;  // the operation's own frames may have swapped verdicts
    };
    const Swap cases[] = {
        {"acknowledged, then a refusal", "iok", 2, "I020001" "42", "ino", 4000, true},
        {"refused, then an acknowledgement", "i12", 2, "I020001" "42", "iok", 4000, true},
        {"two refusals", "ino", 2, "I020001" "42", "ino", 4000, true},
        {"two acknowledgements", "iok", 2, "I020001" "42", "iok", 4000, false},
        {"a write of another letter", "iok", 2, "W084001" "42", "wno", 4000, false},
        {"the frames of one store, the second refused late", "iok", 1, "I020001" "42", "ino", 4000, true},
        {"the frames of one store, both acknowledged", "iok", 1, "I020001" "42", "iok", 4000, false},
        {"the frames of one store, the refusal at once", "iok", 1, "I020001" "42", "ino", 4000, false, 20},
        {"the blocks of one memory write", "iok", 1, "I016016" "00", "ino", 4000, false, 3000, false},
        {"another operation's block", "iok", 2, "I016016" "00", "ino", 4000, true, 3000, false},
        {"the earlier window over", "iok", 2, "I020001" "42", "ino", kWindow + 10, false},
        {"a refusal at once", "iok", 2, "I020001" "42", "ino", 4000, false, 20},
    };
    for (const Swap& c : cases) {
        SCOPED_TRACE(c.name);
        LineRecord record;
        const quint64 first = record.Sent(F("I010001" "4D"), 71, 1, 0);
        ASSERT_TRUE(record.Take(F(c.first), 10).taker);
        const quint64 second = record.Sent(F(c.secondFrame), 71, c.secondRun, c.at - c.after);
        ASSERT_TRUE(record.Take(F(c.second), c.at).taker);
        const std::vector<LineRecord::Request> doubted = record.DoubtSwapped(second, c.at, c.ownRun);
        const std::vector<int> expected = c.doubted ? std::vector<int>{0, 1} : std::vector<int>{};
        EXPECT_EQ(IndexesOf({first, second}, doubted), expected);
        EXPECT_TRUE(record.DoubtSwapped(second, c.at, c.ownRun).empty()) << "once";
    }
}

// An operation cut off before the rest of its frames went out: every
// request of its run carries them, whichever of its writes is read back;
// another run's carry nothing.
TEST(LineRecord, ACutRunsRequestsCarryTheFramesThatNeverWentOut)
{
    LineRecord record;
    const quint64 first = record.Sent(F("I010001" "4D"), 71, 1, 0);
    ASSERT_TRUE(record.Take(F("iok"), 10).taker);
    const quint64 second = record.Sent(F("I011001" "4E"), 71, 1, 20);
    const quint64 other = record.Sent(F("W084001" "42"), 72, 2, 30);
    const std::vector<QByteArray> unsent = {F("I012001" "4F"), F("I013001" "50")};
    record.Cut(1, unsent);
    EXPECT_EQ(record.Find(first)->unsent, unsent);
    EXPECT_EQ(record.Find(second)->unsent, unsent);
    EXPECT_TRUE(record.Find(other)->unsent.empty());
    ASSERT_TRUE(record.Take(F("ino"), 4000).taker);
    const std::vector<LineRecord::Request> doubted = record.DoubtSwapped(second, 4000, true);
    ASSERT_EQ(doubted.size(), 2u);
    EXPECT_EQ(doubted.front().unsent, unsent);
}

// A write that got no answer is put in doubt by the engine once; a read or a
// write already in doubt is not.
TEST(LineRecord, OneRequestPutInDoubtByItsId)
{
    LineRecord record;
    const quint64 write = record.Sent(F("I010001" "4D"), 71, 1, 0);
    EXPECT_TRUE(record.DoubtOne(write, kCommandTimeoutMs));
    EXPECT_FALSE(record.DoubtOne(write, kCommandTimeoutMs));
    EXPECT_FALSE(record.DoubtOne(write, kWindow)) << "its window has ended";
    EXPECT_EQ(LineRecord::ReplyLetter(F("R064016")), 'r');
    EXPECT_EQ(LineRecord::ReplyLetter(F("D123")), 0);
}

// The engine's probe, a one-byte read whose answer proves an overdue reply
// lost, takes only a reply of its own form: two hex digits. Another reply
// of its letter is not its answer: a stray, or the answer of a later
// request that can take it (which passes the probe, as the ECU answers in
// order). A probe that went after an overdue request and one before it
// past its time-out are one and the same read: a reply of its form is
// taken for the oldest. A read-back of writes in doubt alike takes only two
// hex digits for each byte it asked: a reply of another length passes
// nothing before it.
TEST(LineRecord, AProbeTakesOnlyAReplyOfItsOwnForm)
{
    constexpr int kProbe = PendProbe, kWrite = 71, kRead = 75;
    struct Send {
        qint64 at;
        const char* frame;
        int code;
        bool timedOut = false;
    };
    struct ProbeCase {
        const char* name;
        std::vector<Send> sent;
        const char* reply;
        int takenFor; // the index of the request it is taken for; -1: a stray
        std::vector<int> passed;
        std::vector<int> awaiting; // once it is taken, or not
    };
    const qint64 later = kCommandTimeoutMs + 100;
    const ProbeCase cases[] = {
        {"its one byte: its answer", {{0, "R064001", kProbe}}, "r12", 0, {}, {}},
        {"two bytes: not its answer", {{0, "R064001", kProbe}}, "r1234", -1, {}, {0}},
        {"one digit: not its answer", {{0, "R064001", kProbe}}, "r1", -1, {}, {0}},
        {"a probe of the EEPROM, a reply of four bytes", {{0, "L000001", kProbe}}, "l00000000", -1, {}, {0}},
        {"its answer proves the overdue write before it unanswered",
         {{0, "I010001" "4D", kWrite, true}, {later, "R064001", kProbe}},
         "r00",
         1,
         {0},
         {}},
        {"a reply not of its form proves nothing of the write before it",
         {{0, "I010001" "4D", kWrite, true}, {later, "R064001", kProbe}},
         "r0000",
         -1,
         {},
         {0, 1}},
        {"a later read that can take it takes it, and the probe is passed",
         {{0, "R064001", kProbe}, {10, "R100002", kRead}},
         "r1234",
         1,
         {0},
         {}},
        {"a read-back of two bytes, its two bytes: its answer", {{0, "L010002", PendReadBack}}, "l4D4D", 0, {}, {}},
        {"a read-back of two bytes, a reply of one: a stray, which proves nothing of the write before it",
         {{0, "I050001" "4D", kWrite, true}, {later, "L010002", PendReadBack}},
         "l4D",
         -1,
         {},
         {0, 1}},
        {"a probe after another past its time-out: the reply taken for the oldest",
         {{0, "I010001" "4D", kWrite, true}, {later, "R064001", kProbe, true}, {2 * later, "R064001", kProbe}},
         "r00",
         1,
         {0},
         {2}},
    };
    for (const ProbeCase& c : cases) {
        SCOPED_TRACE(c.name);
        LineRecord record;
        std::vector<quint64> ids;
        qint64 at = 0;
        for (const Send& s : c.sent) {
            ids.push_back(record.Sent(F(s.frame), s.code, ids.size() + 1, s.at));
            if (s.timedOut)
                record.TimedOut(ids.back());
            at = s.at + 50;
        }
        const LineRecord::Taken t = record.Take(F(c.reply), at);
        EXPECT_EQ(t.taker ? IndexesOf(ids, {*t.taker}).front() : -1, c.takenFor);
        EXPECT_EQ(IndexesOf(ids, t.passed), c.passed);
        std::vector<LineRecord::Request> awaiting;
        for (const LineRecord::Request& r : record.Requests())
            if (!r.answered)
                awaiting.push_back(r);
        EXPECT_EQ(IndexesOf(ids, awaiting), c.awaiting);
    }
}

// A probe goes with a letter that no request awaits but probes past their
// time-out: a reply of its form answers any of those as well as it. Never
// beside a request of its letter that could take its reply (a read whose
// data it would then be), nor beside a probe still within its time-out.
TEST(LineRecord, AProbeGoesWithALetterOnlyOverdueProbesAwait)
{
    constexpr int kProbe = PendProbe, kRead = 75;
    struct Awaiting {
        const char* frame;
        int code;
        bool timedOut;
        bool answered = false;
    };
    struct FreeCase {
        const char* name;
        std::vector<Awaiting> requests;
        bool free;
    };
    const FreeCase cases[] = {
        {"nothing awaits its letter", {{"L240005", 90, false}}, true},
        {"a read of its letter awaits", {{"R100002", kRead, false}}, false},
        {"a read of its letter awaits, overdue", {{"R100002", kRead, true}}, false},
        {"a probe of its letter within its time-out", {{"R064001", kProbe, false}}, false},
        {"a probe of its letter past its time-out", {{"R064001", kProbe, true}}, true},
        {"two probes past their time-out", {{"R064001", kProbe, true}, {"R064001", kProbe, true}}, true},
        {"a probe past its time-out beside an overdue read", {{"R100002", kRead, true}, {"R064001", kProbe, true}}, false},
        {"a probe of its letter answered", {{"R064001", kProbe, false, true}}, true},
    };
    for (const FreeCase& c : cases) {
        SCOPED_TRACE(c.name);
        LineRecord record;
        qint64 at = 0;
        for (const Awaiting& a : c.requests) {
            const quint64 id = record.Sent(F(a.frame), a.code, 1, at);
            if (a.timedOut)
                record.TimedOut(id);
            if (a.answered)
                record.Take(F("r00"), at + 10);
            at += 100;
        }
        EXPECT_EQ(record.FreeForProbe('r', at), c.free);
    }
}

} // namespace TAVO_TEST_FILE
} // namespace
