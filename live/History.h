// The graph history: samples buffered in LogBuffer reach the history files
// DATI_GRAF.GRF / DATI_GRAFU.GRF, from which the panes are redrawn.
#pragma once

void FlushLogBuffer(); // appends the buffered samples and empties the buffer
void ReplayLogFile();  // redraws every pane in use from the history file
