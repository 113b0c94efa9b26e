// The parameter address map: each kind of ECU, the variant rule of the lambda
// thresholds and the cells that records of different arrays share.
#include "core/ParamTypes.h"
#include "ecu/ParamMap.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {
namespace TAVO_TEST_FILE {

namespace {

// The place of one record: EEPROM address, byte count and RAM address, in that order; the
// defaulted equality lets whole vectors of places be compared at once.
struct Place {
    int ee, bytes, ram;
    bool operator==(const Place&) const = default;
};

// Reorders a record's fields into the Place order, so every table entry below reads {EEPROM,
// bytes, RAM}.
template <class Var> Place placeOf(const Var& v)
{
    return {v.EeAddr, v.ByteCount, v.RamAddr};
}

// One row of a table: the record's printed name, a getter that reads its place from a built set,
// and the place expected.
struct Expect {
    std::string record;
    std::function<Place(const ParamSet&)> get;
    Place place;
};

// Fills the first two fields of an Expect: the expression as text (for example "LambdaVars[0]")
// and a lambda that reads s.LambdaVars[0], so a row needs only its place after it.
#define REC(expr) #expr, [](const ParamSet& s) { return placeOf(s.expr); }

// Builds a fresh map for the variant and light flag and checks each field on its own, so a failure
// says which of the three differs and for which record.
void check(int variant, int light, const std::vector<Expect>& table)
{
    ParamSet set;
    BuildParameterMap(set, variant, light);
    for (const Expect& e : table) {
        const Place got = e.get(set);
        EXPECT_EQ(got.ee, e.place.ee) << e.record << " EEPROM";
        EXPECT_EQ(got.bytes, e.place.bytes) << e.record << " bytes";
        EXPECT_EQ(got.ram, e.place.ram) << e.record << " RAM";
    }
}

// Every record of a set, for the checks that hold for all of them.
void forEachRecord(ParamSet& s, const std::function<void(const std::string&, int16_t&, int16_t&, uint8_t&,
                                                         QString&, double&, QString&)>& f)
{
    // Visits every element of one array, named by the array and its index; the two map arrays are
    // passed row by row, so their elements carry only the column index, such as "PumpMapVars[1]"
    // in each row.
    auto all = [&](const char* name, auto& arr) {
        for (size_t i = 0; i < arr.size(); ++i)
            f(std::string(name) + "[" + std::to_string(i) + "]", arr[i].EeAddr, arr[i].RamAddr,
              arr[i].ByteCount, arr[i].Format, arr[i].MinValue, arr[i].CurrentText);
    };
    all("LambdaVars", s.LambdaVars);       all("TpsAxisVars", s.TpsAxisVars);
    all("RpmAxisVars", s.RpmAxisVars);     all("LeanCellVars", s.LeanCellVars);
    all("RichCellVars", s.RichCellVars);   all("CutOffVars", s.CutOffVars);
    all("IdleVars", s.IdleVars);           all("FullLoadVars", s.FullLoadVars);
    for (auto& row : s.FullLoadMapVars)    all("FullLoadMapVars", row);
    all("PumpVars", s.PumpVars);
    for (auto& row : s.PumpMapVars)        all("PumpMapVars", row);
    all("OverRevVars", s.OverRevVars);     all("FrequencyVars", s.FrequencyVars);
    all("StoichVars", s.StoichVars);       all("SelfAdaptVars", s.SelfAdaptVars);
    all("SwitchoverVars", s.SwitchoverVars); all("TankVars", s.TankVars);
    all("LambdaEmuVars", s.LambdaEmuVars); all("TpsSetVars", s.TpsSetVars);
    all("CutOffReentryVars", s.CutOffReentryVars);
    all("FullLoadInhibitVars", s.FullLoadInhibitVars);
}

// With variant 1 the lambda thresholds take their EEPROM bytes from map cell 0 (330 lean, 329
// rich) but keep RAM 384/383; records of different arrays share cells, for example TpsAxisVars[0]
// and CutOffVars[4] both at 20/366.
TEST(ParamMap, LightFamily)
{
    check(1, 1, {
        {REC(LambdaVars[0]), {330, 1, 384}}, // EEPROM of map cell 0, RAM of its own
        {REC(LambdaVars[1]), {329, 1, 383}},
        {REC(LeanCellVars[0]), {330, 1, 542}},
        {REC(RichCellVars[0]), {329, 1, 541}},
        {REC(LambdaVars[5]), {255, 1, 0}},
        {REC(TpsAxisVars[0]), {20, 1, 366}},  {REC(CutOffVars[4]), {20, 1, 366}},
        {REC(TpsAxisVars[4]), {21, 1, 367}},  {REC(FullLoadVars[2]), {21, 1, 367}},
        {REC(RpmAxisVars[3]), {52, 2, 99}},   {REC(OverRevVars[0]), {52, 2, 99}},
        {REC(IdleVars[3]), {40, 2, 185}},     {REC(FrequencyVars[2]), {40, 2, 185}},
        {REC(TpsAxisVars[3]), {322, 1, 575}},
        {REC(FullLoadMapVars[0][0]), {128, 2, 469}},
        {REC(FullLoadMapVars[0][1]), {130, 1, 471}},
        {REC(FullLoadMapVars[7][2]), {159, 1, 500}},
        {REC(PumpMapVars[4][1]), {217, 1, 510}},
        {REC(LeanCellVars[15]), {360, 1, 572}},
        {REC(PumpVars[3]), {10, 1, 574}},
        {REC(TpsSetVars[1]), {25, 1, 214}},
    });
    // With variant 0 the thresholds go back to EEPROM 80/81.
    check(0, 1, {
        {REC(LambdaVars[0]), {80, 1, 384}},
        {REC(LambdaVars[1]), {81, 1, 383}},
        {REC(TpsAxisVars[0]), {20, 1, 366}},
    });
}

// Unlike the light family, the thresholds also take the map cell's RAM (542/541, as
// LeanCellVars[0]), and the axes sit lower in RAM: 360 here against 366.
TEST(ParamMap, BaseFamilyVariantNotZero)
{
    check(1, 0, {
        {REC(LambdaVars[0]), {330, 1, 542}}, // the same cell as map cell 0, RAM too
        {REC(LambdaVars[1]), {329, 1, 541}},
        {REC(LeanCellVars[0]), {330, 1, 542}},
        {REC(RichCellVars[0]), {329, 1, 541}},
        {REC(LambdaVars[5]), {255, 1, 0}},
        {REC(TpsAxisVars[0]), {20, 1, 360}},  {REC(CutOffVars[4]), {20, 1, 360}},
        {REC(TpsAxisVars[4]), {21, 1, 361}},  {REC(FullLoadVars[2]), {21, 1, 361}},
        {REC(RpmAxisVars[3]), {52, 2, 96}},   {REC(OverRevVars[0]), {52, 2, 96}},
        {REC(IdleVars[3]), {40, 2, 171}},     {REC(FrequencyVars[2]), {40, 2, 171}},
        {REC(FullLoadMapVars[0][0]), {128, 2, 438}},
        {REC(FullLoadMapVars[7][2]), {159, 1, 469}},
        {REC(PumpMapVars[0][0]), {208, 1, 470}},
        {REC(StoichVars[1]), {88, 1, 227}},
        {REC(TpsSetVars[1]), {25, 1, 224}},
    });
}

TEST(ParamMap, BaseFamilyVariantZero)
{
    // The thresholds are at 80/81 with RAM 384/383, as in the light family.
    check(0, 0, {
        {REC(LambdaVars[0]), {80, 1, 384}},
        {REC(LambdaVars[1]), {81, 1, 383}},
        {REC(LeanCellVars[0]), {330, 1, 542}},
        {REC(LambdaVars[5]), {255, 1, 0}},
        // The map axes keep the addresses of the other variant; the records
        // that share their cells do not.
        {REC(TpsAxisVars[0]), {20, 1, 360}},  {REC(CutOffVars[4]), {20, 1, 366}},
        {REC(TpsAxisVars[4]), {21, 1, 361}},  {REC(FullLoadVars[2]), {21, 1, 367}},
        {REC(RpmAxisVars[3]), {52, 2, 96}},   {REC(OverRevVars[0]), {52, 2, 99}},
        {REC(IdleVars[3]), {40, 2, 185}},     {REC(FrequencyVars[2]), {40, 2, 185}},
        {REC(FullLoadMapVars[7][2]), {159, 1, 501}},
        {REC(PumpMapVars[4][1]), {217, 1, 511}},
        {REC(SelfAdaptVars[7]), {239, 1, 561}},
        {REC(CutOffReentryVars[0]), {237, 1, 573}},
    });
}

// Variants 1, 2 and -1 must give identical maps for each flag, so only zero against non-zero
// matters; light 5 with variant 0 then puts RpmAxisVars[3] at RAM 99, the light address, not the
// base family's 96.
TEST(ParamMap, AnyNonZeroVariantOrFlagCounts)
{
    for (int light : {0, 1}) {
        ParamSet one, two, minusOne;
        BuildParameterMap(one, 1, light);
        BuildParameterMap(two, 2, light);
        BuildParameterMap(minusOne, -1, light);
        std::vector<Place> a, b, c;
        forEachRecord(one, [&](auto&, int16_t& ee, int16_t& ram, uint8_t& n, auto&, auto&, auto&) { a.push_back({ee, n, ram}); });
        forEachRecord(two, [&](auto&, int16_t& ee, int16_t& ram, uint8_t& n, auto&, auto&, auto&) { b.push_back({ee, n, ram}); });
        forEachRecord(minusOne, [&](auto&, int16_t& ee, int16_t& ram, uint8_t& n, auto&, auto&, auto&) { c.push_back({ee, n, ram}); });
        EXPECT_EQ(a, b);
        EXPECT_EQ(a, c);
    }
    check(0, 5, {{REC(CutOffVars[4]), {20, 1, 366}}, {REC(RpmAxisVars[3]), {52, 2, 99}}});
}

TEST(ParamMap, EveryRecordIsPlacedAndOnlyItsAddressesChange)
{
    for (int light : {0, 1})
        for (int variant : {0, 1}) {
            ParamSet set;
            // Values that building must leave alone are preset here and checked afterwards,
            // showing that the builder writes only the addresses, byte count and format.
            forEachRecord(set, [](auto&, auto&, auto&, auto&, auto&, double& min, QString& text) {
                min = 7.5;
                text = "      42";
            });
            BuildParameterMap(set, variant, light);
            // A second build over an already built copy must give the same places, so building
            // twice changes nothing.
            ParamSet again = set;
            BuildParameterMap(again, variant, light);
            int count = 0;
            std::vector<Place> first, second;
            forEachRecord(set, [&](const std::string& name, int16_t& ee, int16_t& ram, uint8_t& n,
                                   QString& format, double& min, QString& text) {
                ++count;
                first.push_back({ee, n, ram});
                EXPECT_EQ(format, "#0") << name;
                EXPECT_TRUE(n == 1 || n == 2) << name;
                // Each record lies inside the 512 bytes of EEPROM: a 2-byte record may start at
                // 510 but not at 511.
                EXPECT_TRUE(ee >= 0 && ee + n <= 512) << name;
                // LambdaVars[5] is the one record with no RAM address, as the tables above show
                // with {255, 1, 0}.
                if (name == "LambdaVars[5]")
                    EXPECT_EQ(ram, 0);
                else
                    EXPECT_NE(ram, 0) << name;
                EXPECT_EQ(min, 7.5) << name;
                EXPECT_EQ(text, "      42") << name;
            });
            forEachRecord(again, [&](auto&, int16_t& ee, int16_t& ram, uint8_t& n, auto&, auto&, auto&) {
                second.push_back({ee, n, ram});
            });
            // The record count of each array in the order forEachRecord visits them, with the rows
            // of a map summed (24 and 10); the total is 140 for every flag and variant.
            EXPECT_EQ(count, 6 + 5 + 4 + 16 + 16 + 6 + 5 + 6 + 24 + 4 + 10 + 2 + 3 + 3 + 11 + 5 + 7 + 2 + 2 + 1 + 2);
            EXPECT_EQ(first, second);
        }
}

} // namespace

#undef REC

} // namespace TAVO_TEST_FILE
} // namespace
