// The read-back alone, as the engine feeds it: writes sent and answered in
// the record, replies cut, strays, time-outs and the quiet line, with the
// time. What it reads, what its verdicts find, what it takes back, and where
// it stands.
#include "core/LineRecord.h"
#include "core/PendingCodes.h"
#include "core/ReadBack.h"
#include "core/SharedProcs.h"
#include "core/Timers.h"
#include "support/Frames.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {
namespace TAVO_TEST_FILE {

namespace {

// The engine's part, by hand: it sends what the read-back answers, hands it
// the replies the record takes for it and the strays, and settles its
// verdicts; a verdict that found a value files it, which a void takes back.
struct Engine {
    LineRecord record;
    ReadBack readBack;
    QStringList reads;    // the read-back's frames, as their text
    QStringList verdicts; // each: what each write was found to hold ("?": unknown), ";" between parts
    std::vector<quint64> notices;
    QStringList heads;    // each verdict's causes
    int takenBack = 0;
    std::vector<quint64> takeBackOrder; // the batches whose filings were taken back, in order
    bool quiet = false;   // the quiet line awaited
    std::map<std::string, quint64> writes; // by name
    quint64 run = 0;                       // the last write's

    void act(const ReadBack::Steps& steps)
    {
        for (const ReadBack::Reopened& r : steps.reopened)
            for (const auto& back : r.takeBack)
                back();
        for (const ReadBack::Verdict& v : steps.verdicts) {
            QStringList parts;
            QStringList causes;
            for (const ReadBack::Part& p : v.parts) {
                QStringList held;
                for (const WriteReadBack& w : p.settlement.writes)
                    held << (w.held ? QString::fromLatin1(*w.held) : QStringLiteral("?"));
                parts << held.join(',');
                causes << QString::number(int(p.settlement.cause));
            }
            verdicts << parts.join(';');
            heads << causes.join(';');
            notices.push_back(v.notice->id);
            // (Told, as the engine tells it, unless every write is as its
            // answer said.)
            if (std::any_of(v.parts.begin(), v.parts.end(),
                            [](const ReadBack::Part& p) { return p.settlement.Outcome() != SettleOutcome::AsTold; }))
                v.notice->text = parts.join(';');
            if (!parts.join(';').contains('?'))
                readBack.Filed(v.batch, {[this, batch = v.batch] {
                                   ++takenBack;
                                   takeBackOrder.push_back(batch);
                               }});
        }
        quiet = quiet || steps.awaitQuiet;
    }
    void pump(qint64 now)
    {
        ReadBack::Steps steps;
        if (const auto frame = readBack.Start(record, now, steps))
            reads << QString::fromLatin1(frame->mid(1, frame->size() - 2));
        act(steps);
    }
    // A reply cut at `now`, as the engine routes it.
    void reply(const QByteArray& body, qint64 now)
    {
        const QByteArray frame = F(body);
        const LineRecord::Taken taken = record.Take(frame, now);
        if (!taken.taker) {
            const std::vector<LineRecord::Request> doubted = record.Doubt(frame.at(1), now);
            act(readBack.Stray(frame.at(1), record, now));
            if (!doubted.empty())
                act(readBack.Doubted(doubted, DoubtCause::LaterReply));
            return;
        }
        if (taken.taker->IsWrite() && body.mid(1) == "ok")
            act(readBack.Superseded(*taken.taker, record, now));
        if (taken.taker->code == PendReadBack)
            act(readBack.Reply(*taken.taker, frame, record, now));
    }

