// The record of what the line owes, alone: sequences of frames sent, replies
// cut and times, and what each reply is taken for, which writes a stray
// reply puts in doubt, and what the line still owes.
#include "core/LineRecord.h"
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
    // At the end: the frames still awaiting a reply, and the letter a new
    // request could not take at once.
    std::vector<int> awaiting;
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

TEST(LineRecord, RepliesAreTakenForTheOldestRequestOfTheirLetterAndStraysDoubtTheWritesInTheirWindow)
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
        {"an unanswered request awaits until its window ends",
         {{0, "I010001" "4D"}, {kCommandTimeoutMs, "L240005"}, {kCommandTimeoutMs + 10, nullptr, "lFFFFFFFFFF"}},
         {1},
         {},
         {0}},
        {"a reply of the older request's letter is taken for the older one",
         {{0, "R064001"}, {100, "I010001" "4D"}, {200, "L010001"}, {300, nullptr, "r12"}, {400, nullptr, "l4D"},
          {500, nullptr, "iok"}},
         {0, 2, 1},
         {},
         {}},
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
        std::vector<LineRecord::Request> doubted;
        qint64 end = 0;
        for (const Step& s : c.steps) {
            end = s.at;
            if (s.send) {
                ids.push_back(record.Sent(F(s.send), 71, ids.size() + 1, s.at));
                continue;
            }
            const QByteArray reply = F(s.reply);
            if (const LineRecord::Request* r = record.Take(reply, s.at)) {
                EXPECT_EQ(r->reply, reply);
                EXPECT_TRUE(r->answered);
                taken.push_back(IndexesOf(ids, {*r}).front());
            } else {
                taken.push_back(-1);
                for (const LineRecord::Request& r : record.Doubt(reply.at(1), s.at))
                    doubted.push_back(r);
            }
        }
        EXPECT_EQ(taken, c.takenFor);
        EXPECT_EQ(IndexesOf(ids, doubted), c.doubted);
        std::vector<LineRecord::Request> awaiting;
        for (const LineRecord::Request& r : record.Requests())
            if (!r.answered && r.WindowEnd() > end)
                awaiting.push_back(r);
        EXPECT_EQ(IndexesOf(ids, awaiting), c.awaiting);
        EXPECT_EQ(record.Owes(end), !c.awaiting.empty());
    }
}

// A request of a letter an earlier request still awaits is held until that
// reply has come or that window has ended; one of another letter goes at
// once. Nothing is owed, nor held, once the last window has ended.
TEST(LineRecord, AHoldLastsUntilTheReplyComesOrTheWindowEnds)
{
    LineRecord record;
    const quint64 lost = record.Sent(F("I010001" "4D"), 71, 1, 0);
    EXPECT_EQ(record.HeldUntil('i', kCommandTimeoutMs), std::optional<qint64>(kWindow));
    EXPECT_EQ(record.HeldUntil('l', kCommandTimeoutMs), std::nullopt);
    EXPECT_EQ(record.NextWindowEnd(0), std::optional<qint64>(kWindow));

    // Its reply comes late: nothing holds any more.
    record.Sent(F("L010001"), 70, 2, 100);
    ASSERT_NE(record.Take(F("iok"), 9000), nullptr);
    EXPECT_EQ(record.Find(lost)->reply, F("iok"));
    EXPECT_EQ(record.HeldUntil('i', 9000), std::nullopt);
    EXPECT_TRUE(record.Owes(9000)) << "the read";

    // Another one never answered: held till its window, then nothing.
    record.Sent(F("W100001" "12"), 76, 3, 10000);
    EXPECT_EQ(record.HeldUntil('w', 10000 + kWindow - 1), std::optional<qint64>(10000 + kWindow));
    EXPECT_EQ(record.HeldUntil('w', 10000 + kWindow), std::nullopt);
    EXPECT_FALSE(record.Owes(10000 + kWindow));
    EXPECT_TRUE(record.Requests().empty());
    EXPECT_EQ(record.NextWindowEnd(10000 + kWindow), std::nullopt);
    // A reply now is a stray, evidence against nothing.
    EXPECT_EQ(record.Take(F("wok"), 10000 + kWindow), nullptr);
    EXPECT_TRUE(record.Doubt('w', 10000 + kWindow).empty());
}

// Replies carry no address: a refusal taken late while another operation's
// write of its letter stands answered in its window (or a late
// acknowledgement while a refused one does) may have been that write's, its
// own lost or line noise. Both are put in doubt. An answer that comes at
// once, two acknowledgements, writes of another letter, or blocks of one
// operation are not.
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
    };
    const Swap cases[] = {
        {"acknowledged, then a refusal", "iok", 2, "I020001" "42", "ino", 4000, true},
        {"refused, then an acknowledgement", "i12", 2, "I020001" "42", "iok", 4000, true},
        {"two refusals", "ino", 2, "I020001" "42", "ino", 4000, true},
        {"two acknowledgements", "iok", 2, "I020001" "42", "iok", 4000, false},
        {"a write of another letter", "iok", 2, "W084001" "42", "wno", 4000, false},
        {"the blocks of one operation", "iok", 1, "I016016" "00", "ino", 4000, false},
        {"the earlier window over", "iok", 2, "I020001" "42", "ino", kWindow + 10, false},
        {"a refusal at once", "iok", 2, "I020001" "42", "ino", 4000, false, 20},
    };
    for (const Swap& c : cases) {
        SCOPED_TRACE(c.name);
        LineRecord record;
        const quint64 first = record.Sent(F("I010001" "4D"), 71, 1, 0);
        ASSERT_NE(record.Take(F(c.first), 10), nullptr);
        const quint64 second = record.Sent(F(c.secondFrame), 71, c.secondRun, c.at - c.after);
        ASSERT_NE(record.Take(F(c.second), c.at), nullptr);
        const std::vector<LineRecord::Request> doubted = record.DoubtSwapped(second, c.at);
        const std::vector<int> expected = c.doubted ? std::vector<int>{0, 1} : std::vector<int>{};
        EXPECT_EQ(IndexesOf({first, second}, doubted), expected);
        EXPECT_TRUE(record.DoubtSwapped(second, c.at).empty()) << "once";
    }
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

} // namespace TAVO_TEST_FILE
} // namespace
