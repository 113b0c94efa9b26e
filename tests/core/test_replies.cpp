// Reply dispatch: which replies reach which case, and the steps the cases
// share (acknowledgement, cursor, queue, sending, end).
#include "core/Operations.h"
#include "app/Wiring.h"
#include "core/FrameCutter.h"
#include "core/LineSink.h"
#include "core/SharedLink.h"
#include "core/Timers.h"
#include "core/Commands.h"
#include "core/Replies.h"
#include "platform/System.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <vector>

namespace {
namespace TAVO_TEST_FILE {

SHARED_STATE(SharedLink);

namespace {

QByteArray frame(const char* body)
{
    return '\x02' + QByteArray(body) + '\x03';
}

QByteArray command(const char* body)
{
    return frame(body);
}

class Replies : public ::testing::Test {
protected:
    void SetUp() override
    {
        InstallProgram();
        SetLineSink([this](const QByteArray& f) { sent.push_back(f); });
        TestClock::Start(); // the program's timers tick as the test moves the clock
    }
    void TearDown() override
    {
        TestClock::Stop();
        SetLineSink({});
        // Leave the cases the tests borrowed without a body again.
        for (auto [code, letter] : borrowed)
            RegisterReplyCase(code, letter, {});
    }
    // Install a case for the test on a served pair.
    void borrow(int code, char letter, ReplyCase handler)
    {
        ASSERT_TRUE(RegisterReplyCase(code, letter, std::move(handler)));
        borrowed.push_back({code, letter});
    }
    void eeprom(const QByteArray& f)
    {
        QByteArray copy = f;
        OnEepromReply(copy);
    }
    void ram(const QByteArray& f)
    {
        QByteArray copy = f;
        OnRamReply(copy);
    }

