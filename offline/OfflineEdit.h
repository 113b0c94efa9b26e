// Field rules of the offline editor that need no window: the tank levels
// recomputed from the empty and full levels, the bounds of the levels in
// between, and the control frequency at idle on its two scales (the 1..10
// position of the idle tab's scroll bar, and the stored number the
// control-frequency tab shows).
#pragma once
#include <QString>
#include <array>

struct TuneVar;

namespace offline {

// The seven tank-level texts (empty, full, reserve, level 1, 2, 3,
// extra-full, as ValSerb(0..6)) with reserve, the three levels and
// extra-full recomputed from empty and full: reserve 5 % and extra-full 6 %
// of the span from empty to full beyond them (extra-full at most
// `extraFullMax`), the three levels a quarter of the rest apart, each from
// the text written before it. Single precision, as the levels always were.
std::array<QString, 7> RecomputedTankLevels(const std::array<QString, 7>& levels, double extraFullMax);

// Whether level `index` (2..6) lies within its neighbours' present values
// (both ends allowed): reserve between empty and level 1, level 1 between
// reserve and level 2, level 2 between levels 1 and 3, level 3 between
// level 2 and extra-full, extra-full between full and `extraFullMax`.
bool TankLevelInBounds(int index, double value, const std::array<QString, 7>& levels, double extraFullMax);

// The idle control frequency: stored number (1000 .. 100) to the position
// 1..10 (rounded, halves to the even neighbour, kept within the record's
// limits) and back.
int IdlePositionOfRaw(double raw, const TuneVar& idle);
double IdleRawOfPosition(double position, const TuneVar& idle);

} // namespace offline
