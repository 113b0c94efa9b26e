// Shared state: the ECU's self-calibration procedures, written by the
// handlers of its progress and result frames and read by the display timers
// of the procedure windows.
#pragma once
#include "core/SharedState.h"
#include <QString>
#include <array>

// One live reading of the running step.
struct ReadingCell {
    QString PreviousText;             // the reading at the previous display tick
    QString LatestText;               // the latest reading, right-aligned in 8; 8 blanks when unused
};

struct ChartYScale {
    int Low = 0, High = 255;          // 0..255, or 0..8000 for the revs step
};

struct ChartXWindow {
    int Left = 0, Right = 600;        // the chart always spans 600 samples
    int Offset = 0;                   // sample shown at the left edge, raised by scrolling
};

struct SelfCalGroup {
    // -1 live data; 1..4 the first-acquisition step shown, 5 the manual
    // setting; 0 or 6..9 a procedure frame without a window, until the next
    // live frame returns to live data.
    int SpecialMode = -1;
    std::array<ReadingCell, 6> SelfConfigReadings;
    double SelfConfigCount = 0;       // accepted progress frames of the step: the chart's X
    double LastPlottedCount = -1;     // count at the previous display tick, -1 before the first
    bool SelfConfigFlag = false;      // readings wait for a display tick
    double LastTpsMax = -1;           // T.P.S. maximum of the previous step-1 frame, -1 none
    ChartYScale ChartYRange;
    ChartXWindow ChartXRange;
};

extern SelfCalGroup SelfCalData;

// S.<Name> for the values above (core/SharedState.h).
struct SharedSelfCal {
    SHARED_FIELD(SelfCalData, SpecialMode);
    SHARED_FIELD(SelfCalData, SelfConfigReadings);
    SHARED_FIELD(SelfCalData, SelfConfigCount);
    SHARED_FIELD(SelfCalData, LastPlottedCount);
    SHARED_FIELD(SelfCalData, SelfConfigFlag);
    SHARED_FIELD(SelfCalData, LastTpsMax);
    SHARED_FIELD(SelfCalData, ChartYRange);
    SHARED_FIELD(SelfCalData, ChartXRange);
};
