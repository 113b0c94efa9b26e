// The graph canvas and the drawing services: user scale, grids, axes, the
// scroll step and the strip-chart shift.
#include "core/Widgets.h"
#include "live/GraphDraw.h"
#include "live/PlotBox.h"
#include "support/TestEnv.h"

#include <QApplication>
#include <QPaintEvent>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <memory>

namespace {
namespace TAVO_TEST_FILE {

namespace {

std::unique_ptr<PlotBox> Plot(int w, int h, const QColor& back = Qt::black)
{
    auto p = std::make_unique<PlotBox>(nullptr, back);
    p->resize(w, h);
    p->ForeColor = QColor(255, 128, 0);
    return p;
}

int CountColour(const QImage& img, const QColor& c, int x0 = 0, int x1 = -1)
{
    if (x1 < 0)
        x1 = img.width() - 1;
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = x0; x <= x1; ++x)
            n += img.pixel(x, y) == c.rgb();
    return n;
}

// The lowest row (largest y) holding colour c in column x, -1 when none.
int RowOf(const QImage& img, int x, const QColor& c)
{
    for (int y = img.height() - 1; y >= 0; --y)
        if (img.pixel(x, y) == c.rgb())
            return y;
    return -1;
}

std::vector<QString> Texts(const PlotBox& box)
{
    std::vector<QString> out;
    for (const auto& t : box.Printed())
        out.push_back(t.Text);
    return out;
}

// Collects the region of every paint event of a widget.
struct PaintSpy : QObject {
    QRegion painted;
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint)
            painted += static_cast<QPaintEvent*>(e)->region();
        return false;
    }
};

} // namespace

// ---------------------------------------------------------------- canvas

TEST(PlotBox, ARisingChannelIsDrawnUpwardInItsUserScale)
{
    // As a pane is prepared: X 0..300, values 0..1000 growing upwards.
    auto p = Plot(300, 200);
    p->SetScale(0, 1000, 300, -1000);
    for (int n = 1; n < 100; ++n)
        p->Line(n - 1, n * 10 - 10, n, n * 10);
    const QImage img = p->Image();
    const QColor pen(255, 128, 0);
    const int early = RowOf(img, 10, pen), late = RowOf(img, 90, pen);
    ASSERT_GE(early, 0);
    ASSERT_GE(late, 0);
    EXPECT_LT(late, early); // higher values sit higher on the screen
    EXPECT_NEAR(early, 200 - 100 * 200 / 1000, 2);
    EXPECT_NEAR(late, 200 - 900 * 200 / 1000, 2);
    // Nothing right of the last sample.
    EXPECT_EQ(CountColour(img, pen, 101), 0);

    // A point lands in the pixel holding it; far-off values draw nothing and
    // do not hang.
    p->Cls();
    EXPECT_EQ(p->DrawCount(), 0);
    p->PSet(150, 500);
    EXPECT_EQ(p->Image().pixel(150, 100), pen.rgb());
    p->Line(0, 1e12, 300, -1e12);
    p->PSet(1e30, 5);
    EXPECT_EQ(p->DrawCount(), 3);
    // Wild values from a noisy line ("9e9" after a number that is not one):
    // nothing is converted out of range (the sanitizer build checks it).
    p->CurrentX = -9.47e10;
    p->CurrentY = 1e300;
    p->Print("x");
    p->Line(-9.47e10, std::nan(""), 1e308, -1e308);
    p->PSet(-std::numeric_limits<double>::infinity(), 0);
    EXPECT_EQ(p->DrawCount(), 6);
}

TEST(PlotBox, TwipsScaleFollowsTheBoxAndTextIsMeasuredInIt)
{
    auto box = Plot(47, 200, Qt::white);
    EXPECT_TRUE(box->InTwips());
    EXPECT_DOUBLE_EQ(box->ToPixels(705, 3000).x(), 47);
    EXPECT_DOUBLE_EQ(box->ToPixels(705, 3000).y(), 200);
    box->resize(60, 100);
    box->Cls();
    EXPECT_DOUBLE_EQ(box->ScaleWidth, 60 * 15.0);
    EXPECT_DOUBLE_EQ(box->ScaleHeight, 100 * 15.0);
    EXPECT_DOUBLE_EQ(box->TextWidth("8000"), box->fontMetrics().horizontalAdvance("8000") * 15.0);
    box->CurrentX = 150;
    box->CurrentY = 300;
    box->Print("42");
    ASSERT_EQ(box->Printed().size(), 1u);
    EXPECT_EQ(box->Printed()[0].Text, "42");
    EXPECT_DOUBLE_EQ(box->CurrentY, 300 + box->TextHeight("42")); // the next line below
    box->Cls();
    EXPECT_TRUE(box->Printed().empty());
}

