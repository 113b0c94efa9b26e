// The initial EEPROM readout: its frames, progress texts and image file, and
// how it ends (identified, light ECU refused, image not decoded, no reply);
// then the whole program against the simulated ECU.
#include "app/Wiring.h"
#include "core/Commands.h"
#include "core/FrameCutter.h"
#include "core/LineSink.h"
#include "core/Serial.h"
#include "app/Tavo.h"
#include "core/SharedApp.h"
#include "core/SharedEcu.h"
#include "core/SharedLink.h"
#include "core/SharedLive.h"
#include "core/SharedProcs.h"
#include "core/SharedSelfCal.h"
#include "core/Timers.h"
#include "core/Windows.h"
#include "ecu/HexImage.h"
#include "ecu/LeggoIn.h"
#include "ecu/ParamMap.h"
#include "core/Replies.h"
#include "ecusim/EcuSim.h"
#include "live/Live.h"
#include "platform/CommControl.h"
#include "platform/Files.h"
#include "platform/System.h"
#include "support/LineEcu.h"
#include "support/SimEnv.h"
#include "support/TestEnv.h"
#include "support/WindowFit.h"
#include "ecu/ClockedProgram.h"

#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <cerrno>

namespace {
namespace TAVO_TEST_FILE {

SHARED_STATE(SharedApp, SharedLink, SharedEcu, SharedLive, SharedSelfCal);

using ecusim::EcuSim;

namespace {

QByteArray LiveFrame()
{
    return QByteArray("\x02" "D0850128000040200100" "0001" "0215" "\x03");
}

QString R8(const QString& t)
{
    return (QString(8, ' ') + t).right(8);
}

// The program with its main window on the in-process ECU, whose replies the
// test lets through.
class Readout : public ::testing::Test {
protected:
    void SetUp() override
    {
        InstallProgram();
        ResetLiveState();
        InitConversionTable();
        main = new Tavo();
        ecu.listen();
        for (int i = 256; i <= 319; ++i)
            memory[i] = char(0xFF);
        memory[32] = 2;
        memory[58] = char(0x07);
        memory[59] = char(0xD0);
    }
    void TearDown() override
    {
        SetLineSink({});
        delete main;
    }
    // The live frame that starts the readout.
    void start()
    {
        QByteArray f = LiveFrame();
        ASSERT_TRUE(f.size() == 30);
        OnLiveFrame(f);
    }
    // Answer the read on the line from `memory`, `count` times at most.
    void answer(int count = 32)
    {
        for (int n = 0; n < count && S.PendingCommand == PendInitialRead && ecu.answerOne(); ++n)
            if (LeggoIn* w = FindWindow<LeggoIn>())
                progress << w->Segnalazione->text();
    }
    QByteArray hexFile() const
    {
        QByteArray out;
        for (int line = 0; line < 32; ++line)
            out += memory.mid(16 * line, 16).toHex().toUpper() + "\r\n";
        return out;
    }

