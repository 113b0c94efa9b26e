// The graph history: samples buffered in LogBuffer reach the history files
// DATI_GRAF.GRF (display texts) and DATI_GRAFU.GRF (raw texts) in the
// program folder, from which the panes are redrawn.
#pragma once
#include "core/SharedLive.h"
#include <QByteArray>
#include <array>

class PlotBox;

// One record of 138 bytes: the sample number right-aligned in 8, sixteen
// fields of 8 (a display text as it stands, or a raw text after 4 blanks)
// and CR LF. Texts are written in Windows-1252.
constexpr int GraphLogRecordLength = 138;
QByteArray GraphLogRecord(const SampleRecord& sample, bool raw);

// Appends the buffered samples to both files and empties the buffer. A
// failed write takes both files back to the records they held before, so
// that they always hold the same samples; the batch is then dropped and the
// live display goes on.
void FlushLogBuffer();

// Draws the logged samples of the current unit system into every pane that
// shows a channel, newest first, back to the left edge of the time window.
void ReplayLogFile();
// The same into the given plots (pane d's plot at index d; null skips it).
void ReplayLogFile(const std::array<PlotBox*, 4>& plots);
