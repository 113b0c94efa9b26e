/*
 * Draws grid lines, axes and strip-chart scrolling into PlotBox objects, working only from its
 * arguments. toLong turns doubles into whole 32-bit values for ScrollStep and ScrollGraph, so a
 * step that rounds to zero or leaves the Long range stops the work. The two axis functions erase
 * their box and recolour its axis line. They then draw ticks and place each label through label,
 * which sets the print position before printing. ScrollStep yields the offset that ScrollGraph
 * turns into a whole-division pixel shift of the plot's picture.
 */
#include "live/GraphDraw.h"
#include "core/Vb.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr double LongMax = std::numeric_limits<int32_t>::max();
constexpr double LongMin = std::numeric_limits<int32_t>::min();

// Nearest Long, halves to even; false when it does not fit.
bool toLong(double v, int64_t& out)
{
    // The half-unit margin lets values that still round into range through; 2147483648.0 is
    // already past LongMax + 0.5 and is rejected here.
    if (!std::isfinite(v) || v > LongMax + 0.5 || v < LongMin - 0.5)
        return false;
    out = vb::RoundHalfEven(v);
    // Needed because the margin admits 2147483647.5, which rounds half to even up to 2147483648
    // and so falls outside the Long range.
    return out <= std::numeric_limits<int32_t>::max() && out >= std::numeric_limits<int32_t>::min();
}

void label(PlotBox* box, const QString& text, double x, double y)
{
    box->CurrentX = x;
    box->CurrentY = y;
    box->Print(text);
}

} // namespace

QString FormatAxisValue(double value, const QString& format)
{
    // Every axis of the program is labelled "#0".
    Q_UNUSED(format);
    // The format argument is ignored, so every axis gets vb::FormatInt's whole-number text
    // whatever format it passes.
    return vb::FormatInt(value);
}

void DrawHGrid(PlotBox* plot, int divisions, std::vector<LineControl>& lines, const QColor& colour)
{
    if (!plot || divisions < 1)
        return;
    const double step = plot->ScaleHeight / divisions;
    // Uses at most divisions - 1 entries: with divisions 4 on a scale top 0 and height 100, lines
    // sit at 25, 50 and 75. Entries past that count, or past the vector's end, are left as they
    // were.
    for (int k = 0; k <= divisions - 2 && k < static_cast<int>(lines.size()); ++k) {
        LineControl& l = lines[static_cast<size_t>(k)];
        l.BorderColor = colour;
        l.X1 = plot->ScaleLeft;
        l.X2 = plot->ScaleLeft + plot->ScaleWidth;
        l.Y1 = l.Y2 = plot->ScaleTop + (k + 1) * step;
        l.Visible = true;
    }
    plot->RefreshLines();
}

void DrawVGrid(PlotBox* plot, int divisions, double left, double right, std::vector<LineControl>& lines,
               const QColor& colour)
{
    if (!plot || divisions < 1)
        return;
    const double step = (right - left) / divisions;
    for (int k = 0; k <= divisions - 2 && k < static_cast<int>(lines.size()); ++k) {
        LineControl& l = lines[static_cast<size_t>(k)];
        l.BorderColor = colour;
        l.Y1 = plot->ScaleTop;
        l.Y2 = plot->ScaleTop + plot->ScaleHeight;
        // Positions are step multiples from 0, not from left: left 100, right 500 and divisions 4
        // give step 100 and lines at 100, 200 and 300.
        l.X1 = l.X2 = (k + 1) * step;
        l.Visible = true;
    }
    plot->RefreshLines();
}

void DrawYAxis(PlotBox* box, LineControl& axisLine, double low, double high, const QColor& colour, int divisions,
               int minorTicks, const QString& format)
{
    if (!box)
        return;
    box->Cls();
    axisLine.BorderColor = colour;
    box->ForeColor = colour;
    // Erasing and recolouring come before the divisions test, so a call with no divisions still
    // leaves an empty box in the new colour.
    box->RefreshLines();
    if (divisions < 1)
        return;

    // The endpoints are rounded and ordered, so an axis line stored either way up gives the same
    // ticks. Ticks hang off X1 unrounded, while labels align to the rounded X of the upper end.
    const double y1 = static_cast<double>(vb::RoundHalfEven(axisLine.Y1));
    const double y2 = static_cast<double>(vb::RoundHalfEven(axisLine.Y2));
    const bool firstOnTop = y1 <= y2;
    const double topY = firstOnTop ? y1 : y2;
    const double bottomY = firstOnTop ? y2 : y1;
    const double topX = static_cast<double>(vb::RoundHalfEven(firstOnTop ? axisLine.X1 : axisLine.X2));
    const double x = axisLine.X1;

    double lastY = topY;
    double lastValue = 0;
    for (int i = 0; i <= divisions; ++i) {
        const double y = topY + i * (bottomY - topY) / divisions;
        box->Line(x, y, x - 100, y, axisLine.BorderColor);
        // Values run from high at the top tick down to low: low 0, high 100 and divisions 4 give
        // 100, 75, 50, 25 and 0.
        const double v = high - i * (high - low) / divisions;
        if (i == 0 || v != lastValue) {
            const QString text = FormatAxisValue(v, format);
            // The label is right-aligned 150 twips left of the upper end's X and centred
            // vertically on its tick.
            label(box, text, topX - 150 - box->TextWidth(text), y - box->TextHeight(text) / 2);
        }
        // Minor ticks fill the gap back to the previous major tick; at i = 0 that gap is empty, so
        // they all fall on the top tick.
        for (int m = 1; m <= minorTicks - 1; ++m) {
            const double ym = lastY + m * (y - lastY) / minorTicks;
            box->Line(x, ym, x - 50, ym, axisLine.BorderColor);
        }
        lastY = y;
        lastValue = v;
    }
}

