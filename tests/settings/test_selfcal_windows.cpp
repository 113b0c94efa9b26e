// The self-calibration windows' display ticks: the first acquisition's
// values, level lines and strip chart (one segment a tick, a dot at a step's
// start, scrolling by whole divisions), and the manual setting's values.
#include "core/SharedSelfCal.h"
#include "core/Windows.h"
#include "settings/AutoTar.h"
#include "settings/ManTar.h"
#include "settings/SelfCal.h"
#include "support/Frames.h"
#include "support/TestEnv.h"
#include "support/Ticks.h"

#include <QGroupBox>
#include <QLabel>
#include <QTimer>
#include <gtest/gtest.h>

namespace {
namespace TAVO_TEST_FILE {

SHARED_STATE(SharedSelfCal);

namespace {

void T(const QByteArray& body)
{
    QByteArray f = F(body);
    OnSelfConfigFrame(f);
}

void V(const QByteArray& body)
{
    QByteArray f = F(body);
    OnSetupValueFrame(f);
}

// A step-1 frame with the reading `tps` (minimum 030, maximum 210 held).
void Tps(int tps, const QByteArray& minimum = "030")
{
    T("T1" + QByteArray::number(tps).rightJustified(3, '0') + minimum + "210" "0" "0");
}

class AutoTarTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Tps(100);
        w = FindWindow<AutoTar>();
        ASSERT_NE(w, nullptr);
        // The test gives the ticks: nothing here runs the event loop, where
        // the window's timer would tick by itself.
    }
    // Chart pixel of a sample and value (scale 0..600 by 255..0).
    QPoint pixel(double x, double y) const
    {
        const QImage& img = w->GraficoA->Image();
        return {int(x * img.width() / 600.0), int((255.0 - y) * img.height() / 255.0)};
    }
    bool green(QPoint p) const { return w->GraficoA->Image().pixelColor(p) == QColor(0, 255, 0); }
    // Green pixels in the chart's rows above value `y`.
    int greenAbove(double y) const
    {
        const QImage& img = w->GraficoA->Image();
        int n = 0;
        for (int row = 0; row < pixel(0, y).y(); ++row)
            for (int col = 0; col < img.width(); ++col)
                n += img.pixelColor(col, row) == QColor(0, 255, 0);
        return n;
    }

    TestEnv env;
    AutoTar* w = nullptr;
};

} // namespace

TEST_F(AutoTarTest, OneSegmentATickAndADotAtTheStart)
{
    Tick(w->Vis_Dati);
    EXPECT_EQ(w->GraficoA->DrawCount(), 1); // the step starts with a dot
    EXPECT_TRUE(green(pixel(1, 100)));
    EXPECT_FALSE(S.SelfConfigFlag);
    EXPECT_EQ(S.LastPlottedCount, 1);

    // Two frames between two ticks: one segment from the sample shown last
    // to the newest; the reading in between is not drawn.
    Tps(250);
    Tps(100);
    Tick(w->Vis_Dati);
    EXPECT_EQ(w->GraficoA->DrawCount(), 2);
    EXPECT_EQ(greenAbove(200), 0);
    EXPECT_TRUE(green(pixel(3, 100)));

    // No new frame: the tick does nothing.
    Tick(w->Vis_Dati);
    EXPECT_EQ(w->GraficoA->DrawCount(), 2);
}

TEST_F(AutoTarTest, ValuesAndLevelLines)
{
    Tick(w->Vis_Dati);
    QStringList shown;
    for (int i = 0; i < 4; ++i)
        shown << w->DatiAuto[i]->text();
    EXPECT_EQ(shown, QStringList({"     100", "     030", "     210", "NORMAL"}));
    EXPECT_EQ(w->LabAuto[3]->text(), "Type");
    EXPECT_FALSE(w->DatiAuto[4]->isVisibleTo(w));

    const LineControl& low = w->Minimo();
    const LineControl& high = w->Massimo();
    EXPECT_TRUE(low.Visible && high.Visible);
    EXPECT_EQ(low.Y1, 30);
    EXPECT_EQ(low.Y2, 30);
    EXPECT_EQ(high.Y1, 210);
    EXPECT_EQ(low.X1, 0);
    EXPECT_EQ(low.X2, 600);
    EXPECT_EQ(low.BorderColor, QColor(0, 255, 255));
    EXPECT_EQ(high.BorderColor, QColor(255, 0, 0));
    EXPECT_TRUE(low.Dotted && low.Invert);

    // A frame whose minimum is no number is line noise, not the ECU's: the
    // line and the label stay as they were.
    Tps(100, "   ");
    Tick(w->Vis_Dati);
    EXPECT_TRUE(w->Minimo().Visible);
    EXPECT_EQ(w->Minimo().Y1, 30);
    EXPECT_EQ(w->DatiAuto[1]->text(), "     030");
}

