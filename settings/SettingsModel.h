// The settings pages without their window: which records each page holds,
// the frames that read and write them, how a stored value is shown, and the
// tank page's level bar, spread and bounds.
//
// Pages: 0 fuel switchover, 1 T.P.S., 2 lambda emulation, 3 tank level
// sensor, 4 cut-off re-entry, 5 full-load inhibition.
#pragma once
#include "core/ParamTypes.h"

#include <QByteArray>
#include <QString>
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

constexpr int kSettingsPages = 6;

// The records of a page, in the order they are read and written.
std::span<SettingVar> PageRecords(ParamSet& params, int page);
std::span<const SettingVar> PageRecords(const ParamSet& params, int page);

// A value as the settings show it: "#0", right-aligned in 8 characters.
QString SettingText(double value);

// The number a field or text holds (leading number, blanks skipped, an
// empty text 0).
double SettingNumber(const QString& text);

// ---- reading

// The page's read frames, one per record; on page 1 the idle-revs limit
// (two bytes at 60) follows when `withIdleRevs`.
QByteArray SettingsReadQueue(const ParamSet& params, int page, bool withIdleRevs);

// The value shown for stored value `raw` of record `k` of `page`: the fuel
// overlapping time in tenths of a second (raw / 120, to the nearest whole
// number); the T.P.S. type and the relay configuration 0 unless 1; the
// self-adapting T.P.S. 49 ("YES") outside the digits 48..50.
double ShownFromRaw(int page, int k, int64_t raw);

// The stored value for shown value `shown` (the overlap time x 120).
int64_t RawFromShown(int page, int k, double shown);

// A read reply of record `k` of `page` with stored value `raw`: the
// record's texts become the shown value and its raw values the stored one;
// on page 1, k 2 is the idle-revs limit. Answers the shown value.
double ApplySettingRead(ParamSet& params, int page, int k, int64_t raw);

// The record of the settings pages whose cells are `count` bytes from
// `address` (a write frame's cells): its page and index.
struct SettingRecord {
    int page = 0;
    int k = 0;
};
std::optional<SettingRecord> SettingRecordAt(const ParamSet& params, int address, int count);

// Stored value `raw` of record `k` of `page` read back from the ECU after a
// write in doubt: the record's current texts and raw value become it (the
// values read at opening, which a reset writes, stay). Answers the shown
// value.
double ApplySettingReadBack(ParamSet& params, int page, int k, int64_t raw);

// ---- writing

enum class SettingsWrite { Store, Reset, Default };

// One frame of a write sequence: record `record` gets stored value `raw`.
struct SettingWrite {
    int record = 0;
    int64_t raw = 0;
};

// The writes of a sequence. Store takes `shown`, the page's controls as
// numbers in record order (a list's index; the self-adapting T.P.S. as its
// index + 48), and `edited`, whether the technician changed each of them: a
// control nobody changed writes back the stored value its shown value came
// from (CurrentRaw). Reset writes the values read at opening, Default the
// defaults. On page 2 the duty cycle is written only when the relay
// configuration of the same source is 0.
std::vector<SettingWrite> PlanSettingsWrite(const ParamSet& params, int page, SettingsWrite kind,
                                            const std::vector<double>& shown = {},
                                            const std::vector<bool>& edited = {});

// "I" + address + byte count + the low 2 x ByteCount hex digits of `raw`
// (rounded, two's complement for a negative value).
QByteArray SettingWriteFrame(const SettingVar& record, int64_t raw);

QByteArray SettingsWriteQueue(const ParamSet& params, int page, const std::vector<SettingWrite>& writes);

// ---- page checks without the window

// The first of `values` outside its record's limits (both included), or -1.
int FirstOutOfLimits(std::span<const SettingVar> records, const std::vector<double>& values);

// The tank page's check over the seven values (empty, full, low fuel,
// level 1, level 2, level 3, extrafull): the field that fails first, or -1.
int TankCheckFailure(const std::array<double, 7>& values, double emptyMin, double extrafullMax);

// ---- the tank page's level bar (twips)

struct TankBar {
    double Y1 = 2040; // top end (level 255)
    double Y2 = 4005; // bottom end
};
constexpr double kMarkerHeight = 225;

// The Top of a level marker standing at `value` (0..255), and back.
double BarValueToY(float value, const TankBar& bar = {});
double BarYToValue(int16_t y, const TankBar& bar = {});

// A typed level i (2..6) is kept only between these bounds, both included
// (from the values the fields hold).
struct Bounds {
    double low = 0, high = 0;
};
Bounds TankTypingBounds(int field, const std::array<double, 7>& values, double extrafullMax);

// The five levels (fields 2..6) spread between an empty and a full value,
// as computed (the fields show them rounded; the markers stand at them).
std::array<float, 5> SpreadTankLevels(double empty, double full);

// Where marker k lands when dragged to `wanted`: held between its
// neighbours, the empty level's position `emptyTop` and the full level's
// `fullTop`, and the bar's top end.
double DragMarkerTop(int k, double wanted, const std::array<double, 5>& tops, double emptyTop, double fullTop,
                     const TankBar& bar = {});
