/*
 * Converts the settings pages' records between the ECU's raw EEPROM values and the numbers the
 * window shows, and plans a page's reads and writes. PageRecords gives a page's records from the
 * parameter set. A read fills both the initial and the current value of a record, while a
 * read-back fills only the current one. A write plan draws on the typed values, the initial values
 * or the defaults before it becomes 'I' frames. The rest covers the tank page's checks and the
 * level bar's geometry, where a value of 0..255 maps to a height.
 */
#include "settings/SettingsModel.h"

#include "core/Commands.h"
#include "core/PageChecks.h"
#include "core/ParamPage.h"
#include "core/SharedEcu.h"
#include "core/Vb.h"

#include <algorithm>

SHARED_STATE(SharedEcu);

namespace {

constexpr int kOverlapPage = 0, kOverlapRecord = 2; // fuel overlapping time: stored x 120
constexpr int kIdleRevsAddress = 60;

// An unknown page gives an empty span, so every loop over it does nothing.
template <class Set, class Var>
std::span<Var> recordsOf(Set& p, int page)
{
    switch (page) {
    case 0: return p.SwitchoverVars;
    case 1: return p.TpsSetVars;
    case 2: return p.LambdaEmuVars;
    case 3: return p.TankVars;
    case 4: return p.CutOffReentryVars;
    case 5: return p.FullLoadInhibitVars;
    default: return {};
    }
}

bool isOverlap(int page, int k)
{
    return page == kOverlapPage && k == kOverlapRecord;
}

} // namespace

std::span<SettingVar> PageRecords(ParamSet& params, int page)
{
    return recordsOf<ParamSet, SettingVar>(params, page);
}

std::span<const SettingVar> PageRecords(const ParamSet& params, int page)
{
    return recordsOf<const ParamSet, const SettingVar>(params, page);
}

QString SettingText(double value)
{
    return vb::RightAlign(vb::FormatInt(value), 8);
}

double SettingNumber(const QString& text)
{
    return vb::Val(text);
}

// ---------------------------------------------------------------- reading

QByteArray SettingsReadQueue(const ParamSet& params, int page, bool withIdleRevs)
{
    QByteArray queue;
    for (const SettingVar& v : PageRecords(params, page))
        queue += CommandFrame('L', v.EeAddr, v.ByteCount);
    // The idle-revs read follows the page's last record, so its reply arrives with an index equal
    // to the page's count, and ApplySettingRead stores it in IdleRevsLimit.
    if (page == 1 && withIdleRevs)
        queue += CommandFrame('L', kIdleRevsAddress, 2);
    return queue;
}

double ShownFromRaw(int page, int k, int64_t raw)
{
    // The value is stored times 120, so raw 600 shows as 5; the quotient passes through its
    // integer text so that it matches what the field shows.
    if (isOverlap(page, k))
        return vb::Val(vb::FormatInt(double(raw) / 120.0));
    // Record 0 of pages 1 and 2 has two states: only raw 1 shows as 1 and any other value as 0.
    // Record 1 of page 1 keeps 48..50 and shows anything else as 49.
    if ((page == 1 || page == 2) && k == 0)
        return raw == 1 ? 1 : 0;
    if (page == 1 && k == 1)
        return raw >= 48 && raw <= 50 ? double(raw) : 49;
    return double(raw);
}

int64_t RawFromShown(int page, int k, double shown)
{
    const double raw = isOverlap(page, k) ? shown * 120 : shown;
    // A shown 5 in the overlap record becomes raw 600; other records are only rounded half to
    // even.
    return vb::RoundHalfEven(raw);
}

double ApplySettingRead(ParamSet& params, int page, int k, int64_t raw)
{
    auto records = PageRecords(params, page);
    if (k < 0 || k >= int(records.size())) {
        if (page == 1 && k == int(records.size()))
            S.IdleRevsLimit = double(raw);
        return double(raw);
    }
    SettingVar& v = records[k];
    const double shown = ShownFromRaw(page, k, raw);
    v.InitialText = SettingText(shown);
    v.CurrentText = v.InitialText;
    v.InitialRaw = int32_t(raw);
    v.CurrentRaw = int32_t(raw);
    return shown;
}