    TestEnv env;
    Tavo* main = nullptr;
    LineEcu ecu{QByteArray(512, '\0')};
    std::vector<QByteArray>& sent = ecu.sent;
    QStringList progress;
    QByteArray& memory = ecu.eeprom();
};

} // namespace

TEST_F(Readout, ThirtyTwoBlocksIntoTheImageThenTheEcuIsIdentified)
{
    memory[256] = 'X';
    const char code[] = "ABCDE12R";
    const int cells[8] = {46, 47, 182, 183, 184, 250, 251, 368};
    for (int i = 0; i < 8; ++i)
        memory[cells[i]] = code[i];
    env.writeFile("FILEEE.APP", "stale image");

    start();
    LeggoIn* w = FindWindow<LeggoIn>();
    ASSERT_NE(w, nullptr);
    EXPECT_FALSE(main->isEnabled());
    EXPECT_EQ(w->Segnalazione->text(), "EEPROM initial readout in progress... (addr. 0)");
    EXPECT_TRUE(BusyCursorShown());
    // No way out of the window while the blocks come.
    EXPECT_FALSE(w->close());
    EXPECT_FALSE(main->isEnabled());
    answer();

    ASSERT_EQ(sent.size(), 32u);
    for (int b = 0; b < 32; ++b)
        EXPECT_EQ(sent[b], "\x02L" + QByteArray::number(16 * b).rightJustified(3, '0') + "016\x03");
    // Progress after each of the first 31 replies: 16 .. 496.
    ASSERT_EQ(progress.size(), 31);
    EXPECT_EQ(progress.front(), "EEPROM initial readout in progress... (addr. 16)");
    EXPECT_EQ(progress.back(), "EEPROM initial readout in progress... (addr. 496)");

    EXPECT_EQ(env.readFile("FILEEE.APP"), hexFile());
    EXPECT_EQ(S.PendingCommand, PendIdle);
    EXPECT_FALSE(S.InitialReadoutDue);
    EXPECT_FALSE(BusyCursorShown());
    EXPECT_FALSE(Timers().TimeOutComandi.enabled());
    EXPECT_TRUE(Timers().TimeOutDati.enabled());
    EXPECT_EQ(S.EcuVariant, 2);
    EXPECT_EQ(S.EcuIdCode, "ABCDE12R");
    EXPECT_EQ(S.ConversionTable[1].ValueHigh, 1600);
    EXPECT_EQ(S.EcuParams.SwitchoverVars[1].InitialText, R8("2000"));
    EXPECT_EQ(S.ChangeoverRevs, 2000);
    EXPECT_TRUE(main->isEnabled());
    Settle();
    EXPECT_EQ(FindWindow<LeggoIn>(), nullptr);

    // The next live frame is a sample again.
    const int before = S.CurrentSample[0].SampleNumber;
    QByteArray f = LiveFrame();
    OnLiveFrame(f);
    EXPECT_EQ(S.CurrentSample[0].SampleNumber, before + 1);
    EXPECT_TRUE(S.LiveDataSeen);
}

TEST_F(Readout, LightEcuIsRefusedOutsideZed)
{
    memory[319] = 11;
    start();
    answer();
    LeggoIn* w = FindWindow<LeggoIn>();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(S.EcuFamily, 1);
    EXPECT_EQ(w->Segnalazione->text(), "TAVO LIGHT ECU: PC interface not available!");
    EXPECT_TRUE(w->Esci->isVisible());
    EXPECT_TRUE(w->Esci->isEnabled());
    EXPECT_FALSE(main->isEnabled());
    // The line is still watched: unplugging this ECU resets the link.
    EXPECT_TRUE(Timers().TimeOutDati.enabled());

    // Its frames are dropped from now on: no sample, no new readout.
    const int before = S.CurrentSample[0].SampleNumber;
    sent.clear();
    S.RxBuffer = LiveFrame();
    CutFrames();
    EXPECT_EQ(S.CurrentSample[0].SampleNumber, before);
    EXPECT_FALSE(S.LiveDataSeen);
    EXPECT_TRUE(sent.empty());

    w->Esci->click();
    EXPECT_TRUE(main->isEnabled());

    // Silence: the link reset forgets the refused ECU, and the next ECU's
    // first live frame is read.
    OnLinkLost();
    EXPECT_EQ(S.EcuFamily, 0);
    S.RxBuffer = LiveFrame();
    CutFrames();
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.front(), CommandFrame('L', 0, 16));
}

TEST_F(Readout, LightEcuIsServedInZed)
{
    S.EditionZed = true;
    memory[319] = 11;
    start();
    answer();
    EXPECT_EQ(S.EcuFamily, 1);
    EXPECT_TRUE(main->isEnabled());
    EXPECT_EQ(S.WorkingLeanRamAddr, 381);
    Settle();
    EXPECT_EQ(FindWindow<LeggoIn>(), nullptr);
}

TEST_F(Readout, ImageThatCannotBeReadIsNotCorrect)
{
    start();
    answer(5);
    // The scratch image vanishes before the end is reached.
    QFile::remove(AppPath(InitialImageName));
    S.PendingCommand = PendIdle;
    EndInitialReadout();
    LeggoIn* w = FindWindow<LeggoIn>();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->Segnalazione->text(), "EEPROM readout: not correct!");
    EXPECT_TRUE(w->Esci->isVisible());
    EXPECT_EQ(S.EcuVariant, -1);
    EXPECT_FALSE(Timers().TimeOutDati.enabled());
    EXPECT_FALSE(main->isEnabled());
    w->Esci->click();
    EXPECT_TRUE(main->isEnabled());
}

