// The graph panes of the live-data window: which channel stands in which
// pane, and their layout.
#pragma once
#include "core/SharedLive.h"

#include <array>

// Puts channel c into the first free pane or takes it out of its pane,
// stores the pane assignment in TAVO.INI [GRAFICI], lays the panes out and
// redraws their history. Channels 5 and 6, a fifth channel and any call
// during a self-calibration change nothing.
void ToggleGraphChannel(int channel);

// The stored assignment put back (the window's load): channel channels[b]
// into pane b, so that every channel returns to the pane it was in and the
// empty panes between stay empty; then one layout and one history replay.
// A value that is no channel (-1 and the like), channels 5 and 6, a channel
// already placed by an earlier pane and panes already in use are left out.
// Writes no key; true when a pane was filled.
bool RestorePanes(const std::array<int, 4>& channels);

// Writes Grafico_1..Grafico_4 from PaneChannels, so that the next start
// restores exactly the panes shown now, in one replacement of the file.
// Answers 0, or the file error that left the file as it was (IniResult 0).
int StorePaneKeys();

// Positions, sizes and redraws the panes in use; hides the empty ones.
void LayOutPanes();

// Where a pane in use and its controls go, in twips: the pane within the
// window, its scale boxes, plot and caption within the pane, and the free
// ends of the two axis lines within their scale boxes.
struct PaneGeometry {
    PaneRect Pane;     // Pann_Grafico
    PaneRect ScaleX;   // BoxScalaX
    PaneRect ScaleY;   // BoxScalaY
    PaneRect Plot;     // GraficoC
    PaneRect Caption;  // NomeC
    int ScaleXEnd = 0; // ScalaX.X2
    int ScaleYEnd = 0; // ScalaY.Y2
};

// Pane k of `inUse` panes in use, `rank` its place among them (0 for the
// first visible pane); from PaneLayout.
PaneGeometry ComputePaneGeometry(int pane, int inUse, int rank);

// Design values of the pane's controls (twips within their containers).
namespace pane_design {
constexpr int ScaleYLeft = 120, ScaleYTop = 30, ScaleYWidth = 705;
constexpr int ScaleYLineX = 675, ScaleYLineTop = 300;
constexpr int PlotLeft = 840, PlotTop = 300;
constexpr int ScaleXLeft = 360, ScaleXHeight = 495;
constexpr int ScaleXLineLeft = 495, ScaleXLineY = 30;
constexpr int CaptionLeft = 840, CaptionTop = 30, CaptionHeight = 255;
} // namespace pane_design
