/*
 * Turns the values the editor's tabs show back into the hex-digit image and stores it.
 * `saveFields` builds one `Field` per value the save may write, in write order, through the
 * `Fields` helper. Each field carries its record's address, byte count, converted value, control
 * and page. `EncodeOfflineImage` walks that list and writes only the fields of edited controls
 * into a copy of the image. It stops at the first value that does not fit or at a stepper cell
 * that is not allowed. It also collects deferred text setters, which `TakeSavedTexts` applies once
 * `StoreOfflineImage` has written the file.
 */
#include "offline/OfflineSave.h"

#include "archive/CardFiles.h"
#include "core/ParamTypes.h"
#include "core/SharedProcs.h"
#include "core/Vb.h"
#include "ecu/Decoder.h"
#include "offline/OfflineEdit.h"
#include "platform/Files.h"

#include <QSet>

namespace offline {

namespace {

using tuning::ControlRef;
using Setter = std::function<void(ParamSet&, const QString&)>;

// The stepper reset is written where image byte 64 points, and again here.
constexpr int kStepperPointer = 64;
// The stepper reset's fixed second copy; `put` writes it at digits 194..195, that is 2 * 97.
constexpr int kStepperCopy = 97;
// The identification code's characters.
constexpr int kIdBytes[8] = {46, 47, 182, 183, 184, 250, 251, 368};

// One value the save may write.
struct Field {
    int address = 0;
    int bytes = 1;
    double shown = 0; // the control's value, in its own scale
    double raw = 0;   // converted to the image's units, not rounded
    ControlRef control;
    // The page and its text id, used by `stopAt` when the save stops at this field.
    int tab = 0;
    int textId = 0;
    // Sets the record's texts after a successful store; see `TakeSavedTexts`.
    Setter setTexts;
    // When true, the address comes from image byte 64 instead of `address`.
    bool stepper = false;
};

// Writes both InitialText and CurrentText of element k of the member array.
template <class Var, std::size_t N> Setter setter(std::array<Var, N> ParamSet::*array, int k)
{
    return [array, k](ParamSet& s, const QString& t) {
        auto& v = (s.*array)[k];
        v.InitialText = t;
        v.CurrentText = t;
    };
}

// Same as `setter`, but for row r, column c of a two-dimensional member array.
template <class Row, std::size_t N> Setter mapSetter(std::array<Row, N> ParamSet::*array, int r, int c)
{
    return [array, r, c](ParamSet& s, const QString& t) {
        auto& v = (s.*array)[r][c];
        v.InitialText = t;
        v.CurrentText = t;
    };
}

ControlRef control(const char* array, int index)
{
    return {ControlName(array, index)};
}

// Appends fields to the caller's vector, stamping each with the page most recently set by `page`.
class Fields {
public:
    Fields(const ParamSet& p, std::vector<Field>& out) : p_(p), out_(out) {}

    // The page the next fields belong to.
    void page(int tab, int textId)
    {
        tab_ = tab;
        textId_ = textId;
    }

    template <class Var>
    Field& add(const Var& record, Setter set, ControlRef where, double shown, double raw)
    {
        Field f;
        f.address = record.EeAddr;
        f.bytes = record.ByteCount;
        f.shown = shown;
        f.raw = raw;
        f.control = std::move(where);
        f.tab = tab_;
        f.textId = textId_;
        f.setTexts = std::move(set);
        out_.push_back(std::move(f));
        // The reference is valid only until the next push_back, because the vector may reallocate.
        // Callers must use it at once, as the stepper flag in `saveFields` does.
        return out_.back();
    }

    // Boxes first..last of an array written as they show, or converted.
    template <std::size_t N, class Var, std::size_t M>
    void boxes(const std::array<OfflineBox, N>& shown, std::array<Var, M> ParamSet::*records, int first, int last,
               const char* name, const std::function<double(int, double)>& convert = {})
    {
        for (int k = first; k <= last; ++k) {
            const double v = vb::Val(shown[k].Text);
            // Record k, setter k and control k share one index. Without `convert`, the raw value
            // equals the shown value.
            add((p_.*records)[k], setter(records, k), control(name, k), v, convert ? convert(k, v) : v);
        }
    }

