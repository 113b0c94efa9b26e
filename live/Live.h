// Live data: samples from the ECU's live frames, the channel and conversion
// tables and the live display's refresh.
#pragma once
#include <QByteArray>
#include <QString>
#include <cstdint>

class PlotBox;
struct PictureClip;

// ---- live frames and samples
// Entry of a 'D' frame from the frame cutter; the frame may be rewritten
// (brought to its normal length of 30 characters).
void OnLiveFrame(QByteArray& frame);

// ---- channel table, conversion and ranges
void ResetLiveState();      // start state of the link, live data and channel table
void InitConversionTable(); // linear raw-to-physical maps of channels 0..4
// A raw value through the channel's map, formatted and right-aligned in 8;
// "********" when it cannot be converted.
QString ConvertChannel(float raw, int channel);
// Display texts of slots 0..7 of the newest sample, ranges, sample number,
// history ring.
void ConvertSample();
// An axis range of whole-numbered divisions around min..max with a margin
// (percent of the span) on each side.
void ComputeAxisRange(double min, double max, int margin, int divisions, int32_t& low, int32_t& high);
// Observed extremes of channels 0..4 over the samples still inside the graphs'
// time window, and the ranges widened to them.
void RerangeFromHistory();

// ---- display refresh and graph reset
void UpdateLiveDisplay();           // every processing tick, after the frame cutter
QString ChannelCaption(int channel); // "name (unit)" in the unit system in force
// Clears a plot with the blank clip and sets its user scale: X left..right,
// Y low..high growing upwards for direction 1 (downwards for 0).
void PreparePane(PlotBox* plot, double low, double high, double left, double right, int direction,
                 const PictureClip& blank);
// Graphs, history files, current sample and a running recording back to
// their start; the value labels blank with the current sample.
void ResetGraphs();
