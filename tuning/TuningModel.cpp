/*
 * Builds, for each tuning page, the list of PageRecords that tie TuneVars of a ParamSet to the
 * window's controls, to a Conversion and to the reads they need. PageRecords, ResetPageTexts and
 * PageReadQueue come first. Each numbered reply is then matched back to its record by
 * EepromStepRecord or RamStepRecord, taken by TakeEepromValue or TakeRamValue, and followed by
 * ApplyReadLimits. Records hold raw pointers into the ParamSet, so the set must outlive them, and
 * the list must keep its order between queueing and replies. The rest converts raw numbers and
 * shown values both ways, keeps the limits that couple pairs of records, builds the refresh queues
 * and names the records a write touched.
 */
#include "tuning/TuningModel.h"

#include "core/Commands.h"
#include "core/ParamTypes.h"
#include "core/SharedProcs.h"
#include "core/Vb.h"
#include "ecu/Decoder.h"

#include <algorithm>

namespace tuning {

namespace {

ControlRef control(const QString& name)
{
    return {name};
}

ControlRef indexed(const char* array, int i)
{
    return {ControlName(array, i)};
}

// Row and column are kept as given, so callers pass grid row r + 1 for map row r.
ControlRef cell(const char* grid, int row, int column)
{
    return {QLatin1String(grid), row, column};
}

// Both reads start enabled; callers clear readsEeprom or readsRam on the returned copy when a
// record has only one memory.
PageRecord record(TuneVar& var, const QString& name, QList<ControlRef> running, QList<ControlRef> stored,
                  Conversion conversion = Conversion::Plain)
{
    PageRecord r;
    r.var = &var;
    r.name = name;
    r.conversion = conversion;
    r.running = std::move(running);
    r.stored = std::move(stored);
    return r;
}

// For example, arrayName("CutOffVars", 2) gives "CutOffVars[2]", the bracketed form that
// RecordCaption later splits apart.
QString arrayName(const char* array, int i)
{
    return QStringLiteral("%1[%2]").arg(QLatin1String(array)).arg(i);
}

// Plain records whose running control is Val<i>, stored Def<i>.
template <std::size_t N>
void plainRows(std::vector<PageRecord>& out, std::array<TuneVar, N>& vars, const char* array, const char* running,
               const char* stored, int first = 0)
{
    // Starting at `first` lets a caller add the lower indexes itself as list records; with first
    // 1, CutOffVars[0] is left to the StepCut list record.
    for (int i = first; i < int(N); ++i)
        out.push_back(record(vars[i], arrayName(array, i), {indexed(running, i)}, {indexed(stored, i)}));
}

// The running control is the list itself, named without an index. The texts are the entries' text
// ids by list index, which StoredFromRaw and StoredCaption bound against.
PageRecord listRecord(TuneVar& var, const QString& name, const char* list, ControlRef stored, QList<int> texts,
                      Conversion conversion)
{
    PageRecord r = record(var, name, {control(QLatin1String(list))}, {stored}, conversion);
    r.listTexts = std::move(texts);
    return r;
}

// These four conversions yield a list index rather than a number, so StoredCaption shows them as
// an entry's text.
bool isListConversion(Conversion c)
{
    return c == Conversion::List || c == Conversion::ListOrFirst || c == Conversion::ControlMode
           || c == Conversion::SelfAdaptType;
}

// 'L' addresses the EEPROM copy and any other letter the RAM copy, each with the record's byte
// count.
QByteArray readFrame(char letter, const TuneVar& var)
{
    return CommandFrame(letter, letter == 'L' ? var.EeAddr : var.RamAddr, var.ByteCount);
}

// Uses 'g' with 15 significant digits, so a whole limit such as 1500 prints without decimals,
// while a fractional one keeps its digits.
QString plainNumber(double v)
{
    return QString::number(v, 'g', 15);
}

} // namespace

// ---------------------------------------------------------------- pages

std::vector<PageRecord> PageRecords(ParamSet& p, int page, int variant)
{
    std::vector<PageRecord> out;
    // Any page outside 0 to 8 gives an empty list.
    switch (page) {
    case 0: {
        plainRows(out, p.LambdaVars, "LambdaVars", "ValLam", "LamDef");
        out.resize(4); // the reset and the control mode follow with their own controls
        // Both running controls take the RAM value. Because readsEeprom is cleared below,
        // TakeRamValue also copies that value into the stored column.
        PageRecord reset = record(p.LambdaVars[4], arrayName("LambdaVars", 4),
                                  {indexed("ValLam", 4), indexed("LamDef", 5)}, {indexed("LamDef", 4)});
        reset.readsEeprom = false; // the ECU's running reset serves as stored value too
        out.push_back(reset);
        // With variant 0 the page ends here, with the four plain rows and the reset only.
        if (variant != 0) {
            // The control mode reads only the EEPROM; TakeEepromValue then fills both of its
            // columns.
            PageRecord mode = listRecord(p.LambdaVars[5], arrayName("LambdaVars", 5), "ScelgoMAP",
                                         indexed("LamDef", 6), {598, 599}, Conversion::ControlMode);
            mode.readsRam = false; // EEPROM only
            out.push_back(mode);
            // TPS labels are used from index 0, while RPM labels are shifted by one
            // (RpmAxisVars[k] in LabRPM(k + 1)), so RPM label 0 has no record here.
            for (int k = 0; k < 5; ++k)
                out.push_back(record(p.TpsAxisVars[k], arrayName("TpsAxisVars", k), {indexed("LabTPS", k)},
                                     {indexed("LabTPSDef", k)}));
            for (int k = 0; k < 4; ++k)
                out.push_back(record(p.RpmAxisVars[k], arrayName("RpmAxisVars", k), {indexed("LabRPM", k + 1)},
                                     {indexed("LabRPMDef", k + 1)}));
            // The 16 lean cells and then the 16 rich cells of the threshold map, each in its own
            // indexed control.
            for (int i = 0; i < 16; ++i)
                out.push_back(record(p.LeanCellVars[i], arrayName("LeanCellVars", i), {indexed("T_LamInf", i)},
                                     {indexed("T_LamInfDef", i)}));
            for (int i = 0; i < 16; ++i)
                out.push_back(record(p.RichCellVars[i], arrayName("RichCellVars", i), {indexed("T_LamSup", i)},
                                     {indexed("T_LamSupDef", i)}));
        }
        break;
    }
    case 1:
        // CutOffVars[0] becomes the four-entry StepCut list, and plainRows adds index 1 onwards,
        // so out[i] stays CutOffVars[i].
        out.push_back(listRecord(p.CutOffVars[0], arrayName("CutOffVars", 0), "StepCut", indexed("CutDef", 0),
                                 {382, 383, 384, 385}, Conversion::List));
        plainRows(out, p.CutOffVars, "CutOffVars", "ValCut", "CutDef", 1);
        break;
    case 2:
        plainRows(out, p.IdleVars, "IdleVars", "ValMin", "MinDef");
        // out[3] is IdleVars[3] because plainRows filled the empty list from index 0. BarraMin is
        // appended after ValMin(3), so the field stays the control that is edited and written.
        out[3].conversion = Conversion::IdleFrequency;
        out[3].running.push_back(control("BarraMin"));
        break;
    case 3:
        // The two list records fill indexes 0 and 1, and the plain rows go from index 2, so out
        // indexes match FullLoadVars indexes.
        out.push_back(listRecord(p.FullLoadVars[0], arrayName("FullLoadVars", 0), "PCConf", indexed("PCDef", 0),
                                 {403, 404}, Conversion::List));
        out.push_back(listRecord(p.FullLoadVars[1], arrayName("FullLoadVars", 1), "PCFunz", indexed("PCDef", 1),
                                 {405, 406}, Conversion::List));
        plainRows(out, p.FullLoadVars, "FullLoadVars", "ValPC", "PCDef", 2);
        // Each map row gives three records. Column 0 shows in the first column of both grids,
        // column 1 in Giri_TPS's second column and column 2 in Giri_STEP's second column, with map
        // row r at grid row r + 1.
        for (int r = 0; r < 8; ++r) {
            auto& row = p.FullLoadMapVars[r];
            const QString base = QStringLiteral("FullLoadMapVars[%1]").arg(r);
            out.push_back(record(row[0], base + "[0]", {cell("Giri_TPS", r + 1, 0), cell("Giri_STEP", r + 1, 0)},
                                 {cell("Giri_TPSDef", r + 1, 0), cell("Giri_STEPDef", r + 1, 0)}));
            out.push_back(record(row[1], base + "[1]", {cell("Giri_TPS", r + 1, 1)}, {cell("Giri_TPSDef", r + 1, 1)}));
            out.push_back(record(row[2], base + "[2]", {cell("Giri_STEP", r + 1, 1)}, {cell("Giri_STEPDef", r + 1, 1)}));
        }
        break;
    case 4:
        plainRows(out, p.PumpVars, "PumpVars", "ValPmp", "PmpDef");
        // Only PumpVars 0 to 2 stay as plain rows. Index 3 comes back as the TipoPomp list, which
        // falls back to entry 0 when the raw is no entry.
        out.resize(3);
        out[1].conversion = Conversion::PumpTime;
        out[2].conversion = Conversion::PumpInhibit;
        out.push_back(listRecord(p.PumpVars[3], arrayName("PumpVars", 3), "TipoPomp", indexed("PmpDef", 3), {418, 419},
                                 Conversion::ListOrFirst));
        // The pump map uses grid rows 1 to 5 of Giri_TPS, the grid page 3 also uses. Column 0
        // holds RPM as the ECU keeps it, divided by 256.
        for (int r = 0; r < 5; ++r) {
            auto& row = p.PumpMapVars[r];
            const QString base = QStringLiteral("PumpMapVars[%1]").arg(r);
            out.push_back(record(row[0], base + "[0]", {cell("Giri_TPS", r + 1, 0)}, {cell("Giri_TPSDef", r + 1, 0)},
                                 Conversion::PumpRpm));
            out.push_back(record(row[1], base + "[1]", {cell("Giri_TPS", r + 1, 1)}, {cell("Giri_TPSDef", r + 1, 1)}));
        }
        break;
    case 5:
        plainRows(out, p.OverRevVars, "OverRevVars", "ValFG", "FGDef");
        break;
    case 6:
        plainRows(out, p.FrequencyVars, "FrequencyVars", "ValFreq", "FreqDef");
        break;
    case 7:
        plainRows(out, p.StoichVars, "StoichVars", "ValStechio", "StechioDef");
        break;
    case 8:
        // SelfAdaptVars[0] maps raws 170 and 255 to list indexes 1 and 2; indexes 1 onwards are
        // plain rows.
        out.push_back(listRecord(p.SelfAdaptVars[0], arrayName("SelfAdaptVars", 0), "TipoAA", indexed("AutoDef", 0),
                                 {630, 631, 632}, Conversion::SelfAdaptType));
        plainRows(out, p.SelfAdaptVars, "SelfAdaptVars", "ValAuto", "AutoDef", 1);
        break;
    default:
        break;
    }
    return out;
}

QByteArray PageReadQueue(const std::vector<PageRecord>& records)
{
    QByteArray q;
    // The order counts: the n-th 'l' and n-th 'r' replies are matched back by counting records in
    // this same order, each count skipping records without that read.
    for (const PageRecord& r : records) {
        if (r.readsEeprom)
            q += readFrame('L', *r.var);
        if (r.readsRam)
            q += readFrame('R', *r.var);
    }
    return q;
}

void ResetPageTexts(std::vector<PageRecord>& records)
{
    for (PageRecord& r : records) {
        const bool list = isListConversion(r.conversion) && r.conversion != Conversion::ControlMode;
        // Both raws are also set to -1, so a record whose reply never comes keeps -1 as its raw.
        r.var->InitialText = list ? ValueText(-1) : QString(8, u' ');
        r.var->CurrentText = r.var->InitialText;
        r.var->InitialRaw = -1;
        r.var->CurrentRaw = -1;
    }
}

namespace {
// Counts only the records that have the requested read. On page 0 with a nonzero variant, 'l' step
// 4 is the control mode (the reset has no EEPROM read), while 'r' step 4 is the reset (the mode
// has no RAM read). A negative step, or one past the last such record, gives nullptr.
PageRecord* stepRecord(std::vector<PageRecord>& records, int step, bool eeprom)
{
    if (step < 0)
        return nullptr;
    int n = 0;
    for (PageRecord& r : records) {
        if (eeprom ? !r.readsEeprom : !r.readsRam)
            continue;
        if (n++ == step)
            return &r;
    }
    return nullptr;
}
} // namespace

PageRecord* EepromStepRecord(std::vector<PageRecord>& records, int step)
{
    return stepRecord(records, step, true);
}

PageRecord* RamStepRecord(std::vector<PageRecord>& records, int step)
{
    return stepRecord(records, step, false);
}

// Returns the first record, in page order, whose running or stored list contains ref.
PageRecord* RecordOfControl(std::vector<PageRecord>& records, const ControlRef& ref)
{
    for (PageRecord& r : records)
        if (r.running.contains(ref) || r.stored.contains(ref))
            return &r;
    return nullptr;
}

// ---------------------------------------------------------------- values

int32_t RawOfPayload(const TuneVar& var, const QByteArray& payload)
{
    // Only the first 2 x ByteCount characters are parsed, so extra payload characters are ignored;
    // with ByteCount 1, "FF12" parses "FF".
    return HexToInt(payload.left(2 * var.ByteCount));
}

double StoredFromRaw(const PageRecord& r, int32_t raw)
{
    const TuneVar& v = *r.var;
    switch (r.conversion) {
    case Conversion::Plain:
        return raw;
    case Conversion::List:
        // A raw outside the entries shows as -1; StepCut has four entries, so raw 4 gives -1.
        return raw >= 0 && raw < r.listTexts.size() ? raw : -1;
    case Conversion::ListOrFirst:
        return raw >= 0 && raw < r.listTexts.size() ? raw : 0;
    case Conversion::ControlMode:
        // Raw 0 gives 1 and anything else gives 0. RawFromShown maps 1 back to 0 and 0 to 255.
        return raw == 0 ? 1 : 0;
    case Conversion::IdleFrequency:
        // With limits 1 to 10, raw 100 gives (1000 - 100) / 900 x 9 + 1 = 10, and raw 1000 gives
        // 1.
        return double(1000 - raw) / 900.0 * (v.MaxValue - v.MinValue) + 1;
    case Conversion::PumpTime:
        // For example, raw 50 gives 8, raw 100 gives 0.83 for PumpInhibit, and raw 10 gives 2560
        // for PumpRpm.
        return double(raw) * 16 / 100;
    case Conversion::PumpInhibit:
        return double(raw) * 0.83 / 100;
    case Conversion::PumpRpm:
        return double(raw) * 256;
    case Conversion::SelfAdaptType:
        return raw == 170 ? 1 : raw == 255 ? 2 : 0;
    }
    // Reached only for a value outside the enumeration.
    return raw;
}

// Only the running column clamps. With limits 1 to 10, raw 0 gives (1000 / 900) x 9 + 1 = 11 as
// stored but 10 as running.
double RunningFromRaw(const PageRecord& r, int32_t raw)
{
    double shown = StoredFromRaw(r, raw);
    if (r.conversion == Conversion::IdleFrequency) {
        if (shown < r.var->MinValue)
            shown = r.var->MinValue;
        if (shown > r.var->MaxValue)
            shown = r.var->MaxValue;
    }
    return shown;
}

// Reverses StoredFromRaw. With idle limits 1 to 10, shown 10 gives 1000 - 9 x 900 / 9 = 100;
// PumpTime 8 gives 50; PumpRpm 2560 gives 10.
double RawFromShown(const PageRecord& r, double shown)
{
    const TuneVar& v = *r.var;
    switch (r.conversion) {
    case Conversion::Plain:
    case Conversion::List:
    case Conversion::ListOrFirst:
        return shown;
    case Conversion::ControlMode:
        return 255 - 255 * shown;
    case Conversion::IdleFrequency:
        return 1000 - (shown - 1) * 900 / (v.MaxValue - v.MinValue);
    case Conversion::PumpTime:
        return shown * 100 / 16;
    case Conversion::PumpInhibit:
        return shown * 100 / 0.83;
    case Conversion::PumpRpm:
        return shown / 256;
    case Conversion::SelfAdaptType:
        return shown == 1 ? 170 : shown == 2 ? 255 : 0;
    }
    return shown;
}

QString ValueText(double shown)
{
    return vb::RightAlign(vb::FormatInt(shown), 8);
}

double ValueOf(const QString& text)
{
    return vb::Val(text);
}

// The index is truncated by int(), so the -1 that StoredFromRaw gives for a number outside the
// list yields an empty caption.
QString StoredCaption(const PageRecord& r, double shown)
{
    if (!isListConversion(r.conversion))
        return ValueText(shown);
    const int index = int(shown);
    return index >= 0 && index < r.listTexts.size() ? Txt(r.listTexts[index]) : QString();
}

double TakeEepromValue(PageRecord& r, const QByteArray& payload)
{
    // The texts hold ValueText of the converted value, so a list record keeps its index as text
    // while its raw keeps the number read.
    const int32_t raw = RawOfPayload(*r.var, payload);
    const double shown = StoredFromRaw(r, raw);
    r.var->InitialText = ValueText(shown);
    r.var->InitialRaw = raw;
    if (r.conversion == Conversion::ControlMode) { // no RAM copy
        r.var->CurrentText = r.var->InitialText;
        r.var->CurrentRaw = raw;
    }
    return shown;
}

double TakeRamValue(PageRecord& r, const QByteArray& payload)
{
    // Because it uses RunningFromRaw, an idle frequency outside its limits gets the clamped value
    // as text, while CurrentRaw keeps the number read.
    const int32_t raw = RawOfPayload(*r.var, payload);
    const double shown = RunningFromRaw(r, raw);
    r.var->CurrentText = ValueText(shown);
    r.var->CurrentRaw = raw;
    if (!r.readsEeprom) { // the stepper reset: its running value is its stored one
        r.var->InitialText = r.var->CurrentText;
        r.var->InitialRaw = raw;
    }
    return shown;
}

// ---------------------------------------------------------------- modes

bool TpsSelfAdapting(const ParamSet& set)
{
    // Reads the running column of TpsSetVars[1]. Any value other than 48, including a blank text
    // that reads as 0, counts as self-adapting.
    return ValueOf(set.TpsSetVars[1].CurrentText) != 48;
}

bool ReadOnlyTuning(int variant, bool editionLuma)
{
    return variant == 2 || editionLuma;
}

// ---------------------------------------------------------------- limits

QString LimitTooltip(const TuneVar& v)
{
    return vb::FormatInt(v.MinValue) + " - " + vb::FormatInt(v.MaxValue);
}

QString PlainLimits(const TuneVar& v)
{
    return plainNumber(v.MinValue) + "-" + plainNumber(v.MaxValue);
}

void ApplyReadLimits(ParamSet& p, int page, int n)
{
    // cur reads the running column and ini the stored one. Limits that cross pages (idle entry,
    // cut-off exit) use the stored value, since the other page's RAM value is not read here.
    auto cur = [](const TuneVar& v) { return ValueOf(v.CurrentText); };
    auto ini = [](const TuneVar& v) { return ValueOf(v.InitialText); };
    // Each rule fires on the RAM step of the later record of its pair, once both running values
    // are in. For example, page 1 step 3 puts CutOffVars[3] between the stored idle entry + 1 and
    // CutOffVars[2] - 1, and raises CutOffVars[2]'s minimum to CutOffVars[3] + 1.
    switch (page) {
    case 0:
        if (n == 1) {
            p.LambdaVars[0].MaxValue = cur(p.LambdaVars[1]);
            p.LambdaVars[1].MinValue = cur(p.LambdaVars[0]);
        }
        break;
    case 1:
        if (n == 3) {
            p.CutOffVars[2].MinValue = cur(p.CutOffVars[3]) + 1;
            p.CutOffVars[3].MinValue = ini(p.IdleVars[0]) + 1;
            p.CutOffVars[3].MaxValue = cur(p.CutOffVars[2]) - 1;
        } else if (n == 5) {
            p.CutOffVars[5].MinValue = cur(p.CutOffVars[4]) + 1;
        }
        break;
    case 2:
        if (n == 0) {
            p.IdleVars[0].MaxValue = ini(p.CutOffVars[3]) - 1;
        } else if (n == 2) {
            p.IdleVars[1].MaxValue = cur(p.IdleVars[2]);
            p.IdleVars[2].MinValue = cur(p.IdleVars[1]);
        }
        break;
    case 3:
        if (n == 3) {
            p.FullLoadVars[3].MaxValue = cur(p.FullLoadVars[2]);
        } else if (n == 5) {
            p.FullLoadVars[4].MaxValue = cur(p.FullLoadVars[5]);
            p.FullLoadVars[5].MinValue = cur(p.FullLoadVars[4]);
        }
        break;
    case 5:
        if (n == 1)
            p.OverRevVars[1].MaxValue = cur(p.OverRevVars[0]) - 150;
        break;
    default:
        break;
    }
}

QStringList ReadTooltipControls(int page, int n)
{
    // Steps whose rule sets limits on two records list both controls; the other listed steps name
    // only their own control. Page 1 step 3 gives ValCut(2) and ValCut(3), and step 4 gives
    // ValCut(4).
    switch (page) {
    case 0:
        if (n == 1)
            return {"ValLam(0)", "ValLam(1)"};
        if (n == 0 || (n >= 2 && n <= 4))
            return {ControlName("ValLam", n)};
        break;
    case 1:
        if (n == 3)
            return {"ValCut(2)", "ValCut(3)"};
        if (n >= 1 && n <= 5)
            return {ControlName("ValCut", n)};
        break;
    case 2:
        if (n == 2)
            return {"ValMin(1)", "ValMin(2)"};
        if (n >= 0 && n <= 4)
            return {ControlName("ValMin", n)};
        break;
    case 3:
        if (n == 5)
            return {"ValPC(4)", "ValPC(5)"};
        if (n >= 2 && n <= 4)
            return {ControlName("ValPC", n)};
        break;
    case 5:
        if (n == 0 || n == 1)
            return {ControlName("ValFG", n)};
        break;
    default:
        break;
    }
    return {};
}

QString ApplyCoupledLimit(ParamSet& p, const QString& field, double v)
{
    // The offset is added to the typed value: +1 or -1 keeps a strict order, 0 allows equal
    // values, and -150 keeps a fixed gap.
    struct Rule {
        const char* field;
        TuneVar* partner;
        bool minimum; // sets MinValue (else MaxValue)
        double offset;
        const char* partnerField;
    };
    const Rule rules[] = {
        {"ValLam(0)", &p.LambdaVars[1], true, 0, "ValLam(1)"},
        {"ValLam(1)", &p.LambdaVars[0], false, 0, "ValLam(0)"},
        {"ValCut(2)", &p.CutOffVars[3], false, -1, "ValCut(3)"},
        {"ValCut(3)", &p.CutOffVars[2], true, 1, "ValCut(2)"},
        {"ValCut(4)", &p.CutOffVars[5], true, 1, "ValCut(5)"},
        {"ValMin(1)", &p.IdleVars[2], true, 0, "ValMin(2)"},
        {"ValMin(2)", &p.IdleVars[1], false, 0, "ValMin(1)"},
        {"ValPC(2)", &p.FullLoadVars[3], false, 0, "ValPC(3)"},
        {"ValPC(4)", &p.FullLoadVars[5], true, 0, "ValPC(5)"},
        {"ValPC(5)", &p.FullLoadVars[4], false, 0, "ValPC(4)"},
        {"ValFG(0)", &p.OverRevVars[1], false, -150, "ValFG(1)"},
    };
    // Names must match exactly and only the first match applies. Leaving ValCut(2) at 5000 sets
    // CutOffVars[3]'s maximum to 4999 and returns "ValCut(3)".
    for (const Rule& rule : rules) {
        if (field != QLatin1String(rule.field))
            continue;
        (rule.minimum ? rule.partner->MinValue : rule.partner->MaxValue) = v + rule.offset;
        return QString::fromLatin1(rule.partnerField);
    }
    return {};
}

// ---------------------------------------------------------------- refresh

bool RefreshAfterRead(int page, bool selfAdapting, bool readOnly)
{
    switch (page) {
    case 0:
        return true;
    case 1:
        return selfAdapting;
    case 3:
        return selfAdapting || readOnly;
    default:
        return false;
    }
}

QByteArray RefreshQueue(const ParamSet& p, int page, bool selfAdapting, int pcFunzIndex, bool readOnly)
{
    QByteArray q;
    switch (page) {
    case 0:
        // LambdaVars[4] is read from RAM only; its reply is taken by RefreshRecord as 'r' step 0.
        q += readFrame('R', p.LambdaVars[4]);
        break;
    case 1:
        if (selfAdapting)
            q += readFrame('R', p.CutOffVars[4]) + readFrame('R', p.CutOffVars[5]);
        break;
    case 3:
        if (selfAdapting)
            q += readFrame('R', p.FullLoadVars[2]) + readFrame('R', p.FullLoadVars[3]);
        // The STEP cells are read from the EEPROM, so their replies come as 'l' steps 0 to 7, one
        // per map row, counted apart from the 'r' steps before them.
        if (pcFunzIndex == 1 && readOnly)
            for (int r = 0; r < 8; ++r)
                q += readFrame('L', p.FullLoadMapVars[r][2]);
        break;
    default:
        break;
    }
    return q;
}

// Steps are counted per reply letter. On page 3, 'r' step 1 is FullLoadVars[3] shown in PCVis(3),
// and 'l' step 5 is the STEP cell of map row 5 at grid row 6. Each call returns a fresh record
// whose running controls differ from those PageRecords gives, e.g. page 0 uses LamDef(5) alone.
std::optional<PageRecord> RefreshRecord(ParamSet& p, int page, char letter, int step)
{
    if (step < 0)
        return std::nullopt;
    if (letter == 'r') {
        if (page == 0 && step == 0)
            return record(p.LambdaVars[4], arrayName("LambdaVars", 4), {indexed("LamDef", 5)}, {indexed("LamDef", 4)});
        if (page == 1 && step < 2)
            return record(p.CutOffVars[4 + step], arrayName("CutOffVars", 4 + step), {indexed("CutVis", 4 + step)},
                          {indexed("CutDef", 4 + step)});
        if (page == 3 && step < 2)
            return record(p.FullLoadVars[2 + step], arrayName("FullLoadVars", 2 + step),
                          {indexed("PCVis", 2 + step)}, {indexed("PCDef", 2 + step)});
    } else if (letter == 'l') {
        if (page == 3 && step < 8)
            return record(p.FullLoadMapVars[step][2], QStringLiteral("FullLoadMapVars[%1][2]").arg(step),
                          {cell("Giri_STEP", step + 1, 1)}, {cell("Giri_STEPDef", step + 1, 1)});
    }
    return std::nullopt;
}

QString TakeRefreshValue(TuneVar& var, const QByteArray& payload)
{
    // The raw is formatted as it stands, which matches the Plain conversion of every record
    // RefreshRecord returns; both columns are overwritten.
    const int32_t raw = RawOfPayload(var, payload);
    var.CurrentText = ValueText(raw);
    var.CurrentRaw = raw;
    var.InitialText = var.CurrentText;
    var.InitialRaw = raw;
    return var.CurrentText;
}

// ---------------------------------------------------------------- doubts

QString UnknownText()
{
    return vb::RightAlign(QStringLiteral("?"), 8);
}

bool IsUnknownText(const QString& text)
{
    // The padding is ignored, so any text that trims to "?" counts, whatever its width.
    return text.trimmed() == u'?';
}

namespace {

// A caption as a name: without its line breaks, access keys and closing colon.
QString captionName(int textId)
{
    QString text = Txt(textId);
    text.remove(u'\n').remove(u'&');
    // Trimming before the colon test lets a colon followed by spaces still be removed.
    text = text.trimmed();
    if (text.endsWith(u':'))
        text.chop(1);
    return text.trimmed();
}

// The caption of row `index` of a page's plain records.
int rowCaption(const QString& array, int index)
{
    struct Rows {
        const char* array;
        std::initializer_list<int> captions;
    };
    static const Rows rows[] = {
        {"LambdaVars", {372, 373, 374, 375, 448, 602}},
        {"CutOffVars", {376, 377, 378, 379, 380, 381}},
        {"IdleVars", {386, 387, 388, 389, 390}},
        {"FullLoadVars", {391, 392, 393, 394, 396, 397}},
        {"PumpVars", {410, 411, 412, 413}},
        {"OverRevVars", {422, 423}},
        {"FrequencyVars", {621, 622, 623}},
        {"StoichVars", {625, 626, 627}},
        {"SelfAdaptVars", {633, 634, 635, 636, 637, 638, 639, 640, 641, 642, 643}},
    };
    // An unknown array, or an index past its list, gives 0, which RecordCaption takes as having no
    // caption.
    for (const Rows& r : rows)
        if (array == QLatin1String(r.array))
            return index >= 0 && index < int(r.captions.size()) ? r.captions.begin()[index] : 0;
    return 0;
}

} // namespace

QString RecordCaption(const PageRecord& r)
{
    // "CutOffVars[2]", "FullLoadMapVars[3][1]"
    const QString array = r.name.section(u'[', 0, 0);
    // "FullLoadMapVars[3][1]" gives array FullLoadMapVars and at ["3", "1"], so i is 3 and j is 1;
    // a name with one index leaves j at 0.
    const QStringList at = r.name.mid(array.size()).remove(u'[').split(u']', Qt::SkipEmptyParts);
    const int i = at.value(0).toInt();
    const int j = at.value(1).toInt();
    auto named = [](std::initializer_list<QString> parts) { return QStringList(parts).join(u' '); };
    if (array == u"TpsAxisVars")
        return named({captionName(241), QString::number(i)});
    if (array == u"RpmAxisVars")
        return named({captionName(245), QString::number(i + 1)});
    if (array == u"LeanCellVars" || array == u"RichCellVars")
        return named({captionName(array == u"LeanCellVars" ? 372 : 373), QString::number(i + 1)});
    if (array == u"FullLoadMapVars") {
        // The STEP column (j 2) takes its own map's caption and the other two columns the first
        // map's. FullLoadMapVars[3][1] joins captions 395 and 408 with row number 4.
        const int map = j == 2 ? 398 : 395;
        return named({captionName(map), captionName(407 + j), QString::number(i + 1)});
    }
    if (array == u"PumpMapVars")
        return named({captionName(414), captionName(420 + j), QString::number(i + 1)});
    const int caption = rowCaption(array, i);
    // Arrays without a caption table fall back to the record's bracketed name.
    return caption ? captionName(caption) : r.name;
}

QString ShownText(const PageRecord& r, char memory, int32_t raw)
{
    // Any memory other than 'W' converts as the stored column, so the idle frequency is clamped
    // only for RAM.
    const double shown = memory == 'W' ? RunningFromRaw(r, raw) : StoredFromRaw(r, raw);
    return StoredCaption(r, shown).trimmed();
}

// Rebuilds every page's records and keeps copies of those whose read in that memory has this
// address and byte count; the copies' var pointers still point into set. Records without that read
// are left out, e.g. the reset for an EEPROM write.
std::vector<PagedRecord> RecordsWritten(ParamSet& set, int variant, char memory, int address, int count)
{
    std::vector<PagedRecord> out;
    const bool ram = memory == 'W';
    for (int page = 0; page < kPageCount; ++page)
        for (PageRecord& r : PageRecords(set, page, variant)) {
            const TuneVar& v = *r.var;
            const bool read = ram ? r.readsRam : r.readsEeprom;
            if (read && (ram ? v.RamAddr : v.EeAddr) == address && v.ByteCount == count)
                out.push_back({page, r});
        }
    return out;
}

// ---------------------------------------------------------------- editing

double RoundPumpRpm(double v)
{
    // 1000 stays 1000 at the first rounding, then 1000 / 256 = 3.906 rounds to 4, giving 1024. 384
    // / 256 = 1.5 rounds to the even 2, giving 512.
    const double whole = double(vb::RoundHalfEven(v));
    return double(vb::RoundHalfEven(whole / 256)) * 256;
}

} // namespace tuning