TEST_F(AutoTarTest, ScrollsByWholeDivisions)
{
    // A dot near the right edge, then the sample that reaches it.
    S.SelfConfigCount = 549;
    S.LastPlottedCount = -1;
    Tps(100);
    Tick(w->Vis_Dati);
    const QPoint before = pixel(550, 100);
    ASSERT_TRUE(green(before));

    S.SelfConfigCount = 599;
    Tps(100);
    Tick(w->Vis_Dati);
    EXPECT_EQ(S.ChartXRange.Offset, 100); // the X scale now reads 100 .. 700
    const int division = w->GraficoA->Image().width() / 6;
    EXPECT_TRUE(green(before - QPoint(division, 0)));
    EXPECT_FALSE(green(before));
    EXPECT_EQ(w->GraficoA->ScaleLeft, 0);
    EXPECT_EQ(w->GraficoA->ScaleWidth, 600);
    EXPECT_EQ(w->GraficoA->ScaleTop, 255);
    EXPECT_EQ(w->GraficoA->ScaleHeight, -255);

    S.SelfConfigCount = 699;
    Tps(100);
    Tick(w->Vis_Dati);
    EXPECT_EQ(S.ChartXRange.Offset, 200); // 200 .. 800
}

TEST_F(AutoTarTest, StepsKeepOrEmptyTheAcquiredValues)
{
    V("V1" "030" "210" "1");
    EXPECT_EQ(w->TPSTar[0]->text(), " 225");
    EXPECT_EQ(w->TPSTar[1]->text(), "  45");
    EXPECT_EQ(w->TPSTar[2]->text(), "INVERTED");

    // Step 2 keeps them, and starts its chart anew.
    T("T2" "0850" "00");
    EXPECT_EQ(FindWindow<AutoTar>(), w);
    EXPECT_EQ(w->TPSTar[0]->text(), " 225");
    EXPECT_EQ(S.ChartXRange.Offset, 0);
    EXPECT_EQ(w->GraficoA->ScaleTop, 8000);
    EXPECT_FALSE(w->Minimo().Visible || w->Massimo().Visible);
    Tick(w->Vis_Dati);
    EXPECT_EQ(w->GraficoA->DrawCount(), 1);
    EXPECT_EQ(w->DatiAuto[0]->text(), "    0850");
    V("V2" "0850" "00");
    EXPECT_EQ(w->GiriTar[0]->text(), "0850");

    // Step 4 shows its reset position as the lower line; a new first
    // acquisition empties every acquired value.
    T("T4" "3000" "050" "095" "080");
    Tick(w->Vis_Dati);
    EXPECT_TRUE(w->Minimo().Visible);
    EXPECT_EQ(w->Minimo().Y1, 80);
    EXPECT_FALSE(w->Massimo().Visible);
    EXPECT_TRUE(w->GraficoA->Image().pixelColor(pixel(1, 95)) == QColor(0, 255, 0)); // plots the position
    T("T1" "045" "020" "230" "0" "0");
    EXPECT_EQ(w->TPSTar[0]->text(), "");
    EXPECT_EQ(w->GiriTar[0]->text(), "");
}

TEST(ManTarWindow, TickShowsTheCellsThroughTheirTexts)
{
    TestEnv env;
    T("T5" "2" "0850" "128" "1" "0240" "1" "1");
    ManTar* w = FindWindow<ManTar>();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowTitle(), "Manual setting of revs changing over threshold");
    for (QLabel* l : w->DatiAuto)
        EXPECT_EQ(l->text(), "");
    Tick(w->Vis_Dati);
    QStringList shown;
    for (QLabel* l : w->DatiAuto)
        shown << l->text();
    EXPECT_EQ(shown, QStringList({"    0850", "     128", "NC12", "       2", "ON-OFF", "INVERTED"}));
    EXPECT_FALSE(S.SelfConfigFlag);
    EXPECT_EQ(w->LabAuto[0]->text(), "Level gauge");
    EXPECT_EQ(w->BoxTa->title(), "Set parameters");
}

} // namespace TAVO_TEST_FILE
} // namespace