std::optional<SettingRecord> SettingRecordAt(const ParamSet& params, int address, int count)
{
    for (int page = 0; page < kSettingsPages; ++page) {
        const auto records = PageRecords(params, page);
        for (int k = 0; k < int(records.size()); ++k)
            if (records[k].EeAddr == address && records[k].ByteCount == count)
                return SettingRecord{page, k};
    }
    return std::nullopt;
}

double ApplySettingReadBack(ParamSet& params, int page, int k, int64_t raw)
{
    const double shown = ShownFromRaw(page, k, raw);
    auto records = PageRecords(params, page);
    if (k < 0 || k >= int(records.size()))
        return shown;
    // Only the current value follows the read-back, so a Reset still returns to the values read
    // when the page opened.
    SettingVar& v = records[k];
    v.CurrentText = SettingText(shown);
    v.CurrentRaw = int32_t(raw);
    return shown;
}

// ---------------------------------------------------------------- writing

std::vector<SettingWrite> PlanSettingsWrite(const ParamSet& params, int page, SettingsWrite kind,
                                            const std::vector<double>& shown, const std::vector<bool>& edited)
{
    const auto records = PageRecords(params, page);
    const int count = int(records.size());
    std::vector<SettingWrite> writes;

    auto sourceValue = [&](int k) -> double {
        switch (kind) {
        case SettingsWrite::Store: return k < int(shown.size()) ? shown[k] : 0;
        case SettingsWrite::Reset: return SettingNumber(records[k].InitialText);
        case SettingsWrite::Default: return SettingNumber(records[k].DefaultText);
        }
        return 0;
    };

    for (int k = 0; k < count; ++k) {
        // The duty cycle goes only with the relay configuration "NP".
        if (page == 2 && k == 1 && sourceValue(0) != 0)
            continue;
        const SettingVar& v = records[k];
        const double value = sourceValue(k);
        int64_t raw = RawFromShown(page, k, value);
        switch (kind) {
        case SettingsWrite::Store:
            // An untouched record writes the raw it holds, not one rebuilt from its text: a raw 47
            // in page 1 record 1 shows as 49, and rebuilding it would write 49. A negative raw
            // means nothing was read, so the typed value is used.
            if (v.CurrentRaw >= 0 && !(k < int(edited.size()) && edited[k]))
                raw = v.CurrentRaw;
            break;
        case SettingsWrite::Reset:
            if (v.InitialRaw >= 0)
                raw = v.InitialRaw;
            break;
        case SettingsWrite::Default:
            break;
        }
        writes.push_back({k, raw});
    }
    return writes;
}

QByteArray SettingWriteFrame(const SettingVar& record, int64_t raw)
{
    const QString data = vb::HexBytes(static_cast<uint32_t>(raw), record.ByteCount);
    return CommandFrame('I', record.EeAddr, record.ByteCount, data.toLatin1());
}

QByteArray SettingsWriteQueue(const ParamSet& params, int page, const std::vector<SettingWrite>& writes)
{
    const auto records = PageRecords(params, page);
    QByteArray queue;
    for (const SettingWrite& w : writes)
        if (w.record >= 0 && w.record < int(records.size()))
            queue += SettingWriteFrame(records[w.record], w.raw);
    return queue;
}

// ---------------------------------------------------------------- checks

int FirstOutOfLimits(std::span<const SettingVar> records, const std::vector<double>& values)
{
    // Only the shorter of the two lists is checked; the result is -1 when every checked value lies
    // within its record's MinValue..MaxValue.
    const int count = std::min(int(records.size()), int(values.size()));
    for (int i = 0; i < count; ++i)
        if (values[i] < records[i].MinValue || values[i] > records[i].MaxValue)
            return i;
    return -1;
}

