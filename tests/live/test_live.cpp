// Live frames into samples, conversion, value ranges and the graph reset.
#include "core/LineSink.h"
#include "core/SharedLink.h"
#include "core/SharedLive.h"
#include "core/SharedSelfCal.h"
#include "core/Timers.h"
#include "core/Windows.h"
#include "ecu/LeggoIn.h"
#include "live/Live.h"
#include "support/TestEnv.h"

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {
namespace TAVO_TEST_FILE {

SHARED_STATE(SharedLink, SharedLive, SharedSelfCal);

namespace {

// A live frame of 30 characters from its fields.
QByteArray Frame(const char* revs = "0850", const char* lambda = "128", const char* tps = "040",
                 const char* gas = "200", const char* step = "100", char area = '0', char pump = '0',
                 char richLean = '1', char feed = '2', char sw = '1', char led = '5')
{
    // Fields are appended with no width check, so each argument must keep its default width or
    // every later position shifts. With the defaults the frame is 30 bytes: STX, 'D', revs 3-6,
    // lambda 7-9, a fixed "000" at 10-12, T.P.S. 13-15, gas 16-18, stepper 19-21, area 22, pumping
    // 23, rich/lean 25, feeding 27, switch 28, LED state 29 and ETX at 30.
    QByteArray f;
    f += '\x02';
    f += 'D';
    f += revs;
    f += lambda;
    f += "000";
    f += tps;
    f += gas;
    f += step;
    f += area;
    f += pump;
    f += '0';
    f += richLean;
    f += '0';
    f += feed;
    f += sw;
    f += led;
    f += '\x03';
    return f;
}

// Program state after start-up with the readout done: frames become samples.
struct LiveFixture : ::testing::Test {
    TestEnv env;
    void SetUp() override
    {
        // Each test starts from the reset live state and the default conversion table; that table
        // is what makes ConvertChannel turn lambda 128 into 2510 below.
        ResetLiveState();
        InitConversionTable();
        // With the readout no longer due, a frame becomes a sample instead of starting the EEPROM
        // readout; FirstFrameStartsTheInitialReadout sets the flag back to show the other path.
        S.InitialReadoutDue = false;
    }
    // The parameter is a copy because OnLiveFrame may rewrite the array it is given
    // (OtherLengthsAreBroughtToThirty checks this), so callers can pass a temporary Frame().
    void take(QByteArray f)
    {
        OnLiveFrame(f);
    }
    // Slot 0 is the sample being filled from frames; slot 1 is the one last shown, and its number
    // reads -1 when nothing has been shown.
    SampleRecord& now() { return S.CurrentSample[0]; }
};

} // namespace

// ---------------------------------------------------------------- frame lengths

TEST_F(LiveFixture, ShortFrameChangesNoSampleAndNotTheDataTimeout)
{
    take(Frame());
    // This copy, taken after one good frame, is what every short frame must leave untouched.
    const SampleRecord before = now();
    for (bool timerOn : {true, false}) {
        Timers().TimeOutDati.setEnabled(timerOn);
        // 26 bytes stop before the feeding, switch, LED and ETX positions. Such a frame neither
        // counts as a sample nor changes TimeOutDati, and the loop checks this with the timer both
        // on and off.
        QByteArray f = Frame().left(26);
        OnLiveFrame(f);
        EXPECT_EQ(f.size(), 26);
        EXPECT_EQ(Timers().TimeOutDati.enabled(), timerOn);
        EXPECT_EQ(now().SampleNumber, before.SampleNumber);
        EXPECT_EQ(now().RawText, before.RawText);
    }
}

TEST_F(LiveFixture, OtherLengthsAreBroughtToThirty)
{
    struct Case {
        QByteArray in;
        QByteArray out;
    };
    const QByteArray good = Frame();
    // Each case that is not 30 bytes comes out as 30 bytes with its first 26 kept and positions
    // 27-29 set to feeding 3, switch 1, LED 1, whatever the input held there. A 30-byte frame
    // passes unchanged.
    const Case cases[] = {
        {good.left(27) + '\x03', good.left(26) + "3110"}, // 28: the ETX at 28 is overwritten
        {good.left(27), good.left(26) + "3110"},          // 27
        {good.left(29) + "\x03" + "ABCDE", good.left(26) + "311\x03"}, // 35: first 30 kept
        {good, good},                                     // 30: untouched
    };
    for (const Case& c : cases) {
        QByteArray f = c.in;
        OnLiveFrame(f);
        EXPECT_EQ(f, c.out) << c.in.size();
        // Only rewritten frames are checked against that forced state; the 30-byte frame's slots
        // hold its own values.
        if (c.in.size() != 30) {
            EXPECT_EQ(now().RawText[8], "3   ");
            EXPECT_EQ(now().RawText[9], "1   ");
            EXPECT_EQ(now().RawText[10], "   1");
        }
    }
}

// ---------------------------------------------------------------- raw texts

TEST_F(LiveFixture, RevsFieldIsTheNumberItBeginsWith)
{
    // The revs slot reads the leading number, skipping inner spaces (" 7 5" gives 75) and stopping
    // at the first letter ("12ab" gives 12). No digits at all give 0, and a value needing more
    // than four characters, such as 1E05, becomes four stars.
    const std::pair<const char*, const char*> cases[] = {
        {"0850", " 850"}, {"    ", "   0"}, {"12ab", "  12"}, {"9999", "9999"}, {" 7 5", "  75"}, {"abcd", "   0"},
        // Numbers too wide for four characters would read as another value.
        {"1E05", "****"}, {"-1E3", "****"},
    };
    for (const auto& [field, raw] : cases) {
        take(Frame(field));
        EXPECT_EQ(now().RawText[0], raw) << field;
        // The display text is the raw text behind four spaces, except stars, which widen to eight.
        const QString display = QString(raw) == "****" ? QString("********") : QString("    ") + raw;
        EXPECT_EQ(now().DisplayText[0], display) << field;
    }
}

TEST_F(LiveFixture, RawTextsPerSlot)
{
    // Every field differs from the defaults here (area 3, pumping 1, rich/lean 2, feeding 2,
    // switch 0, LED 7), so each slot can be told apart.
    take(Frame("1500", "128", "040", "200", "100", '3', '1', '2', '2', '0', '7'));
    const SampleRecord& s = now();
    EXPECT_EQ(s.RawText[1], " 128");
    EXPECT_EQ(s.RawText[2], " 040");
    EXPECT_EQ(s.RawText[3], " 200");
    EXPECT_EQ(s.RawText[4], " 100");
    // Slots 5-7 and 10 are right-aligned in four characters, while slots 8 and 9 are left-aligned.
    EXPECT_EQ(s.RawText[5], "   3");
    EXPECT_EQ(s.RawText[6], "   1");
    EXPECT_EQ(s.RawText[7], "   2");
    EXPECT_EQ(s.RawText[8], "2   ");
    EXPECT_EQ(s.RawText[9], "0   ");
    EXPECT_EQ(s.RawText[10], "   7");
    // No frame field feeds slots 11-15, so both their texts stay blank.
    for (int k = 11; k < 16; ++k) {
        EXPECT_EQ(s.RawText[k], "    ");
        EXPECT_EQ(s.DisplayText[k], "        ");
    }
}

TEST_F(LiveFixture, FeedingAndSwitchReplaceOnlyTheirFirstCharacter)
{
    // The four-character old text shows that only the first character is replaced. The
    // one-character text in slot 9 shows that a short text is padded to four.
    now().RawText[8] = "xABC";
    now().RawText[9] = "y";
    take(Frame());
    EXPECT_EQ(now().RawText[8], "2ABC");
    EXPECT_EQ(now().RawText[9], "1   ");
}

// ---------------------------------------------------------------- three states

TEST_F(LiveFixture, LiveStateTakesTheSample)
{
    take(Frame());
    EXPECT_TRUE(S.LiveDataSeen);
    EXPECT_TRUE(S.SampleReady);
    EXPECT_TRUE(Timers().TimeOutDati.enabled());
    // The first sample after the reset is number 1 and goes to index 0 of the history ring and of
    // the log buffer, whose indices start at -1. With no RecordingPath set, the recording index
    // stays -1.
    EXPECT_EQ(now().SampleNumber, 1);
    EXPECT_EQ(S.HistoryIndex, 0);
    EXPECT_EQ(S.HistoryRing[0].SampleNumber, 1);
    EXPECT_EQ(S.LogIndex, 0);
    EXPECT_EQ(S.LogBuffer[0].RawText, now().RawText);
    EXPECT_EQ(S.RecordingIndex, -1); // no recording runs
}

TEST_F(LiveFixture, CommandPendingOnlyStopsTheDataTimeout)
{
    // While a command is pending, a frame only switches TimeOutDati off; no sample is taken and
    // the pending command stays as it was.
    S.PendingCommand = PendTuneLoad;
    Timers().TimeOutDati.setEnabled(true);
    take(Frame());
    EXPECT_FALSE(Timers().TimeOutDati.enabled());
    EXPECT_FALSE(S.LiveDataSeen);
    EXPECT_FALSE(S.SampleReady);
    EXPECT_EQ(now().SampleNumber, 0);
    EXPECT_EQ(S.LogIndex, -1);
    EXPECT_EQ(S.PendingCommand, PendTuneLoad);
}

TEST_F(LiveFixture, BuffersAreWrittenBeforeTheyOverflow)
{
    QDir().mkpath(env.path("ARCHIVI/DIR_DATI/A/B"));
    // Setting RecordingPath sends each sample to the recording buffer as well; the directory is
    // made first so the flush has a place to write.
    S.RecordingPath = env.path("ARCHIVI/DIR_DATI/A/B/X.DAT");
    for (int i = 0; i < 241; ++i)
        take(Frame());
    // 241 frames fill indices 0-240 of both buffers without writing anything. The 242nd frame
    // writes them out, and the file then measures 170 + 298 + 241 × 234 = 56862 bytes, before that
    // frame lands at index 0.
    EXPECT_EQ(S.LogIndex, 240);
    EXPECT_EQ(S.RecordingIndex, 240);
    EXPECT_FALSE(QFile::exists(S.RecordingPath));
    take(Frame());
    EXPECT_EQ(S.LogIndex, 0);
    EXPECT_EQ(S.LogBuffer[0].SampleNumber, 242);
    EXPECT_EQ(S.RecordingIndex, 0);
    EXPECT_EQ(S.RecordingBuffer[0].SampleNumber, 242);
    // The two header lines and the 241 samples written by the flush.
    EXPECT_EQ(QFileInfo(S.RecordingPath).size(), 170 + 298 + 241 * 234);
}

TEST_F(LiveFixture, HistoryRingWrapsAfterItsLastElement)
{
    // The ring holds indices 0-620, so sample 621 takes index 620 and sample 622 wraps to index 0.
    for (int i = 0; i < 622; ++i)
        take(Frame());
    EXPECT_EQ(S.HistoryIndex, 0);
    EXPECT_EQ(S.HistoryRing[0].SampleNumber, 622);
    EXPECT_EQ(S.HistoryRing[620].SampleNumber, 621);
}

TEST_F(LiveFixture, FirstFrameStartsTheInitialReadout)
{
    // This flag alone turns the first frame into the readout; the frame itself is not taken as a
    // sample.
    S.InitialReadoutDue = true;
    env.writeFile("FILEEE.APP", "old image");
    std::vector<QByteArray> sent;
    // The sink collects the bytes meant for the serial line. It is cleared before the asserts
    // because the lambda refers to the local vector.
    SetLineSink([&sent](const QByteArray& f) { sent.push_back(f); });
    take(Frame());
    SetLineSink({});

    EXPECT_FALSE(S.InitialReadoutDue);
    EXPECT_FALSE(S.LiveDataSeen);
    EXPECT_FALSE(S.SampleReady);
    EXPECT_EQ(now().SampleNumber, 0);
    EXPECT_EQ(env.readFile("FILEEE.APP"), "old image") << "until the new image replaces it whole";
    // The readout starts at address 0 with 496 to go, sends one request, arms TimeOutComandi and
    // stops TimeOutDati.
    EXPECT_EQ(S.TransferAddress, 0);
    EXPECT_EQ(S.TransferRemaining, 496);
    EXPECT_EQ(S.PendingCommand, PendInitialRead);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], QByteArray("\x02L000016\x03"));
    EXPECT_TRUE(Timers().TimeOutComandi.enabled());
    EXPECT_FALSE(Timers().TimeOutDati.enabled());

    // The progress window's OK button (Esci) stays hidden while the readout runs.
    LeggoIn* progress = FindWindow<LeggoIn>();
    ASSERT_NE(progress, nullptr);
    EXPECT_TRUE(progress->isVisible());
    EXPECT_EQ(progress->windowTitle(), "EEPROM initial readout");
    EXPECT_EQ(progress->Segnalazione->text(), "EEPROM initial readout in progress... (addr. 0)");
    EXPECT_FALSE(progress->Esci->isVisible());
}

