// Graph panes: channel assignment, the stored keys, the layout for one to
// four panes, their grids and scales.
#include "core/Profile.h"
#include "core/SharedApp.h"
#include "core/SharedLink.h"
#include "core/SharedLive.h"
#include "core/SharedSelfCal.h"
#include "core/Startup.h"
#include "core/Widgets.h"
#include "live/Grafici.h"
#include "live/Live.h"
#include "live/Panes.h"
#include "support/TestEnv.h"

#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

// Compares all four fields, so EXPECT_EQ can check a whole PaneRect at once, as the geometry test
// does.
static bool operator==(const PaneRect& a, const PaneRect& b)
{
    return a.Left == b.Left && a.Top == b.Top && a.Width == b.Width && a.Height == b.Height;
}
// Lets gtest print a mismatched PaneRect as "(left, top, width x height)" in the failure message
// instead of a byte dump.
static std::ostream& operator<<(std::ostream& os, const PaneRect& r)
{
    return os << "(" << r.Left << ", " << r.Top << ", " << r.Width << " x " << r.Height << ")";
}

namespace {
namespace TAVO_TEST_FILE {

SHARED_STATE(SharedApp, SharedLink, SharedLive, SharedSelfCal);

namespace {

// Passes each value through Tw, as the expected widget geometries must be, so the tests can state
// rectangles in the layout units that ComputePaneGeometry returns; for example, Pixels(2100, 120,
// 4925, 3485) is the top-left quarter.
QRect Pixels(int left, int top, int width, int height)
{
    return QRect(Tw(left), Tw(top), Tw(width), Tw(height));
}

// Each test gets its own TestEnv folder and at most one Grafici window, held in g.
struct PaneFixture : ::testing::Test {
    TestEnv env;
    std::unique_ptr<Grafici> g;

