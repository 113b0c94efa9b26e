// The settings pages without their window: shown values of stored values,
// write frames (raw values kept, low bytes only), the tank page's bar,
// spread, typing bounds, drag limits and check.
#include "core/SharedEcu.h"
#include "core/Vb.h"
#include "ecu/Decoder.h"
#include "settings/SettingsModel.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

namespace {
namespace TAVO_TEST_FILE {

SHARED_STATE(SharedEcu);

namespace {

QString Body(const QByteArray& frame)
{
    return QString::fromLatin1(frame.mid(1, frame.size() - 2));
}

QStringList Frames(const QByteArray& queue)
{
    QStringList out;
    for (const QByteArray& part : queue.split('\x03'))
        if (!part.isEmpty())
            out << QString::fromLatin1(part.mid(1));
    return out;
}

// A decoded image: addresses, limits and defaults of the settings records.
class SettingsModel : public ::testing::Test {
protected:
    void SetUp() override
    {
        memory[18] = 20;
        memory[19] = char(230);
        decode();
    }
    void decode() { DecodeEepromText(memory.toHex().toUpper()); }
    TestEnv env;
    QByteArray memory = QByteArray(512, '\0');
};

} // namespace

TEST_F(SettingsModel, StoredValuesAsTheyAreShown)
{
    struct Case {
        int page, k;
        int64_t raw;
        double shown;
    };
    const Case cases[] = {
        {0, 2, 650, 5},  {0, 2, 1200, 10}, {0, 2, 180, 2},  {0, 2, 660, 6}, // overlap / 120, halves up
        {0, 0, 300, 300},                                                   // as stored
        {1, 0, 7, 0},    {1, 0, 1, 1},     {1, 0, 0, 0},                     // T.P.S. type
        {1, 1, 51, 49},  {1, 1, 0, 49},    {1, 1, 47, 49},  {1, 1, 48, 48}, {1, 1, 50, 50}, // self-adapting
        {2, 0, 3, 0},    {2, 0, 1, 1},     {2, 1, 46, 46},                  // relay, duty cycle
    };
    for (const Case& c : cases)
        EXPECT_EQ(ShownFromRaw(c.page, c.k, c.raw), c.shown) << c.page << "/" << c.k << " raw " << c.raw;

    // The read keeps the stored value beside the shown one.
    ParamSet& p = S.EcuParams;
    EXPECT_EQ(ApplySettingRead(p, 0, 2, 650), 5);
    EXPECT_EQ(p.SwitchoverVars[2].InitialText, "       5");
    EXPECT_EQ(p.SwitchoverVars[2].CurrentText, "       5");
    EXPECT_EQ(p.SwitchoverVars[2].InitialRaw, 650);
    ApplySettingRead(p, 1, 0, 7);
    EXPECT_EQ(p.TpsSetVars[0].InitialText, "       0");
    EXPECT_EQ(p.TpsSetVars[0].CurrentRaw, 7);
    ApplySettingRead(p, 1, 2, 1800); // the idle-revs limit: no record
    EXPECT_EQ(S.IdleRevsLimit, 1800);
}

TEST_F(SettingsModel, ReadFramesPerPage)
{
    const ParamSet& p = S.EcuParams;
    EXPECT_EQ(Frames(SettingsReadQueue(p, 0, false)),
              QStringList({"L024001", "L058002", "L006002", "L238001", "L122002"}));
    EXPECT_EQ(Frames(SettingsReadQueue(p, 1, false)), QStringList({"L016001", "L025001"}));
    EXPECT_EQ(Frames(SettingsReadQueue(p, 1, true)), QStringList({"L016001", "L025001", "L060002"}));
    EXPECT_EQ(Frames(SettingsReadQueue(p, 2, true)), QStringList({"L002001", "L191001"}));
    EXPECT_EQ(Frames(SettingsReadQueue(p, 3, false)),
              QStringList({"L112001", "L118001", "L113001", "L114001", "L115001", "L116001", "L117001"}));
    EXPECT_EQ(Frames(SettingsReadQueue(p, 4, false)), QStringList({"L237001"}));
    EXPECT_EQ(Frames(SettingsReadQueue(p, 5, false)), QStringList({"L124002", "L126002"}));
}

TEST_F(SettingsModel, WriteFramesCarryTheLowBytes)
{
    const ParamSet& p = S.EcuParams;
    EXPECT_EQ(Body(SettingWriteFrame(p.TankVars[0], 300)), "I1120012C");
    EXPECT_EQ(Body(SettingWriteFrame(p.SwitchoverVars[2], 720)), "I00600202D0");
    EXPECT_EQ(Body(SettingWriteFrame(p.FullLoadInhibitVars[0], 65537)), "I1240020001");
    EXPECT_EQ(Body(SettingWriteFrame(p.TankVars[0], -1)), "I112001FF");
}

TEST_F(SettingsModel, WritesKeepTheStoredValuesNobodyChanged)
{
    ParamSet& p = S.EcuParams;
    const int64_t page0[5] = {100, 2000, 650, 10, 4};
    for (int k = 0; k < 5; ++k)
        ApplySettingRead(p, 0, k, page0[k]);
    ApplySettingRead(p, 1, 0, 7);
    ApplySettingRead(p, 1, 1, 51);
    ApplySettingRead(p, 2, 0, 1);
    ApplySettingRead(p, 2, 1, 46);

    auto queue = [&](int page, SettingsWrite kind, const std::vector<double>& shown = {},
                     const std::vector<bool>& edited = {}) {
        return Frames(SettingsWriteQueue(p, page, PlanSettingsWrite(p, page, kind, shown, edited)));
    };
    // Reset: the values as read, not re-encoded from what is shown.
    EXPECT_EQ(queue(0, SettingsWrite::Reset),
              QStringList({"I02400164", "I05800207D0", "I006002028A", "I2380010A", "I1220020004"}));
    EXPECT_EQ(queue(1, SettingsWrite::Reset), QStringList({"I01600107", "I02500133"}));
    // Store: a control nobody changed writes back its stored value, a changed
    // one its own (even when it shows the same).
    EXPECT_EQ(queue(0, SettingsWrite::Store, {100, 2000, 5, 10, 4}).at(2), "I006002028A");
    EXPECT_EQ(queue(0, SettingsWrite::Store, {100, 2000, 6, 10, 4}, {false, false, true}).at(2), "I00600202D0");
    EXPECT_EQ(queue(0, SettingsWrite::Store, {100, 2000, 5, 10, 4}, {false, false, true}).at(2), "I0060020258");
    EXPECT_EQ(queue(1, SettingsWrite::Store, {0, 49}), QStringList({"I01600107", "I02500133"}));
    EXPECT_EQ(queue(1, SettingsWrite::Store, {1, 50}, {true, true}), QStringList({"I01600101", "I02500132"}));
    // The duty cycle goes only with the relay "NP" of the same source.
    EXPECT_EQ(queue(2, SettingsWrite::Store, {1, 60}), QStringList({"I00200101"}));
    EXPECT_EQ(queue(2, SettingsWrite::Store, {0, 60}, {true, true}), QStringList({"I00200100", "I1910013C"}));
    EXPECT_EQ(queue(2, SettingsWrite::Reset), QStringList({"I00200101"}));
    EXPECT_EQ(queue(2, SettingsWrite::Default), QStringList({"I00200100", "I1910012E"}));
    // Defaults: the overlap time x 120, the self-adapting T.P.S. as its digit.
    EXPECT_EQ(queue(0, SettingsWrite::Default).at(2), "I00600202D0");
    EXPECT_EQ(queue(1, SettingsWrite::Default), QStringList({"I01600100", "I02500131"}));
    EXPECT_EQ(queue(3, SettingsWrite::Default), QStringList({"I11200132", "I118001C8", "I11300139", "I1140015C",
                                                             "I1150017F", "I116001A2", "I117001D3"}));
}

TEST_F(SettingsModel, LevelBar)
{
    EXPECT_EQ(BarValueToY(0), 3780);
    EXPECT_EQ(BarValueToY(255), 2040);
    struct Case {
        int16_t top;
        const char* shown;
    };
    for (const Case c : {Case{3780, "0"}, Case{2040, "255"}, Case{3000, "114"}})
        EXPECT_EQ(vb::FormatInt(BarYToValue(c.top)), c.shown) << c.top;
}

TEST_F(SettingsModel, TankSpread)
{
    auto shown = [](const std::array<float, 5>& levels) {
        QStringList out;
        for (float v : levels)
            out << vb::FormatInt(v);
        return out;
    };
    // Fields 2..6: low fuel, level 1, level 2, level 3, extrafull.
    EXPECT_EQ(shown(SpreadTankLevels(20, 200)), QStringList({"29", "72", "115", "158", "211"}));
    EXPECT_EQ(shown(SpreadTankLevels(0, 250)).last(), "255");
    // Markers stand at the values before rounding.
    EXPECT_FLOAT_EQ(SpreadTankLevels(20, 200)[4], 210.8f);
}

TEST_F(SettingsModel, TankBoundsAndCheck)
{
    //                               empty full low  l1   l2   l3   extra
    const std::array<double, 7> good = {50, 200, 57, 92, 127, 162, 211};
    EXPECT_EQ(TankCheckFailure(good, 0, 255), -1);
    struct Case {
        int field;
        double value;
        int fails;
    };
    const Case cases[] = {
        {0, -1, 0},    // empty below its minimum
        {6, 256, 6},   // extrafull above its maximum
        {1, 150, 1},   // full below level 3
        {1, 220, 1},   // full above extrafull
        {2, 40, 2},    // low fuel below empty
        {3, 130, 3},   // level 1 above level 2
        {5, 212, 1},   // level 3 above full: full is tested first
        {2, 50, -1},   // equal to a neighbour passes
        {5, 200, -1},
    };
    for (const Case& c : cases) {
        auto v = good;
        v[c.field] = c.value;
        EXPECT_EQ(TankCheckFailure(v, 0, 255), c.fails) << c.field << " = " << c.value;
    }

    const Bounds level1 = TankTypingBounds(3, good, 255);
    EXPECT_EQ(level1.low, 57);
    EXPECT_EQ(level1.high, 127);
    const Bounds extra = TankTypingBounds(6, good, 255);
    EXPECT_EQ(extra.low, 200);
    EXPECT_EQ(extra.high, 255);
}

TEST_F(SettingsModel, DragLimits)
{
    const std::array<double, 5> tops = {3400, 3200, 3000, 2800, 2300};
    const double emptyTop = 3500, fullTop = 2600;
    struct Case {
        int k;
        double wanted, top;
    };
    const Case cases[] = {
        {0, 3600, 3500}, // not below the empty level
        {0, 3100, 3200}, // not above level 1
        {0, 3450, 3450},
        {3, 2500, 2600}, // level 3 stops at the full level
        {3, 3100, 3000},
        {4, 1900, 2040}, // extrafull not above the bar's top (255)
        {4, 2700, 2600}, // nor below the full level
        {4, 2200, 2200},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DragMarkerTop(c.k, c.wanted, tops, emptyTop, fullTop), c.top) << c.k << " to " << c.wanted;
}

TEST_F(SettingsModel, LimitsIncludeTheirEnds)
{
    const auto records = PageRecords(std::as_const(S.EcuParams), 0);
    // T.P.S. threshold 22..220, r.p.m. 1500..3000, overlap 0..20, 1..240, 1..240
    EXPECT_EQ(FirstOutOfLimits(records, {22, 3000, 0, 240, 1}), -1);
    EXPECT_EQ(FirstOutOfLimits(records, {22, 3001, 0, 241, 1}), 1);
    EXPECT_EQ(FirstOutOfLimits(records, {221, 3000, 0, 240, 1}), 0);
}

} // namespace TAVO_TEST_FILE
} // namespace
