// The link under faults: input discarded while frames arrive, replies that
// come after their operation ended, port names that follow their link, and
// line noise that forms frames.
#include "app/Wiring.h"
#include "core/Commands.h"
#include "core/Sequence.h"
#include "core/Dialog.h"
#include "core/Doubts.h"
#include "core/FrameCutter.h"
#include "core/LineSink.h"
#include "core/Line.h"
#include "core/Messaggio.h"
#include "core/Replies.h"
#include "core/Serial.h"
#include "core/SharedEcu.h"
#include "core/SharedLink.h"
#include "core/SharedProcs.h"
#include "core/SharedSelfCal.h"
#include "core/Timers.h"
#include "ecu/BlockTransfer.h"
#include "ecusim/EcuSim.h"
#include "platform/CommControl.h"
#include "platform/System.h"
#include "support/LineCapture.h"
#include "support/SimEnv.h"
#include "support/TestEnv.h"
#include "support/Ticks.h"

#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QRandomGenerator>
#include <QSerialPort>
#include <QTimer>
#include <gtest/gtest.h>

namespace {
namespace TAVO_TEST_FILE {

SHARED_STATE(SharedLink, SharedEcu, SharedSelfCal);

using ecusim::EcuSim;

namespace {

// A reply frame as the ECU would send it, cut and dispatched.
void Receive(const QByteArray& frame)
{
    S.RxBuffer += frame;
    CutFrames();
}

// The program's boxes shown while it lives, each answered OK (made after
// the test's TestEnv, which sets the answerer that fails on any box).
struct ToldBoxes : QStringList {
    ToldBoxes()
    {
        SetMessageAnswerer([this](const QString& text, int, const QString&) {
            *this << text;
            return int(AnswerOk);
        });
    }
    ~ToldBoxes() { SetMessageAnswerer({}); }
    ToldBoxes(const ToldBoxes&) = delete;
    ToldBoxes& operator=(const ToldBoxes&) = delete;
};

// Whatever waits to be read back settled as unknown, as at a link loss.
void AbortReadBack()
{
    LineState& line = TheLine();
    ActOn(line.readBack.Abort(line.record, LineNow()));
}

// The window an operation belongs to, with its status line.
QPointer<TavoDialog> OwnerWindow(const char* name)
{
    QPointer<TavoDialog> owner = new TavoDialog(name);
    owner->CreateStatusLabel();
    return owner;
}
} // namespace

TEST(LinkFaults, DiscardingInputWhileFramesArriveNeverLosesThePort)
{
    SimEnv s({}, 1); // a live frame every millisecond: the line is never quiet
    ASSERT_TRUE(s.linked);
    ASSERT_TRUE(s.openPort());
    int lost = 0;
    QObject::connect(&Telefono(), &CommControl::DeviceLost, [&] { ++lost; });
    // Input thrown away over and over, as a whole-memory read does before
    // its first frame, between the line's notifications.
    int discards = 0;
    QTimer discarder;
    QObject::connect(&discarder, &QTimer::timeout, [&] {
        DiscardInput();
        ++discards;
    });
    discarder.start(0);
    // (20000 discards, or the loss that must not come)
    ASSERT_TRUE(WaitFor([&] { return lost > 0 || discards >= 20000; }, 30000));
    discarder.stop();
    EXPECT_EQ(lost, 0);
    EXPECT_TRUE(Telefono().PortOpen());
    EXPECT_FALSE(Timers().Riapertura.enabled());
    // And the line still delivers.
    S.RxBuffer.clear();
    EXPECT_TRUE(WaitFor([] { return HasCompleteFrame(S.RxBuffer); }, 2000));
}

// The port's own reports: a read error with the device in place (what a
// discard racing an arriving frame gives) passes; the same error once the
// device node has gone, or the resource reported gone, closes the port.
TEST(LinkFaults, OnlyADeviceThatWentAwayCountsAsLost)
{
    TestEnv env;
    auto sim = std::make_unique<EcuSim>();
    sim->setLiveRate(0);
    ASSERT_TRUE(sim->open(env.path("COM1")));
    CommControl c;
    ASSERT_TRUE(OpenOnLink(c, env.folder()));
    int lost = 0;
    QObject::connect(&c, &CommControl::DeviceLost, [&] { ++lost; });
    QSerialPort* port = c.findChild<QSerialPort*>();
    ASSERT_NE(port, nullptr);

    // A passing error is looked at again half a second later: here at once.
    auto* secondLook = c.findChild<QTimer*>("secondLook");
    ASSERT_NE(secondLook, nullptr);
    for (auto e : {QSerialPort::ReadError, QSerialPort::ReadError, QSerialPort::WriteError}) {
        emit port->errorOccurred(e);
        ASSERT_TRUE(secondLook->isActive());
        secondLook->start(0);
        ASSERT_TRUE(WaitFor([secondLook] { return !secondLook->isActive(); }, 5000));
        EXPECT_TRUE(c.PortOpen()); // the second look found the device
    }
    EXPECT_EQ(lost, 0);
    // Bytes still arrive.
    QByteArray got;
    QObject::connect(&c, &CommControl::OnComm, [&](int) { got += c.Input(); });
    sim->sendRaw("abc");
    EXPECT_TRUE(WaitFor([&] { return got == "abc"; }, 2000));

    emit port->errorOccurred(QSerialPort::ResourceError);
    EXPECT_FALSE(c.PortOpen());
    EXPECT_EQ(lost, 1);
    ASSERT_TRUE(c.reopen());
    EXPECT_EQ(c.portName(), env.path("COM1"));

    sim.reset(); // the other end gone: its device node goes with it
    EXPECT_TRUE(WaitFor([&] { return !c.PortOpen(); }, 3000));
    EXPECT_EQ(lost, 2);
}

TEST(LinkFaults, APortNameFollowsItsLinkEvenWhileTheTargetIsMissing)
{
#ifndef Q_OS_WIN
    TestEnv env;
    EXPECT_TRUE(QFile::link(env.path("gone-device"), env.path("COM2"))); // dangling
    EXPECT_TRUE(QFile::link("/dev/null", env.path("COM3")));
    env.writeFile("COM4", "");
    struct Case {
        int number;
        QString expected;
    };
    const Case cases[] = {
        {2, env.path("COM2")}, {3, env.path("COM3")}, {4, env.path("COM4")}, {1, "/dev/ttyS0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CommControl::DeviceName(c.number, env.folder()), c.expected) << c.number;

    // Opening a dangling link fails, and a reopen tries that very link again.
    CommControl port;
    port.setLinkFolder(env.folder());
    ASSERT_TRUE(port.setCommPort(2));
    ASSERT_TRUE(port.setSettings("38400,N,8,1"));
    EXPECT_FALSE(port.setPortOpen(true));
    EXPECT_EQ(port.portName(), env.path("COM2"));
    EXPECT_FALSE(port.reopen());
    EXPECT_EQ(port.portName(), env.path("COM2"));
#endif
}

// After a command time-out the request stays in the record, awaiting its
// reply until its window ends: the next request of its letter waits until
// that reply has come or the window has ended, and a request of another
// letter goes at once. A late reply is taken for its own request, never for
// the next one.
TEST(LinkFaults, AfterATimeOutTheNextRequestOfItsLetterWaitsForItsReply)
{
    TestEnv env;
    Line line;
    TestClock::Start(); // the windows end as the test moves the clock
    auto& t = Timers();
    QPointer<TavoDialog> owner = new TavoDialog("Anomalie");
    QPointer<QLabel> label = owner->CreateStatusLabel();
    int replies = 0;
    FrameDispatch().Eeprom = [&](QByteArray& f) { return OnEepromReply(f); };
    ClearReplyCases();
    RegisterReplyCase(PendFaultRead, 'l', [&](const QByteArray&) {
        ++replies;
        EndOperation(false);
    });
    RegisterReplyCase(PendFaultClear, 'i', [&](const QByteArray&) { EndOperation(false); });

    // A fault read that gets no reply.
    StartOperation(PendFaultRead, CommandFrame('L', 240, 5));
    ASSERT_EQ(line.sent.size(), 1);
    t.TimeOutComandi.fire();
    EXPECT_EQ(label->text(), "Readout: interrupted!");
    EXPECT_TRUE(LineOwesReply());
    EXPECT_TRUE(t.Assestamento.enabled());

    // The next one starts but holds its frame (a probe goes out for the
    // overdue reply); the late reply comes, is taken for its own request,
    // and the held frame goes out at once.
    StartOperation(PendFaultRead, CommandFrame('L', 240, 5));
    ASSERT_EQ(line.sent.size(), 2);
    EXPECT_EQ(line.sent[1], F("R064001"));
    EXPECT_EQ(S.PendingCommand, PendFaultRead);
    EXPECT_TRUE(FirstFrameHeld());
    EXPECT_FALSE(t.TimeOutComandi.enabled());
    Receive(F("lFFFFFFFFFF"));
    EXPECT_EQ(replies, 0);
    ASSERT_EQ(line.sent.size(), 3);
    EXPECT_EQ(line.sent[2], F("L240005"));
    EXPECT_TRUE(t.TimeOutComandi.enabled());
    // Its own answer is its answer at once; the probe, asked before it, will
    // not be answered any more.
    Receive(F("lFFFFFFFFFF"));
    EXPECT_EQ(replies, 1);
    EXPECT_EQ(S.PendingCommand, PendIdle);
    EXPECT_FALSE(LineOwesReply());

    // Another time-out, then a write, of another letter, which is not held:
    // the ECU answers in order, so its answer proves that the read's reply
    // will not come, and the next read goes at once.
    StartOperation(PendFaultRead, CommandFrame('L', 240, 5));
    t.TimeOutComandi.fire();
    StartOperation(PendFaultClear, CommandFrame('I', 240, 5, "FFFFFFFFFF"));
    EXPECT_EQ(line.sent.size(), 5);
    Receive(F("iok"));
    EXPECT_EQ(S.PendingCommand, PendIdle);
    StartOperation(PendFaultRead, CommandFrame('L', 240, 5));
    EXPECT_EQ(line.sent.size(), 6);
    EXPECT_FALSE(FirstFrameHeld());
    Receive(F("lFFFFFFFFFF"));
    EXPECT_EQ(replies, 2);

    // A read that gets no reply and the next one at once: it is held, its
    // window counting the seconds down and saying that Esc gives it up, and
    // a probe (one byte of RAM, a letter no request awaits) goes out; its
    // answer proves the lost reply will not come, and the read goes.
    StartOperation(PendFaultRead, CommandFrame('L', 240, 5));
    t.TimeOutComandi.fire();
    StartOperation(PendFaultRead, CommandFrame('L', 240, 5));
    EXPECT_TRUE(FirstFrameHeld());
    ASSERT_EQ(line.sent.size(), 8);
    EXPECT_EQ(line.sent.last(), F("R064001"));
    Settle();
    EXPECT_EQ(label->text(), Txt(945).arg((kCommandTimeoutMs + kLateReplyMs) / 1000));
    EXPECT_TRUE(t.Conteggio.enabled()) << "the seconds are said again as they pass";
    Receive(F("r12"));
    EXPECT_FALSE(FirstFrameHeld());
    ASSERT_EQ(line.sent.size(), 9);
    EXPECT_EQ(line.sent.last(), F("L240005"));
    EXPECT_EQ(label->text(), Txt(882)) << "its answer is waited for";
    Receive(F("lFFFFFFFFFF"));
    EXPECT_EQ(replies, 3);

    // The ECU silent: neither the read nor the probe answered, the read
    // waits till the unanswered one's window has ended.
    TestClock::Advance(kCommandTimeoutMs + kLateReplyMs); // every earlier window ends
    const qint64 lost = TestClock::Now();
    StartOperation(PendFaultRead, CommandFrame('L', 240, 5));
    TestClock::Advance(kCommandTimeoutMs);
    StartOperation(PendFaultRead, CommandFrame('L', 240, 5));
    ASSERT_EQ(line.sent.last(), F("R064001"));
    EXPECT_TRUE(FirstFrameHeld());
    TestClock::Advance(lost + kCommandTimeoutMs + kLateReplyMs - TestClock::Now()); // the unanswered read's window ends
    EXPECT_EQ(line.sent.last(), F("L240005"));
    EXPECT_FALSE(FirstFrameHeld());

    delete owner;
    TestClock::Stop();
    ResetProgram();
    InstallProgram();
}

// A request held behind one whose reply is overdue has a probe sent for it;
// while the ECU answers nothing, another goes after each one's time-out
// (never two within it) until the ECU answers or the overdue
// request's window has ended. The held request goes at the first answer of
// the probe's own form, and its countdown ends with the hold; a reply of
// the probe's letter of another form is no answer of it.
TEST(LinkFaults, AProbeGoesAgainUntilTheEcuAnswers)
{
    struct Case {
        const char* what;
        qint64 answerAt;           // after the hold began
        QList<QByteArray> replies; // then, one after the other (none: the ECU stays silent)
        int probes;                // sent in all
    };
    const Case cases[] = {
        {"answered at once", 50, {F("r12")}, 1},
        {"answered 0.2 s after the second probe went", kProbeTimeoutMs + 200, {F("r12")}, 2},
        {"answered after four went unanswered", 4 * kProbeTimeoutMs + 200, {F("r12")}, 5},
        {"a reply of two bytes first, no answer of the probe", 50, {F("r1234"), F("r12")}, 1},
        {"never answered: the held read goes as the window ends", kLateReplyMs, {}, kLateReplyMs / kProbeTimeoutMs},
    };
    const QByteArray read = F("L240005");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestEnv env;
        std::vector<std::pair<QByteArray, qint64>> sent;
        SetLineSink([&sent](const QByteArray& f) { sent.emplace_back(f, TestClock::Now()); });
        TestClock::Start();
        QPointer<TavoDialog> owner = OwnerWindow("Anomalie");
        ClearReplyCases();
        RegisterReplyCase(PendFaultRead, 'l', [](const QByteArray&) { EndOperation(false); });

        ASSERT_TRUE(StartOperation(PendFaultRead, read));
        TestClock::Advance(kCommandTimeoutMs); // no answer: its time-out
        ASSERT_EQ(S.PendingCommand, PendIdle);
        const qint64 held = TestClock::Now();
        ASSERT_TRUE(StartOperation(PendFaultRead, read));
        Settle();
        ASSERT_TRUE(FirstFrameHeld());
        EXPECT_EQ(owner->Segnalazione->text(), Txt(945).arg(kLateReplyMs / 1000));
        TestClock::Advance(c.answerAt);
        for (qsizetype k = 0; k < c.replies.size(); ++k) {
            EXPECT_TRUE(FirstFrameHeld()) << "before reply " << k;
            Receive(c.replies[k]);
        }
        EXPECT_FALSE(FirstFrameHeld());

        std::vector<qint64> probes, reads;
        for (const auto& [frame, at] : sent)
            (frame == read ? reads : probes).push_back(at);
        EXPECT_EQ(probes.size(), size_t(c.probes));
        for (size_t k = 1; k < probes.size(); ++k)
            EXPECT_GE(probes[k] - probes[k - 1], kProbeTimeoutMs) << "never two within the time-out";
        EXPECT_EQ(reads.size(), 2u);
        EXPECT_EQ(reads.back(), held + c.answerAt) << "the held read goes at the answer";
        EXPECT_FALSE(Timers().Conteggio.enabled());
        EXPECT_EQ(owner->Segnalazione->text(), Txt(882)) << "its countdown ended with the hold";
        delete owner;
        SetLineSink({});
        ResetProgram();
        InstallProgram();
    }
}

// A reply no request awaits is evidence only against the writes of its
// letter: the operation on the line goes on waiting for its own reply. A
// read reply of another length than asked for is unusable: the operation
// fails at once with its text.
TEST(LinkFaults, AReplyNoRequestAwaitsLeavesThePendingStepAlone)
{
    struct Case {
        int code;
        const char* owner;
        QByteArray frame;
        QByteArray reply;
        int text; // 0: it goes on
    };
    const Case cases[] = {
        {PendFaultRead, "Anomalie", F("L240005"), F("iok"), 0},               // another letter
        {PendFaultRead, "Anomalie", F("L240005"), F("lFFFFFFFF"), 231},       // one byte short
        {PendFaultClear, "Anomalie", F("I240005FFFFFFFFFF"), F("l00"), 0},
        {PendArchiveRead, "Infile", F("L000016"), F("l" + QByteArray(30, '0')), 233},
        {PendArchiveRead, "Infile", F("L000016"), F("wok"), 0},
        {PendProgram, "Programma", F("I000016" + QByteArray(32, '0')), F("wok"), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply.toStdString());
        TestEnv env;
        Line line;
        QPointer<TavoDialog> owner = new TavoDialog(c.owner);
        QPointer<QLabel> label = owner->CreateStatusLabel();
        const int beeps = BeepCount();
        StartOperation(c.code, c.frame);
        Receive(c.reply);
        if (!c.text) {
            EXPECT_EQ(S.PendingCommand, c.code);
            EXPECT_TRUE(Timers().TimeOutComandi.enabled());
            EXPECT_EQ(BeepCount(), beeps);
            EXPECT_TRUE(LineOwesReply());
        } else {
            EXPECT_EQ(S.PendingCommand, PendIdle);
            EXPECT_EQ(label->text(), Txt(c.text));
            EXPECT_EQ(BeepCount(), beeps + 1);
            EXPECT_FALSE(Timers().TimeOutComandi.enabled());
            EXPECT_FALSE(LineOwesReply());
        }
        delete owner;
    }
}

// Line noise full of STX and ETX forms frames that nothing uses: they neither
// hold up the readout nor grow the backlog.
TEST(LinkFaults, ReadoutUnderNoiseRichInFrameMarks)
{
    SimEnv s({}, 10);
    ASSERT_TRUE(s.linked);
    ASSERT_TRUE(s.openPort());
    int ticks = 0;
    int readoutTicks = -1;
    auto& t = Timers();
    t.Elaborazione.setHandler([&] {
        CutFrames();
        if (S.PendingCommand == PendInitialRead && !AwaitingQuietLine())
            ++ticks;
        else if (ticks > 0 && readoutTicks < 0)
            readoutTicks = ticks;
    });
    // 100 bytes of noise per tick, 3 % of them STX or ETX; none is a reply
    // letter (a reply-lettered fragment is a reply that cannot fit and ends
    // the readout, as it must).
    QRandomGenerator random(4711);
    QTimer noise;
    QObject::connect(&noise, &QTimer::timeout, [&] {
        QByteArray bytes;
        for (int i = 0; i < 100; ++i) {
            const quint32 r = random.bounded(1000);
            char c = r < 15 ? '\x02' : r < 30 ? '\x03' : char(random.bounded(32, 127));
            if (c == 'l' || c == 'i' || c == 'r' || c == 'w')
                c = 'x';
            bytes += c;
        }
        s.sim.sendRaw(bytes);
    });
    s.runTicks(10);
    noise.start(10);
    int live = 0;
    FrameDispatch().Live = [&](QByteArray&) { ++live; }; // no readout of its own
    ASSERT_TRUE(WaitFor([&] { return live > 20; }, 5000)); // the backlog forms
    StartBlockRead(PendInitialRead, {});
    ASSERT_TRUE(WaitFor([&] { return readoutTicks >= 0; }, 20000));
    noise.stop();
    EXPECT_EQ(s.sim.commandLog().size(), 32);
    EXPECT_LE(readoutTicks, 40) << "32 blocks, one reply a tick";
    EXPECT_LE(S.RxBuffer.size(), kRxBufferBound);
    InstallProgram();
}

// A link loss ends the pending operation through its window; a write cut off
// this way is remembered to be told once the main window is back.
TEST(LinkFaults, ALinkLossRemembersAWriteItCutOff)
{
    struct Case {
        int code;
        const char* owner;
        int failText;
        int notice;
    };
    const Case cases[] = {
        {PendProgram, "Programma", 234, 780},   {PendProgramIdent, "Programma", 234, 780},
        {PendInitialise, "InEEPROM", 235, 780}, {PendTuneStore, "MessaP", 232, 781},
        {PendSetStore, "Imposta", 232, 781},    {PendSetDefault, "Imposta", 232, 781},
        {PendFaultRead, "Anomalie", 231, 0},    {PendIdle, "", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        TestEnv env;
        QPointer<TavoDialog> owner = new TavoDialog(c.owner);
        QPointer<QLabel> label = owner->CreateStatusLabel();
        Line line;
        if (c.code != PendIdle) {
            ASSERT_TRUE(StartOperation(c.code, c.notice ? F("I000016" + QByteArray(32, 'F')) : F("L240005")));
        }
        OnLinkLost();
        EXPECT_EQ(S.PendingCommand, PendIdle);
        EXPECT_FALSE(Timers().TimeOutComandi.enabled());
        EXPECT_EQ(S.CutWriteNotice, c.notice ? Txt(c.notice) : QString());
        if (c.failText && label) {
            EXPECT_EQ(label->text(), Txt(c.failText));
        }
        delete owner;
    }
}

// A write of several frames that ends when the ECU may hold part of it is
// told with its cause: over its window at once while the window stays open,
// once the main window is back when it has gone. A refusal of its first
// frame leaves nothing written and is told by its window alone. Replies out
// of step put the blocks answered in doubt: they are read back, and the
// read-back's notice is the one verdict.
TEST(LinkFaults, AWriteLeftPartlyDoneIsToldWithItsCause)
{
    const QByteArray ok = F("iok"), no = F("ino");
    const QString memory = Txt(855), values = Txt(856);
    struct Case {
        const char* what;
        int code;
        const char* owner; // "" : its window has gone
        QList<QByteArray> replies;
        bool timeOut;
        QString told;
    };
    const Case cases[] = {
        {"programming refused at its first block", PendProgram, "Programma", {no}, false, ""},
        {"programming refused at its third block", PendProgram, "Programma", {ok, ok, no}, false,
         Txt(852) + "\n" + memory},
        {"programming unanswered at its first block", PendProgram, "Programma", {}, true, Txt(853) + "\n" + memory},
        {"programming answered out of step", PendProgram, "Programma", {ok, ok + ok}, false, ""},
        {"initialising unanswered", PendInitialise, "InEEPROM", {ok}, true, Txt(853) + "\n" + memory},
        // A store's value on the line is read back instead: its notice is the
        // one verdict.
        {"store unanswered, its window gone", PendTuneStore, "", {}, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestEnv env;
        ToldBoxes boxes;
        QPointer<TavoDialog> owner = *c.owner ? OwnerWindow(c.owner) : QPointer<TavoDialog>();
        if (c.code == PendProgram) {
            S.ProgramImageText = QByteArray(1024, 'A');
            ASSERT_TRUE(StartProgramming({}));
        } else if (c.code == PendInitialise) {
            StartInitialise({});
        } else {
            ASSERT_TRUE(StartOperation(c.code, CommandFrame('W', 181, 2, "0457")));
        }
        for (const QByteArray& reply : c.replies)
            Receive(reply);
        if (c.timeOut)
            Timers().TimeOutComandi.fire();
        Settle();
        EXPECT_EQ(S.PendingCommand, PendIdle);
        if (*c.owner) {
            EXPECT_EQ(boxes, c.told.isEmpty() ? QStringList() : QStringList{c.told});
            EXPECT_TRUE(S.CutWriteNotice.isEmpty());
        } else {
            EXPECT_TRUE(boxes.isEmpty());
            EXPECT_EQ(S.CutWriteNotice, c.told);
        }
        if (c.replies.size() > 1 && c.replies.last() == ok + ok) {
            EXPECT_TRUE(ReadBackWaiting()) << "the blocks answered read back";
        }
        delete owner;
    }
}

// What ends a write is named as it is: a read reply of another length than
// asked for is the ECU's answer, unusable, never "out of step"; a
// self-calibration that cuts a store, or a single write, says so. Both are
// told once nothing else can come (the time-out; the procedure's windows).
TEST(LinkFaults, ACutWriteNamesWhatCutIt)
{
    TestEnv env;
    Line line;
    ToldBoxes boxes;
    QPointer<TavoDialog> owner = OwnerWindow("MessaP");
    ClearReplyCases();
    RegisterSequence(PendTuneStore, 'w', {});
    RegisterSequence(PendTuneStore, 'r', {});
    // A store's write acknowledged, then its stepper read answered a byte
    // long.
    ASSERT_TRUE(StartOperation(PendTuneStore, F("W181002" "0457") + F("R156001"), true));
    Receive(F("wok"));
    ASSERT_EQ(line.sent.size(), 2);
    Receive(F("r0102"));
    EXPECT_EQ(S.PendingCommand, PendIdle) << "failed at once";
    Settle();
    EXPECT_EQ(boxes, QStringList{Txt(860) + "\n" + Txt(856)});
    EXPECT_FALSE(LineOwesReply());

    // A self-calibration frame cuts the store after its first value: the
    // value on the line is read back once the procedure has ended, as one
    // verdict; nothing the ECU owed is waited for any more.
    boxes.clear();
    ASSERT_TRUE(StartOperation(PendTuneStore, F("W181002" "0457") + F("W183002" "0457"), true));
    Receive(F("wok"));
    AbandonForSelfCalibration();
    S.SpecialMode = 1;
    EXPECT_EQ(S.PendingCommand, PendIdle);
    EXPECT_FALSE(LineOwesReply());
    EXPECT_TRUE(S.CutWriteNotice.isEmpty());
    EXPECT_TRUE(ReadBackWaiting());
    const qsizetype before = line.sent.size();
    PumpLine();
    EXPECT_EQ(line.sent.size(), before) << "nothing is read while the procedure runs";
    S.SpecialMode = -1;
    ASSERT_TRUE(StartOperation(PendFaultRead, F("L240005")));
    EXPECT_EQ(line.sent.last(), F("R183002")) << "the read-back goes first";
    Receive(F("r0457"));
    LineStaysQuiet();
    EXPECT_EQ(line.sent.last(), F("L240005"));
    Settle();
    EXPECT_EQ(boxes, QStringList{Txt(947).arg(Txt(974))});
    Receive(F("lFFFFFFFFFF"));
    LineStaysQuiet();

    // A single write on the line: read back too, no cut told.
    boxes.clear();
    ASSERT_TRUE(StartOperation(PendViewerEepromWrite, F("I010001" "4D")));
    ASSERT_EQ(line.sent.last(), F("I010001" "4D"));
    AbandonForSelfCalibration();
    EXPECT_TRUE(S.CutWriteNotice.isEmpty());
    EXPECT_TRUE(ReadBackWaiting());
    AbortReadBack();
    Settle();
    boxes.clear();
    // A read cut off leaves nothing to tell.
    ASSERT_TRUE(StartOperation(PendFaultRead, F("L240005")));
    AbandonForSelfCalibration();
    EXPECT_TRUE(S.CutWriteNotice.isEmpty());
    EXPECT_FALSE(ReadBackWaiting());
    EXPECT_TRUE(boxes.isEmpty());
    delete owner;
    ResetProgram();
    InstallProgram();
}

// A read-back voided by a second reply waits for the quiet line before it
// reads again; a self-calibration that comes meanwhile puts it off until
// the procedure has ended. Voided less than three times it is read again
// then; voided a third time it has given up: it is told unread at once, and
// nothing more is read for it.
TEST(LinkFaults, AReadBackVoidedAsAProcedureStartsIsReadAgainOrToldUnread)
{
    struct Case {
        const char* what;
        int voids;          // the read-back's reads each answered twice
        int readsAfter;     // its reads once the procedure has ended
        int head;           // its notice: every value as written (947), or unread (946)
    };
    const Case cases[] = {
        {"voided once", 1, 1, 947},
        {"voided twice", 2, 1, 947},
        {"voided a third time", 3, 0, 946},
    };
    const QByteArray read = F("R183002"), reply = F("r0457");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestEnv env;
        Line line;
        ToldBoxes boxes;
        QPointer<TavoDialog> owner = OwnerWindow("MessaP");
        ClearReplyCases();
        RegisterSequence(PendTuneStore, 'w', {});
        // A store cut by a self-calibration after its first value: the
        // value on the line is read back once the procedure has ended.
        ASSERT_TRUE(StartOperation(PendTuneStore, F("W181002" "0457") + F("W183002" "0457"), true));
        Receive(F("wok"));
        AbandonForSelfCalibration();
        ASSERT_TRUE(ReadBackWaiting());
        PumpLine();
        for (int v = 0; v < c.voids; ++v) {
            ASSERT_EQ(line.sent.count(read), v + 1);
            Receive(reply);
            Receive(reply); // a second reply: the read proves nothing
            ASSERT_TRUE(AwaitingQuietLine());
            if (v + 1 < c.voids)
                LineStaysQuiet(); // read again
        }
        // The next procedure starts while the voided read waits.
        AbandonForSelfCalibration();
        S.SpecialMode = -1;
        PumpLine();
        const qsizetype before = line.sent.count(read);
        for (int r = 0; r < c.readsAfter; ++r) {
            Receive(reply);
            LineStaysQuiet();
            PumpLine();
        }
        EXPECT_EQ(line.sent.count(read), c.voids + c.readsAfter);
        EXPECT_EQ(before, c.voids + c.readsAfter);
        EXPECT_FALSE(ReadBackWaiting());
        EXPECT_FALSE(AwaitingQuietLine());
        Settle();
        ASSERT_EQ(boxes.size(), 1) << boxes.join(" | ").toStdString();
        const QString head = Txt(c.head).arg(Txt(974));
        EXPECT_TRUE(boxes.first() == head || boxes.first().startsWith(head + "\n")) << boxes.first().toStdString();
        AbortReadBack();
        Settle();
        delete owner;
        ResetProgram();
        InstallProgram();
    }
}

// Two writes whose verdicts may have been each other's (a late refusal
// beside an acknowledgement) are read back together. Noise read for the
// refused one makes it look written, which is told; the ECU's own reply
// after it voids that, and the new read finds each write as its answer
// said. The notice on screen then says what the ECU holds: the refused
// value is not as written, whatever was told before.
TEST(LinkFaults, ANoticeReplacedAfterAVoidNeverCallsARefusedValueWritten)
{
    TestEnv env;
    Line line;
    ToldBoxes boxes;
    TestClock::Start();
    ClearReplyCases();
    RegisterSequence(PendViewerEepromWrite, 'i', {});
    RegisterSequence(PendTpsMin, 'i', {});
    const QByteArray first = CommandFrame('I', 10, 1, "4D"), second = CommandFrame('I', 20, 1, "7F");
    const QByteArray readFirst = CommandFrame('L', 10, 1), readSecond = CommandFrame('L', 20, 1);
    ASSERT_TRUE(StartOperation(PendViewerEepromWrite, first));
    Receive(F("iok"));
    LineStaysQuiet();
    ASSERT_EQ(S.PendingCommand, PendIdle);
    ASSERT_TRUE(StartOperation(PendTpsMin, second));
    TestClock::Advance(kAnswerWaitMs);
    Receive(F("ino")); // late: it may have been the first write's answer
    LineStaysQuiet();
    ASSERT_EQ(S.PendingCommand, PendIdle);
    Settle();
    boxes.clear();

    const auto readBoth = [&](const QByteArray& secondHolds) {
        ASSERT_EQ(line.sent.last(), readFirst);
        Receive(F("l4D"));
        ASSERT_EQ(line.sent.last(), readSecond);
        Receive(F("l" + secondHolds));
        LineStaysQuiet();
        Settle();
    };
    readBoth("7F"); // noise in the form of its reply
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes.last().startsWith(Txt(896).arg(Txt(967)) + "\n")) << boxes.last().toStdString();
    Receive(F("l00")); // the ECU's own reply voids the read
    readBoth("00");
    ASSERT_EQ(boxes.size(), 2);
    const QString now = boxes.last();
    EXPECT_FALSE(now.contains(Txt(947).arg(Txt(967)))) << now.toStdString();
    EXPECT_TRUE(now.contains(Txt(896).arg(Txt(967)) + "\n")) << now.toStdString();
    EXPECT_TRUE(now.contains("00")) << now.toStdString();
    EXPECT_TRUE(now.contains(Txt(947).arg(Txt(965)))) << "the first write holds what was written: " << now.toStdString();
    EXPECT_FALSE(ReadBackWaiting());
    AbortReadBack();
    Settle();
    TestClock::Stop();
    ResetProgram();
    InstallProgram();
}

// A programming refused at its third block by noise, the ECU's own
// acknowledgement after it: its blocks are read back, but a new
// programming of another image has begun by the time they settle. The
// blocks read as sent are those of the earlier, cut programming: nothing
// says that a programming is complete.
TEST(LinkFaults, AnEarlierProgrammingsBlocksNeverTellItComplete)
{
    TestEnv env;
    Line line;
    ToldBoxes boxes;
    QPointer<TavoDialog> owner = OwnerWindow("Programma");
    S.ProgramImageText = QByteArray(1024, 'A');
    ASSERT_TRUE(StartProgramming({}));
    Receive(F("iok"));
    Receive(F("iok"));
    Receive(F("ino")); // noise
    ASSERT_EQ(S.PendingCommand, PendIdle);
    Receive(F("iok")); // the ECU's own answer: the blocks are read back
    ASSERT_TRUE(ReadBackWaiting());
    S.ProgramImageText = QByteArray(1024, 'B');
    ASSERT_TRUE(StartProgramming({}));
    int reads = 0;
    while (!line.sent.isEmpty() && line.sent.last().at(1) == 'L' && reads < 10) {
        ++reads;
        Receive(F("l" + QByteArray(32, 'A')));
        LineStaysQuiet();
    }
    EXPECT_EQ(reads, 3);
    Settle();
    for (const QString& box : boxes)
        EXPECT_FALSE(box.contains(Txt(900))) << box.toStdString();
    EXPECT_TRUE(std::any_of(boxes.begin(), boxes.end(), [](const QString& b) { return b.startsWith(Txt(896).arg(Txt(970))); }))
        << boxes.join(" | ").toStdString();
    AbortReadBack();
    EndOperation(true);
    Settle();
    delete owner;
}

} // namespace TAVO_TEST_FILE
} // namespace
