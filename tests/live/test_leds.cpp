// The changeover-switch replica: LED bar, fuel-state LED, their blink timers.
#include "core/SharedApp.h"
#include "core/SharedEcu.h"
#include "core/SharedLink.h"
#include "core/SharedLive.h"
#include "core/Timers.h"
#include "core/Vb.h"
#include "core/Widgets.h"
#include "live/Grafici.h"
#include "live/Leds.h"
#include "live/Live.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>
#include <memory>

namespace {
namespace TAVO_TEST_FILE {

SHARED_STATE(SharedApp, SharedLink, SharedEcu, SharedLive);

using namespace leds;

namespace {

struct LedFixture : ::testing::Test {
    TestEnv env;
    std::unique_ptr<Grafici> g;

    void SetUp() override
    {
        ResetLiveState();
        InitConversionTable();
        S.InitialReadoutDue = false;
        env.writeFile("TAVO.INI", "[GRAFICI]\r\n");
        g = std::make_unique<Grafici>();
    }
    void TearDown() override
    {
        S.MainClosing = true;
        g.reset();
    }
    // A sample's LED state, switch position, feeding state and revs, shown
    // as the refresh shows it.
    void sample(char led, char sw = '1', char feed = '3', int revs = 850)
    {
        SampleRecord& s = S.CurrentSample[0];
        s.RawText[10] = QString("   ") + led;
        s.RawText[9] = QString(sw) + "   ";
        s.RawText[8] = QString(feed) + "   ";
        s.DisplayText[0] = vb::RightAlign(QString::number(revs), 8);
        ShowLedBar();
        ShowFuelState();
    }
    QString bar() const // G for a green LED, W for a white one, ? otherwise
    {
        QString out;
        for (Lamp* l : g->Led)
            out += l->fillColor() == Green ? 'G' : l->fillColor() == White ? 'W' : '?';
        return out;
    }
    QColor fuel() const { return g->LedC->fillColor(); }
    AppTimer& bars() { return Timers().Lampeggio; }
    AppTimer& blink() { return Timers().LampeggioC; }
};

} // namespace

// ---------------------------------------------------------------- fuel state

TEST(FuelState, CodeTable)
{
    struct Case {
        char sw, feed;
        double revs, changeover;
        int cell;
        char code;
    };
    const Case cases[] = {
        {'0', '2', 2000, 1800, 0, '2'}, // switch off: red
        {'1', '3', 2000, 1800, 1, '0'}, // white
        {'1', '2', 900, 1800, 1, '1'},  // gas: green
        {'1', '2', 0, 1800, 1, '5'},    // gas, engine stopped: blinking red
        {'1', '0', 2000, 1800, 1, '3'}, // petrol above the changeover revs: yellow
        {'1', '0', 1500, 1800, 1, '2'}, // below them: red
        {'1', '0', 1800, 1800, 1, '2'},
        {'1', '7', 0, 1800, 1, '5'},
        {'1', '0', 10, 0, 1, '3'},      // no ECU read yet: any running engine is yellow
        {'2', '0', 10, 1800, 2, '1'},   // gas forced: green
        {'2', '3', 0, 1800, 2, '4'},    // blinking green
        {'5', '2', 2000, 1800, 3, '0'}, // no valid position: red picture, white LED
        {'9', '0', 0, 1800, 3, '0'},
        {'x', '3', 2000, 1800, 0, '2'}, // no digit counts 0
        {'1', 'x', 2000, 1800, 1, '3'},
    };
    for (const Case& c : cases) {
        const FuelState fs = ComputeFuelState(QLatin1Char(c.sw), QLatin1Char(c.feed), c.revs, c.changeover);
        EXPECT_EQ(fs.SwitchCell, c.cell) << c.sw << c.feed << " " << c.revs;
        EXPECT_EQ(fs.Code, QLatin1Char(c.code)) << c.sw << c.feed << " " << c.revs;
    }
}

TEST_F(LedFixture, FuelStateLedFollowsTheSamples)
{
    S.ChangeoverRevs = 1800;
    sample('1', '1', '0', 2000);
    EXPECT_EQ(fuel(), Yellow);
    EXPECT_EQ(g->SwitchCell(), 1);
    // The state is kept in the display texts for the history and the timer.
    EXPECT_EQ(S.CurrentSample[0].DisplayText[9], "1  3    ");
    EXPECT_EQ(S.CurrentSample[0].DisplayText[8], "0       ");
    sample('1', '1', '0', 1500);
    EXPECT_EQ(fuel(), Red);
    sample('1', '5', '2', 2000);
    EXPECT_EQ(g->SwitchCell(), 3);
    EXPECT_EQ(fuel(), White);
    EXPECT_FALSE(blink().enabled());
}

TEST_F(LedFixture, BlinkingStatesAlternateWithWhite)
{
    sample('1', '1', '2', 0); // gas with the engine stopped
    EXPECT_EQ(fuel(), White);
    ASSERT_TRUE(blink().enabled());
    EXPECT_EQ(blink().interval(), 1); // the first step comes at once
    blink().fire();
    EXPECT_EQ(blink().interval(), 500);
    EXPECT_EQ(fuel(), Red);
    blink().fire();
    EXPECT_EQ(fuel(), White);
    // A later sample in the same state lets the timer keep its rhythm.
    blink().fire();
    sample('1', '1', '2', 0);
    EXPECT_EQ(fuel(), Red);
    EXPECT_EQ(blink().interval(), 500);

    sample('1', '2', '0', 0); // blinking green: the running timer carries on
    blink().fire();
    EXPECT_EQ(fuel(), White);
    blink().fire();
    EXPECT_EQ(fuel(), Green);

    sample('1', '2', '0', 900); // a steady state stops it
    EXPECT_EQ(fuel(), Green);
    EXPECT_FALSE(blink().enabled());
}

// ---------------------------------------------------------------- LED bar

TEST_F(LedFixture, StaticStatesLightTheBar)
{
    const std::pair<char, const char*> cases[] = {{'2', "GWWW"}, {'3', "GGWW"}, {'4', "GGGW"},
                                                  {'5', "GGGG"}, {'1', "WWWW"}};
    for (const auto& [state, lit] : cases) {
        sample(state);
        EXPECT_EQ(bar(), lit) << state;
        EXPECT_FALSE(bars().enabled()) << state;
    }
}

TEST_F(LedFixture, RunningLightStepsEveryTick)
{
    sample('5');
    sample('7');
    EXPECT_EQ(bar(), "WWWW");
    ASSERT_TRUE(bars().enabled());
    EXPECT_EQ(bars().interval(), 1);
    const char* steps[] = {"GWWW", "WGWW", "WWGW", "WWWG", "GWWW"};
    for (const char* step : steps) {
        bars().fire();
        EXPECT_EQ(bar(), step);
    }
    EXPECT_EQ(bars().interval(), 500);

    // The same state again repaints nothing and does not restart the timer.
    sample('7');
    EXPECT_EQ(bar(), "GWWW");
    EXPECT_EQ(bars().interval(), 500);
}

TEST_F(LedFixture, OtherAnimations)
{
    sample('0');
    bars().fire();
    EXPECT_EQ(bar(), "GWWW");
    bars().fire();
    EXPECT_EQ(bar(), "WWWW");

    sample('6');
    bars().fire();
    EXPECT_EQ(bar(), "GGGG");
    bars().fire();
    EXPECT_EQ(bar(), "WWWW");

    sample('9');
    bars().fire();
    EXPECT_EQ(bar(), "GWWG");
    bars().fire();
    EXPECT_EQ(bar(), "WGGW");
    bars().fire();
    EXPECT_EQ(bar(), "GWWG");

    // A state outside the list freezes the bar; the running timer does nothing.
    sample('A');
    EXPECT_TRUE(bars().enabled());
    bars().fire();
    EXPECT_EQ(bar(), "GWWG");
}

TEST_F(LedFixture, StateEightCyclesTheFuelLedAndSamplesLeaveIt)
{
    sample('3', '1', '2', 900); // green
    blink().setEnabled(true);
    sample('8', '1', '2', 900);
    EXPECT_EQ(bar(), "WWWW");
    const QColor cycle[] = {Yellow, Red, Green, Yellow};
    for (const QColor& c : cycle) {
        bars().fire();
        EXPECT_EQ(fuel(), c);
        sample('8', '0', '0', 0); // would be red: not applied
        EXPECT_EQ(fuel(), c);
        blink().fire(); // the fuel blink keeps out too
        EXPECT_EQ(fuel(), c);
    }
    EXPECT_EQ(bar(), "WWWW");
    EXPECT_EQ(S.CurrentSample[0].DisplayText[9], "0  2    "); // the code is still kept
    sample('1', '1', '2', 900); // back to a static state: the fuel LED is the sample's again
    EXPECT_EQ(fuel(), Green);
    EXPECT_FALSE(bars().enabled());
}

TEST_F(LedFixture, ClearLedsWhitensWithoutStoppingTheTimers)
{
    sample('5', '0', '0', 900);
    sample('6', '1', '2', 0);
    bars().fire();
    blink().fire();
    ASSERT_EQ(bar(), "GGGG");
    ASSERT_EQ(fuel(), Red);
    ClearLeds();
    EXPECT_EQ(bar(), "WWWW");
    EXPECT_EQ(fuel(), White);
    EXPECT_TRUE(bars().enabled());
    EXPECT_TRUE(blink().enabled());
}

TEST_F(LedFixture, AfterAGraphResetTheNextSampleAppliesItsStateAgain)
{
    sample('5');
    ClearLeds();
    sample('5');
    EXPECT_EQ(bar(), "WWWW"); // the same state: not applied again
    ResetGraphs();
    sample('5');
    EXPECT_EQ(bar(), "GGGG");
}

TEST_F(LedFixture, AFrameOfAnotherLengthShowsPositionOneWhiteAndDark)
{
    sample('5', '0', '0', 900);
    S.GraphsShown = true;
    QByteArray frame = QByteArray("\x02"
                                  "D0850128000040200100000102") +
                       '\x03'; // 28 characters
    OnLiveFrame(frame);
    UpdateLiveDisplay();
    EXPECT_EQ(g->SwitchCell(), 1);
    EXPECT_EQ(fuel(), White);
    EXPECT_EQ(bar(), "WWWW");
}

} // namespace TAVO_TEST_FILE
} // namespace