TEST_F(Readout, AnImageTheDiskCannotTakeInterruptsItNamingTheFullDisk)
{
    env.writeFile("FILEEE.APP", "earlier image");
    files::SetFaultInjector([](const char* step, const QString& path) {
        return qstrcmp(step, "write") == 0 && path.endsWith("FILEEE.APP") ? ENOSPC : 0;
    });
    start();
    answer();
    files::SetFaultInjector({});
    LeggoIn* w = FindWindow<LeggoIn>();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(S.PendingCommand, PendIdle);
    expectNamesFile(RoomOf(w->Segnalazione), w->Segnalazione->text(), "Initial readout: interrupted!", AppPath(InitialImageName), files::kDiskFull);
    Settle();
    EXPECT_TRUE(w->Segnalazione->isVisible());
    expectWhole(w->Segnalazione);
    EXPECT_TRUE(w->Esci->isVisible());
    EXPECT_EQ(env.readFile("FILEEE.APP"), "earlier image");
    QTest::mouseClick(w->Esci, Qt::LeftButton);
    EXPECT_TRUE(main->isEnabled());
}

TEST_F(Readout, NoReplyInterruptsItUntilTheLinkIsLost)
{
    start();
    answer(9);
    sent.clear();
    OnCommandTimeout(); // the tenth reply never comes
    LeggoIn* w = FindWindow<LeggoIn>();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->Segnalazione->text(), "Initial readout: interrupted!");
    EXPECT_TRUE(w->Esci->isVisible());
    EXPECT_EQ(S.PendingCommand, PendIdle);
    w->Esci->click();
    Settle();

    // Live data is shown again, but the ECU stays unidentified: no new readout.
    const int before = S.CurrentSample[0].SampleNumber;
    QByteArray f = LiveFrame();
    OnLiveFrame(f);
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(S.EcuVariant, -1);
    EXPECT_EQ(S.CurrentSample[0].SampleNumber, before + 1);

    // After a link loss the next live frame reads again.
    OnLinkLost();
    f = LiveFrame();
    OnLiveFrame(f);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(S.PendingCommand, PendInitialRead);
}

// A readout cut short by a self-calibration procedure leaves its window
// open; the procedure's end starts a new readout in the same turn, and the
// old window going away must not give the main window back meanwhile.
TEST_F(Readout, NewReadoutKeepsTheMainWindowDisabledWhenTheOldWindowGoes)
{
    TestClock::Start();
    start();
    answer(3);
    S.SpecialMode = 1;
    OnCommandTimeout(); // during the procedure: no text, the window stays
    TestClock::Advance(kCommandTimeoutMs + kLateReplyMs); // the readout left unanswered: its window ends
    ASSERT_NE(FindWindow<LeggoIn>(), nullptr);
    QByteArray f = LiveFrame();
    OnLiveFrame(f);     // the procedure is over: read again
    EXPECT_EQ(S.PendingCommand, PendInitialRead);
    Settle();
    EXPECT_NE(FindWindow<LeggoIn>(), nullptr);
    EXPECT_FALSE(main->isEnabled());
    answer();
    EXPECT_TRUE(main->isEnabled());
    TestClock::Stop();
}

// ---------------------------------------------------------------- simulated ECU

