// Drawing services of the graphs: grids, axes and the scroll step of a
// strip chart. They keep no state: everything comes in their arguments.
#pragma once
#include "live/PlotBox.h"
#include <QString>
#include <cstdint>
#include <vector>

// Grid lines over a plot: divisions - 1 lines at the inner division
// boundaries, taken from `lines` (which holds at least that many).
void DrawHGrid(PlotBox* plot, int divisions, std::vector<LineControl>& lines, const QColor& colour);
void DrawVGrid(PlotBox* plot, int divisions, double left, double right, std::vector<LineControl>& lines,
               const QColor& colour);

// An axis with major ticks, minor ticks and labels drawn into a scale box
// along its axis line.
void DrawYAxis(PlotBox* box, LineControl& axisLine, double low, double high, const QColor& colour, int divisions,
               int minorTicks, const QString& format);
void DrawXAxis(PlotBox* box, LineControl& axisLine, double left, double right, const QColor& colour, int divisions,
               int minorTicks, const QString& format);

// The offset that moves a strip chart's window so that its right edge is the
// first multiple of one division above `position`. Returns 0 and stores the
// offset in `amount`, or -1 (amount untouched) when it cannot be computed.
int ScrollStep(double position, double left, double right, int divisions, int32_t& amount);

// A strip chart moved on from `oldOffset` to `newOffset` by moving its
// picture: the drawing shifts left by whole divisions of whole pixels (the
// picture goes through `clip`), the strip freed on the right shows the
// background, and the chart's scale is left..right again with its Y scale
// kept. A shift of the chart's whole width or more leaves it empty.
void ScrollGraph(PlotBox* plot, PictureClip& clip, double left, double right, int divisions, int32_t newOffset,
                 int32_t oldOffset);
