// Parameter records of the tuning and settings pages, and where each value
// lives in the ECU for each kind of ECU.
//
// Values are unsigned integers of one or two bytes; a two-byte value has its
// high byte at EeAddr and its low byte at EeAddr + 1. The texts are 8
// characters: InitialText (the value in the EEPROM) and CurrentText (the value
// the ECU runs with, or the value last written) right-aligned, DefaultText
// left-aligned.
#pragma once
#include <QString>
#include <array>
#include <cstdint>

struct TuneVar {
    int16_t EeAddr = 0;   // EEPROM address of the first byte
    int16_t RamAddr = 0;  // RAM address of the first byte; 0: no RAM copy
    QString Format;       // "#0"
    uint8_t ByteCount = 0;
    double MinValue = 0;
    double MaxValue = 0;
    QString InitialText = QString(8, ' ');
    QString CurrentText = QString(8, ' ');
    // The numbers as the ECU holds them (the stored bytes before any
    // conversion to the shown units), kept beside the texts by the tuning
    // window's reads: InitialRaw from the EEPROM, CurrentRaw from the RAM.
    // A value written back unedited is sent as this number, never re-encoded
    // from its rounded text. -1: not read since the texts were last reset.
    // Code that changes a text otherwise sets its raw with it (or to -1).
    int32_t InitialRaw = -1;
    int32_t CurrentRaw = -1;
};

// An installation setting: as TuneVar with its default value. Its RAM
// address is filled in but nothing reads it.
// The texts hold the value as shown (a list's index, an overlap time in
// tenths of a second); InitialRaw and CurrentRaw keep the stored value they
// come from, as read from the EEPROM and as last acknowledged, so that a
// value nobody changed goes back to the ECU as it was (-1: not known).
struct SettingVar {
    int16_t EeAddr = 0;
    int16_t RamAddr = 0;
    QString Format;
    uint8_t ByteCount = 0;
    double MinValue = 0;
    double MaxValue = 0;
    QString DefaultText = QString(8, ' ');
    QString InitialText = QString(8, ' ');
    QString CurrentText = QString(8, ' ');
    int32_t InitialRaw = -1;
    int32_t CurrentRaw = -1;
};

// One parameter set: the records of every tuning and settings page.
struct ParamSet {
    std::array<TuneVar, 6> LambdaVars;
    std::array<TuneVar, 5> TpsAxisVars;   // T.P.S. breakpoints of the 4 x 4 threshold map
    std::array<TuneVar, 4> RpmAxisVars;   // RPM breakpoints of the map
    std::array<TuneVar, 16> LeanCellVars; // lean threshold of each map cell
    std::array<TuneVar, 16> RichCellVars; // rich threshold of each map cell
    std::array<TuneVar, 6> CutOffVars;
    std::array<TuneVar, 5> IdleVars;
    std::array<TuneVar, 6> FullLoadVars;
    // [row 0..7][column]: 0 RPM (65535 marks an empty row), 1 T.P.S., 2 step
    std::array<std::array<TuneVar, 3>, 8> FullLoadMapVars;
    std::array<TuneVar, 4> PumpVars;
    // [row 0..4][column]: 0 RPM stored divided by 256, 1 number of steps
    std::array<std::array<TuneVar, 2>, 5> PumpMapVars;
    std::array<TuneVar, 2> OverRevVars;
    std::array<TuneVar, 3> FrequencyVars;
    std::array<TuneVar, 3> StoichVars;
    std::array<TuneVar, 11> SelfAdaptVars;
    std::array<SettingVar, 5> SwitchoverVars;
    std::array<SettingVar, 7> TankVars;
    std::array<SettingVar, 2> LambdaEmuVars;
    std::array<SettingVar, 2> TpsSetVars;
    std::array<SettingVar, 1> CutOffReentryVars;
    std::array<SettingVar, 2> FullLoadInhibitVars;
};