TEST(PlotBox, DottedGridLinesInvertWhatLiesBeneathWithoutChangingTheDrawing)
{
    auto p = Plot(100, 50);
    p->SetScale(0, 100, 100, -100);
    p->HGrid.assign(1, LineControl{0, 50, 100, 50, Qt::white, true, true, true});
    p->Line(0, 50, 100, 50); // a trace under the grid line
    const QImage drawn = p->Image();
    const QImage shown = p->Composed();
    const int row = static_cast<int>(p->ToPixels(0, 50).y());
    int inverted = 0, kept = 0;
    for (int x = 0; x < 100; ++x) {
        const QRgb px = shown.pixel(x, row);
        inverted += px == qRgb(0, 127, 255); // orange inverted
        kept += px == qRgb(255, 128, 0);
    }
    EXPECT_EQ(inverted, 50); // every other pixel
    EXPECT_EQ(kept, 50);
    EXPECT_EQ(p->Image(), drawn); // the drawing itself keeps the trace
    // On the black plot the dots show white.
    p->Cls();
    EXPECT_EQ(CountColour(p->Composed(), Qt::white), 50);
}

TEST(PlotBox, ANewSegmentRepaintsOnlyItsPixels)
{
    auto p = Plot(200, 100);
    p->SetScale(0, 100, 200, -100);
    p->VGrid.assign(1, LineControl{15, 100, 15, 0, Qt::white, true, true, true});
    p->HGrid.assign(1, LineControl{0, 50, 200, 50, Qt::white, true, true, true});
    p->show();
    PaintSpy spy;
    p->installEventFilter(&spy);
    ASSERT_TRUE(WaitFor([&] { return !spy.painted.isEmpty(); }, 5000));
    spy.painted = QRegion();
    p->Line(11, 40, 20, 60);
    ASSERT_TRUE(WaitFor([&] { return !spy.painted.isEmpty(); }, 5000));
    const QRect segment = QRect(QPoint(11, 40), QPoint(20, 60)); // an odd corner: dots keep their places
    EXPECT_TRUE(segment.adjusted(-1, -1, 1, 1).contains(spy.painted.boundingRect())) << spy.painted.boundingRect().x();

    // A part repainted alone shows what the whole picture shows there: the
    // drawing with the dotted grid over it.
    QImage part(p->size(), QImage::Format_RGB32);
    part.fill(Qt::magenta);
    p->render(&part, segment.topLeft(), QRegion(segment));
    const QImage whole = p->Composed();
    for (int y = segment.top(); y <= segment.bottom(); ++y)
        for (int x = segment.left(); x <= segment.right(); ++x)
            ASSERT_EQ(part.pixel(x, y), whole.pixel(x, y)) << x << "," << y;
    EXPECT_EQ(p->grab().toImage().convertToFormat(QImage::Format_RGB32), whole);
}

// ---------------------------------------------------------------- grids

TEST(GraphDraw, GridsLayOneLinePerInnerDivisionBoundary)
{
    auto p = Plot(200, 100);
    p->SetScale(0, 8000, 300, -8000);
    std::vector<LineControl> lines(10);
    DrawHGrid(p.get(), 10, lines, Qt::white);
    for (int k = 0; k < 9; ++k) {
        EXPECT_TRUE(lines[k].Visible) << k;
        EXPECT_DOUBLE_EQ(lines[k].Y1, 8000 - (k + 1) * 800.0) << k;
        EXPECT_DOUBLE_EQ(lines[k].Y2, lines[k].Y1);
        EXPECT_DOUBLE_EQ(lines[k].X1, 0);
        EXPECT_DOUBLE_EQ(lines[k].X2, 300);
    }
    EXPECT_FALSE(lines[9].Visible);

    std::vector<LineControl> one(1);
    DrawHGrid(p.get(), 1, one, Qt::white);
    EXPECT_FALSE(one[0].Visible);

    std::vector<LineControl> v(5);
    DrawVGrid(p.get(), 6, 0, 300, v, Qt::white);
    for (int k = 0; k < 5; ++k) {
        EXPECT_TRUE(v[k].Visible);
        EXPECT_DOUBLE_EQ(v[k].X1, 50.0 * (k + 1));
        EXPECT_DOUBLE_EQ(v[k].Y1, 8000);
        EXPECT_DOUBLE_EQ(v[k].Y2, 0);
    }
}

// ---------------------------------------------------------------- axes

