// The tuning pages without their window: conversions both ways, the raws
// kept beside the texts, the texts reset before a read, the limits a read
// and an edit set, the refresh queues and the self-adapting rule.
#include "core/SharedEcu.h"
#include "support/TestEnv.h"
#include "tuning/TuningFixture.h"
#include "tuning/TuningModel.h"

#include <gtest/gtest.h>

namespace {
namespace TAVO_TEST_FILE {

// The tests read the parameters through S, which the fixture's decode fills from the TestEcu's
// memories; SelfAdaptingRule shows that decoding again after changing ecu.eeprom changes what S
// holds.
SHARED_STATE(SharedEcu);

using namespace tuning;
using namespace tuningtest;

namespace {

class TuningModelTest : public ::testing::Test {
protected:
    // Decoding before each test leaves S.EcuParams filled, so PageRecords and the limit functions
    // have decoded values to start from.
    void SetUp() override { ecu.decode(); }
    // Linear search by name that returns a reference into records. A missing name is a non-fatal
    // failure and the first record is returned so the test goes on, which needs records to be
    // non-empty. The reference stays valid only while the vector is not resized.
    PageRecord& recordNamed(std::vector<PageRecord>& records, const QString& name)
    {
        for (PageRecord& r : records)
            if (r.name == name)
                return r;
        ADD_FAILURE() << "no record " << name.toStdString();
        return records.front();
    }