int TankCheckFailure(const std::array<double, 7>& v, double emptyMin, double extrafullMax)
{
    // The tank page's check itself, on these values and limits.
    ParamSet limits;
    // The shared tank check needs only these two limits. Its controls ValSerb(k) read v[k], and
    // the first fault is mapped back to its level.
    limits.TankVars[0].MinValue = emptyMin;
    limits.TankVars[6].MaxValue = extrafullMax;
    auto level = [](const ControlRef& c) {
        for (int k = 0; k < 7; ++k)
            if (c.name == ControlName("ValSerb", k))
                return k;
        throw UnknownControl(c.name, QStringLiteral("the tank levels"));
    };
    const PageCheck check =
        CheckParamPage(CheckedPage::Tank, limits, {}, [&](const ControlRef& c) { return v[level(c)]; });
    return check.ok() ? -1 : level(check.faults.front().control);
}

// ---------------------------------------------------------------- tank bar

namespace {
double barSpan(const TankBar& bar)
{
    return double(vb::RoundHalfEven(bar.Y2 - bar.Y1 - kMarkerHeight));
}
} // namespace

double BarValueToY(float value, const TankBar& bar)
{
    // Y grows downward: value 0 puts the marker's top one marker height above Y2, and 255 puts it
    // barSpan higher.
    return bar.Y2 - kMarkerHeight - double(value) * barSpan(bar) / 255.0;
}

double BarYToValue(int16_t y, const TankBar& bar)
{
    const double h = barSpan(bar);
    if (h == 0)
        return 0;
    return (bar.Y2 - kMarkerHeight - y) * 255.0 / h;
}

Bounds TankTypingBounds(int field, const std::array<double, 7>& v, double extrafullMax)
{
    // Fields 2..5 lie between their neighbours, except that v[0] is the floor for field 2. Field 6
    // lies between v[1] and extrafullMax, and fields 0 and 1 get 0..0.
    switch (field) {
    case 2: return {v[0], v[3]};
    case 3: return {v[2], v[4]};
    case 4: return {v[3], v[5]};
    case 5: return {v[4], v[6]};
    case 6: return {v[1], extrafullMax};
    default: return {0, 0};
    }
}

std::array<float, 5> SpreadTankLevels(double emptyValue, double fullValue)
{
    const float empty = float(emptyValue), full = float(fullValue);
    const float span = full - empty;
    // Each level starts from the previous one as its integer text shows it: empty 0 and full 80
    // give low fuel 4, step 76, levels 23, 42 and 61, and extrafull 84.8, capped at 255.
    auto shown = [](float v) { return float(vb::Val(vb::FormatInt(v))); };

    const float lowFuel = empty + 0.05f * span;
    const float extrafull = std::min(full + 0.06f * span, 255.0f);
    const float step = full - shown(lowFuel);
    const float level1 = shown(lowFuel) + 0.25f * step;
    const float level2 = shown(level1) + 0.25f * step;
    const float level3 = shown(level2) + 0.25f * step;
    return {lowFuel, level1, level2, level3, extrafull};
}

double DragMarkerTop(int k, double wanted, const std::array<double, 5>& tops, double emptyTop, double fullTop,
                     const TankBar& bar)
{
    if (k == 4) {
        // The extrafull marker: not above the bar's top end, not below the full level.
        if (wanted < bar.Y1)
            return bar.Y1;
        if (wanted > fullTop)
            return fullTop;
        return wanted;
    }
    // Tops grow downward, so marker k stays between the marker below it (the empty top for marker
    // 0) and the one above it (the full top for marker 3). With lower 3000 and upper 2500, a
    // wanted 3100 gives 3000.
    const double lower = k == 0 ? emptyTop : tops[k - 1];
    const double upper = k == 3 ? fullTop : tops[k + 1];
    if (wanted > lower)
        return lower;
    if (wanted < upper)
        return upper;
    return wanted;
}