TEST_F(LiveFixture, LeavingSelfCalibrationClosesItsWindowsAndReadsAgain)
{
    take(Frame());
    S.InitialReadoutDue = false;
    // With SpecialMode 3 and a window registered under AutoTar, the next frame ends the mode. It
    // closes that window, sets SpecialMode to -1, clears the graphs and starts the readout instead
    // of taking a sample.
    S.SpecialMode = 3;
    auto* procedure = new QDialog();
    RegisterWindow(procedure, "AutoTar");
    QPointer<QDialog> watch(procedure);
    take(Frame());
    // Settle runs the posted events, so the window's deletion has happened before the QPointer is
    // checked.
    Settle();
    EXPECT_TRUE(watch.isNull());
    EXPECT_EQ(S.SpecialMode, -1);
    EXPECT_FALSE(S.InitialReadoutDue); // the readout has started
    EXPECT_EQ(now().SampleNumber, 0);  // graphs cleared, no sample taken
    EXPECT_EQ(S.HistoryIndex, -1);
    EXPECT_NE(FindWindow<LeggoIn>(), nullptr);
}

// ---------------------------------------------------------------- conversion

TEST_F(LiveFixture, ConvertChannelWithTheDefaultTable)
{
    struct Case {
        float raw;
        int channel;
        const char* text;
    };
    // Channels 1-3 scale 0-255 to 0-5000 mV, so 128 gives 5000 × 128 / 255 = 2509.8, printed as
    // 2510. Revs (0) and stepper (4) pass through unchanged, and channels 5, 15 and 16 give eight
    // stars.
    const Case cases[] = {
        {128, 1, "    2510"}, {100, 4, "     100"}, {0, 2, "       0"}, {255, 3, "    5000"},
        {850, 0, "     850"}, {10, 5, "********"}, {10, 15, "********"}, {10, 16, "********"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ConvertChannel(c.raw, c.channel), c.text) << c.channel << " " << c.raw;

    // The top of the scale is ValueHigh, so at raw 255 the text is exactly that value; a result
    // too wide for eight characters turns into stars.
    S.ConversionTable[1].ValueHigh = 1600;
    EXPECT_EQ(ConvertChannel(255, 1), "    1600");
    S.ConversionTable[1].ValueHigh = 1e30f; // would not fit in eight characters
    EXPECT_EQ(ConvertChannel(255, 1), "********");
}

TEST_F(LiveFixture, BadLambdaIsMarkedAndLeavesItsRanges)
{
    // A non-numeric lambda field puts stars in both texts and leaves the axes at their defaults
    // (0-1000 in unit 0, 0-255 in unit 1), yet the frame still counts as sample 1.
    take(Frame("0850", "12a"));
    EXPECT_EQ(now().RawText[1], "****");
    EXPECT_EQ(now().DisplayText[1], "********");
    for (int u = 0; u < 2; ++u) {
        EXPECT_EQ(S.ChannelTable[1].Units[u].AxisLow, 0);
        EXPECT_EQ(S.ChannelTable[1].Units[u].AxisHigh, u == 0 ? 1000 : 255);
    }
    EXPECT_EQ(now().SampleNumber, 1); // the sample still counts
}

TEST_F(LiveFixture, StateTexts)
{
    // Area codes 0-5 have names and any other character shows dashes. Pumping is blank for 0, a
    // word for 1 and dashes otherwise; the rich/lean character sits inside its eight-character
    // field.
    const std::pair<char, const char*> areas[] = {
        {'0', "NORMAL  "}, {'1', "CUT-OFF "}, {'2', "F.LOAD  "}, {'3', "OUT-OF-R"},
        {'4', "IDLING  "}, {'5', "CO RET. "}, {'7', "--------"}, {'x', "--------"},
    };
    for (const auto& [code, text] : areas) {
        take(Frame("0850", "128", "040", "200", "100", code));
        EXPECT_EQ(now().DisplayText[5], text) << code;
    }
    const std::pair<char, const char*> pumping[] = {{'0', "        "}, {'1', "PUMPING "}, {'2', "--------"}};
    for (const auto& [code, text] : pumping) {
        take(Frame("0850", "128", "040", "200", "100", '0', code));
        EXPECT_EQ(now().DisplayText[6], text) << code;
    }
    take(Frame("0850", "128", "040", "200", "100", '0', '0', 'R'));
    EXPECT_EQ(now().DisplayText[7], "   R    ");
}

// ---------------------------------------------------------------- value ranges

TEST(ComputeAxisRange, WorkedExamples)
{
    struct Case {
        double min, max;
        int margin, divisions;
        int32_t low, high;
    };
    // In every row the window covers min..max and high minus low is a whole number of divisions.
    // For example, 3051 - 751 = 2300 = 10 × 230 and 213 - 9 = 204 = 17 × 12, while the single
    // value 800 gets 796..806.
    const Case cases[] = {
        {800, 3000, 2, 10, 751, 3051},
        {800, 800, 2, 10, 796, 806},
        {0, 0, 2, 10, -4, 6},
        {20, 200, 2, 17, 9, 213},
        {900, 2000, 2, 10, 876, 2026},
    };
    for (const Case& c : cases) {
        int32_t low = 0, high = 0;
        ComputeAxisRange(c.min, c.max, c.margin, c.divisions, low, high);
        EXPECT_EQ(low, c.low) << c.min << ".." << c.max;
        EXPECT_EQ(high, c.high) << c.min << ".." << c.max;
    }
}

TEST_F(LiveFixture, RangesFollowTheObservedValues)
{
    // The first sample sets both unit systems to 796..806, the same result as the 800..800 worked
    // example.
    take(Frame("0800"));
    for (int u = 0; u < 2; ++u) {
        EXPECT_EQ(S.ChannelTable[0].Units[u].AxisLow, 796);
        EXPECT_EQ(S.ChannelTable[0].Units[u].AxisHigh, 806);
    }
    take(Frame("0806")); // exactly the upper bound: recomputed around 800..806
    EXPECT_EQ(S.ChannelTable[0].Units[0].AxisLow, 794);
    EXPECT_EQ(S.ChannelTable[0].Units[0].AxisHigh, 814);
    // The observed extremes grow with each sample even when the axes stay, ending here at 800 and
    // 806.
    take(Frame("0803")); // between the extremes: nothing changes
    EXPECT_EQ(S.ChannelTable[0].Units[0].AxisLow, 794);
    EXPECT_EQ(S.ChannelTable[0].Units[0].AxisHigh, 814);
    EXPECT_EQ(S.ChannelTable[0].Units[0].ObservedMin, 800);
    EXPECT_EQ(S.ChannelTable[0].Units[0].ObservedMax, 806);
    // Channels beyond 4 keep their default ranges.
    EXPECT_EQ(S.ChannelTable[5].Units[0].AxisHigh, 100);
}

TEST_F(LiveFixture, RerangeWalksBackwardsThroughTheRingToTheWindowEdge)
{
    auto put = [](int index, int number, const char* revs) {
        SampleRecord& r = S.HistoryRing[index];
        r.SampleNumber = number;
        r.RawText[0] = revs;
        r.DisplayText[0] = QString("    ") + revs;
    };
    // The walk starts at HistoryIndex 2, goes down to 0, wraps to 620 and stops at index 619,
    // whose sample 49 lies before the window's first sample 50. So 5000 and 7000 are never seen
    // and the extremes are 900 and 2000.
    S.ScrollOffset = 50; // the window starts at sample 50
    put(2, 100, "1000");
    put(1, 99, "1200");
    put(0, 98, " 900");
    put(620, 97, "2000");
    put(619, 49, "5000"); // left of the window: the walk stops here
    put(618, 96, "7000");
    S.HistoryIndex = 2;
    S.ChannelTable[0].Units[0].AxisHigh = 1500; // narrower than what was seen
    RerangeFromHistory();
    for (int u = 0; u < 2; ++u) {
        EXPECT_EQ(S.ChannelTable[0].Units[u].ObservedMin, 900);
        EXPECT_EQ(S.ChannelTable[0].Units[u].ObservedMax, 2000);
    }
    // Unit 0 gets 876..2026, as in the 900..2000 worked example; unit 1 keeps 0..8000 because that
    // range already holds both values.
    EXPECT_EQ(S.ChannelTable[0].Units[0].AxisLow, 876);
    EXPECT_EQ(S.ChannelTable[0].Units[0].AxisHigh, 2026);
    EXPECT_EQ(S.ChannelTable[0].Units[1].AxisLow, 0); // 900..2000 fits 0..8000
    EXPECT_EQ(S.ChannelTable[0].Units[1].AxisHigh, 8000);
}

// ---------------------------------------------------------------- start state and reset

TEST_F(LiveFixture, StartStateOfTheChannelTable)
{
    // UnitSystem 1 picks Units[1], the ECU units, as the "(C.U.)" caption below shows.
    // CurrentSample[1] at -1 means no sample has been shown.
    EXPECT_EQ(S.UnitSystem, 1);
    EXPECT_EQ(S.PendingCommand, PendIdle);
    EXPECT_EQ(S.PaneLayout[3].Left, 7000);
    EXPECT_EQ(S.PaneLayout[1].Height, 3485);
    EXPECT_EQ(S.ChannelTable[12].ChannelName, "Free                ");
    EXPECT_EQ(S.ChannelTable[12].Units[0].UnitText, "-     ");
    EXPECT_EQ(S.ChannelTable[4].Units[0].Divisions, 17);
    EXPECT_EQ(S.ChannelTable[16].Units[1].AxisHigh, 300);
    EXPECT_EQ(S.ChannelTable[16].Units[1].MarginPercent, 1);
    EXPECT_EQ(S.CurrentSample[1].SampleNumber, -1);

    S.UnitSystem = 0;
    EXPECT_EQ(ChannelCaption(0), "Engine revs (1/min)");
    EXPECT_EQ(ChannelCaption(1), "Lambda ox. sensor (mV)");
    EXPECT_EQ(ChannelCaption(5), "Working area (-)");
    S.UnitSystem = 1;
    EXPECT_EQ(ChannelCaption(1), "Lambda ox. sensor (C.U.)");
    // A unit text of only spaces drops the bracketed unit from the caption.
    S.ChannelTable[1].Units[1].UnitText = "      ";
    EXPECT_EQ(ChannelCaption(1), "Lambda ox. sensor");
}

TEST_F(LiveFixture, ResetGraphsClearsEverythingTheGraphsShow)
{
    for (int i = 0; i < 5; ++i)
        take(Frame("2000"));
    // Slot 1, the scroll offset, a recording and a pane assignment are filled in so the reset has
    // each of them to clear or keep.
    S.CurrentSample[1] = S.CurrentSample[0];
    S.ScrollOffset = 50;
    S.RecordingPath = env.path("X.DAT");
    S.RecordingIndex = 3;
    S.PaneChannels[0].Channel = 2;
    // Both spellings of the graph file are written, and the reset deletes both.
    env.writeFile("DATI_GRAF.GRF", "x");
    env.writeFile("dati_grafu.grf", "x");
    const bool ready = S.SampleReady;

    ResetGraphs();

    EXPECT_FALSE(QFile::exists(env.path("DATI_GRAF.GRF")));
    EXPECT_FALSE(QFile::exists(env.path("dati_grafu.grf")));
    EXPECT_EQ(S.ScrollOffset, 0);
    EXPECT_EQ(S.CurrentSample[0].SampleNumber, 0);
    EXPECT_EQ(S.CurrentSample[1].SampleNumber, -1);
    for (const SampleRecord& r : S.CurrentSample)
        for (int k = 0; k < 16; ++k) {
            EXPECT_EQ(r.RawText[k], "    ");
            EXPECT_EQ(r.DisplayText[k], "        ");
        }
    EXPECT_EQ(S.LogIndex, -1);
    EXPECT_EQ(S.HistoryIndex, -1);
    for (const SampleRecord& r : S.HistoryRing)
        ASSERT_EQ(r.SampleNumber, 0);
    EXPECT_TRUE(S.RecordingPath.isEmpty());
    EXPECT_EQ(S.RecordingIndex, -1);
    // Each unit's axes return to its defaults and its drawn and observed ranges to 0, so the next
    // sample ranges every channel anew.
    for (const ChannelRecord& ch : S.ChannelTable)
        for (const ChannelUnits& u : ch.Units) {
            EXPECT_EQ(u.AxisLow, u.DefaultMin);
            EXPECT_EQ(u.AxisHigh, u.DefaultMax);
            EXPECT_EQ(u.DrawnLow, 0);
            EXPECT_EQ(u.DrawnHigh, 0);
            EXPECT_EQ(u.ObservedMin, 0);
            EXPECT_EQ(u.ObservedMax, 0);
        }
    // SampleReady and the pane assignments survive the reset.
    EXPECT_EQ(S.SampleReady, ready);
    EXPECT_EQ(S.PaneChannels[0].Channel, 2); // the assignment stays

    // After a reset the next sample is number 1 and sets fresh ranges.
    take(Frame("0800"));
    // Numbering starts again at 1, and the first sample sets fresh ranges: 796 for 800, as before.
    EXPECT_EQ(now().SampleNumber, 1);
    EXPECT_EQ(S.ChannelTable[0].Units[0].AxisLow, 796);
}

} // namespace TAVO_TEST_FILE
} // namespace
