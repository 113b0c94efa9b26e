#include "ecu/ParamMap.h"

#include <cstddef>

namespace {

// One record's place in the ECU. The EEPROM address is the same for every
// kind of ECU except the two lambda thresholds of normal driving, which move
// onto map cell 0 when the variant is not 0. RAM addresses follow three
// rules: light family (any variant); base family, variant not 0; base
// family, variant 0.
struct MapRow {
    int16_t eeVariant0;
    int16_t eeVariantN;
    uint8_t bytes;
    int16_t ramLight;
    int16_t ramBaseN;
    int16_t ramBase0;
};

constexpr MapRow row(int ee, int bytes, int light, int baseN, int base0)
{
    return {int16_t(ee), int16_t(ee), uint8_t(bytes), int16_t(light), int16_t(baseN), int16_t(base0)};
}

constexpr MapRow rowByVariant(int ee0, int eeN, int bytes, int light, int baseN, int base0)
{
    return {int16_t(ee0), int16_t(eeN), uint8_t(bytes), int16_t(light), int16_t(baseN), int16_t(base0)};
}

// "Same cell" marks a record that shares its EEPROM cell with a record of
// another array: writing either changes both.

//                                    EEPROM     bytes RAM light  base var!=0  base var 0
constexpr MapRow kLambda[] = {
    rowByVariant(80, 330,       1,    384,       542,         384), // 0 lean threshold, normal driving
    rowByVariant(81, 329,       1,    383,       541,         383), // 1 rich threshold, normal driving
    row(224,                    1,    422,       416,         423), // 2 control-frequency doubling steps
    row(232,                    1,    421,       415,         422), // 3 steps per check
    row(64,                     1,    156,       146,         156), // 4 stepper reset position
    row(255,                    1,      0,         0,           0), // 5 control mode (0 map, else standard); no RAM copy
};

constexpr MapRow kTpsAxis[] = {
    row(20,  1, 366, 360, 360), // 0 breakpoint 0; same cell as CutOffVars[4]
    row(320, 1, 573, 573, 573), // 1
    row(321, 1, 574, 574, 574), // 2
    row(322, 1, 575, 575, 575), // 3
    row(21,  1, 367, 361, 361), // 4 breakpoint 4; same cell as FullLoadVars[2]
};

constexpr MapRow kRpmAxis[] = {
    row(323, 2, 218, 218, 218), // 0
    row(325, 2, 220, 220, 220), // 1
    row(327, 2, 222, 222, 222), // 2
    row(52,  2,  99,  96,  96), // 3 breakpoint 3; same cell as OverRevVars[0]
};

// Map cell i (0..15), one byte each, the same RAM address under every rule.
constexpr MapRow leanCell(int i) { return row(330 + 2 * i, 1, 542 + 2 * i, 542 + 2 * i, 542 + 2 * i); }
constexpr MapRow richCell(int i) { return row(329 + 2 * i, 1, 541 + 2 * i, 541 + 2 * i, 541 + 2 * i); }

constexpr MapRow kCutOff[] = {
    row(227, 1, 427, 421, 428), // 0 step position during cut-off
    row(226, 1, 424, 418, 425), // 1 cut-off reset, % of the control reset
    row(56,  2, 103, 100, 103), // 2 activation RPM
    row(62,  2, 105, 102, 105), // 3 exit RPM
    row(20,  1, 366, 360, 366), // 4 T.P.S. for entry; same cell as TpsAxisVars[0]
    row(22,  1, 369, 363, 369), // 5 T.P.S. for exit
};

constexpr MapRow kIdle[] = {
    row(60,  2,  87,  86,  87), // 0 RPM for entering idle
    row(82,  1, 386, 376, 386), // 1 lean threshold at idle
    row(83,  1, 385, 375, 385), // 2 rich threshold at idle
    row(40,  2, 185, 171, 185), // 3 control frequency at idle; same cell as FrequencyVars[2]
    row(233, 1, 426, 420, 427), // 4 steps per check at idle
};

constexpr MapRow kFullLoad[] = {
    row(228, 1, 432, 426, 433), // 0 entry mode
    row(229, 1, 433, 427, 434), // 1 control mode
    row(21,  1, 367, 361, 367), // 2 T.P.S. for entering; same cell as TpsAxisVars[4]
    row(23,  1, 368, 362, 368), // 3 T.P.S. for leaving
    row(84,  1, 388, 378, 388), // 4 lean threshold at full load
    row(85,  1, 387, 377, 387), // 5 rich threshold at full load
};

// Full-load map row r (0..7): RPM, T.P.S., step.
constexpr MapRow fullLoadMap(int r, int column)
{
    switch (column) {
    case 0: return row(128 + 4 * r, 2, 469 + 4 * r, 438 + 4 * r, 470 + 4 * r);
    case 1: return row(130 + 4 * r, 1, 471 + 4 * r, 440 + 4 * r, 472 + 4 * r);
    default: return row(131 + 4 * r, 1, 472 + 4 * r, 441 + 4 * r, 473 + 4 * r);
    }
}

constexpr MapRow kPump[] = {
    row(221, 1, 360, 354, 360), // 0 T.P.S. increase that starts pumping
    row(220, 1, 556, 522, 557), // 1 time for the increase
    row(222, 2, 557, 523, 558), // 2 inhibiting time
    row(10,  1, 574, 539, 575), // 3 pumping type
};

// Pumping map row r (0..4): RPM / 256, steps.
constexpr MapRow pumpMap(int r, int column)
{
    return column == 0 ? row(208 + 2 * r, 1, 501 + 2 * r, 470 + 2 * r, 502 + 2 * r)
                       : row(209 + 2 * r, 1, 502 + 2 * r, 471 + 2 * r, 503 + 2 * r);
}

constexpr MapRow kOverRev[] = {
    row(52, 2,  99,  96,  99), // 0 RPM for switching to petrol; same cell as RpmAxisVars[3]
    row(54, 2, 101,  98, 101), // 1 RPM for switching back to gas
};

constexpr MapRow kFrequency[] = {
    row(36, 2, 181, 167, 181), // 0 normal control frequency
    row(38, 2, 183, 169, 183), // 1 second control frequency
    row(40, 2, 185, 171, 185), // 2 at idle; same cell as IdleVars[3]
};

constexpr MapRow kStoich[] = {
    row(87, 1, 394, 385, 395), // 0 "NcLamSt : "
    row(88, 1, 216, 227, 217), // 1 "NcLamRr : "
    row(89, 1, 215, 226, 216), // 2 "NcLamMm : "
};

constexpr MapRow kSelfAdapt[] = {
    row(192, 1, 522, 491, 523), // 0 type (0, 170 or 255)
    row(193, 1, 539, 508, 540), // 1 reset deviation (DelSA)
    row(202, 2, 207, 193, 208), // 2 count 1 outside DelSA
    row(194, 1, 561, 526, 562), // 3 threshold 1 of the index
    row(204, 2, 209, 195, 210), // 4 count 2 outside DelSA
    row(195, 1, 562, 527, 563), // 5 threshold 2 of the index
    row(206, 2, 211, 197, 212), // 6 count 3 outside DelSA
    row(239, 1, 560, 525, 561), // 7 self-adaptivity index
    row(196, 1, 521, 490, 522), // 8 step
    row(200, 1, 524, 493, 525), // 9 maximum reset
    row(201, 1, 525, 494, 526), // 10 minimum reset
};

constexpr MapRow kSwitchover[] = {
    row(24,  1, 551, 519, 552), // 0 T.P.S. for the switchover to gas
    row(58,  2,  89,  88,  89), // 1 engine RPM for the switchover
    row(6,   2, 177, 163, 177), // 2 fuel overlap time
    row(238, 1, 571, 536, 572), // 3 reset waiting time after the switchover
    row(122, 2, 202, 188, 203), // 4 switchover inhibiting time
};

constexpr MapRow kTank[] = {
    row(112, 1, 411, 406, 412), // 0 empty
    row(118, 1, 416, 411, 417), // 1 full (80 %)
    row(113, 1, 412, 407, 413), // 2 reserve
    row(114, 1, 413, 408, 414), // 3 level 1
    row(115, 1, 414, 409, 415), // 4 level 2
    row(116, 1, 415, 410, 416), // 5 level 3
    row(117, 1, 417, 412, 418), // 6 extra-full
};

constexpr MapRow kLambdaEmu[] = {
    row(2,   1, 174, 160, 174), // 0 relay configuration
    row(191, 1, 537, 506, 538), // 1 emulated lambda duty cycle
};

constexpr MapRow kTpsSet[] = {
    row(16, 1, 362, 356, 362), // 0 T.P.S. type
    row(25, 1, 214, 224, 215), // 1 self-adapting T.P.S. (character code of a digit, 48 = no)
};

constexpr MapRow kCutOffReentry[] = {
    row(237, 1, 572, 537, 573), // 0 go to reset after cut-off
};

constexpr MapRow kFullLoadInhibit[] = {
    row(124, 2, 198, 184, 199), // 0 start of the inhibition at start-up
    row(126, 2, 200, 186, 201), // 1 duration of the inhibition
};

enum class RamRule { Light, BaseVariantN, BaseVariant0 };

template <class Var>
void place(Var& var, const MapRow& r, RamRule rule, bool variantN)
{
    var.EeAddr = variantN ? r.eeVariantN : r.eeVariant0;
    switch (rule) {
    case RamRule::Light: var.RamAddr = r.ramLight; break;
    case RamRule::BaseVariantN: var.RamAddr = r.ramBaseN; break;
    case RamRule::BaseVariant0: var.RamAddr = r.ramBase0; break;
    }
    var.ByteCount = r.bytes;
    var.Format = QStringLiteral("#0");
}

template <class Var, std::size_t N>
void placeAll(std::array<Var, N>& vars, const MapRow (&rows)[N], RamRule rule, bool variantN)
{
    for (std::size_t i = 0; i < N; ++i)
        place(vars[i], rows[i], rule, variantN);
}

} // namespace

