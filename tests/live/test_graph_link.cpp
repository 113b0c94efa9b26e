// The graphs of the whole program against the simulated ECU: the panes plot
// the streamed samples, the LED replica follows the frames, channels move in
// and out of panes, the units switch, and a restart shows the same panes.
#include "app/Tavo.h"
#include "core/Serial.h"
#include "core/SharedApp.h"
#include "core/SharedLink.h"
#include "core/SharedLive.h"
#include "core/Timers.h"
#include "core/Vb.h"
#include "core/Widgets.h"
#include "live/Grafici.h"
#include "live/Leds.h"
#include "platform/CommControl.h"
#include "support/SimEnv.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {
namespace TAVO_TEST_FILE {

SHARED_STATE(SharedApp, SharedLink, SharedLive);

namespace {

std::array<int, 4> Assigned()
{
    return {S.PaneChannels[0].Channel, S.PaneChannels[1].Channel, S.PaneChannels[2].Channel,
            S.PaneChannels[3].Channel};
}

// The program (re)started on the simulated line; the readout is another
// subsystem's business: frames become samples at once.
void Start(SimEnv& s)
{
    s.startProgram(20);
    S.InitialReadoutDue = false;
}

void Stop(SimEnv& s)
{
    Timers().Elaborazione.setEnabled(false);
    Timers().TimeOutDati.setEnabled(false);
    Telefono().setPortOpen(false);
    S.MainClosing = true;
    s.program.reset();
    Settle();
}

// Waits for the next sample the display shows.
bool NextShown()
{
    const int last = S.CurrentSample[1].SampleNumber;
    return WaitFor([last] { return S.CurrentSample[1].SampleNumber != last; }, 2000);
}

} // namespace

TEST(GraphLink, PanesAndReplicaFollowTheSimulatedEcu)
{
    SimEnv s({}, 20);
    ASSERT_TRUE(s.linked);
    Start(s);
    Grafici* g = LiveDataWindow();
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(Assigned(), (std::array<int, 4>{0, 2, 1, 4})); // the first start's panes

    ASSERT_TRUE(WaitFor([] { return S.CurrentSample[1].SampleNumber >= 12; }, 5000));
    for (int k = 0; k < 4; ++k)
        EXPECT_GT(g->GraficoC[k]->DrawCount(), 0) << k;

    // The replica follows the frames shown: switch position 1; a static LED
    // state lights its LEDs; feeding 2 with the engine running is green,
    // feeding 3 white (outside LED state 8).
    int checked = 0;
    for (int i = 0; i < 40 && checked < 3; ++i) {
        ASSERT_TRUE(NextShown());
        const SampleRecord& shown = S.CurrentSample[0];
        EXPECT_EQ(g->SwitchCell(), 1);
        const QChar feed = shown.RawText[8][0];
        const int state = vb::Trim(shown.RawText[10]).toInt();
        if (state != 8) { // in LED state 8 the fuel-state LED is the bar's animation
            EXPECT_EQ(g->LedC->fillColor(), feed == u'2' ? leds::Green : leds::White) << feed.toLatin1();
        }
        if (state >= 1 && state <= 5) {
            for (int led = 0; led < 4; ++led)
                EXPECT_EQ(g->Led[led]->fillColor(), led < state - 1 ? leds::Green : leds::White) << state;
            ++checked;
        }
    }
    EXPECT_EQ(checked, 3);

    // Channels in and out of panes by clicks on their values.
    QTest::mouseClick(g->DatiMot[3], Qt::LeftButton); // four panes in use: refused
    EXPECT_EQ(Assigned(), (std::array<int, 4>{0, 2, 1, 4}));
    QTest::mouseClick(g->DatiMot[2], Qt::LeftButton);
    QTest::mouseClick(g->DatiMot[3], Qt::LeftButton);
    EXPECT_EQ(Assigned(), (std::array<int, 4>{0, 3, 1, 4}));
    EXPECT_GT(g->GraficoC[1]->DrawCount(), 1); // redrawn from the history at once
    EXPECT_EQ(g->NomeC[1]->text(), "Gas level (C.U.)");

    // Physical units: every pane redrawn from the display texts' history.
    g->Visualizzo[0]->click();
    EXPECT_EQ(S.UnitSystem, 0);
    EXPECT_EQ(g->NomeC[1]->text(), "Gas level (mV)");
    for (int k = 0; k < 4; ++k)
        EXPECT_GT(g->GraficoC[k]->DrawCount(), 1) << k;
    ASSERT_TRUE(NextShown());

    // A restart shows the same channels in the same panes.
    Stop(s);
    Start(s);
    EXPECT_EQ(Assigned(), (std::array<int, 4>{0, 3, 1, 4}));
}

} // namespace TAVO_TEST_FILE
} // namespace