    void SetUp() override
    {
        ResetLiveState();
        InitConversionTable();
        S.InitialReadoutDue = false;
    }
    // MainClosing is set before the window is destroyed, the same order restart() uses; for tests
    // that never opened a window, resetting g does nothing.
    void TearDown() override
    {
        S.MainClosing = true;
        g.reset();
    }
    // Writes a TAVO.INI holding only the [GRAFICI] section with CRLF line ends, one channel number
    // per pane in Grafico_1..Grafico_4, with "-1" for an empty pane.
    void keys(const char* k1, const char* k2, const char* k3, const char* k4)
    {
        env.writeFile("TAVO.INI", QByteArray("[GRAFICI]\r\nGrafico_1=") + k1 + "\r\nGrafico_2=" + k2 +
                                      "\r\nGrafico_3=" + k3 + "\r\nGrafico_4=" + k4 + "\r\n");
    }
    void open() { g = std::make_unique<Grafici>(); }
    // The program as a restart finds it: the same TAVO.INI, fresh state.
    void restart()
    {
        S.MainClosing = true;
        g.reset();
        ResetLiveState();
        open();
    }
    // Channel per pane in pane order, with -1 for a pane left empty.
    std::array<int, 4> assigned() const
    {
        return {S.PaneChannels[0].Channel, S.PaneChannels[1].Channel, S.PaneChannels[2].Channel,
                S.PaneChannels[3].Channel};
    }
    // The "?" default makes a missing key show up as "?", so it cannot be mistaken for a stored
    // "-1".
    std::array<QString, 4> stored() const
    {
        std::array<QString, 4> out;
        for (int n = 0; n < 4; ++n)
            out[n] = ReadProfile("GRAFICI", QString("Grafico_%1").arg(n + 1), "?", "TAVO.INI");
        return out;
    }
    // Texts drawn on the box in the order they were printed, which for a scale box means from one
    // end of the axis to the other.
    std::vector<QString> labels(PlotBox* box) const
    {
        std::vector<QString> out;
        for (const auto& t : box->Printed())
            out.push_back(t.Text);
        return out;
    }
    // Counts only the visible lines, because a grid can hold hidden lines; VGrid.size() therefore
    // does not give the number of divisions.
    int visibleLines(const std::vector<LineControl>& lines) const
    {
        int n = 0;
        for (const LineControl& l : lines)
            n += l.Visible;
        return n;
    }
};

} // namespace

// ---------------------------------------------------------------- geometry

TEST_F(PaneFixture, GeometryForOneToFourPanes)
{
    // One row for each count of panes in use, from one to four.
    struct Case {
        int inUse;
        PaneRect size;
        int scaleXTop, scaleXWidth, scaleYHeight, plotWidth, plotHeight, scaleXEnd, scaleYEnd;
    };
    // One or two panes take the full width of 9855, three or four take half, 4925; only a single
    // pane takes the full height of 6975. The plot is always 1235 narrower than its pane (9855 −
    // 8620) and 795 shorter (6975 − 6180).
    const Case cases[] = {
        {1, {0, 0, 9855, 6975}, 6480, 9495, 6550, 8620, 6180, 9060, 6410},
        {2, {0, 0, 9855, 3485}, 2990, 9495, 3060, 8620, 2690, 9060, 2920},
        {3, {0, 0, 4925, 3485}, 2990, 4565, 3060, 3690, 2690, 4130, 2920},
        {4, {0, 0, 4925, 3485}, 2990, 4565, 3060, 3690, 2690, 4130, 2920},
    };
    // Pane 0 and rank 0 throughout: the sizes depend only on how many panes are in use.
    for (const Case& c : cases) {
        const PaneGeometry geo = ComputePaneGeometry(0, c.inUse, 0);
        EXPECT_EQ(geo.Pane.Width, c.size.Width) << c.inUse;
        EXPECT_EQ(geo.Pane.Height, c.size.Height) << c.inUse;
        // The left and top offsets inside the pane never change; only tops, widths and heights
        // follow the pane size.
        EXPECT_EQ(geo.ScaleX, (PaneRect{360, c.scaleXTop, c.scaleXWidth, 495})) << c.inUse;
        EXPECT_EQ(geo.ScaleY, (PaneRect{120, 30, 705, c.scaleYHeight})) << c.inUse;
        EXPECT_EQ(geo.Plot, (PaneRect{840, 300, c.plotWidth, c.plotHeight})) << c.inUse;
        EXPECT_EQ(geo.Caption, (PaneRect{840, 30, c.plotWidth, 255})) << c.inUse;
        EXPECT_EQ(geo.ScaleXEnd, c.scaleXEnd) << c.inUse;
        EXPECT_EQ(geo.ScaleYEnd, c.scaleYEnd) << c.inUse;
    }
    // Positions: by rank for one or two panes, by the pane's own quarter for
    // three or four.
    auto at = [](int pane, int inUse, int rank) {
        const PaneRect r = ComputePaneGeometry(pane, inUse, rank).Pane;
        return std::pair<int, int>(r.Left, r.Top);
    };
    // With one or two panes the left edge is always 2100 and the rank picks the row: rank 0 at top
    // 120, rank 1 at 3610, that is 120 + 3485 + 5.
    EXPECT_EQ(at(3, 1, 0), std::make_pair(2100, 120));
    EXPECT_EQ(at(2, 2, 0), std::make_pair(2100, 120));
    EXPECT_EQ(at(3, 2, 1), std::make_pair(2100, 3610));
    EXPECT_EQ(at(0, 3, 0), std::make_pair(2100, 120));
    EXPECT_EQ(at(1, 4, 1), std::make_pair(2100, 3610));
    // Pane 2 with rank 1 of three still lands top right, so with three or four panes the rank is
    // ignored.
    EXPECT_EQ(at(2, 3, 1), std::make_pair(7000, 120));
    EXPECT_EQ(at(3, 3, 2), std::make_pair(7000, 3610));
}

// ---------------------------------------------------------------- assignment and layout

TEST_F(PaneFixture, FirstStartShowsFourQuartersWithTheirGridsAndScales)
{
    // With no TAVO.INI keys, opening falls back to channels 0, 2, 1 and 4 and writes those keys
    // back.
    EnsureAppIni();
    open();
    EXPECT_EQ(assigned(), (std::array<int, 4>{0, 2, 1, 4}));
    EXPECT_EQ(stored(), (std::array<QString, 4>{"0", "2", "1", "4"}));
    EXPECT_EQ(g->Pann_Grafico[0]->geometry(), Pixels(2100, 120, 4925, 3485));
    EXPECT_EQ(g->Pann_Grafico[1]->geometry(), Pixels(2100, 3610, 4925, 3485));
    EXPECT_EQ(g->Pann_Grafico[2]->geometry(), Pixels(7000, 120, 4925, 3485));
    EXPECT_EQ(g->Pann_Grafico[3]->geometry(), Pixels(7000, 3610, 4925, 3485));
    EXPECT_EQ(g->GraficoC[0]->geometry(), Pixels(840, 300, 3690, 2690));
    EXPECT_EQ(g->BoxScalaX[0]->geometry(), Pixels(360, 2990, 4565, 495));
    EXPECT_EQ(g->BoxScalaY[0]->geometry(), Pixels(120, 30, 705, 3060));
    // The axis ends at 4130 and 2920, less than the scale box sizes of 4565 and 3060 shown above.
    EXPECT_DOUBLE_EQ(g->BoxScalaX[0]->Axis.X2, 4130);
    EXPECT_DOUBLE_EQ(g->BoxScalaY[0]->Axis.Y2, 2920);
    EXPECT_EQ(g->NomeC[0]->text(), "Engine revs (1/min)");
    EXPECT_EQ(g->NomeC[2]->text(), "Lambda ox. sensor (C.U.)");

    // Grids: X in 6 divisions, revs in 10, the others in 17 (ECU units).
    EXPECT_EQ(visibleLines(g->GraficoC[0]->VGrid), 5);
    EXPECT_EQ(visibleLines(g->GraficoC[0]->HGrid), 9);
    EXPECT_EQ(visibleLines(g->GraficoC[1]->HGrid), 16);
    EXPECT_DOUBLE_EQ(g->GraficoC[0]->HGrid[0].Y1, 8000 - 800);
    EXPECT_DOUBLE_EQ(g->GraficoC[0]->VGrid[4].X1, 250);

    // Scales: X from 0 to 300 in steps of 50, Y of revs from 8000 down to 0.
    EXPECT_EQ(labels(g->BoxScalaX[3]), (std::vector<QString>{"0", "50", "100", "150", "200", "250", "300"}));
    EXPECT_EQ(labels(g->BoxScalaY[0]).front(), "8000");
    EXPECT_EQ(labels(g->BoxScalaY[0]).back(), "0");
    EXPECT_EQ(labels(g->BoxScalaY[0]).size(), 11u);
    EXPECT_EQ(g->BoxScalaY[3]->Axis.BorderColor, Grafici::PaneColour(3));
    // The X scale border is blue, while the Y scale border takes the pane's colour.
    EXPECT_EQ(g->BoxScalaX[3]->Axis.BorderColor, QColor(0, 0, 255));
}

TEST_F(PaneFixture, RemovingAndAddingRelaysThePanesAndStoresEveryKey)
{
    keys("0", "2", "1", "-1");
    open();
    ASSERT_EQ(assigned(), (std::array<int, 4>{0, 2, 1, -1}));

    // Panes 0 and 2 remain, so the layout becomes two full-width rows ordered by rank: pane 0 on
    // top and pane 2 below. The hidden pane's grids shrink to a single line each.
    ToggleGraphChannel(2); // pane 1's channel leaves
    EXPECT_EQ(assigned(), (std::array<int, 4>{0, -1, 1, -1}));
    EXPECT_FALSE(S.ChannelTable[2].InPane);
    EXPECT_EQ(stored(), (std::array<QString, 4>{"0", "-1", "1", "-1"}));
    EXPECT_EQ(g->Pann_Grafico[0]->geometry(), Pixels(2100, 120, 9855, 3485));
    EXPECT_EQ(g->Pann_Grafico[2]->geometry(), Pixels(2100, 3610, 9855, 3485));
    EXPECT_TRUE(g->Pann_Grafico[1]->isHidden());
    EXPECT_FALSE(g->Pann_Grafico[1]->isEnabled());
    EXPECT_EQ(g->GraficoC[1]->HGrid.size(), 1u);
    EXPECT_EQ(g->GraficoC[1]->VGrid.size(), 1u);
    EXPECT_EQ(g->GraficoC[2]->geometry(), Pixels(840, 300, 8620, 2690));

    // The first free pane is 1. With three panes in use, each sits in its own quarter: pane 1
    // bottom left, pane 2 top right, pane 3's quarter blank.
    ToggleGraphChannel(3); // the first free pane takes it: three quarters, one left blank
    EXPECT_EQ(assigned(), (std::array<int, 4>{0, 3, 1, -1}));
    EXPECT_EQ(stored(), (std::array<QString, 4>{"0", "3", "1", "-1"}));
    EXPECT_EQ(g->Pann_Grafico[1]->geometry(), Pixels(2100, 3610, 4925, 3485));
    EXPECT_EQ(g->Pann_Grafico[2]->geometry(), Pixels(7000, 120, 4925, 3485));
    EXPECT_TRUE(g->Pann_Grafico[3]->isHidden());
    EXPECT_EQ(visibleLines(g->GraficoC[1]->HGrid), 16);

    // Panes that stay in use keep their lines, only moved.
    EXPECT_EQ(visibleLines(g->GraficoC[0]->HGrid), 9);

    // Toggling a channel that is already in a pane removes it.
    ToggleGraphChannel(0);
    ToggleGraphChannel(3);
    ToggleGraphChannel(1); // the last one: every pane hidden
    EXPECT_EQ(assigned(), (std::array<int, 4>{-1, -1, -1, -1}));
    EXPECT_EQ(stored(), (std::array<QString, 4>{"-1", "-1", "-1", "-1"}));
    for (QWidget* pane : g->Pann_Grafico)
        EXPECT_TRUE(pane->isHidden());
}

TEST_F(PaneFixture, RefusedChangesLeaveEverythingAsItWas)
{
    keys("0", "2", "1", "-1");
    open();
    const QByteArray before = env.readFile("TAVO.INI");
    // Channels 5 and 6 are refused at any time; with SpecialMode 3, adding channel 4 and removing
    // channel 0 are refused as well.
    ToggleGraphChannel(5); // working area and pumping never enter a pane
    ToggleGraphChannel(6);
    S.SpecialMode = 3; // nor does anything during a self-calibration
    ToggleGraphChannel(4);
    ToggleGraphChannel(0);
    S.SpecialMode = -1;
    EXPECT_EQ(assigned(), (std::array<int, 4>{0, 2, 1, -1}));
    // Identical INI bytes show that the refused toggles rewrote nothing.
    EXPECT_EQ(env.readFile("TAVO.INI"), before);

    ToggleGraphChannel(4);
    ASSERT_EQ(assigned(), (std::array<int, 4>{0, 2, 1, 4}));
    const QByteArray full = env.readFile("TAVO.INI");
    // All four panes are full, so channel 3 is refused and its InPane flag stays false.
    ToggleGraphChannel(3); // a fifth channel
    EXPECT_EQ(assigned(), (std::array<int, 4>{0, 2, 1, 4}));
    EXPECT_FALSE(S.ChannelTable[3].InPane);
    EXPECT_EQ(env.readFile("TAVO.INI"), full);
}

TEST_F(PaneFixture, ARestartShowsExactlyThePanesShownBefore)
{
    // A gap in the stored keys stays a gap: channel 3 comes back in pane 1,
    // and the keys stay as they were.
    keys("-1", "3", "-1", "-1");
    open();
    EXPECT_EQ(assigned(), (std::array<int, 4>{-1, 3, -1, -1}));
    EXPECT_EQ(stored(), (std::array<QString, 4>{"-1", "3", "-1", "-1"}));
    restart();
    EXPECT_EQ(assigned(), (std::array<int, 4>{-1, 3, -1, -1}));
    EXPECT_EQ(g->Pann_Grafico[1]->geometry(), Pixels(2100, 120, 9855, 6975)); // alone: the whole area

    // T.P.S. taken out of the first start's four panes: the bottom-left
    // quarter stays blank at the next start, lambda stays top right.
    keys("0", "2", "1", "4");
    restart();
    // A click on channel 2's value takes it out, just as ToggleGraphChannel(2) does.
    QTest::mouseClick(g->DatiMot[2], Qt::LeftButton);
    ASSERT_EQ(stored(), (std::array<QString, 4>{"0", "-1", "1", "4"}));
    restart();
    // Three panes in use are laid out by their own quarters, so pane 1's quarter stays blank and
    // pane 2 keeps the top right.
    EXPECT_EQ(assigned(), (std::array<int, 4>{0, -1, 1, 4}));
    EXPECT_EQ(stored(), (std::array<QString, 4>{"0", "-1", "1", "4"}));
    EXPECT_TRUE(g->Pann_Grafico[1]->isHidden());
    EXPECT_EQ(g->Pann_Grafico[2]->geometry(), Pixels(7000, 120, 4925, 3485));
    EXPECT_EQ(g->Pann_Grafico[3]->geometry(), Pixels(7000, 3610, 4925, 3485));
    EXPECT_EQ(g->NomeC[2]->text(), "Lambda ox. sensor (C.U.)");
    EXPECT_EQ(g->GraficoC[2]->ForeColor, Grafici::PaneColour(2));

    // Channels moved about by clicks come back in the same panes.
    keys("-1", "-1", "-1", "-1");
    restart();
    // Trace: 3 goes to pane 0, 0 to pane 1, 2 to pane 2; 3 again empties pane 0, and 4 then takes
    // that first free pane, giving {4, 0, 2, -1}.
    ToggleGraphChannel(3);
    ToggleGraphChannel(0);
    ToggleGraphChannel(2);
    ToggleGraphChannel(3);
    ToggleGraphChannel(4); // fills pane 0 again
    ASSERT_EQ(assigned(), (std::array<int, 4>{4, 0, 2, -1}));
    restart();
    EXPECT_EQ(assigned(), (std::array<int, 4>{4, 0, 2, -1}));
    // Three panes are in use, so pane 0 takes its own top-left quarter.
    EXPECT_EQ(g->Pann_Grafico[0]->geometry(), Pixels(2100, 120, 4925, 3485));
}

TEST_F(PaneFixture, TheXScaleFollowsTheScrolledWindow)
{
    keys("0", "-1", "-1", "-1");
    open();
    S.ScrollOffset = 100;
    ToggleGraphChannel(2);
    // Each label is the offset plus 0, 50 … 300, so an offset of 100 gives 100 to 400. Adding
    // channel 2 relays the panes, which redraws pane 0's scale too.
    EXPECT_EQ(labels(g->BoxScalaX[0]), (std::vector<QString>{"100", "150", "200", "250", "300", "350", "400"}));
    EXPECT_EQ(labels(g->BoxScalaX[1]), labels(g->BoxScalaX[0]));
    // The plot keeps the window's own scale: X 0..300, the channel's range upwards.
    EXPECT_DOUBLE_EQ(g->GraficoC[1]->ScaleLeft, 0);
    EXPECT_DOUBLE_EQ(g->GraficoC[1]->ScaleWidth, 300);
    EXPECT_DOUBLE_EQ(g->GraficoC[1]->ScaleTop, 255);
    EXPECT_DOUBLE_EQ(g->GraficoC[1]->ScaleHeight, -255);
}

} // namespace TAVO_TEST_FILE
} // namespace