namespace {

// The whole program against the simulated ECU with a given EEPROM.
struct Connection {
    explicit Connection(const QString& edition, const std::function<void(QByteArray&)>& setUp)
        : s(edition, 200), main((setUp(s.sim.eeprom()), s.startProgram()))
    {
        ok = s.linked;
    }
    SimEnv s;
    TestEnv& env = s.env;
    EcuSim& sim = s.sim;
    bool ok = false;
    Tavo& main;
};

// Every record of the set has its place and format.
bool AllRecordsPlaced(const ParamSet& p)
{
    bool ok = true;
    auto each = [&ok](const auto& vars) {
        for (const auto& v : vars)
            ok = ok && v.ByteCount > 0 && v.EeAddr > 0 && v.Format == "#0";
    };
    each(p.LambdaVars);
    each(p.TpsAxisVars);
    each(p.RpmAxisVars);
    each(p.LeanCellVars);
    each(p.RichCellVars);
    each(p.CutOffVars);
    each(p.IdleVars);
    each(p.FullLoadVars);
    for (const auto& row : p.FullLoadMapVars)
        each(row);
    each(p.PumpVars);
    for (const auto& row : p.PumpMapVars)
        each(row);
    each(p.OverRevVars);
    each(p.FrequencyVars);
    each(p.StoichVars);
    each(p.SelfAdaptVars);
    each(p.SwitchoverVars);
    each(p.TankVars);
    each(p.LambdaEmuVars);
    each(p.TpsSetVars);
    each(p.CutOffReentryVars);
    each(p.FullLoadInhibitVars);
    return ok;
}

void Identify(QByteArray& e, const QByteArray& code)
{
    const int cells[8] = {46, 47, 182, 183, 184, 250, 251, 368};
    for (int i = 0; i < 8; ++i)
        e[cells[i]] = code.at(i);
    e[256] = '7';
}

} // namespace

TEST(ReadoutLink, EveryKindOfEcuIsIdentified)
{
    struct Case {
        const char* name;
        const char* edition;
        std::function<void(QByteArray&)> setUp;
        int variant, family;
    };
    const Case cases[] = {
        {"AFTM", "", [](QByteArray&) {}, 0, 0},
        {"S_OEM", "ZED", [](QByteArray& e) { Identify(e, "SSSSSSSS"); }, 1, 0},
        {"OEM", "LUMA", [](QByteArray& e) { Identify(e, "FGHJK07H"); e[32] = 2; }, 2, 0},
        {"light", "ZED", [](QByteArray& e) { e[319] = 11; }, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Connection link(c.edition, c.setUp);
        ASSERT_TRUE(link.ok);
        ASSERT_TRUE(WaitFor([] { return S.PendingCommand == PendInitialRead; }, 3000));
        ASSERT_TRUE(WaitFor([] { return S.PendingCommand == PendIdle; }, 10000));
        EXPECT_EQ(link.sim.commandLog().size(), 32);
        EXPECT_EQ(link.env.readFile("FILEEE.APP"), EcuSim::toHexImage(link.sim.eeprom()));
        EXPECT_EQ(S.EcuVariant, c.variant);
        EXPECT_EQ(S.EcuFamily, c.family);
        EXPECT_TRUE(link.main.isEnabled());
        EXPECT_EQ(S.ChangeoverRevs, 2000);
        EXPECT_EQ(S.EcuParams.SwitchoverVars[1].InitialText, R8("2000"));
        EXPECT_EQ(S.EcuParams.SwitchoverVars[1].EeAddr, 58);
        EXPECT_TRUE(AllRecordsPlaced(S.EcuParams));
        Settle();
        EXPECT_EQ(FindWindow<LeggoIn>(), nullptr);
        // Samples follow.
        EXPECT_TRUE(WaitFor([] { return S.CurrentSample[0].SampleNumber >= 1; }, 2000));
    }
}

TEST(ReadoutLink, MissingReplyShowsInterrupted)
{
    Connection link("", [](QByteArray&) {});
    ASSERT_TRUE(link.ok);
    int commands = 0;
    QObject::connect(&link.sim, &EcuSim::commandReceived, [&](const QByteArray&) {
        if (++commands == 10)
            link.sim.setFault(EcuSim::Fault::NoReply, 1);
    });
    ASSERT_TRUE(WaitFor([&] { return link.sim.commandLog().join('\n').contains("no reply"); }, 8000));
    EXPECT_EQ(S.PendingCommand, PendInitialRead);
    OnCommandTimeout(); // as five seconds of silence would
    LeggoIn* w = FindWindow<LeggoIn>();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->Segnalazione->text(), "Initial readout: interrupted!");
    EXPECT_TRUE(w->Esci->isVisible());
    EXPECT_EQ(S.EcuVariant, -1);
    ASSERT_TRUE(link.s.awaitLiveFrames(3));
    EXPECT_EQ(link.sim.commandLog().size(), 10); // not tried again
}

