/*
 * Builds the frames the tuning pages send to the ECU, and maps each acknowledgement back to the
 * frame it answers. WritePlan walks the page's records and uses written to choose which ones go
 * out. Each chosen record gets a RAM 'W' write, and in a store its EEPROM 'I' write straight
 * after. Working-cell writes follow, plus a stepper read: first on page 1, last on page 2 when
 * idling. PlanQueue joins the frames, AcknowledgedStep pairs each acknowledgement with its step,
 * and DerivedWrites adds one-byte writes once the position is read back. Steps point into
 * `records`, so that vector must not be resized while a plan is in use.
 */
#include "tuning/TuningWrites.h"

#include "core/Commands.h"
#include "core/SharedEcu.h"
#include "core/Vb.h"

#include <algorithm>

SHARED_STATE(SharedEcu);

namespace tuning {

// ---------------------------------------------------------------- write data

QByteArray WriteData(double raw, int byteCount)
{
    // The cast to uint32_t turns a negative value into its two's complement. For example, -1
    // becomes 0xFFFFFFFF, and in one byte only its low "FF" is sent.
    const int64_t whole = vb::RoundHalfEven(raw);
    return vb::HexBytes(uint32_t(whole), byteCount).toLatin1();
}

int32_t HeldValue(double raw, int byteCount)
{
    const uint32_t whole = uint32_t(vb::RoundHalfEven(raw));
    // Below 4 bytes the mask keeps the low 8 x byteCount bits: 1 byte gives 0xFF, so 300 is held
    // as 44. At 4 or more the full mask is used, which avoids a 32-bit shift.
    const uint32_t mask = byteCount >= 4 ? 0xFFFFFFFFu : (1u << (8 * byteCount)) - 1;
    return int32_t(whole & mask);
}

QByteArray WriteFrame(char letter, int address, int byteCount, double raw)
{
    // The data is rounded by the same rule as HeldValue, so HeldValue predicts what this frame
    // leaves in the ECU.
    return CommandFrame(letter, address, byteCount, WriteData(raw, byteCount));
}

// ---------------------------------------------------------------- numbers

double RunningRaw(const PageRecord& r, double shown)
{
    // While the control is untouched, the number read from the ECU goes back unchanged, with no
    // round trip through the displayed text.
    if (r.shownRaw)
        return *r.shownRaw;
    return RawFromShown(r, shown);
}

double StoredRaw(const PageRecord& r)
{
    // A negative InitialRaw marks the raw value as unknown; zero counts as known.
    if (r.var->InitialRaw >= 0)
        return r.var->InitialRaw;
    return RawFromShown(r, ValueOf(r.var->InitialText));
}

// ---------------------------------------------------------------- sequences

WorkingCells EcuWorkingCells(const ParamSet& set)
{
    WorkingCells c;
    c.lean = S.WorkingLeanRamAddr;
    c.rich = S.WorkingRichRamAddr;
    c.cutOffReset = S.CutOffResetRamAddr;
    c.idleLow = S.IdleStepLowRamAddr;
    c.idleHigh = S.IdleStepHighRamAddr;
    // Unlike the other cells, the stepper reset address comes from the parameter set's
    // LambdaVars[4] record, not from the shared ECU state.
    c.stepperReset = set.LambdaVars[4].RamAddr;
    return c;
}

namespace {

// Returns the first record with that name, or nullptr. Callers treat nullptr as nothing to write
// or compare.
PageRecord* named(std::vector<PageRecord>& records, const QString& name)
{
    for (PageRecord& r : records)
        if (r.name == name)
            return &r;
    return nullptr;
}

// Whether the page's sequence writes record `r` (its RAM write; in a store
// its EEPROM twin too).
bool written(const PageRecord& r, const WriteRequest& rq)
{
    const QString& n = r.name;
    switch (rq.page) {
    case 0:
        // The stepper reset has its own button; the axes' ends belong to
        // other pages; the control mode has no RAM copy.
        return n != QLatin1String("LambdaVars[4]") && n != QLatin1String("LambdaVars[5]")
               && n != QLatin1String("TpsAxisVars[0]") && n != QLatin1String("TpsAxisVars[4]")
               && n != QLatin1String("RpmAxisVars[3]");
    case 1:
        // With a learnt T.P.S., CutOffVars[4] and [5] are left out on page 1. Page 3 does the same
        // for FullLoadVars[2] and [3].
        return !(rq.selfAdapting && (n == QLatin1String("CutOffVars[4]") || n == QLatin1String("CutOffVars[5]")));
    case 3:
        return !(rq.selfAdapting && (n == QLatin1String("FullLoadVars[2]") || n == QLatin1String("FullLoadVars[3]")));
    default:
        return true;
    }
}

} // namespace

std::vector<WriteStep> WritePlan(std::vector<PageRecord>& records, const WriteRequest& rq)
{
    std::vector<WriteStep> plan;
    auto push = [&](WriteKind kind, char letter, PageRecord* r, double raw, QByteArray frame) {
        WriteStep s;
        s.kind = kind;
        s.letter = letter;
        s.record = r;
        s.raw = raw;
        s.frame = std::move(frame);
        plan.push_back(std::move(s));
    };
    auto write = [&](PageRecord& r) {
        const double raw = rq.raw(r);
        push(WriteKind::Record, 'W', &r, raw, WriteFrame('W', r.var->RamAddr, r.var->ByteCount, raw));
        if (rq.store)
            push(WriteKind::Record, 'I', &r, raw, WriteFrame('I', r.var->EeAddr, r.var->ByteCount, raw));
    };
    auto working = [&](int address, const char* recordName) {
        // If a page lacks the named record, its working write is skipped without error.
        PageRecord* r = named(records, QLatin1String(recordName));
        if (!r)
            return;
        const double raw = rq.raw(*r);
        push(WriteKind::Working, 'W', r, raw, WriteFrame('W', address, r->var->ByteCount, raw));
    };
    auto read = [&] {
        // This step has no record and letter 'R', so AcknowledgedStep never counts it among the
        // 'w' or 'i' answers.
        push(WriteKind::StepperRead, 'R', nullptr, 0, CommandFrame('R', rq.cells.stepperReset, 1));
    };

    // On page 1 the position read goes out before every record write.
    if (rq.page == 1)
        read();
    for (PageRecord& r : records) {
        // LambdaVars[5] is handled before written() is consulted. An apply sends nothing for it; a
        // store sends only its EEPROM write.
        if (rq.page == 0 && r.name == QLatin1String("LambdaVars[5]")) {
            if (rq.store) { // the control mode is kept in the EEPROM only
                const double raw = rq.raw(r);
                push(WriteKind::Record, 'I', &r, raw, WriteFrame('I', r.var->EeAddr, r.var->ByteCount, raw));
            }
            continue;
        }
        if (written(r, rq))
            write(r);
    }
    switch (rq.page) {
    case 0:
        // Only variant 0 in the normal working area sends LambdaVars[0] and [1] again, to the lean
        // and rich working cells.
        if (rq.variant == 0 && rq.workingArea == u'0') {
            working(rq.cells.lean, "LambdaVars[0]");
            working(rq.cells.rich, "LambdaVars[1]");
        }
        break;
    case 2:
        if (rq.workingArea == u'4') {
            working(rq.cells.lean, "IdleVars[1]");
            working(rq.cells.rich, "IdleVars[2]");
            read();
        }
        break;
    case 3:
        if (rq.workingArea == u'2' && rq.fullLoadLambda) {
            working(rq.cells.lean, "FullLoadVars[4]");
            working(rq.cells.rich, "FullLoadVars[5]");
        }
        break;
    default:
        break;
    }
    return plan;
}

QByteArray PlanQueue(const std::vector<WriteStep>& steps)
{
    QByteArray q;
    for (const WriteStep& s : steps)
        q += s.frame;
    return q;
}

WriteStep* AcknowledgedStep(std::vector<WriteStep>& steps, char ackLetter, int index)
{
    // Any letter other than 'i' is counted against the 'W' steps.
    const char letter = ackLetter == 'i' ? 'I' : 'W';
    if (index < 0)
        return nullptr;
    int n = 0;
    for (WriteStep& s : steps)
        if (s.letter == letter && n++ == index)
            return &s;
    return nullptr;
}

std::vector<WriteStep> DerivedWrites(int page, int position, double x, const WorkingCells& cells)
{
    std::vector<WriteStep> out;
    auto add = [&](int address, double value) {
        // The cell holds one byte: a result outside it is kept at its end,
        // never wrapped round to the other end.
        const double held = double(std::clamp<int64_t>(vb::RoundHalfEven(value), 0, 255));
        WriteStep s;
        s.kind = WriteKind::Derived;
        s.raw = held;
        s.frame = WriteFrame('W', address, 1, held);
        out.push_back(std::move(s));
    };
    if (page == 1) {
        // Example: x = 12.5 rounds to 12, and position 200 then gives 24. With x = 13 and position
        // 50 the result is 6.5, which is written as 6.
        const double percent = double(vb::RoundHalfEven(x));
        add(cells.cutOffReset, percent * position / 100.0);
    } else if (page == 2) {
        add(cells.idleLow, position - x);
        add(cells.idleHigh, position + x);
    }
    return out;
}

bool RefreshAfterWrite(int page, bool selfAdapting)
{
    // Page 0 always refreshes; pages 1 and 3 refresh only when the T.P.S. is self-adapting.
    return page == 0 || ((page == 1 || page == 3) && selfAdapting);
}

// ---------------------------------------------------------------- comparison

bool DiffersFromStored(const PageRecord& r, double shown)
{
    const TuneVar& v = *r.var;
    // The raw numbers are compared only when the control is untouched and both raws are known (not
    // negative). Otherwise the shown value is compared with the parsed InitialText.
    if (r.shownRaw && v.CurrentRaw >= 0 && v.InitialRaw >= 0)
        return v.CurrentRaw != v.InitialRaw;
    return shown != ValueOf(v.InitialText);
}

namespace {

// A record judged by its own two values (not by a box).
bool recordDiffers(const PageRecord& r)
{
    const TuneVar& v = *r.var;
    // Uses no control at all: the raws when both are known, otherwise both texts parsed.
    if (v.CurrentRaw >= 0 && v.InitialRaw >= 0)
        return v.CurrentRaw != v.InitialRaw;
    return ValueOf(v.CurrentText) != ValueOf(v.InitialText);
}

} // namespace

bool PageDiffers(std::vector<PageRecord>& records, int page, int variant, bool selfAdapting,
                 const ControlValues& value)
{
    // The record against the value of `control` (its own running control
    // unless given).
    auto differs = [&](const QString& recordName, std::optional<ControlRef> control = std::nullopt) {
        PageRecord* r = named(records, recordName);
        // A record that is missing, or that has no running control, never counts as a difference.
        if (!r || r->running.isEmpty())
            return false;
        return DiffersFromStored(*r, value(control ? *control : r->running.first()));
    };
    auto each = [&](const char* array, int first, int last) {
        for (int i = first; i <= last; ++i)
            if (differs(QStringLiteral("%1[%2]").arg(QLatin1String(array)).arg(i)))
                return true;
        return false;
    };

    switch (page) {
    case 0: {
        // Variant 0, or variant 1 with the ScelgoMAP list at index 0, compares the
        // LambdaVars[0..1] pair. Any other case compares the 32 lean and rich cells instead.
        const bool standard = variant == 0 || (variant == 1 && value({QStringLiteral("ScelgoMAP")}) == 0);
        if (standard ? each("LambdaVars", 0, 1) : (each("LeanCellVars", 0, 15) || each("RichCellVars", 0, 15)))
            return true;
        if (each("LambdaVars", 2, 3))
            return true;
        if (variant == 1 && differs(QStringLiteral("LambdaVars[5]")))
            return true;
        if (variant != 0 && (each("TpsAxisVars", 1, 3) || each("RpmAxisVars", 0, 2)))
            return true;
        return false;
    }
    case 1:
        return each("CutOffVars", 0, 3) || (!selfAdapting && each("CutOffVars", 4, 5));
    case 2:
        return each("IdleVars", 0, 4);
    case 3: {
        if (each("FullLoadVars", 0, 1))
            return true;
        for (int i = 2; i <= 5; ++i) {
            // With a learnt T.P.S., thresholds [2] and [3] are not compared.
            if (selfAdapting && i <= 3)
                continue;
            if (PageRecord* r = named(records, QStringLiteral("FullLoadVars[%1]").arg(i)); r && recordDiffers(*r))
                return true;
        }
        PageRecord* entryRecord = named(records, QStringLiteral("FullLoadVars[0]"));
        PageRecord* controlRecord = named(records, QStringLiteral("FullLoadVars[1]"));
        if (!entryRecord || !controlRecord)
            return false;
        const double entry = ValueOf(entryRecord->var->CurrentText);
        const double control = double(vb::RoundHalfEven(ValueOf(controlRecord->var->CurrentText)));
        // The entry value and the control mode come from the records' CurrentText, not from the
        // lists. With entry not 1 and control 0, the map is not compared.
        if (entry != 1 && control == 0)
            return false;
        for (int r = 0; r < 8; ++r) {
            const QString row = QStringLiteral("FullLoadMapVars[%1]").arg(r);
            // Column 0 is checked against the Giri_TPS grid when entry is 1, otherwise against
            // Giri_STEP, at grid row r + 1.
            const char* rpmGrid = entry == 1 ? "Giri_TPS" : "Giri_STEP";
            if (differs(row + "[0]", ControlRef{QLatin1String(rpmGrid), r + 1, 0}))
                return true;
            if (entry == 1 && differs(row + "[1]", ControlRef{QStringLiteral("Giri_TPS"), r + 1, 1}))
                return true;
            // Column 2 is compared only when the control mode is 1.
            if (control == 1 && differs(row + "[2]", ControlRef{QStringLiteral("Giri_STEP"), r + 1, 1}))
                return true;
        }
        return false;
    }
    case 4:
        if (each("PumpVars", 0, 3))
            return true;
        // The pump map is checked as 5 rows of 2 cells.
        for (int r = 0; r < 5; ++r)
            for (int c = 0; c < 2; ++c)
                if (differs(QStringLiteral("PumpMapVars[%1][%2]").arg(r).arg(c)))
                    return true;
        return false;
    case 5:
        return each("OverRevVars", 0, 1);
    case 6:
        return each("FrequencyVars", 0, 2);
    case 7:
        return each("StoichVars", 0, 2);
    case 8:
        return each("SelfAdaptVars", 0, 10);
    // An unknown page never reports a difference.
    default:
        return false;
    }
}

} // namespace tuning
