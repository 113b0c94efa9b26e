// Shared state: live samples, channels, panes and the recording.
#pragma once
#include "core/SharedState.h"
#include <QString>
#include <array>
#include <cstdint>
#include <vector>

// One live sample: display texts (8 characters), raw texts as cut from the
// frame (4 characters) and its running number.
struct SampleRecord {
    std::array<QString, 16> DisplayText;
    std::array<QString, 16> RawText;
    int32_t SampleNumber = -1;
    SampleRecord()
    {
        // Over a thousand records are made at every reset of the shared
        // state: they share two blank texts instead of allocating their own.
        static const QString blankDisplay(8, QLatin1Char(' '));
        static const QString blankRaw(4, QLatin1Char(' '));
        DisplayText.fill(blankDisplay);
        RawText.fill(blankRaw);
    }
};

struct ChannelUnits {
    QString UnitText;                 // 6 characters
    int32_t DefaultMin = 0, DefaultMax = 0;
    int32_t AxisLow = 0, AxisHigh = 0;   // the axis range in force
    int32_t DrawnLow = 0, DrawnHigh = 0; // the range the panes were last drawn with
    double ObservedMin = 0, ObservedMax = 0;
    int Divisions = 0, MinorTicks = 0;
    int MarginPercent = 0;
    QString LabelFormat;
};

struct ChannelRecord {
    QString ChannelName;              // 20 characters
    bool InPane = false;
    std::array<ChannelUnits, 2> Units; // 0 physical, 1 ECU units
};

struct ConversionEntry {
    int16_t RawLow = 0, RawHigh = 0;
    float ValueLow = 0, ValueHigh = 0;
};

struct PaneChannel {
    int Channel = -1;
    int PreviousChannel = -1;
};

struct PaneRect {
    int Left = 0, Top = 0, Width = 0, Height = 0; // twips
};

struct LiveGroup {
    // ---- live data
    std::array<SampleRecord, 2> CurrentSample;
    bool SampleReady = false;
    bool GraphsShown = false;
    std::vector<SampleRecord> HistoryRing = std::vector<SampleRecord>(621);
    int HistoryIndex = -1;
    std::vector<SampleRecord> LogBuffer = std::vector<SampleRecord>(241);
    int LogIndex = -1;
    std::vector<SampleRecord> RecordingBuffer = std::vector<SampleRecord>(241);
    int RecordingIndex = -1;
    QString RecordingPath;
    std::array<ChannelRecord, 17> ChannelTable;
    std::array<ConversionEntry, 16> ConversionTable;
    int UnitSystem = 0;              // 0 physical, 1 ECU units
    std::array<PaneChannel, 4> PaneChannels;
    std::array<PaneRect, 4> PaneLayout;
    int32_t ScrollOffset = 0;        // samples the graphs' X window has moved
};

extern LiveGroup LiveData;

// S.<Name> for the values above (core/SharedState.h).
struct SharedLive {
    SHARED_FIELD(LiveData, CurrentSample);
    SHARED_FIELD(LiveData, SampleReady);
    SHARED_FIELD(LiveData, GraphsShown);
    SHARED_FIELD(LiveData, HistoryRing);
    SHARED_FIELD(LiveData, HistoryIndex);
    SHARED_FIELD(LiveData, LogBuffer);
    SHARED_FIELD(LiveData, LogIndex);
    SHARED_FIELD(LiveData, RecordingBuffer);
    SHARED_FIELD(LiveData, RecordingIndex);
    SHARED_FIELD(LiveData, RecordingPath);
    SHARED_FIELD(LiveData, ChannelTable);
    SHARED_FIELD(LiveData, ConversionTable);
    SHARED_FIELD(LiveData, UnitSystem);
    SHARED_FIELD(LiveData, PaneChannels);
    SHARED_FIELD(LiveData, PaneLayout);
    SHARED_FIELD(LiveData, ScrollOffset);
};