    TestEnv env;
    std::vector<QByteArray> sent;
    std::vector<std::pair<int, char>> borrowed;
};

TEST_F(Replies, MasterTableServesExactlyTheListedPairs)
{
    EXPECT_TRUE(OperationServes(PendArchiveRead, 'l'));
    EXPECT_TRUE(OperationServes(PendArchiveRead, 'w'));
    EXPECT_TRUE(OperationServes(PendTuneStore, 'r'));
    EXPECT_FALSE(OperationServes(PendProgram, 'w'));
    EXPECT_FALSE(OperationServes(PendTuneStepperReset, 'r'));
    EXPECT_FALSE(OperationServes(PendIdle, 'l'));
    EXPECT_FALSE(RegisterReplyCase(PendProgram, 'l', [](const QByteArray&) {}));
}

TEST_F(Replies, ReplyWithoutCaseChangesNothing)
{
    int calls = 0;
    borrow(PendFaultClear, 'i', [&](const QByteArray&) { ++calls; });
    auto& t = Timers();

    // Nothing on the line: an "ok" answers no request.
    eeprom(frame("iok"));
    EXPECT_TRUE(sent.empty());
    // A letter neither handler takes, and a frame too short to hold one.
    ASSERT_TRUE(StartOperation(PendFaultClear, command("I240005FFFFFFFFFF")));
    t.TimeOutDati.setEnabled(false);
    eeprom(frame("rok"));
    eeprom(QByteArray("\x02"));

    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(t.TimeOutComandi.enabled());
    EXPECT_FALSE(t.TimeOutDati.enabled());
    EXPECT_EQ(S.PendingCommand, PendFaultClear);
    EXPECT_EQ(S.CommandQueue, command("I240005FFFFFFFFFF"));
    EXPECT_EQ(sent, std::vector<QByteArray>{command("I240005FFFFFFFFFF")});
    EXPECT_TRUE(LineOwesReply());
}

TEST_F(Replies, CaseRunsWithCommandTimeoutAlreadyOff)
{
    bool timerWasOn = true;
    QByteArray seen;
    borrow(PendFaultClear, 'i', [&](const QByteArray& f) {
        timerWasOn = Timers().TimeOutComandi.enabled();
        seen = f;
    });
    ASSERT_TRUE(StartOperation(PendFaultClear, command("I240005FFFFFFFFFF")));
    EXPECT_TRUE(Timers().TimeOutComandi.enabled());
    eeprom(frame("iok"));
    EXPECT_FALSE(timerWasOn);
    EXPECT_EQ(seen, frame("iok"));
    EXPECT_EQ(ReplyPayload(seen), "ok");
}

TEST_F(Replies, AcknowledgementIsExactlyLowerCaseOk)
{
    struct Case { QByteArray frame; bool good; };
    const Case cases[] = {
        {frame("iok"), true},   {frame("iokay"), true}, {frame("wok"), true},
        {frame("iOK"), false},  {frame("iOk"), false},  {frame("iko"), false},
        {frame("io"), false},   {frame("i"), false},    {frame("i ok"), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsGoodAck(c.frame), c.good) << c.frame.toStdString();
}

// A queue of three reads: the cursor gives each reply its index, the queue
// step sends the next frame and the third reply finds the queue empty.
TEST_F(Replies, QueuedOperationWalksItsQueueWithTheCursor)
{
    std::vector<int> indexes;
    std::vector<QByteArray> payloads;
    int ends = 0;
    borrow(PendFirstAcqRead, 'l', [&](const QByteArray& f) {
        indexes.push_back(CursorStep(S.SequenceStep));
        payloads.push_back(ReplyPayload(f));
        if (!QueueStep()) {
            EndOperation(false);
            ++ends;
        }
    });
    ASSERT_TRUE(StartOperation(PendFirstAcqRead, command("L017003") + command("L050002") + command("L032004"), true));
    EXPECT_EQ(S.SequenceStep, -1);
    EXPECT_TRUE(BusyCursorShown());
    auto& t = Timers();
    t.TimeOutComandi.setInterval(1234);

    eeprom(frame("l0A0B0C"));
    EXPECT_EQ(sent, (std::vector<QByteArray>{command("L017003"), command("L050002")}));
    EXPECT_TRUE(t.TimeOutComandi.enabled());
    EXPECT_EQ(t.TimeOutComandi.interval(), 5000);
    t.TimeOutDati.setEnabled(true);
    eeprom(frame("l1234"));
    EXPECT_FALSE(t.TimeOutDati.enabled()) << "the queue step switches the data time-out off";
    EXPECT_EQ(S.CommandQueue, command("L032004"));
    eeprom(frame("l01020304"));

    EXPECT_EQ(indexes, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(payloads, (std::vector<QByteArray>{"0A0B0C", "1234", "01020304"}));
    EXPECT_EQ(sent.size(), 3u);
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(S.PendingCommand, PendIdle);
    EXPECT_FALSE(BusyCursorShown());
    EXPECT_FALSE(t.TimeOutComandi.enabled());
}

// After a time-out the next request of the same letter waits until the
// late reply has come, the probe's answer has proved it lost, or its window
// has ended. A reply later than the window is no longer told from the next
// request's: an answer counts once the line has stayed quiet after it;
// with a second reply meanwhile, the read's replies are out of step and
// nothing is used.
TEST_F(Replies, AReplyLaterThanTheWaitIsNeverTakenForTheNextRequests)
{
    std::vector<QByteArray> seen;
    const ReplyCase read = [&](const QByteArray& f) {
        seen.push_back(ReplyPayload(f));
        EndOperation(false);
    };
    borrow(PendFaultRead, 'l', read);
    ASSERT_TRUE(RegisterFinalReply(PendFaultRead, 'l', read)); // as the fault list's read
    auto& t = Timers();
    for (bool secondReply : {true, false}) {
        SCOPED_TRACE(secondReply);
        seen.clear();
        sent.clear();
        const qint64 first = TestClock::Now();
        ASSERT_TRUE(StartOperation(PendFaultRead, CommandFrame('L', 240, 5)));
        TestClock::Advance(kCommandTimeoutMs); // no answer: the line owes it
        ASSERT_EQ(S.PendingCommand, PendIdle);
        ASSERT_TRUE(StartOperation(PendFaultRead, CommandFrame('L', 240, 5)));
        ASSERT_EQ(sent.size(), 2u) << "held: only the probe went";
        EXPECT_EQ(sent.back(), command("R064001"));
        EXPECT_TRUE(FirstFrameHeld());
        // Nothing came within the first request's window.
        TestClock::Advance(first + kCommandTimeoutMs + kLateReplyMs - 1 - TestClock::Now());
        EXPECT_TRUE(FirstFrameHeld()) << "held until that window ends";
        TestClock::Advance(1);
        // Meanwhile only probes went, one each time the last went
        // unanswered; then the held request itself.
        ASSERT_GE(sent.size(), 3u);
        EXPECT_EQ(sent.back(), command("L240005"));
        EXPECT_EQ(std::count(sent.begin(), sent.end(), command("L240005")), 2);
        EXPECT_EQ(std::count(sent.begin(), sent.end(), command("R064001")), qsizetype(sent.size()) - 2);
        EXPECT_TRUE(LineOwesReply()); // the second request's own reply

        eeprom(frame("lFFFFFFFFFF")); // the first request's reply, past its window
        EXPECT_TRUE(seen.empty());
        EXPECT_TRUE(AwaitingQuietLine());
        if (secondReply) {
            eeprom(frame("l0102030405")); // the second request's own
            EXPECT_TRUE(seen.empty());
            EXPECT_EQ(S.PendingCommand, PendIdle);
        } else {
            t.Quiete.fire();
            EXPECT_EQ(seen, std::vector<QByteArray>{"FFFFFFFFFF"});
        }
        EXPECT_FALSE(LineOwesReply());
    }
}

// A frame is a reply only in a reply's form: hex digits, two a byte, for a
// read; a short word of letters or digits for an acknowledgement (never
// empty: the ECU always sends its status). Anything else is line noise,
// whatever its letter.
TEST(ReplyForm, OnlyAReplysFormIsAReply)
{
    struct Case {
        QByteArray frame;
        bool reply;
    };
    const Case cases[] = {
        {frame("l0A"), true},          {frame("r0102030405FF"), true}, {frame("iok"), true},
        {frame("wno"), true},          {frame("io"), true},            {frame("iOK"), true},
        {frame("iokay"), true},        {frame("l"), false},            {frame("iokays"), false},            {frame("l0A0"), false},
        {frame("l0a"), false},         {frame("l0G"), false},          {frame("l0A 1"), false},
        {frame("i"), false},           {frame("w"), false},            {frame("i ok"), false},         {frame("iok#%"), false},
        {frame("i#%&*+"), false},      {frame("D0123"), false},        {QByteArray("\x02l0A"), false},
        {frame("iok\x02"), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsReplyFrame(c.frame), c.reply) << c.frame.toStdString();
}

// A read reply must carry two upper-case hex digits for each byte the frame
// on the line asked for. A frame of another form is line noise: the
// operation goes on waiting for its reply. One of a reply's form but of
// another length is taken for the request, unusable: the operation fails at
// once, and no case ever sees it.
TEST_F(Replies, ReadReplyThatDoesNotFitIsNotPassedOn)
{
    int calls = 0;
    borrow(PendFaultRead, 'l', [&](const QByteArray&) { ++calls; });
    const QByteArray noise[] = {
        frame("l0102030405F"),   // one digit short
        frame("l"),              // empty
        frame("l01020304G5"),    // not hex
        frame("l0102030405ff"),  // lower case
        frame("l01020304 5"),    // blank
    };
    ASSERT_TRUE(StartOperation(PendFaultRead, command("L240005")));
    for (const QByteArray& f : noise) {
        eeprom(f);
        EXPECT_TRUE(Timers().TimeOutComandi.enabled()) << f.toStdString();
        EXPECT_EQ(S.PendingCommand, PendFaultRead) << f.toStdString();
    }
    const QByteArray unusable[] = {
        frame("l01020304"),     // a byte short
        frame("l010203040506"), // a byte long
    };
    // The noise took nothing: its reply never came, and its window ends.
    TestClock::Advance(kCommandTimeoutMs + kLateReplyMs);
    for (const QByteArray& f : unusable) {
        ASSERT_TRUE(StartOperation(PendFaultRead, command("L240005")));
        eeprom(f);
        EXPECT_FALSE(Timers().TimeOutComandi.enabled()) << f.toStdString();
        EXPECT_EQ(S.PendingCommand, PendIdle) << f.toStdString();
        EXPECT_FALSE(LineOwesReply()) << f.toStdString();
    }
    EXPECT_EQ(calls, 0);

    ASSERT_TRUE(StartOperation(PendFaultRead, command("L240005")));
    eeprom(frame("l0102030405"));
    EXPECT_EQ(calls, 1);
}

} // namespace

} // namespace TAVO_TEST_FILE
} // namespace