    // One step: "<ms> <what> [<args>]":
    //   W <name> <frame>  a write of its own run goes out (its code: a cell write)
    //   O <name> <frame>  a write goes out in the run of the write before
    //   R <body>          a reply is cut ("iok", "l4D", ...)
    //   N <name>          the write got no answer: read back as such
    //   S <name>          its replies came out of step
    //   P                 the engine pumps the line: the read-back's next read
    //   T                 the read-back's read times out
    //   Q                 the line stayed quiet
    //   X                 a self-calibration took the ECU
    //   L                 the link was lost
    void step(const std::string& text)
    {
        const QStringList parts = QString::fromStdString(text).split(' ');
        const qint64 now = parts[0].toLongLong();
        const QString what = parts.value(1);
        const std::string name = parts.value(2).toStdString();
        if (what == "W" || what == "O") {
            if (what == "W")
                run = record.NewRun();
            writes[name] = record.Sent(F(parts.value(3).toLatin1()), PendViewerEepromWrite, run, now);
        } else if (what == "R") {
            reply(parts.value(2).toLatin1(), now);
        } else if (what == "N" || what == "S") {
            const LineRecord::Request r = *record.Find(writes[name]);
            record.TimedOut(r.id);
            if (record.DoubtOne(r.id, now))
                act(readBack.Doubted({r}, what == "N" ? DoubtCause::NoAnswer : DoubtCause::OutOfStep));
        } else if (what == "P") {
            pump(now);
        } else if (what == "T") {
            act(readBack.TimedOut(record, now));
        } else if (what == "Q") {
            quiet = false;
            act(readBack.Quiet(record, now));
        } else if (what == "X") {
            act(readBack.Pause(record, now));
            record.ForgetAwaiting();
        } else if (what == "L") {
            act(readBack.Abort(record, now));
        } else {
            ADD_FAILURE() << "no step " << text;
        }
    }
};

struct Case {
    const char* name;
    std::vector<std::string> steps;
    QStringList reads;     // the read-back's frames
    QStringList verdicts;  // what each verdict found, in order
    int takenBack = 0;     // what the verdicts filed, taken back by voids
    int notices = 0;       // the notices the verdicts were told in
    const char* stage = "idle"; // in the end
};

const char* stageName(ReadBack::Stage s)
{
    switch (s) {
    case ReadBack::Stage::Idle: return "idle";
    case ReadBack::Stage::Waiting: return "waiting";
    case ReadBack::Stage::Reading: return "reading";
    case ReadBack::Stage::Proving: return "proving";
    case ReadBack::Stage::Voided: return "voided";
    }
    return "?";
}

void run(const Case& c)
{
    SCOPED_TRACE(c.name);
    Engine e;
    for (const std::string& s : c.steps)
        e.step(s);
    EXPECT_EQ(e.reads, c.reads);
    EXPECT_EQ(e.verdicts, c.verdicts);
    EXPECT_EQ(e.takenBack, c.takenBack);
    const std::set<quint64> notices(e.notices.begin(), e.notices.end());
    EXPECT_EQ(int(notices.size()), c.notices);
    EXPECT_STREQ(stageName(e.readBack.Now(e.record, 200000)), c.stage);
}

} // namespace

// What a read-back reads and what it settles: a read stands only once the
// line has stayed quiet after it; a stray of its letter, or a reply of the
// wrong length, voids it (read again twice at most, then told unknown), and
// so, once, does the late answer of a write that had none, come after the
// read's reply, which the ECU gives after it; a time-out tells unknown what
// it had not read; a self-calibration has it read again, a lost link
// settles it unknown.
TEST(ReadBack, ReadsAreProvedByTheQuietLineBeforeTheySettle)
{
    const Case cases[] = {
        {"a stray after an answered write: read, proved, settled",
         {"0 W a I010001" "4D", "20 R iok", "1000 R iok", "1000 P", "1010 R l4D", "1310 Q"},
         {"L010001"},
         {"4D"},
         0,
         1},
        {"no verdict before the quiet line",
         {"0 W a I010001" "4D", "20 R iok", "1000 R iok", "1000 P", "1010 R l4D"},
         {"L010001"},
         {},
         0,
         0,
         "proving"},
        {"noise read, the real reply a stray: voided before it settled, read again",
         {"0 W a I010001" "4D", "20 R iok", "1000 R iok", "1000 P", "1001 R l11", "1100 R l4D", "1400 Q", "1400 P",
          "1410 R l4D", "1710 Q"},
         {"L010001", "L010001"},
         {"4D"},
         0,
         1},
        {"noise read and settled, the real reply 1.5 s late voids it: taken back, read again",
         {"0 W a I010001" "4D", "20 R iok", "1000 R iok", "1000 P", "1001 R l11", "1301 Q", "2500 R l4D", "2500 P",
          "2510 R l4D", "2810 Q"},
         {"L010001", "L010001"},
         {"11", "4D"},
         1,
         1},
        {"a write with no answer, its read answered by noise and settled; the write's own answer comes late, which "
         "the ECU gives before the read's: voided, taken back and read again, and not for the next such reply",
         {"0 W a I010001" "4D", "5000 N a", "5000 P", "5001 R l11", "5301 Q", "9000 R iok", "9000 P", "9010 R l4D",
          "9310 Q", "9500 R iok", "9500 P"},
         {"L010001", "L010001"},
         {"11", "4D"},
         1,
         1},
        {"noise at every read: given up after the third, nothing proved stays filed",
         {"0 W a I010001" "4D", "20 R iok", "1000 R iok", "1000 P", "1001 R l11", "1301 Q", "2500 R l4D", "2500 P",
          "2501 R l11", "2801 Q", "4000 R l4D", "4000 P", "4001 R l11", "4301 Q", "5500 R l4D", "5500 P"},
         {"L010001", "L010001", "L010001"},
         {"11", "11", "11", "?"},
         3,
         1},
        {"a reply of the wrong length is no answer: it voids the read, whose own reply is taken for it",
         {"0 W a I010001" "4D", "20 R iok", "1000 R iok", "1000 P", "1010 R l4D4D", "1020 R l4D", "1320 Q", "1320 P",
          "1330 R l4D", "1630 Q"},
         {"L010001", "L010001"},
         {"4D"},
         0,
         1},
        {"no answer to the read: unknown",
         {"0 W a I010001" "4D", "5000 N a", "5000 P", "10000 T"},
         {"L010001"},
         {"?"},
         0,
         1},
        {"the read's reply after its time-out carries the value: proved, settled in place",
         {"0 W a I010001" "4D", "5000 N a", "5000 P", "10000 T", "12000 R l4D", "12300 Q"},
         {"L010001"},
         {"?", "4D"},
         0,
         1},
        {"a late reply is proved as any read: a stray before the quiet line voids it",
         {"0 W a I010001" "4D", "5000 N a", "5000 P", "10000 T", "12000 R l4D", "12100 R l4D", "12400 Q", "12400 P",
          "12410 R l00", "12710 Q"},
         {"L010001", "L010001"},
         {"?", "00"},
         0,
         1},
        {"noise read and settled; another write's read times out, and a late reply is taken for it: that reply may "
         "be the noise read's own, which is voided, taken back and read again",
         {"0 W a I010001" "4D", "20 R iok", "1000 R iok", "1000 P", "1001 R l11", "1301 Q", "2000 W b I020001" "42",
          "7000 N b", "7000 P", "12000 T", "14000 R l4D", "14000 P", "14010 R l4D", "14310 Q", "14610 Q"},
         {"L010001", "L020001", "L010001"},
         {"11", "?", "4D", "4D"},
         1,
         2},
        {"read and settled; another write's read times out, and a late reply is taken for it that says what the "
         "first read took: the read's own answer, which voids nothing",
         {"0 W a I010001" "4D", "20 R iok", "1000 R iok", "1000 P", "1001 R l4D", "1301 Q", "2000 W b I020001" "42",
          "7000 N b", "7000 P", "12000 T", "14000 R l4D", "14000 P", "14300 Q"},
         {"L010001", "L020001"},
         {"4D", "?", "4D"},
         0,
         2},
        {"voided once by a late reply that may have been its own, a batch is not read again for the next one (a "
         "slow ECU's late replies never keep it cycling); one never voided so is read again",
         {"0 W a I010001" "4D", "20 R iok", "1000 R iok", "1000 P", "1001 R l11", "1301 Q", "2000 W b I020001" "42",
          "7000 N b", "7000 P", "12000 T", "14000 R l4D", "14000 P", "14010 R l4D", "14310 Q", "14610 Q",
          "15000 W c I010001" "33", "20000 N c", "20000 P", "25000 T", "27000 R l22", "27000 P", "27010 R l42",
          "27310 Q", "27610 Q"},
         {"L010001", "L020001", "L010001", "L010001", "L020001"},
         {"11", "?", "4D", "4D", "?", "42", "22"},
         2,
         3},
        {"a self-calibration during the read: read again once it has ended",
         {"0 W a I010001" "4D", "5000 N a", "5000 P", "5100 X", "9000 P", "9010 R l4D", "9310 Q"},
         {"L010001", "L010001"},
         {"4D"},
         0,
         1},
        {"the link lost while a read waits: unknown",
         {"0 W a I010001" "4D", "5000 N a", "5000 L"},
         {},
         {"?"},
         0,
         1},
    };
    for (const Case& c : cases)
        run(c);
}

// One verdict for each operation: a write of a run whose batch waits (or is
// read) joins it, whatever put it in doubt, and the notice is headed by the
// cause that says most (no answer, out of step). Writes read again after a
// read that failed replace the notice that told them unknown.
TEST(ReadBack, AnOperationsWritesMakeOneVerdict)
{
    const Case cases[] = {
        {"the second frame out of step, the first put in doubt by the stray beside it",
         {"0 W a I124002" "0007", "400 R iok", "400 O b I126002" "757C", "4000 R ino", "4000 S b", "4000 P",
          "4100 R iok", "4110 R l757C", "4110 P", "4120 R l6E6E", "4420 Q"},
         {"L126002", "L124002"},
         {"6E6E,757C"},
         0,
         1},
        {"two operations put in doubt together: one notice, a part each",
         {"0 W a I010001" "4D", "20 R iok", "100 W b I020001" "11", "120 R iok", "1000 R iok", "1000 P",
          "1010 R l4D", "1010 P", "1020 R l11", "1320 Q"},
         {"L010001", "L020001"},
         {"4D;11"},
         0,
         1},
        {"read again after it could not be read (its own reply, then the read's, late): the same notice",
         {"0 W a I010001" "4D", "5000 N a", "5000 P", "10000 T", "12000 R iok", "12000 N a", "12001 R l4D",
          "12001 P", "12010 R l4D", "12310 Q", "12610 Q"},
         {"L010001", "L010001"},
         {"?", "4D", "4D"},
         0,
         1},
    };
    for (const Case& c : cases)
        run(c);

    // The head: out of step over a later reply.
    Engine e;
    for (const char* s : {"0 W a I124002" "0007", "400 R iok", "400 O b I126002" "757C", "4000 R ino", "4000 S b",
                          "4000 P", "4100 R iok", "4110 R l757C", "4110 P", "4120 R l6E6E", "4420 Q"})
        e.step(s);
    EXPECT_EQ(e.heads, QStringList{QString::number(int(DoubtCause::OutOfStep))});
}

// Two read-backs settled one after the other, each filing what it read,
// then voided by one stray: what they filed is taken back the latest first,
// so that the file ends as it was before either.
TEST(ReadBack, TakeBacksRunTheLatestBatchFirst)
{
    Engine e;
    for (const char* s : {"0 W a I010001" "4D", "10 R iok", "1000 R iok", "1000 P", "1010 R l4D", "1310 Q",
                          "2000 W b I011001" "11", "2010 R iok", "3000 R iok", "3000 P", "3010 R l11", "3310 Q",
                          "4000 R l00"})
        e.step(s);
    ASSERT_EQ(e.verdicts, (QStringList{"4D", "11"}));
    ASSERT_EQ(e.notices.size(), 2u);
    EXPECT_EQ(e.takeBackOrder, (std::vector<quint64>{e.notices[1], e.notices[0]}));
}

// A verdict names the frames its operation never sent, as the record holds
// them when it settles: the operation may have been cut off (a refusal)
// before its write was put in doubt, or after.
TEST(ReadBack, AVerdictNamesTheFramesItsOperationNeverSent)
{
    for (const bool cutFirst : {true, false}) {
        SCOPED_TRACE(cutFirst ? "cut off before the doubt" : "cut off after it");
        LineRecord record;
        ReadBack readBack;
        const quint64 run = record.NewRun();
        record.Sent(F("I124002" "0007"), PendViewerEepromWrite, run, 0);
        ASSERT_TRUE(record.Take(F("iok"), 400).taker);
        const std::vector<QByteArray> unsent = {F("I126002" "757C")};
        if (cutFirst)
            record.Cut(run, unsent);
        readBack.Doubted(record.Doubt('i', 500), DoubtCause::LaterReply);
        if (!cutFirst)
            record.Cut(run, unsent);
        ReadBack::Steps none;
        ASSERT_EQ(readBack.Start(record, 600, none), F("L124002"));
        const LineRecord::Taken taken = record.Take(F("l6E6E"), 650);
        ASSERT_TRUE(taken.taker);
        readBack.Reply(*taken.taker, F("l6E6E"), record, 650);
        const ReadBack::Steps steps = readBack.Quiet(record, 950);
        ASSERT_EQ(steps.verdicts.size(), 1u);
        ASSERT_EQ(steps.verdicts[0].parts.size(), 1u);
        EXPECT_EQ(steps.verdicts[0].parts[0].settlement.unsent, unsent);
    }
}

// A later write acknowledged over a write in doubt supersedes it there, in
// a batch that waits as in one settled: a write it covers whole is read no
// more, the cells it covers in part are compared with what it wrote. One
// refused supersedes nothing. (The batch waits for its letter, which an
// earlier read awaits; the later write's answer proves that read's reply
// lost, and the read-back goes.) A verdict told while the later write was
// on the line, from a read made before it went out, no longer holds once
// that write is acknowledged: it is told again, unknown.
TEST(ReadBack, ALaterWriteSupersedesOnlyTheCellsItOverwrites)
{
    const Case cases[] = {
        {"a waiting write covered whole: not read",
         {"0 W a I010001" "4D", "20 R iok", "100 W b L500001", "1000 R iok", "1000 P", "1100 W c I010001" "42",
          "1110 R iok", "1110 P"},
         {},
         {},
         0,
         0},
        {"a waiting write covered in part: read, compared with the later value there",
         {"0 W a I010002" "4D4D", "20 R iok", "100 W b L500001", "1000 R iok", "1000 P", "1100 W c I011001" "42",
          "1110 R iok", "1110 P", "1120 R l4D42", "1420 Q"},
         {"L010002"},
         {"4D42"},
         0,
         1},
        {"a later write refused: the earlier one is still read",
         {"0 W a I010001" "4D", "20 R iok", "100 W b L500001", "1000 R iok", "1000 P", "1100 W c I010001" "42",
          "1110 R ino", "1110 P", "1120 R l4D", "1420 Q"},
         {"L010001"},
         {"4D"},
         0,
         1},
        {"settled, then covered whole: a stray no longer has it read again",
         {"0 W a I010001" "4D", "20 R iok", "1000 R iok", "1000 P", "1010 R l4D", "1310 Q", "2000 W c I010001" "42",
          "2010 R iok", "3000 R l4D", "3000 P"},
         {"L010001"},
         {"4D"},
         0,
         1},
        {"told from its read's late reply while a later write was on the line, then that write acknowledged: "
         "told unknown",
         {"0 W a I010001" "4D", "5000 N a", "5000 P", "10000 T", "11000 W c I010001" "42", "12000 R l81",
          "12300 Q", "13000 R iok"},
         {"L010001"},
         {"?", "81", "?"},
         0,
         1},
        {"told before the later write went out: what it told stands",
         {"0 W a I010001" "4D", "5000 N a", "5000 P", "5010 R l81", "5310 Q", "6000 W c I010001" "42",
          "6010 R iok"},
         {"L010001"},
         {"81"},
         0,
         1},
    };
    for (const Case& c : cases)
        run(c);

    // The cell the later write decides is not judged, and not named: the
    // notice names the earlier write's other cell alone, with what it sent.
    const TestEnv env; // the texts
    Engine e;
    for (const char* s : {"0 W a I010002" "4D4D", "20 R iok", "100 W b L500001", "1000 R iok", "1000 P",
                          "1100 W c I011001" "42", "1110 R iok", "1110 P", "1120 R l4D42"})
        e.step(s);
    ASSERT_EQ(e.reads, QStringList{"L010002"}) << "held for its letter until the later write's answer";
    ReadBack::Steps steps = e.readBack.Quiet(e.record, 1420);
    ASSERT_EQ(steps.verdicts.size(), 1u);
    const Settlement& settlement = steps.verdicts[0].parts[0].settlement;
    const WriteReadBack& w = settlement.writes[0];
    EXPECT_EQ(w.written, "4D4D") << "what it sent";
    EXPECT_EQ(w.unjudged, (std::vector<bool>{false, true}));
    EXPECT_TRUE(w.Same());
    EXPECT_EQ(SettleLines(settlement), Txt(925).arg(CellsName('I', 10), "4DH"));
}

// A read judges only the writes sent before it went out. A write and a
// later one of the same cell put in doubt together (the later one's stray
// acknowledgement, then its own answer late): the read goes after the later
// write went out, so the earlier is not read, and only the later one is
// told, whether its read finds it written or not. A later write that covers
// a write in part leaves those cells unjudged: the earlier write is found as
// written where the later one failed.
TEST(ReadBack, AReadTellsOnlyOfTheWritesSentBeforeIt)
{
    const Case cases[] = {
        {"the later write found written",
         {"0 W a I010001" "4D", "20 R iok", "1000 W b I010001" "11", "1001 R iok", "1500 R iok", "1500 P",
          "1510 R l11", "1510 P", "1810 Q"},
         {"L010001"},
         {"11"},
         0,
         1},
        {"the later write found not written",
         {"0 W a I010001" "4D", "20 R iok", "1000 W b I010001" "11", "1001 R iok", "1500 R iok", "1500 P",
          "1510 R l4D", "1510 P", "1810 Q"},
         {"L010001"},
         {"4D"},
         0,
         1},
        {"the later write's refusal stood as the earlier one's read went out, then turned out to be noise (its own "
         "acknowledgement came): that read told of the later write, and judges the earlier one nowhere",
         {"0 W a I010001" "4D", "20 R iok", "500 R iok", "600 W b I010001" "42", "610 R ino", "700 P", "800 R iok",
          "810 R l42", "1110 Q", "1110 P", "1120 R l42", "1420 Q"},
         {"L010001", "L010001"},
         {"42"},
         0,
         1},
    };
    for (const Case& c : cases)
        run(c);

    const TestEnv env; // the texts
    Engine e;
    for (const char* s : {"0 W a I010002" "4D4D", "20 R iok", "1000 W b I011001" "42", "1001 R iok", "1500 R iok",
                          "1500 P", "1510 R l4D55", "1510 P", "1520 R l55"})
        e.step(s);
    ASSERT_EQ(e.reads, (QStringList{"L010002", "L011001"}));
    const ReadBack::Steps steps = e.readBack.Quiet(e.record, 1820);
    ASSERT_EQ(steps.verdicts.size(), 1u);
    ASSERT_EQ(steps.verdicts[0].parts.size(), 2u);
    const WriteReadBack& earlier = steps.verdicts[0].parts[0].settlement.writes.at(0);
    const WriteReadBack& later = steps.verdicts[0].parts[1].settlement.writes.at(0);
    EXPECT_TRUE(earlier.Same()) << "the later write's cell judged as the earlier one's: " << earlier.written.toStdString();
    EXPECT_EQ(*earlier.held, "4D55");
    EXPECT_FALSE(later.Same());
    // No value that nobody sent is named: the earlier write by its cell the
    // later one does not decide, beside the later write's own verdict.
    EXPECT_EQ(SettleLines(steps.verdicts[0].parts[0].settlement), Txt(925).arg(CellsName('I', 10), "4DH"));
    EXPECT_EQ(SettleLines(steps.verdicts[0].parts[1].settlement), Txt(926).arg(CellsName('I', 11), "55H", "42H"));
}

// A front read no more, as a later write went out over its only write,
// leaves the batch behind it at the front; one that has every write read
// already (reopened by its read's late reply) is proved by the quiet line,
// which is awaited.
TEST(ReadBack, ABatchLeftAtTheFrontWithEveryWriteReadAwaitsTheQuietLine)
{
    Engine e;
    for (const char* s : {"0 W b I020001" "42", "10 N b", "10 P", "100 W a I010001" "4D", "110 N a", "5010 T",
                          "5100 R l42", "5200 W c I010001" "11"})
        e.step(s);
    ASSERT_EQ(e.reads, (QStringList{"L020001"}));
    ASSERT_STREQ(stageName(e.readBack.Now(e.record, 5200)), "waiting");
    e.quiet = false;
    e.step("5300 P");
    EXPECT_EQ(e.reads, (QStringList{"L020001"})) << "the write the later one went out over was read";
    EXPECT_STREQ(stageName(e.readBack.Now(e.record, 5300)), "proving");
    EXPECT_TRUE(e.quiet) << "proving, with no quiet line awaited: it waits for good";
    e.step("5600 Q");
    EXPECT_EQ(e.verdicts.value(e.verdicts.size() - 1), "42");
    EXPECT_STREQ(stageName(e.readBack.Now(e.record, 5600)), "idle");
}

// Where it stands at each step, as the engine asks.
TEST(ReadBack, StagesAsTheEngineSeesThem)
{
    Engine e;
    const auto at = [&e](qint64 now) { return std::string(stageName(e.readBack.Now(e.record, now))); };
    EXPECT_EQ(at(0), "idle");
    e.step("0 W a I010001" "4D");
    e.step("20 R iok");
    e.step("1000 R iok");
    EXPECT_EQ(at(1000), "waiting");
    EXPECT_EQ(e.readBack.NextLetter(), 'l');
    e.step("1000 P");
    EXPECT_EQ(at(1000), "reading");
    e.step("1001 R l11");
    EXPECT_EQ(at(1001), "proving");
    EXPECT_TRUE(e.quiet);
    e.step("1100 R l4D");
    EXPECT_EQ(at(1100), "voided");
    e.step("1400 Q");
    EXPECT_EQ(at(1400), "waiting");
    e.step("1400 P");
    e.step("1410 R l4D");
    e.step("1710 Q");
    EXPECT_EQ(at(1710), "idle");
    EXPECT_EQ(e.readBack.NextLetter(), 0);
}

} // namespace TAVO_TEST_FILE
} // namespace