struct AxisFixture : ::testing::Test {
    std::unique_ptr<PlotBox> box;
    LineControl line;
    void yBox()
    {
        box = Plot(47, 204, Qt::white);
        box->RecordLines = true;
        line = LineControl{675, 300, 675, 2920, Qt::black, true};
    }
    void xBox()
    {
        box = Plot(633, 33, Qt::white);
        box->RecordLines = true;
        line = LineControl{495, 30, 9060, 30, Qt::black, true};
    }
    // Ticks that reach `length` twips left of (Y axis) or below (X axis) the line.
    int ticks(double length) const
    {
        int n = 0;
        for (const auto& l : box->Lines())
            n += std::abs(std::abs(l.X1 - l.X2) + std::abs(l.Y1 - l.Y2) - length) < 1e-9;
        return n;
    }
};

TEST_F(AxisFixture, YAxisLabelsFromTopToBottomWithoutRepeats)
{
    yBox();
    const QColor orange(255, 128, 0);
    DrawYAxis(box.get(), line, 0, 8000, orange, 10, 10, "#0");
    EXPECT_EQ(Texts(*box), (std::vector<QString>{"8000", "7200", "6400", "5600", "4800", "4000", "3200", "2400",
                                                 "1600", "800", "0"}));
    EXPECT_EQ(ticks(100), 11);
    // Nine minor ticks between neighbours; those of the first step fall on
    // the top tick.
    EXPECT_EQ(ticks(50), 11 * 9);
    EXPECT_EQ(line.BorderColor, orange);
    EXPECT_EQ(box->ForeColor, orange);
    // Each label ends 150 twips left of the axis, centred on its tick.
    const auto& top = box->Printed().front();
    EXPECT_NEAR(top.X + box->TextWidth("8000"), 675 - 150, 1e-6);
    EXPECT_NEAR(top.Y + box->TextHeight("8000") / 2, 300, 1e-6);
    const auto& bottom = box->Printed().back();
    EXPECT_NEAR(bottom.Y + box->TextHeight("0") / 2, 2920, 1e-6);

    // A flat range: only the top label, every tick still drawn; minor ticks 1
    // give none.
    DrawYAxis(box.get(), line, 500, 500, orange, 10, 1, "#0");
    EXPECT_EQ(Texts(*box), (std::vector<QString>{"500"}));
    EXPECT_EQ(ticks(100), 11);
    EXPECT_EQ(ticks(50), 0);

    // Neighbours that format alike but differ as numbers are both labelled.
    DrawYAxis(box.get(), line, 0, 3, orange, 6, 0, "#0");
    EXPECT_EQ(Texts(*box), (std::vector<QString>{"3", "3", "2", "2", "1", "1", "0"}));

    // The line drawn upwards reads the same.
    std::swap(line.Y1, line.Y2);
    DrawYAxis(box.get(), line, 0, 255, orange, 17, 3, "#0");
    EXPECT_EQ(Texts(*box).size(), 18u);
    EXPECT_EQ(Texts(*box).front(), "255");
    EXPECT_NEAR(box->Printed().front().Y + box->TextHeight("255") / 2, 300, 1e-6);
    EXPECT_EQ(ticks(50), 18 * 2);
}

TEST_F(AxisFixture, XAxisLabelsEveryTickCentredBelowIt)
{
    xBox();
    const QColor blue(0, 0, 255);
    DrawXAxis(box.get(), line, 0, 300, blue, 6, 10, "#0");
    EXPECT_EQ(Texts(*box), (std::vector<QString>{"0", "50", "100", "150", "200", "250", "300"}));
    EXPECT_EQ(ticks(100), 7);
    EXPECT_EQ(ticks(50), 7 * 9);
    for (size_t i = 0; i < box->Printed().size(); ++i) {
        const auto& t = box->Printed()[i];
        EXPECT_NEAR(t.X + box->TextWidth(t.Text) / 2, 495 + i * (9060 - 495) / 6.0, 1e-6) << i;
        EXPECT_DOUBLE_EQ(t.Y, 30 + 150);
    }
    DrawXAxis(box.get(), line, 100, 400, blue, 6, 10, "#0");
    EXPECT_EQ(Texts(*box), (std::vector<QString>{"100", "150", "200", "250", "300", "350", "400"}));
    // The box is erased first: only the new axis is drawn.
    EXPECT_EQ(ticks(100), 7);
    // The line drawn right to left reads the same.
    std::swap(line.X1, line.X2);
    DrawXAxis(box.get(), line, 0, 600, blue, 6, 10, "#0");
    EXPECT_EQ(Texts(*box).front(), "0");
    EXPECT_NEAR(box->Printed().front().X + box->TextWidth("0") / 2, 495, 1e-6);
}

TEST(GraphDraw, AxisLabelsAreWholeNumbersRoundedHalfAwayFromZero)
{
    EXPECT_EQ(FormatAxisValue(62.5, "#0"), "63");
    EXPECT_EQ(FormatAxisValue(-0.4, "#0"), "0");
    EXPECT_EQ(FormatAxisValue(-2.5, "#0"), "-3");
    EXPECT_EQ(FormatAxisValue(751, "#0"), "751");
}

