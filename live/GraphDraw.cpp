#include "live/GraphDraw.h"
#include "core/Vb.h"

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