void BuildParameterMap(ParamSet& set, int variant, int lightFlag)
{
    const bool variantN = variant != 0;
    const RamRule rule = lightFlag != 0 ? RamRule::Light
                         : variantN     ? RamRule::BaseVariantN
                                        : RamRule::BaseVariant0;

    placeAll(set.LambdaVars, kLambda, rule, variantN);
    placeAll(set.TpsAxisVars, kTpsAxis, rule, variantN);
    placeAll(set.RpmAxisVars, kRpmAxis, rule, variantN);
    for (int i = 0; i < 16; ++i) {
        place(set.LeanCellVars[i], leanCell(i), rule, variantN);
        place(set.RichCellVars[i], richCell(i), rule, variantN);
    }
    placeAll(set.CutOffVars, kCutOff, rule, variantN);
    placeAll(set.IdleVars, kIdle, rule, variantN);
    placeAll(set.FullLoadVars, kFullLoad, rule, variantN);
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 3; ++c)
            place(set.FullLoadMapVars[r][c], fullLoadMap(r, c), rule, variantN);
    placeAll(set.PumpVars, kPump, rule, variantN);
    for (int r = 0; r < 5; ++r)
        for (int c = 0; c < 2; ++c)
            place(set.PumpMapVars[r][c], pumpMap(r, c), rule, variantN);
    placeAll(set.OverRevVars, kOverRev, rule, variantN);
    placeAll(set.FrequencyVars, kFrequency, rule, variantN);
    placeAll(set.StoichVars, kStoich, rule, variantN);
    placeAll(set.SelfAdaptVars, kSelfAdapt, rule, variantN);
    placeAll(set.SwitchoverVars, kSwitchover, rule, variantN);
    placeAll(set.TankVars, kTank, rule, variantN);
    placeAll(set.LambdaEmuVars, kLambdaEmu, rule, variantN);
    placeAll(set.TpsSetVars, kTpsSet, rule, variantN);
    placeAll(set.CutOffReentryVars, kCutOffReentry, rule, variantN);
    placeAll(set.FullLoadInhibitVars, kFullLoadInhibit, rule, variantN);
}