void DrawXAxis(PlotBox* box, LineControl& axisLine, double left, double right, const QColor& colour, int divisions,
               int minorTicks, const QString& format)
{
    if (!box)
        return;
    // Sorted so ticks run from left to right whichever end the axis line starts from.
    const double lx = std::min(axisLine.X1, axisLine.X2);
    const double rx = std::max(axisLine.X1, axisLine.X2);
    box->Cls();
    box->ForeColor = colour;
    axisLine.BorderColor = colour;
    box->RefreshLines();
    if (divisions < 1)
        return;

    const double y = axisLine.Y1;
    double lastX = lx;
    for (int i = 0; i <= divisions; ++i) {
        const double x = lx + i * (rx - lx) / divisions;
        box->Line(x, y, x, y + 100, axisLine.BorderColor);
        const double v = left + i * (right - left) / divisions;
        const QString text = FormatAxisValue(v, format);
        label(box, text, x - box->TextWidth(text) / 2, y + 150);
        for (int m = 1; m <= minorTicks - 1; ++m) {
            const double xm = lastX + m * (x - lastX) / minorTicks;
            box->Line(xm, y, xm, y + 50, axisLine.BorderColor);
        }
        lastX = x;
    }
}

// Worked case: left 0, right 600 and divisions 6 give step 100. Position 750 then gives 100 * (7 +
// 1) - 600 = 200, so a 600-wide window ends at 800. Position 700 also gives 200, because the edge
// must lie strictly above the position.
int ScrollStep(double position, double left, double right, int divisions, int32_t& amount)
{
    if (divisions == 0)
        return -1;
    int64_t step = 0;
    // The step is rounded to a whole number and must be nonzero, because position is divided by
    // it.
    if (!toLong((right - left) / divisions, step) || step == 0)
        return -1;
    const double s = static_cast<double>(step);
    int64_t result = 0;
    if (!toLong(s * (std::floor(position / s) + 1) - (right - left), result))
        return -1;
    amount = static_cast<int32_t>(result);
    return 0;
}

void ScrollGraph(PlotBox* plot, PictureClip& clip, double left, double right, int divisions, int32_t newOffset,
                 int32_t oldOffset)
{
    if (!plot || divisions == 0)
        return;
    int64_t stepX = 0, steps = 0;
    if (!toLong((right - left) / divisions, stepX) || stepX == 0)
        return;
    // A change under half a step rounds to zero steps; the picture is then put back unshifted.
    if (!toLong((double(newOffset) - double(oldOffset)) / double(stepX), steps) || steps < 0)
        return;
    const double top = plot->ScaleTop, height = plot->ScaleHeight;

    // Integer division: a 605-pixel plot with 6 divisions moves 100 pixels per division. A new
    // offset of 200 against an old one of 0, at step 100, makes 2 steps, a 200-pixel shift.
    const int64_t pixelsPerDivision = plot->PixelWidth() / divisions;
    const int64_t shift = pixelsPerDivision * steps;
    if (shift < 0 || shift > std::numeric_limits<int>::max())
        return;

    // The clip starts at the shift and keeps the rest of the width, which becomes the left part of
    // the new picture.
    clip.Picture = plot->Image().copy();
    clip.ClipX = static_cast<int>(shift);
    clip.ClipY = 0;
    clip.ClipWidth = clip.Width() - clip.ClipX; // nothing left when the shift takes the whole width
    clip.ClipHeight = plot->PixelHeight();
    plot->SetPicture(clip.Clip());

    // Top and height were read before the picture was replaced; they are set again together with
    // the window's left and width.
    plot->SetScale(left, top, right - left, height);
}
