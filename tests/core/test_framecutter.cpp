// The receive path: cutting frames out of the receive buffer, the echo, the
// gates, the bound on the buffer and the receive lamps.
#include "app/Wiring.h"
#include "core/FrameCutter.h"
#include "core/Line.h"
#include "core/Timers.h"
#include "app/Tavo.h"
#include "core/SharedApp.h"
#include "core/SharedEcu.h"
#include "core/SharedLink.h"
#include "core/Widgets.h"
#include "support/Frames.h"
#include "support/LineCapture.h"
#include "support/TestEnv.h"

#include <QFontMetrics>
#include <QLabel>
#include <gtest/gtest.h>

namespace {
namespace TAVO_TEST_FILE {

SHARED_STATE(SharedApp, SharedLink, SharedEcu);

namespace {
QByteArray Live(int n = 0) { return F("D" + QByteArray::number(1000 + n) + QByteArray(23, '0')); } // 30 chars

// Records every dispatched frame as "<handler>:<frame>".
class Recorder {
public:
    Recorder()
    {
        auto rec = [this](const char* name) {
            return [this, name](QByteArray& f) { seen << QString(name) + ":" + QString::fromLatin1(f); };
        };
        // A reply is taken as the engine takes it: one no request awaits is
        // a stray, which spends no tick.
        auto reply = [this](const char* name) {
            return [this, name](QByteArray& f) {
                if (!TheLine().record.Awaits(f.at(1), LineNow()))
                    return false;
                seen << QString(name) + ":" + QString::fromLatin1(f);
                return true;
            };
        };
        FrameDispatch() = {rec("live"), rec("selfcfg"), rec("setup"), reply("eeprom"), reply("ram")};
    }
    ~Recorder() { InstallProgram(); }
    QStringList take()
    {
        QStringList s = seen;
        seen.clear();
        return s;
    }
    QStringList seen;
};

QString Seen(const char* handler, const QByteArray& frame) { return QString(handler) + ":" + QString::fromLatin1(frame); }
} // namespace

TEST(CutFrames, OneTickCases)
{
    struct Case {
        const char* name;
        QByteArray buffer;
        QStringList dispatched; // on this tick
        QByteArray left;        // RxBuffer afterwards
        int computerClass = 1;
        int family = 0, variant = -1;
        const char* edition = "";
        int pending = PendFaultRead; // replies are cut for requests that await them
    };
    const QByteArray live27 = F("D" + QByteArray(25, '1'));
    const QByteArray partial = STX + "D1234567";
    QByteArray backlog;
    for (int i = 1; i <= 10; ++i)
        backlog += Live(i);
    const QByteArray tail241(241, 'x');
    const Case cases[] = {
        {"blanks only", "   ", {}, "   "},
        {"noise without STX stays", "ab\x03z", {}, "ab\x03z"},
        {"noise before a live frame", "abc" + live27, {Seen("live", live27)}, ""},
        {"stray ETX before a T frame", ETX + "zz" + F("T0"), {Seen("selfcfg", F("T0"))}, ""},
        {"newest STX wins", STX + "xy" + F("l0A0B"), {Seen("eeprom", F("l0A0B"))}, ""},
        {"partial frame waits", partial, {}, partial},
        {"two replies, one per tick", F("l01") + F("iok"), {Seen("eeprom", F("l01"))}, F("iok")},
        {"RAM replies", F("wok") + F("r0102"), {Seen("ram", F("wok"))}, F("r0102")},
        {"letter missing", STX + ETX + "q", {}, "q"},
        // Line noise that forms frames never counts as the tick's frame.
        {"unknown letter", F("Q12") + F("D"), {Seen("live", F("D"))}, ""},
        {"reply letter without a reply's form", F("l0G") + F("i#%&*") + F("l01"), {Seen("eeprom", F("l01"))}, ""},
        {"reply of no operation dropped", F("l01") + live27, {Seen("live", live27)}, "", 1, 0, -1, "", PendIdle},
        {"slow computer skips stale live frames", Live(0) + backlog, {Seen("live", Live(2))}, backlog.mid(60), 0, 0, -1, "", PendIdle},
        {"fast computer takes the first", Live(0) + backlog, {Seen("live", Live(0))}, backlog, 1, 0, -1, "", PendIdle},
        {"slow computer never skips a T frame", F("T2" "0850" "00") + tail241, {Seen("selfcfg", F("T2" "0850" "00"))}, tail241, 0},
        {"T or V frame without its form is noise", F("T1000") + F("V0") + F("T0"), {Seen("selfcfg", F("T0"))}, ""},
        {"light ECU outside ZED: dropped", F("l01") + F("D"), {}, F("D"), 1, 1, 0, ""},
        {"light ECU in ZED: served", F("l01"), {Seen("eeprom", F("l01"))}, "", 1, 1, 0, "ZED"},
        {"V frame of an AFTM ECU", F("V4080"), {Seen("setup", F("V4080"))}, "", 1, 0, 0},
        {"V frame of an S_OEM ECU dropped", F("V4080"), {}, "", 1, 0, 1},
        {"V frame of an OEM ECU dropped", F("V4080"), {}, "", 1, 0, 2},
        {"T frame of an OEM ECU still served", F("T0"), {Seen("selfcfg", F("T0"))}, "", 1, 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestEnv env(c.edition);
        Recorder rec;
        S.ComputerClass = c.computerClass;
        S.EcuFamily = c.family;
        S.EcuVariant = c.variant;
        if (c.pending != PendIdle)
            AwaitReplies({F("L240005"), F("I240005FF"), F("R064002"), F("W064001FF")});
        S.RxBuffer = c.buffer;
        CutFrames();
        EXPECT_EQ(rec.take(), c.dispatched);
        EXPECT_EQ(S.RxBuffer, c.left);
    }
}

TEST(CutFrames, FramesCompleteOnLaterTicksInOrder)
{
    TestEnv env;
    Recorder rec;
    AwaitReplies({F("L240005"), F("W064001FF")});
    S.RxBuffer = STX + "D1234";
    CutFrames();
    EXPECT_TRUE(rec.take().isEmpty());
    S.RxBuffer += QByteArray(23, '5') + ETX + F("l00") + F("wok");
    CutFrames();
    CutFrames();
    CutFrames();
    CutFrames();
    EXPECT_EQ(rec.take(), (QStringList{Seen("live", STX + "D1234" + QByteArray(23, '5') + ETX),
                                       Seen("eeprom", F("l00")), Seen("ram", F("wok"))}));
    EXPECT_TRUE(S.RxBuffer.isEmpty());
}

TEST(CutFrames, EchoInTheStatusArea)
{
    TestEnv env;
    Recorder rec;
    Tavo w;
    w.Label1->setText("before");
    S.RxBuffer = "   ";
    CutFrames();
    EXPECT_EQ(w.Label1->text(), "before");

    // Frame bytes that cannot be drawn show as a visible mark the font has.
    AwaitReplies({F("L240005")});
    S.RxBuffer = "ab" + F("l01") + "\x7f\x85\xe8" "c";
    CutFrames();
    const QString echo = w.Label1->text();
    EXPECT_EQ(echo, QString::fromUtf8("ab\u00b7l01\u00b7\u00b7\u00b7\u00e8c"));
    for (QChar c : echo)
        EXPECT_TRUE(QFontMetrics(w.Label1->font()).inFont(c)) << int(c.unicode());

    S.EcuFamily = 1;
    S.RxBuffer = F("l01");
    CutFrames();
    EXPECT_EQ(w.Label1->text(), "");
    EXPECT_TRUE(rec.take().size() == 1); // only the first reply, before the family changed
}

TEST(RxBuffer, BoundKeepsEveryFrame)
{
    TestEnv env;
    Recorder rec;
    const QByteArray noise(kRxBufferBound + 100, 'n');

    // Noise alone, with no STX anywhere, goes once the bound is passed.
    S.RxBuffer = noise;
    BoundRxBuffer();
    EXPECT_TRUE(S.RxBuffer.isEmpty());

    // Below the bound nothing changes, noise included.
    S.RxBuffer = "nn" + F("l01");
    BoundRxBuffer();
    EXPECT_EQ(S.RxBuffer, "nn" + F("l01"));

    // A backlog of complete frames with noise and broken frames between them:
    // every complete frame survives, in order. (Replies: stale live frames
    // are the cutter's to drop, not the bound's.)
    QByteArray in;
    QStringList expected;
    for (int i = 0; i < 300; ++i) {
        in += "zz" + STX + "lcut";          // a frame cut off by the next one
        const QByteArray reply = F("l" + QByteArray::number(100000 + i));
        in += reply;
        expected << Seen("eeprom", reply);
    }
    ASSERT_GT(in.size(), kRxBufferBound);
    S.RxBuffer = in;
    BoundRxBuffer();
    EXPECT_EQ(S.RxBuffer, in.mid(2));       // only the leading noise went
    AwaitReplies({F("L240005")});          // replies are awaited, so none is of no use
    for (int i = 0; i < 300; ++i)
        CutFrames();
    EXPECT_EQ(rec.take(), expected);

    // In the unfinished tail only the newest STX can still start a frame.
    S.RxBuffer = F("l01") + noise + STX + "old" + noise + STX + "r0";
    BoundRxBuffer();
    EXPECT_EQ(S.RxBuffer, F("l01") + STX + "r0");
    S.RxBuffer += "2" + ETX;
    AwaitReplies({F("R064001")});
    CutFrames();
    CutFrames();
    EXPECT_EQ(rec.take(), (QStringList{Seen("eeprom", F("l01")), Seen("ram", F("r02"))}));

    // A run after STX far longer than any frame, with no end, is dropped.
    S.RxBuffer = F("iok") + STX + noise;
    BoundRxBuffer();
    EXPECT_EQ(S.RxBuffer, F("iok"));
}

TEST(UpdateRxIndicator, LampSequence)
{
    TestEnv env;
    // Without a main window only the state moves.
    UpdateRxIndicator(0);
    EXPECT_EQ(S.LinkState, 0);
    UpdateRxIndicator(2);

    Tavo w;
    const QColor white(255, 255, 255), green(0, 255, 0), red(255, 0, 0);
    auto lamps = [&] {
        const QColor ok = w.RxOK->fillColor(), ko = w.RxKO->fillColor();
        if (ok == green && ko == white) return QString("G");
        if (ok == white && ko == red) return QString("R");
        if (ok == white && ko == white) return QString("-");
        return QString("?");
    };
    QString seen;
    auto step = [&](int event) {
        UpdateRxIndicator(event);
        seen += lamps() + QString::number(S.LinkState) + ",";
    };
    UpdateRxIndicator(2);
    // Five good frames: green, green, green, dark, dark.
    for (int i = 0; i < 5; ++i)
        step(0);
    EXPECT_EQ(seen, "G0,G0,G0,-2,-2,");
    seen.clear();
    // While dark a short frame counts; the second one after it turns RxKO red.
    step(1);
    step(1);
    EXPECT_EQ(seen, "-2,R0,");
    seen.clear();
    // Red is followed by three good frames, then dark, then green again.
    for (int i = 0; i < 6; ++i)
        step(0);
    EXPECT_EQ(seen, "R0,R0,-2,-2,-2,G0,");
    seen.clear();
    // A short frame while lit turns red at once; unknown events change nothing; reset.
    step(1);
    step(7);
    step(2);
    EXPECT_EQ(seen, "R0,R0,--1,");
    EXPECT_EQ(S.LinkStateCount, 0);
}

} // namespace TAVO_TEST_FILE
} // namespace