    // A list's index (or what its record keeps of it), and the byte.
    template <class Var, std::size_t M>
    void list(std::array<Var, M> ParamSet::*records, int k, const char* name, double shown, double raw)
    {
        // A list control is named without an index, unlike boxes.
        add((p_.*records)[k], setter(records, k), {QLatin1String(name)}, shown, raw);
    }

private:
    const ParamSet& p_;
    std::vector<Field>& out_;
    int tab_ = 0;
    int textId_ = 0;
};

// The fields of the encoding table, in the order they are written.
std::vector<Field> saveFields(const OfflineDecoding& c, const ParamSet& p, int imageClass, bool zed, bool oem)
{
    std::vector<Field> out;
    Fields f(p, out);
    // Only class-1 images get the map mode, axes and cells.
    const bool map = imageClass == 1;

    f.page(9, 515);
    // Overlap shown as 2 is written as 240.
    f.boxes(c.ValCom, &ParamSet::SwitchoverVars, 0, 4, "ValCom",
            [](int k, double v) { return k == 2 ? v * 120 : v; }); // overlap time in 1/1200 s

    f.page(0, 451);
    f.boxes(c.ValLam, &ParamSet::LambdaVars, 0, 3, "ValLam");
    {
        const double v = vb::Val(c.ValLam[4].Text);
        // The fifth lambda value is flagged as the stepper reset, so its address is looked up in
        // the image at write time.
        f.add(p.LambdaVars[4], setter(&ParamSet::LambdaVars, 4), control("ValLam", 4), v, v).stepper = true;
    }
    if (map) {
        // The byte stores the inverse of the list index: index 0 writes 1, and index 1 writes 0.
        f.list(&ParamSet::LambdaVars, 5, "ScelgoMAP", c.ScelgoMAP, 1 - c.ScelgoMAP);
        f.boxes(c.LabTPS, &ParamSet::TpsAxisVars, 0, 4, "LabTPS");
        for (int k = 0; k < 4; ++k) {
            // Control boxes 1..4 fill records 0..3; box 0 is not written.
            const double v = vb::Val(c.LabRPM[k + 1].Text);
            f.add(p.RpmAxisVars[k], setter(&ParamSet::RpmAxisVars, k), control("LabRPM", k + 1), v, v);
        }
        f.boxes(c.T_LamInf, &ParamSet::LeanCellVars, 0, 15, "T_LamInf");
        f.boxes(c.T_LamSup, &ParamSet::RichCellVars, 0, 15, "T_LamSup");
    }

    f.page(1, 452);
    f.list(&ParamSet::CutOffVars, 0, "StepCut", c.StepCut, c.StepCut);
    f.boxes(c.ValCut, &ParamSet::CutOffVars, 1, 5, "ValCut");

    f.page(2, 453);
    f.boxes(c.ValMin, &ParamSet::IdleVars, 0, 4, "ValMin", [&p](int k, double v) {
        return k == 3 ? IdleRawOfPosition(v, p.IdleVars[3]) : v; // position 1..10 to 1000..100
    });

    f.page(3, 454);
    f.list(&ParamSet::FullLoadVars, 0, "PCConf", c.PCConf, c.PCConf);
    f.list(&ParamSet::FullLoadVars, 1, "PCFunz", c.PCFunz, c.PCFunz);
    f.boxes(c.ValPC, &ParamSet::FullLoadVars, 2, 5, "ValPC");
    // Grid rows 1..8 map to records 0..7. The third record takes column 1 of `Giri_STEP`.
    for (int r = 1; r <= 8; ++r) {
        const auto& row = p.FullLoadMapVars[r - 1];
        const double rpm = vb::Val(c.Giri_TPS[r][0]);
        const double tps = vb::Val(c.Giri_TPS[r][1]);
        const double step = vb::Val(c.Giri_STEP[r][1]);
        f.add(row[0], mapSetter(&ParamSet::FullLoadMapVars, r - 1, 0), {QStringLiteral("Giri_TPS"), r, 0}, rpm, rpm);
        f.add(row[1], mapSetter(&ParamSet::FullLoadMapVars, r - 1, 1), {QStringLiteral("Giri_TPS"), r, 1}, tps, tps);
        f.add(row[2], mapSetter(&ParamSet::FullLoadMapVars, r - 1, 2), {QStringLiteral("Giri_STEP"), r, 1}, step,
              step);
    }

    f.page(4, 455);
    f.boxes(c.ValPmp, &ParamSet::PumpVars, 0, 2, "ValPmp", [](int k, double v) {
        // Shown 8 writes 8 / 16 * 100 = 50; shown 0.83 writes 100.
        return k == 1 ? v / 16 * 100 : k == 2 ? v / 0.83 * 100 : v; // tenths of a second to the ECU's units
    });
    f.list(&ParamSet::PumpVars, 3, "TipoPomp", c.TipoPomp, c.TipoPomp);
    for (int r = 1; r <= 5; ++r) {
        const auto& row = p.PumpMapVars[r - 1];
        const double rpm = vb::Val(c.Pomp[r][0]);
        const double steps = vb::Val(c.Pomp[r][1]);
        // The rpm is divided by 256 before writing: 2560 writes 10.
        f.add(row[0], mapSetter(&ParamSet::PumpMapVars, r - 1, 0), {QStringLiteral("Pomp"), r, 0}, rpm, rpm / 256);
        f.add(row[1], mapSetter(&ParamSet::PumpMapVars, r - 1, 1), {QStringLiteral("Pomp"), r, 1}, steps, steps);
    }

    f.page(5, 456);
    f.boxes(c.ValFG, &ParamSet::OverRevVars, 0, 1, "ValFG");

    if (zed) {
        f.page(6, 624);
        f.boxes(c.ValFreq, &ParamSet::FrequencyVars, 0, 2, "ValFreq");
        f.page(7, 628);
        f.boxes(c.ValStechio, &ParamSet::StoichVars, 0, 2, "ValStechio");
        f.page(8, 645);
        // List index 1 writes 170, index 2 writes 255, and any other index writes 0.
        const double type = c.TipoAA == 1 ? 170 : c.TipoAA == 2 ? 255 : 0;
        f.list(&ParamSet::SelfAdaptVars, 0, "TipoAA", c.TipoAA, type);
        f.boxes(c.ValAuto, &ParamSet::SelfAdaptVars, 1, 10, "ValAuto");
    }

    // Pages 12, 11 and 10 are written in that order, so where bytes overlap a later page's edited
    // value wins.
    f.page(12, 518);
    f.boxes(c.ValSerb, &ParamSet::TankVars, 0, 6, "ValSerb");
    f.page(11, 516);
    f.list(&ParamSet::LambdaEmuVars, 0, "ConfR", c.ConfR, c.ConfR);
    f.boxes(c.ValEMU, &ParamSet::LambdaEmuVars, 1, 1, "ValEMU");
    f.page(10, 517);
    f.list(&ParamSet::TpsSetVars, 0, "TipoTPS", c.TipoTPS, c.TipoTPS);
    // The record keeps the character of the digit: "0" (48) no, "1", "2".
    f.list(&ParamSet::TpsSetVars, 1, "Adatta", c.Adatta + 48, c.Adatta + 48);

    if (zed || oem) {
        f.page(13, 647);
        f.boxes(c.ValRCO, &ParamSet::CutOffReentryVars, 0, 0, "ValRCO");
        f.page(14, 652);
        f.boxes(c.ValInibiz, &ParamSet::FullLoadInhibitVars, 0, 1, "ValInibiz");
    }
    return out;
}

// Every EEPROM byte that holds a parameter other than the stepper reset.
template <class Var, std::size_t N> void addCells(QSet<int>& cells, const std::array<Var, N>& records)
{
    for (const Var& v : records)
        for (int b = 0; b < v.ByteCount; ++b)
            cells.insert(v.EeAddr + b);
}

// Built anew on each call: every parameter byte except `LambdaVars[4]`, the stepper reset, whose
// own address is never added.
QSet<int> parameterCells(const ParamSet& p)
{
    QSet<int> cells;
    for (int k = 0; k < 6; ++k)
        if (k != 4)
            for (int b = 0; b < p.LambdaVars[k].ByteCount; ++b)
                cells.insert(p.LambdaVars[k].EeAddr + b);
    addCells(cells, p.TpsAxisVars);
    addCells(cells, p.RpmAxisVars);
    addCells(cells, p.LeanCellVars);
    addCells(cells, p.RichCellVars);
    addCells(cells, p.CutOffVars);
    addCells(cells, p.IdleVars);
    addCells(cells, p.FullLoadVars);
    for (const auto& row : p.FullLoadMapVars)
        addCells(cells, row);
    addCells(cells, p.PumpVars);
    for (const auto& row : p.PumpMapVars)
        addCells(cells, row);
    addCells(cells, p.OverRevVars);
    addCells(cells, p.FrequencyVars);
    addCells(cells, p.StoichVars);
    addCells(cells, p.SelfAdaptVars);
    addCells(cells, p.SwitchoverVars);
    addCells(cells, p.TankVars);
    addCells(cells, p.LambdaEmuVars);
    addCells(cells, p.TpsSetVars);
    addCells(cells, p.CutOffReentryVars);
    addCells(cells, p.FullLoadInhibitVars);
    return cells;
}

// The pointed-to cell must not be the pointer byte itself, one of the identification bytes, or a
// cell any other parameter uses.
bool stepperCellAllowed(int address, const ParamSet& p)
{
    if (address == kStepperPointer)
        return false;
    for (int id : kIdBytes)
        if (address == id)
            return false;
    return !parameterCells(p).contains(address);
}

// A grid cell control is listed in Cells; any other control becomes the Focus.
OfflineStop stopAt(const Field& f)
{
    OfflineStop s;
    s.Tab = f.tab;
    s.TextId = f.textId;
    if (f.control.isCell())
        s.Cells << f.control;
    else
        s.Focus = f.control;
    return s;
}

// Put `value` (already known to fit) into the digits at `address`.
void put(QByteArray& image, int address, int bytes, int64_t value)
{
    // Each byte is two hex digits, so byte `address` starts at digit 2 * address. When the address
    // is negative or the digits would run past the image, nothing is written.
    const QByteArray digits = vb::HexBytes(uint32_t(value), bytes).toLatin1();
    if (address >= 0 && 2 * qsizetype(address) + digits.size() <= image.size())
        image.replace(2 * address, digits.size(), digits);
}

} // namespace

void MirrorFirstMapCell(OfflineDecoding& controls, int imageClass)
{
    // Only for class-1 images whose map mode is index 0; otherwise the controls are left as they
    // are.
    if (imageClass != 1 || controls.ScelgoMAP != 0)
        return;
    controls.T_LamInf[0].Text = controls.ValLam[0].Text;
    controls.T_LamSup[0].Text = controls.ValLam[1].Text;
}

OfflineEncoding EncodeOfflineImage(const QByteArray& image, const OfflineDecoding& controlsShown,
                                   const ParamSet& params, int imageClass, bool editionZed, bool editionOem,
                                   const EditedControl& edited)
{
    // Works on a copy, so the mirroring never changes the caller's controls.
    OfflineDecoding controls = controlsShown;
    MirrorFirstMapCell(controls, imageClass);

    OfflineEncoding result;
    // Set to the original first, so an early return carries the unchanged image.
    result.Image = image;
    QByteArray out = image;
    for (const Field& f : saveFields(controls, params, imageClass, editionZed, editionOem)) {
        // Unedited controls leave their bytes as decoded.
        if (!edited(f.control))
            continue;
        const int64_t value = vb::RoundHalfEven(f.raw);
        // A byte count of 1 allows 0..255. Raw 255.5 rounds half-even to 256 and stops the save,
        // while -0.4 rounds to 0 and passes.
        if (value < 0 || value >= (int64_t(1) << (8 * f.bytes))) {
            result.Stop = stopAt(f);
            return result;
        }
        if (f.stepper) {
            // The pointer is read from `out`, not `image`, so an earlier edited field in this same
            // save that wrote byte 64 decides the address.
            const int address = HexToInt(out.mid(2 * kStepperPointer, 2));
            if (!stepperCellAllowed(address, params)) {
                result.Stop = stopAt(f);
                return result;
            }
            // Each stepper write puts the value both at the pointed cell and at the fixed copy.
            put(out, address, 1, value);
            put(out, kStepperCopy, 1, value);
        } else {
            put(out, f.address, f.bytes, value);
        }
        ++result.Changed;
        const QString text = OfflineValueText(f.shown);
        // The shown value's text is captured now but applied to the records only when the caller
        // calls `TakeSavedTexts` after storing.
        result.Texts.push_back([set = f.setTexts, text](ParamSet& p) { set(p, text); });
    }
    result.Image = out;
    return result;
}

void TakeSavedTexts(const OfflineEncoding& encoding, ParamSet& params)
{
    // Setters run in write order, so for the same record the later one wins.
    for (const auto& take : encoding.Texts)
        take(params);
}

QByteArray OfflineImageFile(const QByteArray& digits)
{
    QByteArray out;
    // For example, 70 digits produce lines of 32, 32 and 6 digits, each ended by CR LF.
    for (qsizetype at = 0; at < digits.size(); at += 32)
        out += digits.mid(at, 32) + "\r\n";
    return out;
}

OfflineStored StoreOfflineImage(const QByteArray& digits, LoadedCard& opened)
{
    OfflineStored stored;
    // Only over what the editor opened: a card or image stored over the
    // vehicle meanwhile (a save from the ECU, a restore) is not lost to an
    // edit of the older image, and a save still waiting for the file is
    // settled first so that a later start puts nothing over this one.
    const LoadedCardCheck check = CheckLoadedCard(AppPath("ARCHIVI/ARCHIVIO.MDB"), "EEPROM", opened);
    if (!check.same) {
        stored.error = check.error;
        stored.failedFile = check.failedFile;
        stored.cardChanged = check.cardChanged;
        return stored;
    }
    const QByteArray file = OfflineImageFile(digits);
    const QString scratch = AppPath(ScratchImageName);
    // `at` follows the step in progress, so a failure names the scratch file or the archived file.
    QString at = scratch;
    int e = files::WriteFile(scratch, file);
    if (e == 0) {
        at = opened.file.path;
        // The archived file is replaced only after the scratch file was written without error.
        e = files::CopyFile(scratch, opened.file.path);
    }
    if (e != 0) {
        stored.error = e;
        stored.failedFile = at;
        return stored;
    }
    // The caller's `opened` now matches the new file, so the next `CheckLoadedCard` compares
    // against this save.
    opened.file.present = true;
    opened.file.bytes = file;
    stored.written = true;
    return stored;
}

} // namespace offline
