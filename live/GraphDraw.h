// Drawing services of the graphs: grids, axes, the scroll step of a strip
// chart and its shift. They keep no state: everything comes in their
// arguments, so any plot and scale box can use them (the live-data panes,
// the self-calibration strip chart).
#pragma once
#include "live/PlotBox.h"
#include <QString>
#include <cstdint>
#include <vector>

// Grid lines over a plot: divisions - 1 lines at the inner division
// boundaries, taken from `lines` (which holds at least that many).
// Horizontal lines run across the plot's whole width, the first one division
// below its top; vertical lines count their positions from X = 0.
void DrawHGrid(PlotBox* plot, int divisions, std::vector<LineControl>& lines, const QColor& colour);
void DrawVGrid(PlotBox* plot, int divisions, double left, double right, std::vector<LineControl>& lines,
               const QColor& colour);

// An axis drawn into a scale box (in twips) along its axis line: the box is
// erased, then major ticks (100 twips), minor ticks (50 twips, minorTicks - 1
// between two major ones) and value labels in `format`. The Y axis labels the
// top tick with `high` and leaves a tick unlabelled whose value repeats the
// one above it; the X axis labels every tick, centred under it.
void DrawYAxis(PlotBox* box, LineControl& axisLine, double low, double high, const QColor& colour, int divisions,
               int minorTicks, const QString& format);
void DrawXAxis(PlotBox* box, LineControl& axisLine, double left, double right, const QColor& colour, int divisions,
               int minorTicks, const QString& format);

// A label value in an axis format ("#0": a whole number, halves away from zero).
QString FormatAxisValue(double value, const QString& format);

// The offset that moves a strip chart's window so that its right edge is the
// first multiple of one division above `position`. Returns 0 and stores the
// offset in `amount`, or -1 (amount untouched) when it cannot be computed.
int ScrollStep(double position, double left, double right, int divisions, int32_t& amount);

// Moves a strip chart's drawing left by whole divisions: (newOffset -
// oldOffset) / step divisions, step being (right - left) / divisions
// rounded, each division Int(plot width in pixels / divisions) pixels. The
// strip freed on the right shows the plot's background; the work clip `clip`
// holds the plot's picture afterwards. The plot keeps its user scale.
// A shift of the whole width or more leaves a blank plot; a shift backwards,
// or one that cannot be computed, changes nothing.
void ScrollGraph(PlotBox* plot, PictureClip& clip, double left, double right, int divisions, int32_t newOffset,
                 int32_t oldOffset);