// ---------------------------------------------------------------- scrolling

TEST(GraphDraw, ScrollStepCases)
{
    struct Case {
        double position, left, right;
        int divisions;
        int result;
        int32_t amount;
    };
    const Case cases[] = {
        {300, 0, 300, 6, 0, 50},   {350, 0, 300, 6, 0, 100},  {357, 0, 300, 6, 0, 100},
        {600, 0, 600, 6, 0, 100},  {1234, 0, 600, 6, 0, 700}, {250, 0, 250, 4, 0, 60}, // 62.5 -> 62
        {10, 0, 2, 6, 0 - 1, -99},                                                     // step rounds to 0
        {10, 0, 300, 0, -1, -99},                                                      // no divisions
        {3e12, 0, 300, 6, -1, -99},                                                    // beyond a Long
    };
    for (const Case& c : cases) {
        int32_t amount = -99;
        EXPECT_EQ(ScrollStep(c.position, c.left, c.right, c.divisions, amount), c.result) << c.position;
        EXPECT_EQ(amount, c.amount) << c.position << " " << c.right;
    }
}

TEST(GraphDraw, ScrollGraphMovesTheDrawingLeftByWholeDivisions)
{
    auto p = Plot(330, 100);
    p->SetScale(0, 255, 600, -255);
    const QColor pen(255, 128, 0);
    p->Line(100, 0, 100, 255); // a vertical stroke at x = 100 (pixel 55)
    p->PSet(590, 100);
    ASSERT_EQ(RowOf(p->Image(), 55, pen), 99);
    PictureClip clip;
    ScrollGraph(p.get(), clip, 0, 600, 6, 100, 0);
    // One step of 100, 55 pixels per division: the stroke sits at pixel 0.
    EXPECT_EQ(RowOf(p->Image(), 0, pen), 99);
    EXPECT_EQ(CountColour(p->Image(), pen, 1, 329), 1); // the point moved too
    EXPECT_EQ(CountColour(p->Image(), pen, 330 - 55, 329), 0); // the freed strip is background
    EXPECT_EQ(p->Image().pixel(329, 50), QColor(Qt::black).rgb());
    EXPECT_DOUBLE_EQ(p->ScaleLeft, 0);
    EXPECT_DOUBLE_EQ(p->ScaleWidth, 600);
    EXPECT_DOUBLE_EQ(p->ScaleTop, 255);
    EXPECT_DOUBLE_EQ(p->ScaleHeight, -255);
    EXPECT_EQ(clip.Width(), 330);
    EXPECT_EQ(clip.ClipX, 55);

    // Drawing goes on in the same scale after the shift.
    p->PSet(300, 100);
    EXPECT_EQ(p->Image().pixel(165, static_cast<int>(p->ToPixels(300, 100).y())), pen.rgb());

    // Two steps at once.
    p->Cls();
    p->Line(300, 0, 300, 255);
    ScrollGraph(p.get(), clip, 0, 600, 6, 300, 100);
    EXPECT_EQ(RowOf(p->Image(), 165 - 110, pen), 99);
}

TEST(GraphDraw, ScrollGraphOfTheWholeWidthOrBackwards)
{
    auto p = Plot(330, 100);
    p->SetScale(0, 255, 600, -255);
    const QColor pen(255, 128, 0);
    p->Line(0, 100, 600, 100);
    PictureClip clip;
    ScrollGraph(p.get(), clip, 0, 600, 6, 0, 100); // backwards: nothing moves
    EXPECT_EQ(CountColour(p->Image(), pen), 330);
    ScrollGraph(p.get(), clip, 0, 600, 6, 100, 100); // no step: nothing moves
    EXPECT_EQ(CountColour(p->Image(), pen), 330);
    ScrollGraph(p.get(), clip, 0, 2, 6, 100, 0); // a step of 0 cannot be computed
    EXPECT_EQ(CountColour(p->Image(), pen), 330);
    ScrollGraph(p.get(), clip, 0, 600, 6, 700, 100); // six divisions: everything leaves
    EXPECT_EQ(CountColour(p->Image(), pen), 0);
    EXPECT_DOUBLE_EQ(p->ScaleWidth, 600);
    p->Line(0, 100, 600, 100);
    ScrollGraph(p.get(), clip, 0, 600, 6, 100000, 0); // far beyond
    EXPECT_EQ(CountColour(p->Image(), pen), 0);
    // A later Cls keeps the blank, not the old drawing.
    p->Cls();
    EXPECT_EQ(CountColour(p->Image(), pen), 0);
}

} // namespace TAVO_TEST_FILE
} // namespace
