// The simulated ECU itself: images, replies, frames and faults, as a library
// and as a program.
#include "ecusim/EcuSim.h"
#include "platform/CommControl.h"
#include "support/Frames.h"
#include "support/TestEnv.h"

#include <QElapsedTimer>
#include <algorithm>
#include <functional>
#include <map>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTimer>
#include <gtest/gtest.h>

namespace {
namespace TAVO_TEST_FILE {

using ecusim::EcuSim;

namespace {

// The program's side of the line, reduced to collecting frames.
class Terminal {
public:
    // Opens port 1 inside the simulator's link folder; `opened` records whether that worked, and
    // each OnComm signal appends what Input() returns to `bytes`, so frames() sees everything
    // received since it last ran.
    explicit Terminal(const QString& folder)
    {
        port.setLinkFolder(folder);
        port.setCommPort(1);
        port.setSettings("38400,N,8,1");
        opened = port.setPortOpen(true);
        QObject::connect(&port, &CommControl::OnComm, [this](int) { bytes += port.Input(); });
    }
    // Complete frames received so far (taken out), optionally of one letter only.
    QList<QByteArray> frames(char letter = 0)
    {
        QList<QByteArray> out;
        qsizetype etx;
        // Each ETX closes a frame that starts at the last STX before it, and everything up to that
        // ETX is then dropped. Leading noise, or a frame whose ETX never came, is lost with it,
        // and an ETX with no STX before it only discards. For example "#\x02l00\x03\x02D1" yields
        // "\x02l00\x03" and leaves "\x02D1" for a later call.
        while ((etx = bytes.indexOf('\x03')) >= 0) {
            const qsizetype stx = bytes.lastIndexOf('\x02', etx);
            if (stx >= 0) {
                QByteArray f = bytes.mid(stx, etx - stx + 1);
                // Frames of other letters are still removed from `bytes`, so a filtered call loses
                // them for good.
                if (!letter || (f.size() > 1 && f[1] == letter))
                    out << f;
            }
            bytes.remove(0, etx + 1);
        }
        return out;
    }
    // Sends a command and waits for the first frame of the reply letter.
    QByteArray ask(const QByteArray& command, char replyLetter, int waitMs = 3000)
    {
        // Throws away frames already waiting, so an earlier reply or a live frame cannot pass for
        // this command's answer.
        frames();
        // An empty command sends nothing, which lets a caller just wait for a reply that is still
        // owed.
        port.Output(command);
        QByteArray seen;
        // Only the first matching frame is kept. With replyLetter 0 every frame matches, which is
        // how the tests check that a bad command gets no answer at all.
        WaitFor([&] {
            for (const QByteArray& f : frames(replyLetter))
                if (seen.isEmpty())
                    seen = f;
            return !seen.isEmpty();
        }, waitMs);
        return seen;
    }
    CommControl port;
    QByteArray bytes;
    bool opened = false;
};

// Waits until the simulator's own timer has ticked `count` times and what
// they sent has come through: a silent ECU lets them pass without a frame.
bool AwaitTicks(EcuSim& sim, int count)
{
    // Uses the first QTimer found among the simulator's children and returns false when there is
    // none. The counting connection is removed before returning so later timeouts do not touch the
    // dead local `ticks`.
    auto* tick = sim.findChild<QTimer*>();
    if (!tick)
        return false;
    int ticks = 0;
    const QMetaObject::Connection counting = QObject::connect(tick, &QTimer::timeout, [&ticks] { ++ticks; });
    const bool ticked = WaitFor([&ticks, count] { return ticks >= count; }, 5000);
    QObject::disconnect(counting);
    Settle();
    return ticked;
}
} // namespace

TEST(EcuSim, HexImages)
{
    TestEnv env;
    // The bytes run FF, FE, … 00 and then repeat, so every hex digit pair occurs twice.
    QByteArray image(512, '\0');
    for (int i = 0; i < 512; ++i)
        image[i] = char(255 - i % 256);
    const QByteArray text = EcuSim::toHexImage(image);
    // 512 bytes give 1024 hex digits; at 16 bytes per line that is 32 lines, each with a CR LF,
    // adding 64 for a total of 1088.
    EXPECT_EQ(text.size(), 1088);
    EXPECT_TRUE(text.startsWith("FFFEFDFCFBFAF9F8F7F6F5F4F3F2F1F0\r\n"));
    env.writeFile("good.app", text);
    QByteArray back;
    ASSERT_TRUE(EcuSim::readHexImage(env.path("good.app"), back));
    EXPECT_EQ(back, image);

    // Three broken texts: one missing its final LF (1087 characters), one with a non-hex digit in
    // the first line, and one whose first CR, at index 32 right after 32 digits, is replaced. Each
    // must fail and give an error text.
    QByteArray badDigit = text;
    badDigit[5] = 'G';
    QByteArray noCr = text;
    noCr[32] = ' ';
    for (const QByteArray& bad : {text.left(1087), badDigit, noCr}) {
        env.writeFile("bad.app", bad);
        QString error;
        EXPECT_FALSE(EcuSim::readHexImage(env.path("bad.app"), back, &error));
        EXPECT_FALSE(error.isEmpty());
    }
}

TEST(EcuSim, FramesItSendsOnItsOwn)
{
    // Three fresh simulators. A live frame is 30 bytes: STX, 'D', 27 decimal digits, ETX.
    for (int i = 0; i < 3; ++i) {
        EcuSim sim;
        const QByteArray f = sim.nextLiveFrame();
        EXPECT_EQ(f.size(), 30);
        EXPECT_TRUE(f.startsWith(STX + "D") && f.endsWith(ETX));
        for (char c : f.mid(2, 27))
            EXPECT_TRUE(c >= '0' && c <= '9');
    }
    const std::pair<int, int> tLengths[] = {{0, 4}, {1, 15}, {2, 10}, {3, 19}, {4, 17}, {5, 19}};
    for (auto [type, length] : tLengths)
        EXPECT_EQ(EcuSim::selfConfigFrame(type, 7).size(), length) << type;
    const std::pair<int, int> vLengths[] = {{1, 11}, {2, 10}, {3, 12}, {4, 7}, {5, 23}};
    for (auto [type, length] : vLengths)
        EXPECT_EQ(EcuSim::setupValueFrame(type).size(), length) << type;
}

TEST(EcuSim, AnswersFromItsImages)
{
    TestEnv env;
    EcuSim sim;
    sim.setLiveRate(0);
    // The simulator's link is a symlink named COM1 in the test folder, which is what Terminal's
    // port 1 opens through setLinkFolder.
    ASSERT_TRUE(sim.open(env.path("COM1")));
    EXPECT_TRUE(QFileInfo(env.path("COM1")).isSymLink());
    Terminal line(env.folder());
    ASSERT_TRUE(line.opened);
    // RAM cell i is addressed as 64 + i, so R064001 reads ram[0] and W575001ff writes ram[511].
    sim.eeprom()[100] = char(0xAB);
    sim.ram()[0] = char(0x12);
    sim.ram()[511] = char(0x34);

    // Commands are a letter, a three-digit address, a three-digit byte count and, for writes, hex
    // data. L099003 then reads bytes 99..101: the untouched 00 followed by the C0 DE that
    // I100002C0DE wrote at 100.
    EXPECT_EQ(line.ask(F("L100002"), 'l'), F("lAB00"));
    EXPECT_EQ(line.ask(F("I100002C0DE"), 'i'), F("iok"));
    EXPECT_EQ(line.ask(F("L099003"), 'l'), F("l00C0DE"));
    EXPECT_EQ(line.ask(F("R064001"), 'r'), F("r12"));
    EXPECT_EQ(line.ask(F("W575001ff"), 'w'), F("wok"));
    EXPECT_EQ(sim.ram().at(511), char(0xFF));
    // Out of range or malformed: no answer at all.
    for (const char* bad : {"R063001", "L510003", "I000002AB", "X000001", "L00001"})
        EXPECT_TRUE(line.ask(F(bad), 0, 150).isEmpty()) << bad;
    // Rejected commands are logged with a leading '?'. They are, in order: R063001 is below RAM
    // address 64, L510003 runs past byte 511, I000002AB carries one data byte for a count of two,
    // X is not a command letter, and L00001 is one digit short.
    EXPECT_EQ(sim.commandLog(), (QStringList{"L100002", "I100002C0DE", "L099003", "R064001", "W575001ff",
                                            "?R063001", "?L510003", "?I000002AB", "?X000001", "?L00001"}));
}

TEST(EcuSim, Faults)
{
    TestEnv env;
    EcuSim sim;
    sim.setLiveRate(0);
    ASSERT_TRUE(sim.open(env.path("COM1")));
    Terminal line(env.folder());
    ASSERT_TRUE(line.opened);

    // A count of 1 makes the fault hit the next command it applies to and then lapse, as the
    // second identical read shows.
    sim.setFault(EcuSim::Fault::NoReply, 1);
    EXPECT_TRUE(line.ask(F("L000001"), 'l', 200).isEmpty());
    EXPECT_EQ(line.ask(F("L000001"), 'l'), F("l00")); // only once

    // RefuseWrite leaves reads alone; the refused write answers "no" and leaves the EEPROM
    // unchanged.
    sim.setFault(EcuSim::Fault::RefuseWrite, 1);
    EXPECT_EQ(line.ask(F("L000001"), 'l'), F("l00")); // reads are not concerned
    EXPECT_EQ(line.ask(F("I00000177"), 'i'), F("ino"));
    EXPECT_EQ(sim.eeprom().at(0), '\0');

    // With no count given, the fault stays until it is replaced or cleared.
    sim.setFault(EcuSim::Fault::ShortReply);
    EXPECT_EQ(line.ask(F("L240002"), 'l'), F("lFF"));
    sim.setFault(EcuSim::Fault::GarbledReply, 1);
    EXPECT_EQ(line.ask(F("L240002"), 'l'), F("lZFFG"));

    sim.clearFaults();
    // The first ask gives up after 200 ms. The second sends nothing and waits 400 ms more, so the
    // reply arrives after the 300 ms delay, as the elapsed time confirms.
    sim.setLateDelay(300);
    sim.setFault(EcuSim::Fault::LateReply, 1);
    QElapsedTimer t;
    t.start();
    EXPECT_TRUE(line.ask(F("L000001"), 'l', 200).isEmpty());
    EXPECT_EQ(line.ask(QByteArray(), 'l', 400), F("l00"));
    EXPECT_GE(t.elapsed(), 300);

    // Noise comes before the frame and never holds an STX.
    sim.setFault(EcuSim::Fault::Noise);
    // Reads the raw bytes rather than frames(), because frames() would discard the noise this
    // checks for. A single STX in all that arrived proves the noise holds none.
    line.bytes.clear();
    line.port.Output(F("L000001"));
    ASSERT_TRUE(WaitFor([&] { return line.bytes.endsWith(F("l00")); }, 2000));
    EXPECT_GT(line.bytes.size(), F("l00").size());
    EXPECT_TRUE(line.bytes.endsWith(F("l00")));
    EXPECT_EQ(line.bytes.count('\x02'), 1);
    sim.clearFaults();

    // Live data stops and comes back.
    sim.setLiveRate(20);
    qsizetype live = 0;
    // Adds up 'D' frames across polls, since each frames() call takes them out of `bytes`.
    auto liveFrames = [&](qsizetype atLeast) {
        return WaitFor([&] {
            live += line.frames('D').size();
            return live >= atLeast;
        }, 3000);
    };
    EXPECT_TRUE(liveFrames(5));
    sim.setFault(EcuSim::Fault::LiveStopped);
    // Frames already on their way still arrive: wait for the line to fall
    // quiet, then it must stay so.
    QElapsedTimer quiet;
    quiet.start();
    // Waits until no frame has arrived for 100 ms. The three ticks that follow then show the timer
    // still running with nothing sent.
    ASSERT_TRUE(WaitFor([&] {
        if (!line.frames('D').isEmpty())
            quiet.restart();
        return quiet.elapsed() >= 100;
    }, 3000));
    ASSERT_TRUE(AwaitTicks(sim, 3));
    EXPECT_TRUE(line.frames('D').isEmpty());
    sim.clearFaults();
    live = 0;
    EXPECT_TRUE(liveFrames(5));
}

// Attached in the tester's own process (the tests' line ECU): the same
// answers, faults and live frames as on the terminal, without one.
TEST(EcuSim, InTheTestersOwnProcess)
{
    EcuSim sim;
    sim.setLiveRate(0);
    QByteArray out;
    // Without a port, attach() hands every outgoing byte to this callback. The `ask` lambda
    // returns what the simulator sent during that receive() call.
    sim.attach([&out](const QByteArray& bytes) { out += bytes; });
    auto ask = [&](const QByteArray& bytes) {
        out.clear();
        sim.receive(bytes);
        return out;
    };
    sim.eeprom()[100] = char(0xAB);
    EXPECT_EQ(ask(F("L100002")), F("lAB00"));
    // A command in two pieces, noise before its STX.
    EXPECT_EQ(ask("#+\x02I1000"), "");
    EXPECT_EQ(ask("02C0DE\x03"), F("iok"));
    EXPECT_EQ(sim.eeprom().mid(100, 2), "\xC0\xDE");
    EXPECT_EQ(ask(F("W575001ff")), F("wok"));
    EXPECT_EQ(sim.ram().at(511), char(0xFF));
    EXPECT_EQ(ask(F("R063001")), "");

    sim.setFault(EcuSim::Fault::RefuseWrite, 1);
    EXPECT_EQ(ask(F("I00000177")), F("ino"));
    sim.setFault(EcuSim::Fault::NoReply, 1);
    EXPECT_EQ(ask(F("L000001")), "");
    EXPECT_EQ(ask(F("L000001")), F("l00"));
    sim.setLateDelay(50);
    sim.setFault(EcuSim::Fault::LateReply, 1);
    EXPECT_EQ(ask(F("L000001")), "");
    // The late reply comes after ask() has returned, straight into `out`, which ask cleared.
    EXPECT_TRUE(WaitFor([&] { return out == F("l00"); }, 2000));
    sim.setFault(EcuSim::Fault::Noise);
    const QByteArray noisy = ask(F("L000001"));
    EXPECT_TRUE(noisy.endsWith(F("l00")) && noisy.size() > F("l00").size() && noisy.count('\x02') == 1);
    sim.clearFaults();
    // In this log a dropped reply gets " (no reply)" and a delayed one " (late)".
    EXPECT_EQ(sim.commandLog(), (QStringList{"L100002", "I100002C0DE", "W575001ff", "?R063001", "I00000177",
                                            "L000001 (no reply)", "L000001", "L000001 (late)", "L000001"}));

    out.clear();
    sim.setLiveRate(20);
    // `out` was cleared first, so the first thing to arrive must be a live frame.
    EXPECT_TRUE(WaitFor([&] { return out.count("\x02" "D") >= 3; }, 3000));
    EXPECT_TRUE(out.startsWith("\x02" "D"));
}

// The ECU answers in the order it is asked: a reply whose delay passes while
// an earlier one is still owed waits behind it, and so do the replies of the
// commands that came meanwhile, late ones among them.
TEST(EcuSim, RepliesComeInTheOrderOfTheirCommandsWhateverTheirDelays)
{
    EcuSim sim;
    sim.setLiveRate(0);
    // Replaces real timing with the test's clock. Sends go into a multimap keyed by due time;
    // equal keys keep their insertion order.
    std::multimap<int, std::function<void()>> due; // by when, on the test's own clock
    int now = 0;
    sim.setScheduler([&due, &now](int ms, std::function<void()> send) { due.emplace(now + ms, std::move(send)); });
    QList<QByteArray> replies;
    sim.attach([&replies](const QByteArray& bytes) { replies << bytes; });
    // Runs due sends in time order and moves `now` to each one's key, so anything scheduled from
    // inside a send is timed from that moment.
    const auto runUntil = [&due, &now](int t) {
        while (!due.empty() && due.begin()->first <= t) {
            auto next = due.extract(due.begin());
            now = next.key();
            next.mapped()();
        }
        now = t;
    };
    sim.eeprom()[1] = char(0x11);
    sim.eeprom()[2] = char(0x22);
    sim.setLateDelay(1000);
    sim.setFault(EcuSim::Fault::LateReply, 1);
    // Due at 0 + 1000. The next read has no delay of its own but must wait behind it.
    sim.receive(F("L001001")); // late: due at 1000
    sim.receive(F("L002001")); // behind it
    runUntil(100);
    sim.setLateDelay(300);
    sim.setFault(EcuSim::Fault::LateReply, 1);
    // Scheduled at 100 + 300 = 400, which is before the first reply's 1000, yet it still comes
    // third. At 900 nothing has been sent.
    sim.receive(F("I00300133")); // late, due at 400: still behind both
    runUntil(900);
    EXPECT_TRUE(replies.isEmpty());
    EXPECT_TRUE(sim.repliesOwed());
    runUntil(5000);
    EXPECT_EQ(replies, (QList<QByteArray>{F("l11"), F("l22"), F("iok")}));
    EXPECT_FALSE(sim.repliesOwed());
    // Owed nothing, it answers at once again.
    sim.receive(F("L001001"));
    // With nothing owed, receive() replies synchronously, so the fourth reply is already there.
    EXPECT_EQ(replies.size(), 4);
}

TEST(EcuSim, SelfCalibrationReplacesLiveData)
{
    TestEnv env;
    EcuSim sim;
    sim.setLiveRate(20);
    ASSERT_TRUE(sim.open(env.path("COM1")));
    Terminal line(env.folder());
    ASSERT_TRUE(line.opened);
    QList<QByteArray> seen;
    auto collectUntil = [&](const std::function<bool()>& done) {
        return WaitFor([&] {
            seen += line.frames();
            return done();
        }, 3000);
    };
    // Two frames of any kind show that live data is flowing before the procedure starts.
    ASSERT_TRUE(collectUntil([&] { return seen.size() >= 2; }));
    sim.startSelfCalibration(3);
    seen.clear();
    auto progress = [&] { return std::count_if(seen.begin(), seen.end(), [](const QByteArray& f) { return f.startsWith(STX + "T3"); }); };
    ASSERT_TRUE(collectUntil([&] { return progress() >= 5; }));
    // Live frames already on their way may come first; once the procedure's
    // frames start, nothing else does.
    const qsizetype first = std::find_if(seen.begin(), seen.end(), [](const QByteArray& f) { return f.startsWith(STX + "T3"); }) - seen.begin();
    for (qsizetype i = 0; i < seen.size(); ++i) {
        if (i < first)
            EXPECT_TRUE(seen[i].startsWith(STX + "D"));
        else
            EXPECT_TRUE(seen[i].startsWith(STX + "T3") && seen[i].size() == 19) << seen[i].toStdString();
    }
    sim.endSelfCalibration();
    seen.clear();
    ASSERT_TRUE(collectUntil([&] { return !seen.isEmpty() && seen.last().startsWith(STX + "D"); }));
    // A progress frame already on its way may still come before the end.
    const qsizetype end = seen.indexOf(F("T0"));
    ASSERT_GE(end, 0);
    for (qsizetype i = 0; i < end; ++i)
        EXPECT_TRUE(seen[i].startsWith(STX + "T3"));
    for (qsizetype i = end + 1; i < seen.size(); ++i)
        EXPECT_TRUE(seen[i].startsWith(STX + "D"));
    sim.sendSetupValue(5);
    QList<QByteArray> values;
    ASSERT_TRUE(WaitFor([&] {
        values += line.frames('V');
        return !values.isEmpty();
    }, 2000));
    // sendSetupValue(5) puts exactly the frame setupValueFrame(5) builds on the line.
    EXPECT_EQ(values, QList<QByteArray>{EcuSim::setupValueFrame(5)});
}

TEST(EcuSim, AsAProgram)
{
    TestEnv env;
    QByteArray image(512, '\0');
    image[10] = char(0x5A);
    // Byte 10 of the image is what L010001 reads back as 5A.
    env.writeFile("image.app", EcuSim::toHexImage(image));

    QProcess sim;
    sim.start(TAVO_ECUSIM_PATH, {"--link", env.path("COM1"), "--eeprom", env.path("image.app"),
                                 "--rate", "50", "--log", env.path("sim.log")});
    ASSERT_TRUE(sim.waitForStarted());
    // The program makes its link only after it has started, so the test waits for the symlink
    // before opening the terminal.
    ASSERT_TRUE(WaitFor([&env] { return QFileInfo(env.path("COM1")).isSymLink(); }, 3000));
    Terminal line(env.folder());
    ASSERT_TRUE(line.opened);
    qsizetype live = 0;
    EXPECT_TRUE(WaitFor([&] {
        live += line.frames('D').size();
        return live >= 2;
    }, 3000));
    EXPECT_EQ(line.ask(F("L010001"), 'l', 1000), F("l5A"));

    // Each line on its input is answered "ok" once taken.
    QByteArray answers;
    // Collects the program's stdout until it ends with "ok\n", which is how it acknowledges each
    // line written to its stdin.
    auto taken = [&] {
        return WaitFor([&] {
            answers += sim.readAllStandardOutput();
            return answers.endsWith("ok\n");
        }, 3000);
    };
    sim.write("fault noreply 1\n");
    ASSERT_TRUE(taken());
    EXPECT_TRUE(line.ask(F("L010001"), 'l', 300).isEmpty());
    sim.write("T 2\n");
    // A type-2 frame is 10 bytes, matching selfConfigFrame(2, …).
    EXPECT_EQ(line.ask(QByteArray(), 'T', 1000).size(), 10);
    sim.write("run manual 1\n");
    // The expected frame is 23 bytes, the length setupValueFrame(5) has.
    EXPECT_EQ(line.ask(QByteArray(), 'V', 3000), F("V5" "030" "220" "2000" "1" "0360" "0" "00" "0"));

    sim.terminate();
    ASSERT_TRUE(sim.waitForFinished(3000));
    // Terminating the program removes its link.
    EXPECT_FALSE(QFileInfo(env.path("COM1")).isSymLink());
    QFile log(env.path("sim.log"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QByteArray text = log.readAll();
    EXPECT_TRUE(text.contains(" L010001\n"));
    EXPECT_TRUE(text.contains(" L010001 (no reply)\n"));
}

TEST(EcuSim, PinnedLiveValuesAndDelayedFaults)
{
    EcuSim sim;
    // Pinned values appear at fixed offsets. Revs takes four digits at 2..5, and Tps takes three
    // zero-padded digits at 12..14, so 25 becomes "025". The working area is the character at
    // offset 21.
    sim.setLiveValue(EcuSim::LiveField::Revs, 3000);
    sim.setLiveValue(EcuSim::LiveField::Tps, 25);
    sim.setWorkingArea('4');
    for (int i = 0; i < 3; ++i) {
        const QByteArray f = sim.nextLiveFrame();
        EXPECT_EQ(f.mid(2, 4), "3000");
        EXPECT_EQ(f.mid(12, 3), "025");
        EXPECT_EQ(f.at(21), '4');
    }
    sim.setLiveValue(EcuSim::LiveField::Revs, -1);
    // A value of -1 unpins Revs, and the two frames built next then differ there.
    EXPECT_NE(sim.nextLiveFrame().mid(2, 4), sim.nextLiveFrame().mid(2, 4));

    TestEnv env;
    sim.setLiveRate(0);
    ASSERT_TRUE(sim.open(env.path("COM1")));
    Terminal line(env.folder());
    ASSERT_TRUE(line.opened);
    const char untouched = sim.eeprom()[2];
    // The third write from now is the first one refused.
    sim.setFault(EcuSim::Fault::RefuseWrite, 1, 2);
    EXPECT_EQ(line.ask(F("I00000101"), 'i'), F("iok"));
    EXPECT_EQ(line.ask(F("I00100102"), 'i'), F("iok"));
    EXPECT_EQ(line.ask(F("I00200103"), 'i'), F("ino"));
    EXPECT_EQ(line.ask(F("I00300104"), 'i'), F("iok"));
    EXPECT_EQ(sim.eeprom().left(4), QByteArray("\x01\x02", 2) + untouched + '\x04');
}

TEST(EcuSim, ScriptedProceduresStoreTheirResults)
{
    // The first acquisition: steps 1..4, each ending in its result frame,
    // then the end frame; step 1's maximum rises and then holds.
    const QList<QByteArray> first = EcuSim::firstAcquisitionScript(8);
    // Each of the four steps has 8 progress frames plus its result frame, and one end frame
    // follows: 4 × 9 + 1 = 37.
    ASSERT_EQ(first.size(), 4 * 9 + 1);
    QByteArray types;
    for (const QByteArray& f : first) {
        ASSERT_TRUE(f.startsWith(STX) && f.endsWith(ETX));
        types += f.mid(1, 2);
    }
    EXPECT_EQ(types, QByteArray("T1").repeated(8) + "V1" + QByteArray("T2").repeated(8) + "V2"
                         + QByteArray("T3").repeated(8) + "V3" + QByteArray("T4").repeated(8) + "V4" + "T0");
    QList<int> maxima;
    QByteArray instructions;
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(first[i].size(), 15);
        // A step-1 progress frame holds its maximum as three digits at 9..11 and its instruction
        // character at 13. The maxima climb by 20 from 150 to 230 and then hold.
        maxima << first[i].mid(9, 3).toInt();
        instructions += first[i].at(13);
    }
    EXPECT_EQ(maxima, QList<int>({150, 170, 190, 210, 230, 230, 230, 230}));
    EXPECT_EQ(instructions, "00001111");
    const QList<QByteArray> manual = EcuSim::manualSettingScript(2);
    // There are 7 steps (T50..T56) of 2 frames each, then the 23-byte result frame and the end
    // frame: 16 in all. Only each step's first frame is checked.
    ASSERT_EQ(manual.size(), 7 * 2 + 2);
    for (int step = 0; step <= 6; ++step)
        EXPECT_EQ(manual[2 * step].mid(1, 3), "T5" + QByteArray::number(step));
    EXPECT_EQ(manual[14].size(), 23);
    EXPECT_EQ(manual[15], F("T0"));

    // Result frames into the EEPROM, where the read-outs find them.
    EcuSim sim;
    for (const QByteArray& f : first + manual)
        sim.storeSetupValues(f);
    const QByteArray& e = sim.eeprom();
    auto byte = [&e](int a) { return int(quint8(e[a])); };
    EXPECT_EQ(byte(18), 20);
    EXPECT_EQ(byte(19), 230);
    // Two-byte values are stored high byte first, so 850 is 3 × 256 + 82 in bytes 50 and 51.
    EXPECT_EQ(byte(50) * 256 + byte(51), 850);
    EXPECT_EQ(byte(32), 1);
    EXPECT_EQ(byte(33), 0);
    EXPECT_EQ(byte(34), 10);
    EXPECT_EQ(byte(35), 240);
    EXPECT_EQ(byte(4), 80);
    EXPECT_EQ(byte(113), 30);
    EXPECT_EQ(byte(118), 220);
    EXPECT_EQ(byte(58) * 256 + byte(59), 2000);
    EXPECT_EQ(byte(2), 1);
    EXPECT_EQ(byte(6) * 256 + byte(7), 360);
    EXPECT_EQ(byte(16), 0);
    EXPECT_EQ(byte(17), 0);
    // A malformed result frame stores nothing.
    sim.storeSetupValues(F("V4" "08x"));
    sim.storeSetupValues(F("V4" "0800"));
    EXPECT_EQ(byte(4), 80);
}

TEST(EcuSim, SilenceStopsProcedureFramesToo)
{
    TestEnv env;
    EcuSim sim;
    sim.setLiveRate(10);
    ASSERT_TRUE(sim.open(env.path("COM1")));
    Terminal line(env.folder());
    ASSERT_TRUE(line.opened);
    sim.runFirstAcquisition(50);
    QList<QByteArray> got;
    ASSERT_TRUE(WaitFor([&] { return (got += line.frames('T')).size() >= 3; }, 3000));
    // LiveStopped silences the procedure's frames as well. The script stays running and carries on
    // once the fault is cleared.
    sim.setFault(EcuSim::Fault::LiveStopped);
    QElapsedTimer quiet;
    quiet.start();
    ASSERT_TRUE(WaitFor([&] {
        if (!line.frames().isEmpty())
            quiet.restart();
        return quiet.elapsed() >= 100;
    }, 3000));
    ASSERT_TRUE(AwaitTicks(sim, 3));
    EXPECT_TRUE(line.frames().isEmpty());
    EXPECT_TRUE(sim.scriptRunning());
    sim.clearFaults();
    got.clear();
    ASSERT_TRUE(WaitFor([&] { return !(got += line.frames('T')).isEmpty(); }, 3000));
}

} // namespace TAVO_TEST_FILE
} // namespace
