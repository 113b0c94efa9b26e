// Live data: samples from the ECU's live frames, the channel and conversion
// tables and the live display's refresh.
#pragma once
#include <QByteArray>

void OnLiveFrame(QByteArray& frame);
void ResetLiveState();
void InitConversionTable();
void UpdateLiveDisplay();
void ResetGraphs();