    TestEnv env;
    // The memory images SetUp decodes; SelfAdaptingRule writes into its eeprom and decodes again.
    TestEcu ecu;
};

} // namespace

TEST_F(TuningModelTest, ConversionsOfBothColumns)
{
    // Each case reads one payload both as the EEPROM and as the RAM value of one record; the texts
    // are the eight-wide right-aligned form that ValueText produces.
    struct Case {
        int page, variant;
        const char* record;
        QByteArray payload;
        const char* stored;  // InitialText
        const char* running; // CurrentText
        const char* caption; // what the stored control shows
    };
    // The idle-frequency cases fit shown = 11 − raw/100: 03E8 is 1000 and gives 1; 0000 gives 11,
    // kept in the stored column but clamped to 10 in the running one; 044C is 1100 and gives 0
    // stored, 1 running. PumpVars[1] fits raw/6.25 (0x32 = 50 gives 8), PumpVars[2] raw × 0.0083
    // (1000 gives 8.3, shown 8) and the pump map raw × 256 (0x0C = 12 gives 3072). A byte outside
    // a list, such as CutOffVars[0] 07, becomes −1 with an empty caption.
    const Case cases[] = {
        // the idle frequency (limits 1..10): the running value is clamped
        {2, 0, "IdleVars[3]", "03E8", "       1", "       1", "       1"},
        {2, 0, "IdleVars[3]", "0064", "      10", "      10", "      10"},
        {2, 0, "IdleVars[3]", "0226", "       6", "       6", "       6"}, // 5.5
        {2, 0, "IdleVars[3]", "0000", "      11", "      10", "      11"},
        {2, 0, "IdleVars[3]", "044C", "       0", "       1", "       0"},
        {4, 0, "PumpVars[1]", "32", "       8", "       8", "       8"},
        {4, 0, "PumpVars[2]", "03E8", "       8", "       8", "       8"}, // 8.3
        {4, 0, "PumpMapVars[0][0]", "0C", "    3072", "    3072", "    3072"},
        {4, 0, "PumpVars[3]", "02", "       0", "       0", "Positive"},
        {4, 0, "PumpVars[3]", "01", "       1", "       1", "Negative"},
        {8, 0, "SelfAdaptVars[0]", "AA", "       1", "       1", "No Pc conf."},
        {8, 0, "SelfAdaptVars[0]", "FF", "       2", "       2", "Complete"},
        {8, 0, "SelfAdaptVars[0]", "64", "       0", "       0", "Absent"},
        {1, 0, "CutOffVars[0]", "07", "      -1", "      -1", ""},
        {1, 0, "CutOffVars[0]", "03", "       3", "       3", "Cut-off R. if - open"},
        {3, 0, "FullLoadVars[0]", "02", "      -1", "      -1", ""},
        {1, 0, "CutOffVars[2]", "0BB8", "    3000", "    3000", "    3000"},
        {3, 0, "FullLoadMapVars[7][0]", "FFFF", "   65535", "   65535", "   65535"},
    };
    // Records are built afresh for each case, so one case's texts and raws never carry into the
    // next.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.record) + " " + c.payload.toStdString());
        auto records = PageRecords(S.EcuParams, c.page, c.variant);
        PageRecord& r = recordNamed(records, c.record);
        const double stored = TakeEepromValue(r, c.payload);
        const double running = TakeRamValue(r, c.payload);
        EXPECT_EQ(r.var->InitialText, c.stored);
        EXPECT_EQ(r.var->CurrentText, c.running);
        // The caption comes from the stored number: a list record shows its entry's text, any
        // other record the same text as its stored column.
        EXPECT_EQ(StoredCaption(r, stored), c.caption);
        EXPECT_EQ(ValueText(running), c.running);
        // The numbers read stay beside the texts.
        EXPECT_EQ(r.var->InitialRaw, HexToInt(c.payload));
        EXPECT_EQ(r.var->CurrentRaw, HexToInt(c.payload));
    }
}

TEST_F(TuningModelTest, ControlModeAndStepperResetFillBothColumnsFromOneRead)
{
    // Variant 1 gives the page with the control mode and the stepper reset, each read from one
    // memory only.
    auto records = PageRecords(S.EcuParams, 0, 1);
    PageRecord& mode = recordNamed(records, "LambdaVars[5]");
    EXPECT_FALSE(mode.readsRam);
    // Though read from the EEPROM alone, the control mode fills the running column too, while
    // CurrentRaw keeps the byte itself (0) rather than the shown 1; both 01 and 37 fall to
    // standard (0).
    EXPECT_EQ(TakeEepromValue(mode, "00"), 1); // map
    EXPECT_EQ(mode.var->CurrentText, "       1");
    EXPECT_EQ(mode.var->CurrentRaw, 0);
    EXPECT_EQ(StoredCaption(mode, 1), "Configuration");
    EXPECT_EQ(TakeEepromValue(mode, "01"), 0); // standard
    EXPECT_EQ(TakeEepromValue(mode, "37"), 0);

    // The mirror case: read only from RAM, the stepper reset's one value (0x5A = 90) fills both
    // texts and InitialRaw.
    PageRecord& reset = recordNamed(records, "LambdaVars[4]");
    EXPECT_FALSE(reset.readsEeprom);
    TakeRamValue(reset, "5A");
    EXPECT_EQ(reset.var->InitialText, "      90");
    EXPECT_EQ(reset.var->CurrentText, "      90");
    EXPECT_EQ(reset.var->InitialRaw, 90);
}

TEST_F(TuningModelTest, ShownToRaw)
{
    auto idle = PageRecords(S.EcuParams, 2, 0);
    auto pump = PageRecords(S.EcuParams, 4, 0);
    auto adapt = PageRecords(S.EcuParams, 8, 0);
    auto lambda = PageRecords(S.EcuParams, 0, 1);
    auto cut = PageRecords(S.EcuParams, 1, 0);
    struct Case {
        PageRecord* record;
        double shown, raw;
    };
    // Inverses of the conversions above: idle shown 5 gives (11 − 5) × 100 = 600, PumpVars[2]
    // shown 1 gives 100 / 0.83, the pump map 3200 gives 3200 / 256 = 12.5, all before any
    // rounding; the control mode maps 0 to 255 and 1 to 0, and −1 passes through unchanged.
    const Case inverse[] = {
        {&recordNamed(idle, "IdleVars[3]"), 1, 1000},
        {&recordNamed(idle, "IdleVars[3]"), 5, 600},
        {&recordNamed(idle, "IdleVars[3]"), 10, 100},
        {&recordNamed(pump, "PumpVars[1]"), 8, 50},
        {&recordNamed(pump, "PumpVars[1]"), 2, 12.5},
        {&recordNamed(pump, "PumpVars[2]"), 1, 100 / 0.83},
        {&recordNamed(pump, "PumpMapVars[0][0]"), 3200, 12.5},
        {&recordNamed(adapt, "SelfAdaptVars[0]"), 1, 170},
        {&recordNamed(adapt, "SelfAdaptVars[0]"), 2, 255},
        {&recordNamed(adapt, "SelfAdaptVars[0]"), 0, 0},
        {&recordNamed(lambda, "LambdaVars[5]"), 0, 255},
        {&recordNamed(lambda, "LambdaVars[5]"), 1, 0},
        {&recordNamed(cut, "CutOffVars[0]"), -1, -1},
    };
    // EXPECT_DOUBLE_EQ lets unrounded raws such as 100 / 0.83 compare within a few units in the
    // last place.
    for (const Case& c : inverse)
        EXPECT_DOUBLE_EQ(RawFromShown(*c.record, c.shown), c.raw) << c.record->name.toStdString() << " " << c.shown;
}

TEST_F(TuningModelTest, TextsResetBeforeARead)
{
    // Every record of every page is first set to 5 so a record that ResetPageTexts missed would
    // still show it.
    for (int page = 0; page < kPageCount; ++page) {
        auto records = PageRecords(S.EcuParams, page, 1);
        for (PageRecord& r : records) {
            r.var->InitialRaw = r.var->CurrentRaw = 5;
            r.var->InitialText = r.var->CurrentText = "       5";
        }
        ResetPageTexts(records);
        for (const PageRecord& r : records) {
            // List records other than the control mode reset to the −1 text; the control mode and
            // all other records reset to eight spaces; both raws become −1 in every case.
            const bool list = !r.listTexts.isEmpty() && r.name != "LambdaVars[5]";
            EXPECT_EQ(r.var->InitialText, list ? "      -1" : "        ") << r.name.toStdString();
            EXPECT_EQ(r.var->CurrentText, r.var->InitialText);
            EXPECT_EQ(r.var->InitialRaw, -1);
            EXPECT_EQ(r.var->CurrentRaw, -1);
        }
    }
}

// p is S.EcuParams itself, so values set in one step stay for all the later steps, and their order
// matters.
TEST_F(TuningModelTest, LimitsSetByTheRead)
{
    auto& p = S.EcuParams;
    // Both setters write through ValueText so the texts have the same eight-wide form a read
    // leaves.
    auto setCur = [](TuneVar& v, int x) { v.CurrentText = ValueText(x); };
    auto setIni = [](TuneVar& v, int x) { v.InitialText = ValueText(x); };

    setCur(p.LambdaVars[0], 40);
    setCur(p.LambdaVars[1], 90);
    // After the read each of the lambda pair bounds the other, inclusively; the lower limit 20 in
    // the tooltip is the one the decode set.
    ApplyReadLimits(p, 0, 1);
    EXPECT_EQ(p.LambdaVars[0].MaxValue, 90);
    EXPECT_EQ(p.LambdaVars[1].MinValue, 40);
    EXPECT_EQ(LimitTooltip(p.LambdaVars[0]), "20 - 90");

    setCur(p.CutOffVars[2], 3000);
    setCur(p.CutOffVars[3], 1800);
    setIni(p.IdleVars[0], 1100);
    // Cut-off bounds sit one step inside their partners: activation must exceed the exit 1800 (min
    // 1801), and the exit must exceed the stored idle entry 1100 (min 1101) and stay below
    // activation 3000 (max 2999).
    ApplyReadLimits(p, 1, 3);
    EXPECT_EQ(p.CutOffVars[2].MinValue, 1801);
    EXPECT_EQ(p.CutOffVars[3].MinValue, 1101);
    EXPECT_EQ(p.CutOffVars[3].MaxValue, 2999);
    setCur(p.CutOffVars[4], 60);
    // The T.P.S. exit likewise must exceed the entry 60.
    ApplyReadLimits(p, 1, 5);
    EXPECT_EQ(p.CutOffVars[5].MinValue, 61);

    setIni(p.CutOffVars[3], 1700);
    // The idle entry's maximum uses the cut-off exit's InitialText 1700, less one, not the running
    // 1800 set earlier.
    ApplyReadLimits(p, 2, 0);
    EXPECT_EQ(p.IdleVars[0].MaxValue, 1699);
    setCur(p.IdleVars[1], 30);
    setCur(p.IdleVars[2], 80);
    // The idle pair bounds each other inclusively, as the lambda pair does.
    ApplyReadLimits(p, 2, 2);
    EXPECT_EQ(p.IdleVars[1].MaxValue, 80);
    EXPECT_EQ(p.IdleVars[2].MinValue, 30);

    setCur(p.FullLoadVars[2], 150);
    // On the full-load page the T.P.S. exit may equal the entry (max 150), and the pair at 4 and 5
    // bound each other inclusively.
    ApplyReadLimits(p, 3, 3);
    EXPECT_EQ(p.FullLoadVars[3].MaxValue, 150);
    setCur(p.FullLoadVars[4], 35);
    setCur(p.FullLoadVars[5], 95);
    ApplyReadLimits(p, 3, 5);
    EXPECT_EQ(p.FullLoadVars[4].MaxValue, 95);
    EXPECT_EQ(p.FullLoadVars[5].MinValue, 35);

    setCur(p.OverRevVars[0], 4000);
    // OverRevVars[1] is capped 150 below OverRevVars[0]'s 4000, giving 3850.
    ApplyReadLimits(p, 5, 1);
    EXPECT_EQ(p.OverRevVars[1].MaxValue, 3850);

    // ReadTooltipControls names the fields whose tooltips a read of that page and index refreshes;
    // map cells such as page 3 index 6, and page 8, get none.
    EXPECT_EQ(ReadTooltipControls(0, 1), QStringList({"ValLam(0)", "ValLam(1)"}));
    EXPECT_EQ(ReadTooltipControls(1, 3), QStringList({"ValCut(2)", "ValCut(3)"}));
    EXPECT_EQ(ReadTooltipControls(3, 5), QStringList({"ValPC(4)", "ValPC(5)"}));
    EXPECT_TRUE(ReadTooltipControls(3, 6).isEmpty()); // map cells get none
    EXPECT_TRUE(ReadTooltipControls(8, 3).isEmpty());
}

TEST_F(TuningModelTest, LeavingAFieldNarrowsItsPartner)
{
    auto& p = S.EcuParams;
    struct Case {
        const char* field;
        double v;
        const char* partner;
        TuneVar* var;
        bool minimum;
        double limit;
    };
    // Each case leaves a value in a field; ApplyCoupledLimit must name the partner and set the
    // listed bound: equal to the value for the lambda, idle and full-load pairs, one inside it for
    // the cut-off pairs (4000 gives 3999, 1800 gives 1801) and 150 below for the over-rev pair
    // (5000 gives 4850).
    const Case cases[] = {
        {"ValLam(0)", 40, "ValLam(1)", &p.LambdaVars[1], true, 40},
        {"ValLam(1)", 90, "ValLam(0)", &p.LambdaVars[0], false, 90},
        {"ValCut(2)", 4000, "ValCut(3)", &p.CutOffVars[3], false, 3999},
        {"ValCut(3)", 1800, "ValCut(2)", &p.CutOffVars[2], true, 1801},
        {"ValCut(4)", 60, "ValCut(5)", &p.CutOffVars[5], true, 61},
        {"ValMin(1)", 30, "ValMin(2)", &p.IdleVars[2], true, 30},
        {"ValMin(2)", 80, "ValMin(1)", &p.IdleVars[1], false, 80},
        {"ValPC(2)", 150, "ValPC(3)", &p.FullLoadVars[3], false, 150},
        {"ValPC(4)", 35, "ValPC(5)", &p.FullLoadVars[5], true, 35},
        {"ValPC(5)", 95, "ValPC(4)", &p.FullLoadVars[4], false, 95},
        {"ValFG(0)", 5000, "ValFG(1)", &p.OverRevVars[1], false, 4850},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ApplyCoupledLimit(p, c.field, c.v), c.partner);
        EXPECT_EQ(c.minimum ? c.var->MinValue : c.var->MaxValue, c.limit) << c.field;
    }
    const double before = p.CutOffVars[4].MaxValue;
    // Fields whose edit bounds nothing, including ValCut(5) and ValPC(3) whose partners do narrow
    // them, return an empty name; CutOffVars[4]'s maximum is the sample checked for no change.
    for (const char* none : {"ValCut(5)", "ValPC(3)", "ValCut(1)", "ValMin(3)", "ValAuto(2)", "T_LamInf(0)"})
        EXPECT_EQ(ApplyCoupledLimit(p, none, 1), "") << none;
    EXPECT_EQ(p.CutOffVars[4].MaxValue, before);
}

