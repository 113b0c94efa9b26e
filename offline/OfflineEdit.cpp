/*
 * Edit rules for the offline editor's tank-level and idle-frequency fields. `RecomputedTankLevels`
 * derives five tank texts from the empty and full levels, and `TankLevelInBounds` checks one level
 * against its neighbours. The two idle functions map between the stored number and the scroll-bar
 * position, both through `span`.
 */
#include "offline/OfflineEdit.h"

#include "core/ParamTypes.h"
#include "core/Vb.h"
#include "offline/OfflineDecode.h"

#include <algorithm>

namespace offline {

namespace {

double span(const TuneVar& idle)
{
    const double s = idle.MaxValue - idle.MinValue;
    // A record whose limits are equal would divide by zero below, so a span of 9 (the width of
    // 1..10) is used instead.
    return s != 0 ? s : 9;
}

} // namespace

std::array<QString, 7> RecomputedTankLevels(const std::array<QString, 7>& levels, double extraFullMax)
{
    std::array<QString, 7> out = levels;
    const float empty = float(vb::Val(levels[0]));
    const float full = float(vb::Val(levels[1]));
    const float s = full - empty;
    out[2] = OfflineValueText(empty + 0.05f * s);
    out[6] = OfflineValueText(std::min(full + 0.06f * s, float(extraFullMax)));
    // The step comes from the reserve as written back to text, so its rounding carries into the
    // levels. For example, empty 10 and full 50 give reserve 12, d = 38, levels 21.5, 31 and 40.5,
    // and extra-full 52.4 capped at `extraFullMax`.
    const float d = full - float(vb::Val(out[2]));
    for (int k = 3; k <= 5; ++k)
        out[k] = OfflineValueText(float(vb::Val(out[k - 1])) + 0.25f * d);
    return out;
}

bool TankLevelInBounds(int index, double value, const std::array<QString, 7>& levels, double extraFullMax)
{
    auto at = [&levels](int k) { return vb::Val(levels[k]); };
    double low = 0, high = 0;
    switch (index) {
    case 2: low = at(0), high = at(3); break;
    case 3: low = at(2), high = at(4); break;
    case 4: low = at(3), high = at(5); break;
    case 5: low = at(4), high = at(6); break;
    case 6: low = at(1), high = extraFullMax; break;
    default: return true;
    }
    return value >= low && value <= high;
}

int IdlePositionOfRaw(double raw, const TuneVar& idle)
{
    // With span 9, raw 1000 gives 1 + 0 = 1, and raw 100 gives 1 + 900 * 9 / 900 = 10.
    const double position = std::clamp(1 + (1000 - raw) * span(idle) / 900, idle.MinValue, idle.MaxValue);
    return int(vb::RoundHalfEven(position));
}

double IdleRawOfPosition(double position, const TuneVar& idle)
{
    // This is the inverse of the line above before its clamp and rounding: position 10 with span 9
    // gives 1000 - 9 / 9 * 900 = 100.
    return 1000 - (position - 1) / span(idle) * 900;
}

} // namespace offline
