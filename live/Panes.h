// The graph panes of the live-data window: which channel stands in which
// pane, and their layout.
#pragma once

// Puts channel c into the first free pane or takes it out of its pane,
// stores the changed pane's key in TAVO.INI [GRAFICI] and lays the panes out.
void ToggleGraphChannel(int channel);

// Positions, sizes and redraws the panes in use; hides the empty ones.
void LayOutPanes();
