// The tuning pages' writes and checks without their window: the data of a
// write and the conversions back, which number goes back for an untouched
// record, each page's sequence by variant, working area and T.P.S. mode,
// the writes the stepper position adds, the page checks' tables and the
// exit's comparison.
#include "core/SharedEcu.h"
#include "support/TestEnv.h"
#include "tuning/TuningChecks.h"
#include "tuning/TuningFixture.h"
#include "tuning/TuningWrites.h"

#include <QMap>
#include <gtest/gtest.h>

namespace {
namespace TAVO_TEST_FILE {

// These tests read the parameters and the variant through S, which each TestEcu's decode refills.
SHARED_STATE(SharedEcu);

using namespace tuning;
using namespace tuningtest;

namespace {

// Same lookup as in the model tests: a missing name fails without stopping and returns the first
// record, so records must not be empty.
PageRecord& recordNamed(std::vector<PageRecord>& records, const QString& name)
{
    for (PageRecord& r : records)
        if (r.name == name)
            return r;
    ADD_FAILURE() << "no record " << name.toStdString();
    return records.front();
}

// The page as the read leaves it: both columns from `ecu`'s memories, each
// running control showing its value, none changed.
std::vector<PageRecord> readPage(const TestEcu& ecu, int page)
{
    // The records depend on the variant the last decode left in S, so the ECU passed in must be
    // the one decoded last.
    std::vector<PageRecord> records = PageRecords(S.EcuParams, page, S.EcuVariant);
    // Reset first, so any record the loop does not read keeps the reset texts and −1 raws.
    ResetPageTexts(records);
    for (PageRecord& r : records) {
        if (r.readsEeprom)
            TakeEepromValue(r, ecu.eeprom.mid(r.var->EeAddr, r.var->ByteCount).toHex().toUpper());
        if (r.readsRam)
            TakeRamValue(r, ecu.ram.mid(r.var->RamAddr - 64, r.var->ByteCount).toHex().toUpper());
        // shownRaw marks a record as untouched by holding the running raw read; tests clear it to
        // model an edit, and a record whose running raw stayed −1 gets none.
        if (r.var->CurrentRaw >= 0)
            r.shownRaw = r.var->CurrentRaw;
    }
    return records;
}

// Lets the plan tests compare whole lists of frame strings.
QStringList frames(const std::vector<WriteStep>& plan)
{
    return QueueFrames(PlanQueue(plan));
}

} // namespace

TEST(WriteData, RoundsHalfToEvenAndKeepsTheLowBytes)
{
    struct Case {
        double raw;
        int bytes;
        const char* data;
    };
    // Rounding is half to even before the low bytes are kept: 12.5 gives 12 (0C), 13.5 gives 14
    // (0E), 37.5 gives 38 (26); 300 is 0x12C, so one byte keeps 2C and two bytes 012C; −1 becomes
    // FF or FFFF.
    const Case cases[] = {
        {12.5, 1, "0C"}, {13.5, 1, "0E"}, {37.5, 1, "26"}, {11.72, 1, "0C"}, {300, 1, "2C"},
        {300, 2, "012C"}, {-1, 1, "FF"}, {-1, 2, "FFFF"}, {65535, 2, "FFFF"}, {0, 2, "0000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.raw);
        EXPECT_EQ(WriteData(c.raw, c.bytes), QByteArray(c.data));
    }
    // HeldValue gives the number the memory holds after such a write: −1 in one byte is 255, 300
    // is 44.
    EXPECT_EQ(HeldValue(-1, 1), 255);
    EXPECT_EQ(HeldValue(300, 1), 44);
    // As the example shows, a frame is the letter, a three-digit address, a three-digit byte count
    // and the data, 110 being 6E.
    EXPECT_EQ(WriteFrame('W', 157, 1, 110), F("W1570016E"));
}

TEST(WriteData, ConversionsBack)
{
    TestEnv env;
    TestEcu ecu;
    // Identified and decoded before the records are built, since the records come from S.
    ecu.identify("SSSSSSSS");
    ecu.decode();
    struct Case {
        int page;
        const char* record;
        double shown;
        const char* data;
    };
    // Worked inverses: idle shown 4 gives (11 − 4) × 100 = 700 = 02BC; PumpVars[2] shown 1 gives
    // 120.48, rounded to 120 = 0078; PumpVars[1] 6 gives 37.5, rounded to even 38 = 26; the pump
    // map 2000 gives 7.81 → 8 and 3000 gives 11.72 → 12; SelfAdaptVars −1 goes out as 00 while
    // CutOffVars[0] −1 goes out as FF.
    const Case cases[] = {
        {2, "IdleVars[3]", 1, "03E8"},       {2, "IdleVars[3]", 4, "02BC"},
        {2, "IdleVars[3]", 5, "0258"},       {2, "IdleVars[3]", 10, "0064"},
        {4, "PumpVars[2]", 1, "0078"},       {4, "PumpVars[1]", 2, "0C"},
        {4, "PumpVars[1]", 6, "26"},         {4, "PumpVars[1]", 8, "32"},
        {4, "PumpMapVars[0][0]", 3200, "0C"}, {4, "PumpMapVars[0][0]", 2000, "08"},
        {4, "PumpMapVars[0][0]", 3000, "0C"}, {8, "SelfAdaptVars[0]", 0, "00"},
        {8, "SelfAdaptVars[0]", 1, "AA"},    {8, "SelfAdaptVars[0]", 2, "FF"},
        {8, "SelfAdaptVars[0]", -1, "00"},   {0, "LambdaVars[5]", 0, "FF"},
        {0, "LambdaVars[5]", 1, "00"},       {1, "CutOffVars[0]", -1, "FF"},
        {3, "FullLoadMapVars[2][0]", 65535, "FFFF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.record) + " " + std::to_string(c.shown));
        std::vector<PageRecord> records = PageRecords(S.EcuParams, c.page, S.EcuVariant);
        const PageRecord& r = recordNamed(records, c.record);
        EXPECT_EQ(WriteData(RawFromShown(r, c.shown), r.var->ByteCount), QByteArray(c.data));
    }
}

TEST(WriteData, UntouchedValuesGoBackAsRead)
{
    TestEnv env;
    TestEcu ecu;
    ecu.identify("SSSSSSSS");
    ecu.putEe(222, 1000, 2); // inhibit: shown 8 (8.3)
    ecu.putRam(523, 1000, 2);
    ecu.putEe(40, 550, 2); // idle frequency: shown 6 (5.5)
    ecu.putRam(171, 450, 2); // 6.5: the bar shows 6
    ecu.putEe(227, 7); // a step position outside its list
    ecu.putEe(255, 1); // control mode "standard" stored as 01
    ecu.decode();

    std::vector<PageRecord> pump = readPage(ecu, 4);
    PageRecord& inhibit = recordNamed(pump, "PumpVars[2]");
    // StoredRaw returns the EEPROM number read, 1000, rather than converting the shown 8 back to
    // 964.
    EXPECT_EQ(WriteData(StoredRaw(inhibit), 2), "03E8");     // not 03C4
    EXPECT_EQ(WriteData(RunningRaw(inhibit, 8), 2), "03E8"); // untouched: as read
    inhibit.shownRaw.reset();                                // edited
    // With shownRaw cleared RunningRaw converts the shown value: 9 / 0.0083 = 1084.3, rounded to
    // 1084 = 043C.
    EXPECT_EQ(WriteData(RunningRaw(inhibit, 9), 2), "043C"); // converted

    std::vector<PageRecord> idle = readPage(ecu, 2);
    PageRecord& frequency = recordNamed(idle, "IdleVars[3]");
    EXPECT_EQ(WriteData(StoredRaw(frequency), 2), "0226"); // not 01F4
    // While untouched, the running raw read, 450, goes back, though the stored 550 shows the same
    // 6.
    EXPECT_EQ(WriteData(RunningRaw(frequency, 6), 2), "01C2"); // what the bar made of 6.5
    frequency.shownRaw.reset(); // edited or unknown: converted
    // Converted from 6: (11 − 6) × 100 = 500 = 01F4.
    EXPECT_EQ(WriteData(RunningRaw(frequency, 6), 2), "01F4");
    // With no stored number read, StoredRaw falls back to converting the shown text, giving the
    // same 500.
    frequency.var->InitialRaw = -1;
    EXPECT_EQ(WriteData(StoredRaw(frequency), 2), "01F4");

    std::vector<PageRecord> cutOff = readPage(ecu, 1);
    // The EEPROM held 07, outside the list, so the text reads −1; the byte read goes back, not
    // −1's FF.
    EXPECT_EQ(WriteData(StoredRaw(recordNamed(cutOff, "CutOffVars[0]")), 1), "07"); // not FF

    std::vector<PageRecord> lambda = readPage(ecu, 0);
    PageRecord& mode = recordNamed(lambda, "LambdaVars[5]");
    // Standard was stored as 01, so an untouched 0 returns 01, while an edited 1 converts to 00.
    EXPECT_EQ(WriteData(RunningRaw(mode, 0), 1), "01"); // not FF
    mode.shownRaw.reset();
    EXPECT_EQ(WriteData(RunningRaw(mode, 1), 1), "00");
}

TEST(WritePlan, FramesByPageVariantAreaAndMode)
{
    struct Case {
        int page;
        bool sOem;
        bool selfAdapting;
        char area;
        bool lambdaControl;
        bool store;
        int count;
        const char* first;
        const char* last;
    };
    const Case cases[] = {
        {0, false, false, '4', true, false, 4, "W384001", "W422001"},
        {0, false, false, '0', true, false, 6, "W384001", "W382001"},
        {0, true, false, '0', true, false, 42, "W542001", "W571001"},
        {0, false, false, '4', true, true, 8, "W384001", "I232001"},
        {0, false, false, '0', true, true, 10, "W384001", "W382001"},
        {0, true, false, '0', true, true, 85, "W542001", "I359001"},
        {1, false, false, '0', true, false, 7, "R156001", "W369001"},
        {1, false, true, '0', true, false, 5, "R156001", "W105002"},
        {1, false, false, '0', true, true, 13, "R156001", "I022001"},
        {1, true, true, '0', true, true, 9, "R146001", "I062002"},
        {2, false, false, '0', true, false, 5, "W087002", "W427001"},
        {2, false, false, '4', true, false, 8, "W087002", "R156001"},
        {2, false, false, '4', true, true, 13, "W087002", "R156001"},
        {3, false, true, '0', true, false, 28, "W433001", "W501001"},
        {3, false, false, '0', true, false, 30, "W433001", "W501001"},
        {3, false, false, '2', true, false, 32, "W433001", "W382001"},
        {3, false, false, '2', false, false, 30, "W433001", "W501001"},
        {3, false, false, '0', true, true, 60, "W433001", "I159001"},
        {3, false, true, '2', true, true, 58, "W433001", "W382001"},
        {4, false, false, '0', true, false, 14, "W360001", "W511001"},
        {4, false, false, '0', true, true, 28, "W360001", "I217001"},
        {5, false, false, '0', true, false, 2, "W099002", "W101002"},
        {6, false, false, '0', true, true, 6, "W181002", "I040002"},
        {7, false, false, '0', true, false, 3, "W395001", "W216001"},
        {8, false, false, '0', true, true, 22, "W523001", "I201001"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "page " << c.page << " store " << c.store << " area " << c.area);
        // A fresh ECU per case: identify and selfAdapting change its memories before the decode
        // refills S, which readPage and the request then read.
        TestEnv env;
        TestEcu ecu;
        if (c.sOem)
            ecu.identify("SSSSSSSS");
        ecu.selfAdapting(c.selfAdapting);
        ecu.decode();
        std::vector<PageRecord> records = readPage(ecu, c.page);
        WriteRequest rq;
        rq.page = c.page;
        rq.variant = S.EcuVariant;
        rq.selfAdapting = c.selfAdapting;
        rq.workingArea = QChar(c.area);
        rq.fullLoadLambda = c.lambdaControl;
        rq.store = c.store;
        rq.cells = EcuWorkingCells(S.EcuParams);
        // Stored raws, so every record goes back as read and only the plan's shape is tested.
        rq.raw = [](const PageRecord& r) { return StoredRaw(r); };
        const QStringList f = frames(WritePlan(records, rq));
        ASSERT_EQ(f.size(), c.count);
        EXPECT_TRUE(f.first().startsWith(c.first)) << f.first().toStdString();
        EXPECT_TRUE(f.last().startsWith(c.last)) << f.last().toStdString();
    }
}

TEST(WritePlan, StoreTwinsControlModeAndAcknowledgementOrder)
{
    TestEnv env;
    TestEcu ecu;
    ecu.identify("SSSSSSSS");
    ecu.putRam(542, 40);
    ecu.putRam(541, 60);
    ecu.putEe(255, 0xFF); // control mode: standard
    ecu.decode();
    std::vector<PageRecord> records = readPage(ecu, 0);
    WriteRequest rq;
    rq.page = 0;
    rq.variant = S.EcuVariant;
    rq.workingArea = u'0';
    rq.store = true;
    rq.cells = EcuWorkingCells(S.EcuParams);
    // Running raws from CurrentText, with shownRaw set by readPage, so each record goes back as
    // read.
    rq.raw = [](const PageRecord& r) { return RunningRaw(r, ValueOf(r.var->CurrentText)); };
    std::vector<WriteStep> plan = WritePlan(records, rq);
    const QStringList f = frames(plan);
    ASSERT_EQ(f.size(), 85);
    EXPECT_EQ(f.mid(0, 2), QStringList({"W54200128", "I33000128"})); // each W followed by its I, same data
    EXPECT_EQ(f.mid(6, 3), QStringList({"W415001" + f[6].mid(7), "I232001" + f[6].mid(7), "I255001FF"}));
    // The control mode's EEPROM write is the fifth "i" and stands between
    // the fourth and fifth "w".
    EXPECT_EQ(AcknowledgedStep(plan, 'i', 4)->record->name, "LambdaVars[5]");
    EXPECT_EQ(AcknowledgedStep(plan, 'w', 4)->record->name, "TpsAxisVars[1]");
    EXPECT_EQ(AcknowledgedStep(plan, 'i', 5)->record->name, "TpsAxisVars[1]");
    EXPECT_EQ(AcknowledgedStep(plan, 'w', 41)->record->name, "RichCellVars[15]");
    EXPECT_EQ(AcknowledgedStep(plan, 'w', 42), nullptr);

    // The full-load page with learnt T.P.S. thresholds: the third write of
    // each kind is FullLoadVars[4]'s.
    TestEcu plain;
    // Decoding this second ECU replaces what S holds, so readPage builds page 3 from it.
    plain.selfAdapting(true);
    plain.decode();
    std::vector<PageRecord> full = readPage(plain, 3);
    // rq is reused: store, working area '0', the earlier cells and the raw callback carry over,
    // and only page, variant and self-adapting change.
    rq.page = 3;
    rq.variant = 0;
    rq.selfAdapting = true;
    std::vector<WriteStep> fullPlan = WritePlan(full, rq);
    EXPECT_EQ(AcknowledgedStep(fullPlan, 'w', 2)->record->name, "FullLoadVars[4]");
    EXPECT_EQ(AcknowledgedStep(fullPlan, 'i', 2)->record->name, "FullLoadVars[4]");
}

TEST(WritePlan, DerivedWritesAreKeptWithinAByte)
{
    WorkingCells cells;
    cells.cutOffReset = 417;
    cells.idleLow = 157;
    cells.idleHigh = 158;
    struct Case {
        int page, position;
        double x;
        QStringList frames;
    };
    // Page 1 writes position × percent / 100 to the cut-off reset cell: 200 × 50 / 100 = 100 (64),
    // and 12.5 rounds to 12, giving 24 (18). Page 2 writes position − x and position + x to the
    // two idle cells, 120 giving 110 (6E) and 130 (82). Results are held within 0..255 before the
    // byte is taken; page 5 derives nothing.
    const Case cases[] = {
        {1, 200, 50, {"W41700164"}},
        {1, 200, 12.5, {"W41700118"}}, // 12 %: the percentage is rounded half to even first
        {1, 200, 150, {"W417001FF"}},  // 300 kept at 255, not 2C
        {2, 120, 10, {"W1570016E", "W15800182"}},
        {2, 5, 10, {"W15700100", "W1580010F"}},   // -5 kept at 0, not FB
        {2, 250, 10, {"W157001F0", "W158001FF"}}, // 260 kept at 255, not 04
        {5, 120, 10, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.page << " " << c.position << " " << c.x);
        const std::vector<WriteStep> derived = DerivedWrites(c.page, c.position, c.x, cells);
        QStringList f = frames(derived);
        EXPECT_EQ(f, c.frames);
        // Each derived step must carry the Derived kind.
        for (const WriteStep& s : derived)
            EXPECT_EQ(s.kind, WriteKind::Derived);
    }
}

// ---------------------------------------------------------------- checks

namespace {

// A page's controls as numbers: "ValLam(0)" for fields and lists,
// "Giri_TPS/3/1" for cells; a control not given reads 0.
struct Page {
    QMap<QString, double> values;
    // Like QMap's own operator[], reading a missing name through this inserts it with 0, so cases
    // use values.remove to model an empty control.
    double& operator[](const QString& name) { return values[name]; }
    void cell(const char* grid, int row, int column, double v)
    {
        values[QStringLiteral("%1/%2/%3").arg(QLatin1String(grid)).arg(row).arg(column)] = v;
    }
    ControlValues reader() const
    {
        // The function captures this, so the Page must outlive it; runChecks calls it only while
        // its local copy exists. Cells use the same grid/row/column key that cell() writes, and
        // anything absent reads 0.
        return [this](const ControlRef& c) {
            const QString key = c.isCell() ? QStringLiteral("%1/%2/%3").arg(c.name).arg(c.row).arg(c.column) : c.name;
            return values.value(key, 0);
        };
    }
};

void limits(TuneVar& v, double min, double max)
{
    v.MinValue = min;
    v.MaxValue = max;
}

struct CheckCase {
    const char* what;
    // Null for the unchanged page; otherwise it may alter both the shown values and the limits.
    std::function<void(Page&, ParamSet&)> change;
    std::vector<CheckFault> faults; // empty: the check passes
};

// Field faults carry only the control's name; lambda cells and breakpoints pass Where::TableField.
CheckFault field(const char* name, CheckFault::Where where = CheckFault::Where::Field)
{
    return {where, {QLatin1String(name)}};
}

CheckFault cell(const char* grid, int row, int column)
{
    return {CheckFault::Where::GridCell, {QLatin1String(grid), row, column}};
}

// Each case starts from copies of base and good, so a change never leaks into the next. A size
// mismatch fails the ASSERT and returns from runChecks, skipping that call's remaining cases;
// otherwise faults must match in order, by place and by control.
void runChecks(int page, int variant, const ParamSet& base, const Page& good, const std::vector<CheckCase>& cases)
{
    for (const CheckCase& c : cases) {
        SCOPED_TRACE(c.what);
        ParamSet p = base;
        Page values = good;
        if (c.change)
            c.change(values, p);
        const CheckResult result = CheckPage(page, p, variant, values.reader());
        // Every result, passing or not, carries the page's check text.
        EXPECT_EQ(result.textId, CheckText(page));
        ASSERT_EQ(result.faults.size(), c.faults.size());
        for (size_t i = 0; i < c.faults.size(); ++i) {
            EXPECT_EQ(result.faults[i].where, c.faults[i].where);
            EXPECT_EQ(result.faults[i].control, c.faults[i].control) << result.faults[i].control.name.toStdString();
        }
    }
}

// Limits set by hand rather than read. TpsSetVars[1]'s text holds the character code of the
// self-adapting rule: 48 not self-adapting, 49 self-adapting.
ParamSet checkLimits(bool selfAdapting)
{
    ParamSet p;
    p.TpsSetVars[1].CurrentText = selfAdapting ? "      49" : "      48";
    auto& l = p.LambdaVars;
    l[0].MinValue = 20;
    l[0].MaxValue = 60; // the moving limits are not consulted
    l[1].MinValue = 40;
    l[1].MaxValue = 130;
    limits(l[2], 3, 100);
    limits(l[3], 1, 100);
    limits(l[4], 40, 190);
    for (int i = 0; i < 16; ++i) {
        limits(p.LeanCellVars[i], 20, 130);
        limits(p.RichCellVars[i], 20, 130);
    }
    for (TuneVar& v : p.TpsAxisVars)
        limits(v, 20, 200);
    for (TuneVar& v : p.RpmAxisVars)
        limits(v, 0, 6000);
    limits(p.CutOffVars[1], 0, 200);
    // Activation and the T.P.S. exit get only a maximum; the cases bound them from below through
    // ValCut(3) and ValCut(4).
    p.CutOffVars[2].MaxValue = 10000;
    limits(p.CutOffVars[4], 22, 227);
    p.CutOffVars[5].MaxValue = 228;
    // Stored texts the cross-page checks read, both strictly: the cut-off exit 2000 bounds the
    // idle entry from above, the idle entry 800 bounds the cut-off exit from below.
    p.CutOffVars[3].InitialText = "    2000";
    p.IdleVars[0].MinValue = 500;
    p.IdleVars[0].InitialText = "     800";
    p.IdleVars[1].MinValue = 20;
    p.IdleVars[2].MaxValue = 130;
    limits(p.IdleVars[3], 1, 10);
    limits(p.IdleVars[4], 1, 50);
    limits(p.FullLoadVars[2], 22, 230);
    p.FullLoadVars[3].MinValue = 21;
    p.FullLoadVars[4].MinValue = 20;
    p.FullLoadVars[5].MaxValue = 130;
    for (auto& row : p.FullLoadMapVars) {
        limits(row[0], 0, 10000);
        limits(row[1], 0, 255);
        limits(row[2], 0, 255);
    }
    limits(p.PumpVars[0], 0, 255);
    limits(p.PumpVars[1], 0, 40);
    limits(p.PumpVars[2], 0, 543);
    for (auto& row : p.PumpMapVars) {
        limits(row[0], 0, 10000);
        limits(row[1], 0, 40);
    }
    limits(p.OverRevVars[0], 4500, 10000);
    limits(p.OverRevVars[1], 1500, 3850);
    for (TuneVar& v : p.FrequencyVars)
        limits(v, 100, 65535);
    for (TuneVar& v : p.StoichVars)
        limits(v, 0, 255);
    for (TuneVar& v : p.SelfAdaptVars)
        limits(v, 1, 255);
    return p;
}

} // namespace

TEST(Checks, Lambda)
{
    // A page that passes every variant: lean 40 below rich 60, cells 40 and 60, and breakpoints
    // rising within their limits.
    Page good;
    good["ValLam(0)"] = 40;
    good["ValLam(1)"] = 60;
    good["ValLam(2)"] = 10;
    good["ValLam(3)"] = 5;
    for (int i = 0; i < 16; ++i) {
        good[QStringLiteral("T_LamInf(%1)").arg(i)] = 40;
        good[QStringLiteral("T_LamSup(%1)").arg(i)] = 60;
    }
    const double tps[5] = {20, 50, 100, 150, 200}, rpm[5] = {0, 1000, 2000, 3000, 6000};
    for (int k = 0; k < 5; ++k) {
        good[QStringLiteral("LabTPS(%1)").arg(k)] = tps[k];
        good[QStringLiteral("LabRPM(%1)").arg(k)] = rpm[k];
    }
    // In variant 1, breakpoint faults name LabTPS(1) both when the left end is raised past it (60
    // > 50) and when its right neighbour drops below it (49 < 50); equal neighbours pass, and a
    // pair fault is reported alone, before the breakpoints are looked at.
    const ParamSet p = checkLimits(false);
    using W = CheckFault::Where;
    // An AFTM ECU: the standard pair whatever the control mode, no breakpoints.
    runChecks(0, 0, p, good,
              {
                  {"good", nullptr, {}},
                  {"pair at its limits and equal", [](Page& v, ParamSet&) { v["ValLam(0)"] = v["ValLam(1)"] = 20; }, {}},
                  {"lean below its minimum", [](Page& v, ParamSet&) { v["ValLam(0)"] = 19; }, {field("ValLam(0)")}},
                  {"lean above rich", [](Page& v, ParamSet&) { v["ValLam(0)"] = 61; }, {field("ValLam(0)")}},
                  {"rich above its maximum", [](Page& v, ParamSet&) { v["ValLam(1)"] = 131; }, {field("ValLam(1)")}},
                  {"empty lean reads 0", [](Page& v, ParamSet&) { v.values.remove("ValLam(0)"); }, {field("ValLam(0)")}},
                  {"map mode and bad cells and breakpoints",
                   [](Page& v, ParamSet&) {
                       // On variant 0 neither the map switch nor the cells nor the breakpoints are
                       // looked at.
                       v["ScelgoMAP"] = 1;
                       v["T_LamInf(3)"] = 0;
                       v["LabTPS(2)"] = 0;
                   },
                   {}},
                  {"doubling steps", [](Page& v, ParamSet&) { v["ValLam(2)"] = 2; }, {field("ValLam(2)")}},
                  {"steps per check", [](Page& v, ParamSet&) { v["ValLam(3)"] = 101; }, {field("ValLam(3)")}},
                  {"the new reset is not checked", [](Page& v, ParamSet&) { v["ValLam(4)"] = 500; }, {}},
              });
    // S_OEM in standard mode: the pair, then the breakpoints.
    runChecks(0, 1, p, good,
              {
                  {"good", nullptr, {}},
                  {"bad cell not tested", [](Page& v, ParamSet&) { v["T_LamInf(5)"] = 0; }, {}},
                  {"T.P.S. breakpoint below its locked left end", [](Page& v, ParamSet&) { v["LabTPS(0)"] = 60; },
                   {field("LabTPS(1)", W::TableField)}},
                  {"T.P.S. breakpoint above its right neighbour", [](Page& v, ParamSet&) { v["LabTPS(2)"] = 49; },
                   {field("LabTPS(1)", W::TableField)}},
                  {"equal neighbouring breakpoints", [](Page& v, ParamSet&) { v["LabTPS(2)"] = 50; v["LabRPM(2)"] = 3000; }, {}},
                  {"RPM breakpoint above its limit", [](Page& v, ParamSet&) { v["LabRPM(3)"] = 6001; v["LabRPM(4)"] = 7000; },
                   {field("LabRPM(3)", W::TableField)}},
                  {"pair before breakpoints", [](Page& v, ParamSet&) { v["ValLam(1)"] = 131; v["LabTPS(1)"] = 0; },
                   {field("ValLam(1)")}},
              });
    // The threshold map: S_OEM in map mode, an OEM ECU, no variant read.
    for (int variant : {1, 2, -1}) {
        SCOPED_TRACE(variant);
        Page map = good;
        // The map switch is set only for variant 1; variants 2 and −1 check the threshold map with
        // it at 0.
        map["ScelgoMAP"] = variant == 1 ? 1 : 0;
        runChecks(0, variant, p, map,
                  {
                      {"good", nullptr, {}},
                      {"hidden pair not tested", [](Page& v, ParamSet&) { v["ValLam(0)"] = 0; }, {}},
                      {"lean cell below its minimum", [](Page& v, ParamSet&) { v["T_LamInf(5)"] = 19; },
                       {field("T_LamInf(5)", W::TableField)}},
                      {"rich cell above its maximum", [](Page& v, ParamSet&) { v["T_LamSup(5)"] = 131; },
                       {field("T_LamSup(5)", W::TableField)}},
                      {"lean cell above rich cell", [](Page& v, ParamSet&) { v["T_LamInf(7)"] = 61; },
                       {field("T_LamInf(7)", W::TableField)}},
                      {"lean equal to rich", [](Page& v, ParamSet&) { v["T_LamInf(7)"] = 60; }, {}},
                      {"first bad cell", [](Page& v, ParamSet&) { v["T_LamSup(9)"] = 0; v["T_LamInf(2)"] = 0; },
                       {field("T_LamInf(2)", W::TableField)}},
                  });
    }
}

TEST(Checks, CutOffAndIdle)
{
    // A passing cut-off page: activation 3000 above exit 2000, which is above the stored idle
    // entry 800, and T.P.S. exit 40 above entry 30.
    Page cut;
    cut["StepCut"] = 0;
    cut["ValCut(1)"] = 50;
    cut["ValCut(2)"] = 3000;
    cut["ValCut(3)"] = 2000;
    cut["ValCut(4)"] = 30;
    cut["ValCut(5)"] = 40;
    runChecks(1, 0, checkLimits(false), cut,
              {
                  {"good", nullptr, {}},
                  {"no step position", [](Page& v, ParamSet&) { v["StepCut"] = -1; }, {field("StepCut")}},
                  {"reset % above its limit", [](Page& v, ParamSet&) { v["ValCut(1)"] = 201; }, {field("ValCut(1)")}},
                  {"exit equal to activation", [](Page& v, ParamSet&) { v["ValCut(3)"] = 3000; }, {field("ValCut(2)")}},
                  {"activation above its limit", [](Page& v, ParamSet&) { v["ValCut(2)"] = 10001; }, {field("ValCut(2)")}},
                  {"exit equal to the stored idle entry", [](Page& v, ParamSet&) { v["ValCut(3)"] = 800; }, {field("ValCut(3)")}},
                  {"exit one above the stored idle entry", [](Page& v, ParamSet&) { v["ValCut(3)"] = 801; }, {}},
                  {"T.P.S. entry below its limit", [](Page& v, ParamSet&) { v["ValCut(4)"] = 21; }, {field("ValCut(4)")}},
                  {"T.P.S. exit equal to entry", [](Page& v, ParamSet&) { v["ValCut(5)"] = 30; }, {field("ValCut(5)")}},
                  {"T.P.S. exit at its limit", [](Page& v, ParamSet&) { v["ValCut(5)"] = 228; }, {}},
              });
    // With the self-adapting text 49 the T.P.S. entry and exit are not checked at all, so zeros
    // pass.
    runChecks(1, 0, checkLimits(true), cut,
              {{"learnt T.P.S. thresholds are not checked",
                [](Page& v, ParamSet&) {
                    v["ValCut(4)"] = 0;
                    v["ValCut(5)"] = 0;
                },
                {}}});

    // A passing idle page: entry 800 above 500 and below the stored cut-off exit 2000, lean 30 not
    // above rich 80, frequency 5 within 1..10.
    Page idle;
    idle["ValMin(0)"] = 800;
    idle["ValMin(1)"] = 30;
    idle["ValMin(2)"] = 80;
    idle["ValMin(3)"] = 5;
    idle["ValMin(4)"] = 10;
    runChecks(2, 0, checkLimits(false), idle,
              {
                  {"good", nullptr, {}},
                  {"entry equal to the stored cut-off exit", [](Page& v, ParamSet&) { v["ValMin(0)"] = 2000; }, {field("ValMin(0)")}},
                  {"entry one below it", [](Page& v, ParamSet&) { v["ValMin(0)"] = 1999; }, {}},
                  {"entry below its minimum", [](Page& v, ParamSet&) { v["ValMin(0)"] = 499; }, {field("ValMin(0)")}},
                  {"lean equal to rich", [](Page& v, ParamSet&) { v["ValMin(1)"] = 80; }, {}},
                  {"lean above rich", [](Page& v, ParamSet&) { v["ValMin(1)"] = 81; }, {field("ValMin(1)")}},
                  {"rich above its maximum", [](Page& v, ParamSet&) { v["ValMin(2)"] = 131; }, {field("ValMin(2)")}},
                  {"empty frequency", [](Page& v, ParamSet&) { v.values.remove("ValMin(3)"); }, {field("ValMin(3)")}},
                  {"frequency above 10", [](Page& v, ParamSet&) { v["ValMin(3)"] = 11; }, {field("ValMin(3)")}},
                  {"steps above their limit", [](Page& v, ParamSet&) { v["ValMin(4)"] = 51; }, {field("ValMin(4)")}},
              });
}

TEST(Checks, FullLoadAndPumping)
{
    // With PCConf and PCFunz at 0 neither map is checked; rows 1 to 8 of each grid hold revs 1000
    // × row in column 0 and an in-range value in column 1.
    Page full;
    full["PCConf"] = 0;
    full["PCFunz"] = 0;
    full["ValPC(2)"] = 100;
    full["ValPC(3)"] = 100; // equal to the entry: passes here
    full["ValPC(4)"] = 40;
    full["ValPC(5)"] = 60;
    for (int r = 1; r <= 8; ++r) {
        full.cell("Giri_TPS", r, 0, 1000 * r);
        full.cell("Giri_STEP", r, 0, 1000 * r);
        full.cell("Giri_TPS", r, 1, 50);
        full.cell("Giri_STEP", r, 1, 30);
    }
    // A map in use is checked in row order, and a row whose revs cell reads 65535 is skipped as
    // out of use; with both maps in use each reports its first bad cell, T.P.S. map first, and a
    // field fault is reported alone, before the maps.
    runChecks(3, 0, checkLimits(false), full,
              {
                  {"good", nullptr, {}},
                  {"no entry mode", [](Page& v, ParamSet&) { v["PCConf"] = -1; }, {field("PCConf")}},
                  {"control mode past the list", [](Page& v, ParamSet&) { v["PCFunz"] = 2; }, {field("PCFunz")}},
                  {"T.P.S. entry above its limit", [](Page& v, ParamSet&) { v["ValPC(2)"] = 231; }, {field("ValPC(2)")}},
                  {"T.P.S. exit above entry", [](Page& v, ParamSet&) { v["ValPC(3)"] = 101; }, {field("ValPC(3)")}},
                  {"lean above rich", [](Page& v, ParamSet&) { v["ValPC(4)"] = 61; }, {field("ValPC(4)")}},
                  {"rich above its maximum", [](Page& v, ParamSet&) { v["ValPC(5)"] = 131; }, {field("ValPC(5)")}},
                  {"bad cells of maps not in use", [](Page& v, ParamSet&) { v.cell("Giri_TPS", 3, 1, 256); v.cell("Giri_STEP", 4, 1, 256); }, {}},
                  {"bad T.P.S. cell", [](Page& v, ParamSet&) { v["PCConf"] = 1; v.cell("Giri_TPS", 3, 1, 256); },
                   {cell("Giri_TPS", 3, 1)}},
                  {"bad RPM cell first", [](Page& v, ParamSet&) { v["PCConf"] = 1; v.cell("Giri_TPS", 2, 0, 10001); v.cell("Giri_TPS", 3, 1, 256); },
                   {cell("Giri_TPS", 2, 0)}},
                  {"row out of use skipped", [](Page& v, ParamSet&) { v["PCConf"] = 1; v.cell("Giri_TPS", 3, 0, 65535); v.cell("Giri_TPS", 3, 1, 256); }, {}},
                  {"bad step cell", [](Page& v, ParamSet&) { v["PCFunz"] = 1; v.cell("Giri_STEP", 4, 1, 256); },
                   {cell("Giri_STEP", 4, 1)}},
                  {"bad step-map revs", [](Page& v, ParamSet&) { v["PCFunz"] = 1; v.cell("Giri_STEP", 2, 0, 20000); v.cell("Giri_STEP", 4, 1, 256); },
                   {cell("Giri_STEP", 2, 0)}},
                  {"step-map row out of use skipped", [](Page& v, ParamSet&) { v["PCFunz"] = 1; v.cell("Giri_STEP", 4, 0, 65535); v.cell("Giri_STEP", 4, 1, 256); }, {}},
                  {"both maps bad",
                   [](Page& v, ParamSet&) {
                       v["PCConf"] = 1;
                       v["PCFunz"] = 1;
                       v.cell("Giri_TPS", 3, 1, 256);
                       v.cell("Giri_STEP", 4, 1, 256);
                   },
                   {cell("Giri_TPS", 3, 1), cell("Giri_STEP", 4, 1)}},
                  {"fields before maps", [](Page& v, ParamSet&) { v["PCConf"] = 1; v["ValPC(4)"] = 0; v.cell("Giri_TPS", 3, 1, 256); },
                   {field("ValPC(4)")}},
              });
    // Hidden thresholds still count.
    runChecks(3, 0, checkLimits(true), full,
              {{"learnt entry threshold out of range", [](Page& v, ParamSet&) { v["ValPC(2)"] = 0; }, {field("ValPC(2)")}}});

    // Pump rows 1 to 5 of Giri_TPS; unlike full load, a 65535 revs cell is not skipped but
    // reported, being above the 10000 limit.
    Page pump;
    pump["ValPmp(0)"] = 10;
    pump["ValPmp(1)"] = 8;
    pump["ValPmp(2)"] = 8;
    pump["TipoPomp"] = 1;
    for (int r = 1; r <= 5; ++r) {
        pump.cell("Giri_TPS", r, 0, 2048);
        pump.cell("Giri_TPS", r, 1, 20);
    }
    runChecks(4, 0, checkLimits(false), pump,
              {
                  {"good", nullptr, {}},
                  {"time above its limit", [](Page& v, ParamSet&) { v["ValPmp(1)"] = 41; }, {field("ValPmp(1)")}},
                  {"no type", [](Page& v, ParamSet&) { v["TipoPomp"] = -1; }, {field("TipoPomp")}},
                  {"steps cell", [](Page& v, ParamSet&) { v.cell("Giri_TPS", 5, 1, 41); }, {cell("Giri_TPS", 5, 1)}},
                  {"no row is skipped", [](Page& v, ParamSet&) { v.cell("Giri_TPS", 2, 0, 65535); }, {cell("Giri_TPS", 2, 0)}},
              });
}

TEST(Checks, PlainPages)
{
    // Page 5 bounds the second value only by its own limit 3850, not against the first; pages 6 to
    // 8 report values out of their ranges.
    Page values;
    values["ValFG(0)"] = 5000;
    values["ValFG(1)"] = 3000;
    for (int n = 0; n < 3; ++n) {
        values[QStringLiteral("ValFreq(%1)").arg(n)] = 1000;
        values[QStringLiteral("ValStechio(%1)").arg(n)] = 100;
    }
    for (int n = 1; n <= 10; ++n)
        values[QStringLiteral("ValAuto(%1)").arg(n)] = 10;
    values["TipoAA"] = -1; // the type is not checked
    const ParamSet p = checkLimits(false);
    runChecks(5, 0, p, values,
              {{"good", nullptr, {}},
               {"gas re-switch not ordered against petrol", [](Page& v, ParamSet&) { v["ValFG(1)"] = 3850; }, {}},
               {"gas re-switch above its limit", [](Page& v, ParamSet&) { v["ValFG(1)"] = 3851; }, {field("ValFG(1)")}}});
    runChecks(6, 0, p, values, {{"second frequency", [](Page& v, ParamSet&) { v["ValFreq(1)"] = 99; }, {field("ValFreq(1)")}}});
    // With two values out of range only the first is reported.
    runChecks(7, 0, p, values, {{"first value", [](Page& v, ParamSet&) { v["ValStechio(0)"] = 256; v["ValStechio(2)"] = 256; },
                                 {field("ValStechio(0)")}}});
    runChecks(8, 0, p, values,
              {{"good", nullptr, {}}, {"the last value", [](Page& v, ParamSet&) { v["ValAuto(10)"] = 0; }, {field("ValAuto(10)")}}});
}

// ---------------------------------------------------------------- exit

TEST(Exit, PageDiffersByNumbersAndRaws)
{
    TestEnv env;
    TestEcu ecu;
    ecu.putEe(222, 1000, 2); // inhibit: 8.3 shown 8 in both columns
    ecu.putRam(558, 964, 2); // 8.0
    ecu.putEe(40, 650, 2);   // idle frequency 4.5: shown 5, the bar 4
    ecu.putRam(185, 650, 2);
    ecu.decode();
    // What the page shows: each running control its value as read, or the
    // value typed into it (its record then edited).
    auto reader = [](std::vector<PageRecord>& records, QMap<QString, double> edits) {
        for (PageRecord& r : records)
            if (!r.running.isEmpty() && !r.running.first().isCell() && edits.contains(r.running.first().name))
                r.shownRaw.reset();
        return [&records, edits](const ControlRef& c) {
            if (!c.isCell() && edits.contains(c.name))
                return edits[c.name];
            for (PageRecord& r : records)
                if (!r.running.isEmpty() && r.running.first() == c)
                    return ValueOf(r.var->CurrentText);
            return 0.0;
        };
    };

    std::vector<PageRecord> pump = readPage(ecu, 4);
    // Both memories show 8 but hold different numbers: that is a difference.
    EXPECT_TRUE(PageDiffers(pump, 4, 0, false, reader(pump, {})));
    // Once the running raw equals the stored 1000 the columns agree in text and in number.
    recordNamed(pump, "PumpVars[2]").var->CurrentRaw = 1000;
    EXPECT_FALSE(PageDiffers(pump, 4, 0, false, reader(pump, {})));
    // Typing 9 marks the record edited, and its 9 differs from the stored 8.
    EXPECT_TRUE(PageDiffers(pump, 4, 0, false, reader(pump, {{"ValPmp(2)", 9}})));

    std::vector<PageRecord> idle = readPage(ecu, 2);
    EXPECT_FALSE(PageDiffers(idle, 2, 0, false, reader(idle, {}))); // the bar shows 4
    // The typed 5 matches the stored 5 as shown; its conversion, 600, would not match the 650
    // read.
    EXPECT_FALSE(PageDiffers(idle, 2, 0, false, reader(idle, {{"ValMin(3)", 5}}))); // as stored: 5
    EXPECT_TRUE(PageDiffers(idle, 2, 0, false, reader(idle, {{"ValMin(3)", 6}})));

    // Learnt T.P.S. thresholds are not compared.
    std::vector<PageRecord> cut = readPage(ecu, 1);
    EXPECT_FALSE(PageDiffers(cut, 1, 0, true, reader(cut, {{"ValCut(4)", 99}})));
    // Read again because the reader above cleared shownRaw on the edited record.
    cut = readPage(ecu, 1);
    EXPECT_TRUE(PageDiffers(cut, 1, 0, false, reader(cut, {{"ValCut(4)", 99}})));

    // Full load: an edited threshold box counts only once applied.
    std::vector<PageRecord> full = readPage(ecu, 3);
    EXPECT_FALSE(PageDiffers(full, 3, 0, false, reader(full, {{"ValPC(4)", 99}})));
    TuneVar& lean = *recordNamed(full, "FullLoadVars[4]").var;
    // Applying writes into the running column, text and raw, which the comparison reads.
    lean.CurrentText = "      99";
    lean.CurrentRaw = 99;
    EXPECT_TRUE(PageDiffers(full, 3, 0, false, reader(full, {})));
    // Restored from the stored column so the page is unchanged again.
    lean.CurrentRaw = lean.InitialRaw;
    lean.CurrentText = lean.InitialText;
    // The maps count as the running modes use them.
    EXPECT_FALSE(PageDiffers(full, 3, 0, false, reader(full, {})));
    // Marks a map record edited; stepEdited shows 77 at Giri_STEP row 3 column 1 and, unlike
    // reader, matches a record by any of its running controls.
    recordNamed(full, "FullLoadMapVars[2][2]").shownRaw.reset();
    auto stepEdited = [&full](const ControlRef& c) {
        if (c == ControlRef{"Giri_STEP", 3, 1})
            return 77.0;
        for (PageRecord& r : full)
            if (!r.running.isEmpty() && (r.running.first() == c || r.running.contains(c)))
                return ValueOf(r.var->CurrentText);
        return 0.0;
    };
    // While FullLoadVars[1] reads 0 here the 77 makes no difference.
    EXPECT_FALSE(PageDiffers(full, 3, 0, false, stepEdited));
    // Setting both of FullLoadVars[1]'s texts to 1 brings the step map in, and the 77 then counts.
    TuneVar& control = *recordNamed(full, "FullLoadVars[1]").var;
    control.CurrentText = "       1";
    control.InitialText = "       1";
    EXPECT_TRUE(PageDiffers(full, 3, 0, false, stepEdited));
}

} // namespace TAVO_TEST_FILE
} // namespace
