#include "live/GraphDraw.h"
#include "core/Vb.h"

#include <algorithm>
#include <cmath>
#include <limits>

// The grid and axis drawing is done together with the pane layout's grids;
// until then the panes show their plots without grid and scales.
void DrawHGrid(PlotBox*, int, std::vector<LineControl>&, const QColor&) {}
void DrawVGrid(PlotBox*, int, double, double, std::vector<LineControl>&, const QColor&) {}
void DrawYAxis(PlotBox*, LineControl&, double, double, const QColor&, int, int, const QString&) {}
void DrawXAxis(PlotBox*, LineControl&, double, double, const QColor&, int, int, const QString&) {}

int ScrollStep(double position, double left, double right, int divisions, int32_t& amount)
{
    constexpr double longMax = std::numeric_limits<int32_t>::max();
    constexpr double longMin = std::numeric_limits<int32_t>::min();
    if (divisions == 0)
        return -1;
    const double width = (right - left) / divisions;
    if (!std::isfinite(width) || width > longMax || width < longMin)
        return -1;
    const double step = static_cast<double>(vb::RoundHalfEven(width));
    if (step == 0)
        return -1;
    const double raw = step * (std::floor(position / step) + 1) - (right - left);
    if (!std::isfinite(raw) || raw > longMax + 0.5 || raw < longMin - 0.5)
        return -1;
    const int64_t result = vb::RoundHalfEven(raw);
    if (result > std::numeric_limits<int32_t>::max() || result < std::numeric_limits<int32_t>::min())
        return -1;
    amount = static_cast<int32_t>(result);
    return 0;
}

void ScrollGraph(PlotBox* plot, PictureClip& clip, double left, double right, int divisions, int32_t newOffset,
                 int32_t oldOffset)
{
    if (!plot || divisions <= 0)
        return;
    const double width = (right - left) / divisions;
    if (!std::isfinite(width))
        return;
    const int64_t stepX = vb::RoundHalfEven(width);
    if (stepX == 0)
        return;
    const int64_t steps = vb::RoundHalfEven(double(int64_t(newOffset) - oldOffset) / double(stepX));
    if (steps <= 0)
        return;
    const double top = plot->ScaleTop, height = plot->ScaleHeight;
    clip.Picture = plot->Image().copy();
    const int64_t pixelsPerDivision = clip.Picture.width() / divisions;
    const int64_t shift = pixelsPerDivision * steps;
    clip.ClipX = static_cast<int>(std::min<int64_t>(shift, clip.Picture.width()));
    clip.ClipY = 0;
    clip.ClipWidth = clip.Picture.width() - clip.ClipX;
    clip.ClipHeight = clip.Picture.height();
    plot->SetPicture(clip.Clip()); // nothing left when the shift passes the whole width
    plot->SetScale(left, top, right - left, height);
}