TEST_F(TuningModelTest, RefreshQueuesAndWhenTheyRun)
{
    struct Case {
        int page;
        bool selfAdapting;
        int pcFunz;
        bool readOnly;
        QStringList frames;
    };
    // The eight L frames, L131001 through L159001 in steps of 4.
    QStringList steps;
    for (int r = 0; r < 8; ++r)
        steps << "L" + QString::number(131 + 4 * r) + "001";
    // Page 0 always queues its one frame; page 1 queues only when self-adapting; page 3 queues two
    // R frames when self-adapting and the eight L frames only with pcFunz 1 and the last flag set,
    // so pcFunz 0 without self-adapting gives nothing; pages 2 and 8 queue nothing.
    const Case cases[] = {
        {0, false, -1, false, {"R156001"}},
        {1, false, -1, false, {}},
        {1, true, -1, false, {"R366001", "R369001"}},
        {3, true, 1, true, QStringList({"R367001", "R368001"}) + steps},
        {3, false, 1, true, steps},
        {3, true, 1, false, {"R367001", "R368001"}},
        {3, false, 0, true, {}},
        {2, true, 1, true, {}},
        {8, true, 1, true, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QueueFrames(RefreshQueue(S.EcuParams, c.page, c.selfAdapting, c.pcFunz, c.readOnly)), c.frames)
            << c.page << " " << c.selfAdapting << " " << c.pcFunz << " " << c.readOnly;

    // These agree with the queues above: true for page 0, for page 1 only when self-adapting, for
    // page 3 when either flag is set, and false for every other page listed even with both flags
    // set.
    EXPECT_TRUE(RefreshAfterRead(0, false, false));
    EXPECT_FALSE(RefreshAfterRead(1, false, true));
    EXPECT_TRUE(RefreshAfterRead(1, true, false));
    EXPECT_FALSE(RefreshAfterRead(3, false, false));
    EXPECT_TRUE(RefreshAfterRead(3, false, true));
    EXPECT_TRUE(RefreshAfterRead(3, true, false));
    for (int page : {2, 4, 5, 6, 7, 8})
        EXPECT_FALSE(RefreshAfterRead(page, true, true));

    // A refresh reply fills both columns with the number read.
    auto r = RefreshRecord(S.EcuParams, 3, 'l', 7);
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->running.front(), (ControlRef{"Giri_STEP", 8, 1}));
    // The reply's 0x7F = 127 becomes the returned text and fills both columns and both raws.
    EXPECT_EQ(TakeRefreshValue(*r->var, "7F"), "     127");
    EXPECT_EQ(r->var->InitialText, "     127");
    EXPECT_EQ(r->var->InitialRaw, 127);
    EXPECT_EQ(r->var->CurrentRaw, 127);
    EXPECT_FALSE(RefreshRecord(S.EcuParams, 3, 'l', 8).has_value());
    EXPECT_FALSE(RefreshRecord(S.EcuParams, 1, 'r', 2).has_value());
    EXPECT_FALSE(RefreshRecord(S.EcuParams, 2, 'r', 0).has_value());
}

