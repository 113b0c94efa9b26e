// The live-data window: stored panes, unit switch, closing, service keys,
// the display refresh, and the readout's progress window.
#include "core/Profile.h"
#include "core/SharedApp.h"
#include "core/SharedLink.h"
#include "core/SharedLive.h"
#include "core/Startup.h"
#include "core/Ui.h"
#include "app/Tavo.h"
#include "core/Timers.h"
#include "core/Windows.h"
#include "ecu/LeggoIn.h"
#include "live/Grafici.h"
#include "live/Live.h"
#include "live/ServiceKeys.h"
#include "support/TestEnv.h"

#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>
#include <cmath>
#include <memory>

namespace {
namespace TAVO_TEST_FILE {

SHARED_STATE(SharedApp, SharedLink, SharedLive);

namespace {

struct WindowFixture : ::testing::Test {
    TestEnv env;
    std::unique_ptr<Grafici> g;

    void SetUp() override
    {
        ResetLiveState();
        InitConversionTable();
        S.InitialReadoutDue = false;
    }
    void TearDown() override
    {
        S.MainClosing = true;
        g.reset();
        ResetServiceWindows();
    }
    void panes(const char* k1, const char* k2, const char* k3, const char* k4)
    {
        QByteArray ini = "[GRAFICI]\r\n";
        const char* keys[4] = {k1, k2, k3, k4};
        for (int n = 0; n < 4; ++n)
            if (keys[n])
                ini += "Grafico_" + QByteArray::number(n + 1) + "=" + keys[n] + "\r\n";
        env.writeFile("TAVO.INI", ini);
    }
    void open() { g = std::make_unique<Grafici>(); }
    // A click on the unit switch's button that is on show: the one that
    // switches to `unitSystem`.
    void switchUnits(int unitSystem)
    {
        QPushButton* button = g->Visualizzo[unitSystem];
        ASSERT_TRUE(button->isVisibleTo(g.get()) && button->isEnabled()) << "the switch is not on show";
        QTest::mouseClick(button, Qt::LeftButton);
    }
    std::array<int, 4> assigned() const
    {
        return {S.PaneChannels[0].Channel, S.PaneChannels[1].Channel, S.PaneChannels[2].Channel,
                S.PaneChannels[3].Channel};
    }
    // A sample as the live path leaves it, then one refresh.
    void show(const char* revs, const char* lambda, char richLean = '1')
    {
        SampleRecord& s = S.CurrentSample[0];
        s.RawText[0] = revs;
        s.RawText[1] = lambda;
        s.RawText[2] = " 040";
        s.RawText[3] = " 200";
        s.RawText[4] = " 100";
        s.RawText[5] = "   4";
        s.RawText[6] = "   1";
        s.RawText[7] = QString("   ") + richLean;
        ConvertSample();
        S.SampleReady = true;
        UpdateLiveDisplay();
    }
    int coloured(int pane) const
    {
        const QImage& img = g->GraficoC[pane]->Image();
        const QColor c = Grafici::PaneColour(pane);
        int n = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                n += img.pixelColor(x, y) == c;
        return n;
    }
    QColor pixel(int pane, double x, double y) const
    {
        const PlotBox* plot = g->GraficoC[pane];
        const QPointF p = plot->ToPixels(x, y);
        return plot->Image().pixelColor(std::min(int(p.x()), plot->Image().width() - 1),
                                        std::min(int(p.y()), plot->Image().height() - 1));
    }
};

} // namespace

// ---------------------------------------------------------------- load

TEST_F(WindowFixture, DefaultKeysRestoreFourPanes)
{
    EnsureAppIni();
    open();
    EXPECT_EQ(assigned(), (std::array<int, 4>{0, 2, 1, 4}));
    EXPECT_TRUE(S.GraphsShown);
    for (int k = 0; k < 4; ++k)
        EXPECT_FALSE(g->Pann_Grafico[k]->isHidden()) << k;
    EXPECT_EQ(g->NomeC[1]->text(), "T.P.S. (C.U.)");
    EXPECT_EQ(g->LabMot[0]->text(), "Engine revs (1/min)");
    for (int k = 0; k < 16; ++k)
        EXPECT_EQ(g->DatiMot[k]->isHidden(), k > 6) << k;
    // ECU units at start: the visible switch is the one to physical units.
    EXPECT_TRUE(g->Visualizzo[1]->isHidden());
    EXPECT_FALSE(g->Visualizzo[0]->isHidden());
    EXPECT_TRUE(g->Visualizzo[0]->isEnabled());
    EXPECT_EQ(g->Visualizzo[0]->property("faceId").toInt(), 102);
    EXPECT_EQ(g->Visualizzo[1]->property("faceId").toInt(), 101);
}

TEST_F(WindowFixture, StoredKeysAreReadWithCare)
{
    struct Case {
        const char* keys[4];
        std::array<int, 4> panes;
        const char* storedFirstKey;
    };
    const Case cases[] = {
        {{"-1", "3", "-1", "-1"}, {-1, 3, -1, -1}, "-1"},  // a gap stays: the channel keeps its pane
        {{"2", "2", "-1", "-1"}, {2, -1, -1, -1}, "2"},     // a duplicate is not taken out again
        {{"99", "-7", "1e99", "abc"}, {-1, -1, -1, 0}, "-1"}, // no channel: ignored; not numeric: 0
        {{"5", "6", "", ""}, {-1, -1, 0, -1}, "-1"},        // 5 and 6 never enter a pane; empty: 0
        {{"2.5", "3.5", "15", "16"}, {2, 4, 15, -1}, "2"},  // halves to even
        {{nullptr, nullptr, nullptr, nullptr}, {-1, -1, -1, -1}, nullptr},
    };
    for (const Case& c : cases) {
        ResetLiveState();
        panes(c.keys[0], c.keys[1], c.keys[2], c.keys[3]);
        open();
        EXPECT_EQ(assigned(), c.panes) << c.keys[0];
        if (c.storedFirstKey) {
            EXPECT_EQ(ReadProfile("GRAFICI", "Grafico_1", "?", "TAVO.INI"), c.storedFirstKey) << c.keys[0];
        }
        S.MainClosing = true;
        g.reset();
        S.MainClosing = false;
    }
}

TEST_F(WindowFixture, ClickOnAValueTogglesItsPane)
{
    panes("-1", "-1", "-1", "-1");
    open();
    QTest::mouseClick(g->DatiMot[3], Qt::RightButton); // only the left button clicks
    EXPECT_EQ(assigned(), (std::array<int, 4>{-1, -1, -1, -1}));
    QTest::mouseClick(g->DatiMot[3], Qt::LeftButton);
    EXPECT_EQ(assigned(), (std::array<int, 4>{3, -1, -1, -1}));
    EXPECT_EQ(ReadProfile("GRAFICI", "Grafico_1", "?", "TAVO.INI"), "3");
    QTest::mouseClick(g->DatiMot[5], Qt::LeftButton); // the working area is a word, not a curve
    EXPECT_EQ(assigned(), (std::array<int, 4>{3, -1, -1, -1}));
    QTest::mouseClick(g->DatiMot[3], Qt::LeftButton);
    EXPECT_EQ(assigned(), (std::array<int, 4>{-1, -1, -1, -1}));
    EXPECT_EQ(ReadProfile("GRAFICI", "Grafico_1", "?", "TAVO.INI"), "-1");
    EXPECT_TRUE(g->Pann_Grafico[0]->isHidden());
}

// ---------------------------------------------------------------- unit switch and closing

TEST_F(WindowFixture, UnitSwitchRecaptionsAndBlanksTheValues)
{
    EnsureAppIni();
    open();
    show(" 850", " 128");
    EXPECT_FALSE(g->DatiMot[0]->text().trimmed().isEmpty());
    switchUnits(0);
    EXPECT_EQ(S.UnitSystem, 0);
    EXPECT_TRUE(g->Visualizzo[0]->isHidden());
    EXPECT_FALSE(g->Visualizzo[1]->isHidden());
    EXPECT_EQ(g->LabMot[1]->text(), "Lambda ox. sensor (mV)");
    EXPECT_EQ(g->NomeC[2]->text(), "Lambda ox. sensor (mV)");
    for (int k = 0; k <= 6; ++k)
        EXPECT_TRUE(g->DatiMot[k]->text().isEmpty()) << k;
    // The lambda pane's horizontal grid follows the physical divisions (10).
    int visible = 0;
    for (const LineControl& l : g->GraficoC[2]->HGrid)
        visible += l.Visible;
    EXPECT_EQ(visible, 9);
}

TEST_F(WindowFixture, ClosingIsRefusedWhileAPaneShowsAChannel)
{
    EnsureAppIni();
    open();
    EXPECT_FALSE(g->close());
    EXPECT_TRUE(S.GraphsShown);
    S.MainClosing = true;
    EXPECT_TRUE(g->close());
    EXPECT_FALSE(S.GraphsShown);

    S.MainClosing = false;
    ResetLiveState();
    panes("-1", "-1", "-1", "-1");
    open();
    EXPECT_TRUE(g->close());
    EXPECT_FALSE(S.GraphsShown);
}

// ---------------------------------------------------------------- service keys

TEST_F(WindowFixture, ServiceKeysNeedTheEditionTheKeysAndTheKeyword)
{
    panes("-1", "-1", "-1", "-1");
    open();
    // Keywords of this test, stored as the setting holds them.
    ASSERT_TRUE(WriteProfile("SERVIZIO", "ChiaveEEPROM", ServiceKeywordHash("0A1B2C3D", "EETEST"), "TAVO.INI"));
    ASSERT_TRUE(WriteProfile("SERVIZIO", "ChiaveRAM", ServiceKeywordHash("FFEE0011", "RAMKEY"), "TAVO.INI"));
    struct Case {
        const char* edition;
        int key, shift;
        const char* typed;
        int prompts, eeprom, ram;
    };
    const Case cases[] = {
        {"ZED", Qt::Key_E, 6, "EETEST", 1, 1, 0},
        {"ZED", Qt::Key_R, 6, "RAMKEY", 1, 0, 1},
        {"ZED", Qt::Key_R, 6, "EETEST", 1, 0, 0}, // the other viewer's keyword
        {"ZED", Qt::Key_E, 6, "RAMKEY", 1, 0, 0},
        {"ZED", Qt::Key_E, 6, "", 1, 0, 0},       // cancelled prompt
        {"ZED", Qt::Key_E, 7, "EETEST", 0, 0, 0}, // Shift too
        {"ZED", Qt::Key_E, 2, "EETEST", 0, 0, 0}, // Ctrl only
        {"ZED", Qt::Key_E, 4, "EETEST", 0, 0, 0}, // Alt only
        {"ZED", Qt::Key_X, 6, "EETEST", 0, 0, 0},
        {"", Qt::Key_E, 6, "EETEST", 0, 0, 0},
        {"OEM", Qt::Key_R, 6, "RAMKEY", 0, 0, 0},
    };
    for (const Case& c : cases) {
        S.EditionZed = QString(c.edition) == "ZED";
        int prompts = 0, eeprom = 0, ram = 0;
        const QString typed = c.typed;
        ServiceWindows().AskKeyword = [&prompts, typed] {
            ++prompts;
            S.ServiceKeyword = (typed + "      ").left(6);
        };
        ServiceWindows().OpenEepromViewer = [&eeprom] { ++eeprom; };
        ServiceWindows().OpenRamViewer = [&ram] { ++ram; };
        g->KeyDown(c.key, c.shift);
        EXPECT_EQ(prompts, c.prompts) << c.edition << " " << c.key << " " << c.shift << " " << c.typed;
        EXPECT_EQ(eeprom, c.eeprom) << c.edition << " " << c.key << " " << c.typed;
        EXPECT_EQ(ram, c.ram) << c.edition << " " << c.key << " " << c.typed;
    }
}

TEST(ServiceKeywords, BuiltInSettingRefusesOtherWords)
{
    TestEnv env;
    EXPECT_FALSE(ServiceKeywordMatches(ServiceViewer::Eeprom, "EETEST"));
    EXPECT_FALSE(ServiceKeywordMatches(ServiceViewer::Ram, ""));
    const QString stored = ServiceKeywordHash("0A1B", "ABC");
    EXPECT_TRUE(stored.startsWith("0A1B$"));
    EXPECT_EQ(stored.size(), 5 + 64);
    // A damaged setting opens nothing.
    WriteProfile("SERVIZIO", "ChiaveRAM", "no hash here", "TAVO.INI");
    EXPECT_FALSE(ServiceKeywordMatches(ServiceViewer::Ram, "no hash here"));
}

// ---------------------------------------------------------------- refresh

TEST_F(WindowFixture, RefreshWritesTheValueLabelsInEitherUnitSystem)
{
    panes("-1", "-1", "-1", "-1");
    open();
    show(" 850", " 128", 'R');
    EXPECT_EQ(g->DatiMot[0]->text(), " 850");
    EXPECT_EQ(g->DatiMot[1]->text(), " 128 R");
    EXPECT_EQ(g->DatiMot[4]->text(), " 100");
    EXPECT_EQ(g->DatiMot[5]->text(), "IDLING  ");
    EXPECT_EQ(g->DatiMot[6]->text(), "PUMPING ");
    EXPECT_FALSE(S.SampleReady);

    switchUnits(0);
    show(" 850", " 128", 'R');
    EXPECT_EQ(g->DatiMot[0]->text(), "     850");
    EXPECT_EQ(g->DatiMot[1]->text(), "    2510 R");
    EXPECT_EQ(g->DatiMot[2]->text(), "     784");
    EXPECT_EQ(g->DatiMot[5]->text(), "IDLING  ");

    // Nothing is shown while the gate is closed; the sample stays ready.
    S.GraphsShown = false;
    show("1200", " 128");
    EXPECT_EQ(g->DatiMot[0]->text(), "     850");
    EXPECT_TRUE(S.SampleReady);
}

TEST_F(WindowFixture, PlotStartsWithAPointAndJoinsTheNextSample)
{
    panes("0", "-1", "-1", "-1");
    open();
    switchUnits(0);
    show(" 800", " 128");
    const QColor orange = Grafici::PaneColour(0);
    EXPECT_EQ(g->GraficoC[0]->DrawCount(), 1);
    EXPECT_EQ(pixel(0, 1, 800), orange);
    EXPECT_EQ(S.CurrentSample[1].SampleNumber, 1);

    show(" 802", " 128"); // inside 796..806: no redraw, one segment
    EXPECT_EQ(g->GraficoC[0]->DrawCount(), 2);
    const int afterLine = coloured(0);
    EXPECT_GT(afterLine, 10); // a steep segment over many rows

    show("****", " 128"); // a gap
    EXPECT_EQ(S.CurrentSample[0].DisplayText[0], "********");
    EXPECT_EQ(g->GraficoC[0]->DrawCount(), 2);
    EXPECT_EQ(coloured(0), afterLine);

    show(" 801", " 128"); // starts again with a point
    EXPECT_EQ(g->GraficoC[0]->DrawCount(), 3);
    EXPECT_EQ(coloured(0), afterLine + 1);
    EXPECT_EQ(pixel(0, 4, 801), orange);
}

TEST_F(WindowFixture, RangeChangeRedrawsThePaneAndRecordsTheDrawnRange)
{
    panes("0", "-1", "-1", "-1");
    open();
    show(" 800", " 128");
    show(" 802", " 128");
    EXPECT_EQ(g->GraficoC[0]->DrawCount(), 2);
    show("3000", " 128"); // beyond the range: the pane is cleared and rescaled first
    EXPECT_EQ(g->GraficoC[0]->DrawCount(), 1);
    const ChannelUnits& revs = S.ChannelTable[0].Units[1];
    EXPECT_EQ(revs.DrawnLow, revs.AxisLow);
    EXPECT_EQ(revs.DrawnHigh, revs.AxisHigh);
    EXPECT_DOUBLE_EQ(g->GraficoC[0]->ScaleTop, revs.AxisHigh);
    EXPECT_DOUBLE_EQ(g->GraficoC[0]->ScaleHeight, double(revs.AxisLow) - revs.AxisHigh);
}

TEST_F(WindowFixture, TheTimeWindowScrollsOneDivisionAtItsRightEdge)
{
    panes("0", "-1", "-1", "-1");
    open();
    Timers().TimeOutDati.setEnabled(true);
    for (int n = 1; n <= 299; ++n)
        show(" 800", " 128");
    EXPECT_EQ(S.ScrollOffset, 0);
    show(" 800", " 128"); // sample 300
    EXPECT_EQ(S.ScrollOffset, 50);
    EXPECT_TRUE(Timers().TimeOutDati.enabled());
    // The pane was redrawn for the new window and sample 300 joined to
    // sample 299, now at x = 249..250.
    EXPECT_EQ(g->GraficoC[0]->DrawCount(), 1);
    EXPECT_EQ(pixel(0, 249.5, 800), Grafici::PaneColour(0));
    for (int n = 301; n <= 350; ++n)
        show(" 800", " 128");
    EXPECT_EQ(S.ScrollOffset, 100);
}

// The grid as the plot shows it (the drawing with its dotted white lines
// laid over it): the rows and columns where at least a quarter of the
// pixels are white, in pixels from the top or the left.
struct GridSeen {
    std::vector<int> rows, columns;
};
GridSeen SeenGrid(const PlotBox* plot)
{
    const QImage img = plot->Composed();
    GridSeen seen;
    for (int y = 0; y < img.height(); ++y) {
        int white = 0;
        for (int x = 0; x < img.width(); ++x)
            white += img.pixelColor(x, y) == Qt::white;
        if (white * 4 >= img.width())
            seen.rows.push_back(y);
    }
    for (int x = 0; x < img.width(); ++x) {
        int white = 0;
        for (int y = 0; y < img.height(); ++y)
            white += img.pixelColor(x, y) == Qt::white;
        if (white * 4 >= img.height())
            seen.columns.push_back(x);
    }
    return seen;
}

// The inner division boundaries of `size` pixels in `divisions`.
std::vector<int> Boundaries(int size, int divisions)
{
    std::vector<int> out;
    for (int k = 1; k < divisions; ++k)
        out.push_back(int(std::floor(double(k) * size / divisions)));
    return out;
}

// Every pane keeps its grid on the inner division boundaries whatever moves
// its scales: the first live sample (which ranges every channel anew), a
// wider range, the time window's scroll with its replay, the unit switch.
TEST_F(WindowFixture, EveryPaneKeepsItsGridThroughRangeChangesAndScrolling)
{
    panes("0", "2", "-1", "-1"); // revs in 10 divisions, T.P.S. in 17 (ECU units)
    open();
    auto expectGrid = [&](const char* when) {
        SCOPED_TRACE(when);
        const int divisions[2] = {10, 17};
        for (int pane = 0; pane < 2; ++pane) {
            const PlotBox* plot = g->GraficoC[pane];
            const GridSeen seen = SeenGrid(plot);
            EXPECT_EQ(seen.rows, Boundaries(plot->height(), divisions[pane])) << "pane " << pane;
            EXPECT_EQ(seen.columns, Boundaries(plot->width(), 6)) << "pane " << pane;
            EXPECT_EQ(g->BoxScalaY[pane]->Printed().size(), size_t(divisions[pane] + 1)) << "pane " << pane;
        }
    };
    expectGrid("before any live data");
    show("2500", " 128");
    ASSERT_NE(S.ChannelTable[0].Units[1].AxisHigh, 8000); // ranged around the sample
    expectGrid("after the first live sample");
    const int32_t high = S.ChannelTable[0].Units[1].AxisHigh;
    show("3500", " 128");
    ASSERT_NE(S.ChannelTable[0].Units[1].AxisHigh, high);
    expectGrid("after a range change");
    while (S.ScrollOffset == 0)
        show("3000", " 128");
    expectGrid("after a scroll");
    switchUnits(0);
    const int physical[2] = {10, 10};
    for (int pane = 0; pane < 2; ++pane)
        EXPECT_EQ(SeenGrid(g->GraficoC[pane]).rows, Boundaries(g->GraficoC[pane]->height(), physical[pane]));
    show("3100", " 128");
    for (int pane = 0; pane < 2; ++pane)
        EXPECT_EQ(SeenGrid(g->GraficoC[pane]).rows, Boundaries(g->GraficoC[pane]->height(), physical[pane]));
}

TEST_F(WindowFixture, AfterAResetTheFirstRefreshRedrawsAndStartsWithAPoint)
{
    panes("0", "-1", "-1", "-1");
    open();
    show(" 800", " 128");
    show(" 801", " 128");
    ResetGraphs();
    EXPECT_EQ(g->GraficoC[0]->DrawCount(), 0); // the reset cleared the pane
    show(" 900", " 128");
    EXPECT_EQ(S.CurrentSample[0].SampleNumber, 1);
    EXPECT_EQ(g->GraficoC[0]->DrawCount(), 1);
    EXPECT_EQ(pixel(0, 1, 900), Grafici::PaneColour(0));
}

// ---------------------------------------------------------------- readout progress window

TEST(LeggoIn, DisablesTheMainWindowUntilItsButtonOrItsUnload)
{
    TestEnv env;
    Tavo main;
    auto* w = new LeggoIn();
    w->show();
    EXPECT_FALSE(main.isEnabled());
    EXPECT_EQ(w->windowTitle(), "EEPROM initial readout");
    EXPECT_TRUE(w->Esci->isHidden());
    EXPECT_FALSE(w->Esci->isEnabled());
    EXPECT_EQ(w->Esci->text(), "OK");

    w->Esci->setEnabled(true);
    w->Esci->setVisible(true);
    QPointer<LeggoIn> watch(w);
    w->Esci->click();
    EXPECT_TRUE(main.isEnabled());
    Settle();
    EXPECT_TRUE(watch.isNull());

    // Closed with the side windows (link loss): the main window comes back too.
    auto* again = new LeggoIn();
    again->show();
    EXPECT_FALSE(main.isEnabled());
    CloseWindowsExceptMain();
    Settle();
    EXPECT_TRUE(main.isEnabled());
}

TEST_F(WindowFixture, StaysMaximisedInsideTheMainWindow)
{
    EnsureAppIni();
    QMdiArea area;
    area.resize(900, 600);
    area.show();
    auto* window = new Grafici();
    QMdiSubWindow* sub = area.addSubWindow(window, Qt::FramelessWindowHint);
    sub->showMaximized();
    Settle();
    sub->showNormal();
    Settle();
    EXPECT_TRUE(sub->isMaximized());
    sub->showMinimized();
    Settle();
    EXPECT_TRUE(sub->isMaximized());
    // Closing the child asks the window, which refuses while panes are in use.
    EXPECT_FALSE(sub->close());
    S.MainClosing = true;
    EXPECT_TRUE(sub->close());
    Settle();
}

TEST_F(WindowFixture, AClosedWindowLeavesNoDanglingReferenceInTheMainWindow)
{
    panes("-1", "-1", "-1", "-1");
    Tavo main;
    main.LiveWindow = new Grafici();
    QMdiSubWindow* sub = main.Mdi->addSubWindow(main.LiveWindow, Qt::FramelessWindowHint);
    sub->showMaximized();
    EXPECT_TRUE(sub->close()); // no pane in use: the window may unload
    Settle();
    EXPECT_EQ(main.LiveWindow, nullptr);
    EnableMainControls(false); // must not touch the closed window
    EnableMainControls(true);
}

} // namespace TAVO_TEST_FILE
} // namespace