TEST(ReadoutLink, LightEcuOutsideZedIsRefused)
{
    Connection link("LUMA", [](QByteArray& e) { e[319] = 11; });
    ASSERT_TRUE(link.ok);
    ASSERT_TRUE(WaitFor([] { return S.PendingCommand == PendInitialRead; }, 3000));
    ASSERT_TRUE(WaitFor([] { return S.PendingCommand == PendIdle; }, 10000));
    LeggoIn* w = FindWindow<LeggoIn>();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->Segnalazione->text(), "TAVO LIGHT ECU: PC interface not available!");
    EXPECT_FALSE(link.main.isEnabled());
    const int before = S.CurrentSample[0].SampleNumber;
    ASSERT_TRUE(link.s.awaitLiveFrames(3));
    EXPECT_EQ(S.CurrentSample[0].SampleNumber, before); // its live frames are dropped
    EXPECT_FALSE(S.LiveDataSeen);
    w->Esci->click();
    EXPECT_TRUE(link.main.isEnabled());
}

// The whole program on the tests' clock, its ECU read at the first live
// frame, with a full disk at each point of writing the readout's image: the
// readout window tells that the readout stopped, naming the image file and
// the full disk on its status line, whole, and shows its OK button; the
// image of an earlier readout stays whole; OK gives the main window back.
TEST(ClockedReadout, AFullDiskAtTheImageIsToldInTheReadoutWindow)
{
    struct Strike {
        const char* step;
        int nth; // the step's nth time on the image
    };
    const QByteArray earlier = ImageFileText(QByteArray(1024, '7'));
    for (const Strike k : {Strike{"write", 1}, Strike{"write", 2}, Strike{"fsync", 1}, Strike{"rename", 1}}) {
        SCOPED_TRACE(std::string(k.step) + " " + std::to_string(k.nth));
        TestEnv env;
        env.writeFile(InitialImageName, earlier);
        Tavo main;
        main.ApplyMainCaptions();
        main.show();
        LineEcu ecu(clocked::EcuImage());
        int seen = 0;
        files::SetFaultInjector([&seen, k](const char* step, const QString& path) {
            return qstrcmp(step, k.step) == 0 && path.endsWith(InitialImageName) && ++seen == k.nth ? ENOSPC : 0;
        });
        ecu.runOnTestClock(100);
        Timers().Elaborazione.setEnabled(true);
        const bool stopped = ecu.runUntil(
            [] {
                const LeggoIn* w = FindWindow<LeggoIn>();
                return S.PendingCommand == PendIdle && w && w->Esci->isVisible();
            },
            10000);
        files::SetFaultInjector({});
        QPointer<LeggoIn> w = FindWindow<LeggoIn>();
        ASSERT_TRUE(stopped && w) << "the readout went on";
        ecu.run(100);
        ASSERT_TRUE(w);
        expectNamesFile(RoomOf(w->Segnalazione), w->Segnalazione->text(), Txt(230), AppPath(InitialImageName), files::kDiskFull);
        EXPECT_TRUE(w->Segnalazione->isVisible());
        expectWhole(w->Segnalazione);
        EXPECT_FALSE(main.isEnabled());
        EXPECT_EQ(S.EcuVariant, -1);
        EXPECT_EQ(env.readFile(InitialImageName), earlier);
        QTest::mouseClick(w->Esci, Qt::LeftButton);
        EXPECT_TRUE(main.isEnabled());
        S.MainClosing = true;
    }
}

} // namespace TAVO_TEST_FILE
} // namespace