TEST_F(TuningModelTest, SelfAdaptingRule)
{
    // The setting holds a character code: only "0" (48) is not self-adapting,
    // whatever other byte the EEPROM holds.
    struct Case {
        int byte;
        bool adapting;
    };
    for (const Case& c : {Case{48, false}, Case{49, true}, Case{50, true}, Case{0, true}, Case{47, true}, Case{51, true}}) {
        // Each case writes byte 25 and decodes again, since TpsSelfAdapting reads the decoded
        // parameters rather than ecu.eeprom.
        ecu.eeprom[25] = char(c.byte);
        ecu.decode();
        EXPECT_EQ(TpsSelfAdapting(S.EcuParams), c.adapting) << c.byte;
    }
    EXPECT_TRUE(ReadOnlyTuning(2, false));
    EXPECT_TRUE(ReadOnlyTuning(0, true));
    EXPECT_FALSE(ReadOnlyTuning(1, false));
}

TEST_F(TuningModelTest, PumpRpmRounding)
{
    // Rounding is to a multiple of 256 with halves to even: 640 is 2.5 × 256 and goes to 512, 896
    // is 3.5 × 256 and goes to 1024, 3200 is 12.5 × 256 and goes to 3072; 127.5 is just under half
    // and gives 0.
    const double cases[][2] = {{640, 512}, {896, 1024}, {1000, 1024}, {0, 0}, {3200, 3072}, {127.5, 0}, {129, 256}};
    for (const auto& c : cases)
        EXPECT_EQ(RoundPumpRpm(c[0]), c[1]) << c[0];
}

} // namespace TAVO_TEST_FILE
} // namespace
