/*
 * Decodes a hex-digit EEPROM image text into the offline parameter records and into what each
 * editor control shows, then exposes those members by control name. DecodeOfflineImageText
 * classifies the image and has the shared map builder and record decoder fill `params`. It then
 * runs the per-tab decoders in a fixed order; each rescales some record texts, ties limits to
 * neighbouring records and copies text and tooltip into the OfflineDecoding. The second half lists
 * the controls in four tables, which are walked both to enumerate fields for the window and to
 * look up one value by name for the page checks.
 */
#include "offline/OfflineDecode.h"

#include "core/ParamTypes.h"
#include "core/SharedApp.h"
#include "core/SharedProcs.h"
#include "core/Vb.h"
#include "ecu/Decoder.h"
#include "ecu/ParamMap.h"
#include "offline/OfflineEdit.h"
#include "settings/CalibrationTexts.h"
#include "tuning/TuningModel.h"

#include <algorithm>
#include <optional>
#include <type_traits>

SHARED_STATE(SharedApp);

namespace {

// The eight cells of the identification code: make, model, vehicle type
// (3), EEPROM version (2), sensor type.
constexpr int kIdCodeBytes[8] = {46, 47, 182, 183, 184, 250, 251, 368};

constexpr int kFactoryFirstByte = 256; // 00 or FF: no identification
constexpr int kModelByte = 319;        // 11: light family
constexpr int kLightModel = 11;

// Byte access to the image text; bytes past its end read 0.
class Bytes {
public:
    // Keeps a reference, not a copy, so the image text must outlive the Bytes; both callers build
    // it from their own argument for the length of the call.
    explicit Bytes(const QByteArray& digits) : d_(digits) {}
    QByteArray digits(int address, int count) const
    {
        // Each byte is two hex digits, so byte n starts at character 2n. A start at or past the
        // end gives an empty text, and a range that runs past the end is cut short by mid.
        // Example: address 60 with count 2 reads characters 120 to 123.
        if (address < 0 || 2 * qsizetype(address) >= d_.size())
            return {};
        return d_.mid(2 * address, 2 * count);
    }
    // The digits of all `count` bytes go to HexToInt as one text, with the first byte's digits
    // first.
    int value(int address, int count) const { return HexToInt(digits(address, count)); }
    int b(int address) const { return value(address, 1); }
    int w(int address) const { return value(address, 2); }
    // Reads a record's cell at the address and width the record itself holds.
    template <class Var> int raw(const Var& v) const { return value(v.EeAddr, v.ByteCount); }

    // The characters whose codes are `count` bytes from `first`.
    QString chars(int first, int count) const
    {
        QString out;
        for (int a = first; a < first + count; ++a)
            out += HexToChar(digits(a, 1));
        return out;
    }
    // A byte's value as the calibration texts take it: decimal, no blanks.
    QString code(int address) const { return QString::number(b(address)); }

private:
    const QByteArray& d_;
};

// "The value of" a record: the number its text shows.
template <class Var> double val(const Var& v)
{
    return vb::Val(v.CurrentText);
}

template <class Var> void setShown(Var& v, double shown)
{
    // Sets initial and current text to the same string, so a record that is not edited afterwards
    // holds equal texts.
    const QString t = OfflineValueText(shown);
    v.InitialText = t;
    v.CurrentText = t;
}

template <class Var> OfflineBox box(const Var& v)
{
    // The tooltip takes the record's limits as they are at this moment, which is why each decoder
    // sets the neighbouring limits before it builds the boxes.
    return {v.CurrentText, LimitsToolTip(v.MinValue, v.MaxValue)};
}

// A list value: -1 when it is no entry of a list of `count` entries.
int listIndex(int value, int count)
{
    // With count 4, values 0 to 3 stay as they are, while 4 or -1 give -1, which selects no entry.
    return value < 0 || value > count - 1 ? -1 : value;
}

// 0 and 1 stay, any other byte reads 0.
int zeroOrOne(int value)
{
    return value == 0 || value == 1 ? value : 0;
}

QString allOf(int count, int code)
{
    return QString(count, QChar(code));
}

void decodeChangingOver(OfflineDecoding& d, ParamSet& p, const Bytes& img)
{
    auto& s = p.SwitchoverVars;
    setShown(s[2], img.raw(s[2]) / 120.0); // stored in 1/1200 s, shown in tenths
    for (int k = 0; k < 5; ++k)
        d.ValCom[k] = box(s[k]);
}

void decodeLambda(OfflineDecoding& d, ParamSet& p, const Bytes& img, const TuneVar& keptMode)
{
    auto& l = p.LambdaVars;
    // The stepper reset cell holds the address of the value.
    setShown(l[4], img.b(img.raw(l[4])));
    // The first two values bound each other, both taken from the texts just decoded: l[0] may go
    // up to l[1]'s value, and l[1] no lower than l[0]'s.
    l[0].MaxValue = val(l[1]);
    l[1].MinValue = val(l[0]);
    for (int k = 0; k < 5; ++k)
        d.ValLam[k] = box(l[k]);

    // HasMap is false exactly when ImageClass is 0. In that case the axis and map-cell boxes stay
    // as the fresh decoding has them, and only the mode texts saved before the shared decoder ran
    // are put back.
    if (!d.HasMap) {
        // No control mode in this image: the record keeps the earlier one.
        l[5].InitialText = keptMode.InitialText;
        l[5].CurrentText = keptMode.CurrentText;
        return;
    }
    d.ScelgoMAP = img.raw(l[5]) == 0 ? 1 : 0; // 00 selects the map
    // The record then shows the list index, not the raw byte: raw 0 shows 1, and raw 5 shows 0.
    setShown(l[5], d.ScelgoMAP);
    for (int k = 0; k < 5; ++k)
        d.LabTPS[k] = box(p.TpsAxisVars[k]);
    for (int k = 0; k < 4; ++k)
        d.LabRPM[k + 1] = box(p.RpmAxisVars[k]);
    for (int k = 0; k < 16; ++k) {
        const TuneVar& lean = p.LeanCellVars[k];
        const TuneVar& rich = p.RichCellVars[k];
        d.T_LamInf[k] = {lean.CurrentText, Txt(593) + " " + LimitsToolTip(lean.MinValue, lean.MaxValue)};
        d.T_LamSup[k] = {rich.CurrentText, Txt(592) + " " + LimitsToolTip(rich.MinValue, rich.MaxValue)};
    }
}

void decodeCutOff(OfflineDecoding& d, ParamSet& p, const Bytes& img)
{
    auto& c = p.CutOffVars;
    setShown(c[0], listIndex(img.raw(c[0]), 4));
    // Reads back the text setShown just wrote, so StepCut is the list index or -1.
    d.StepCut = int(val(c[0]));
    // c[2] and c[3] must differ by at least one: with c[2] at 4000 and c[3] at 1500, c[2] may go
    // down to 1501 and c[3] up to 3999.
    c[2].MinValue = val(c[3]) + 1;
    c[3].MinValue = img.w(60) + 1; // the idle entry RPM of the image
    c[3].MaxValue = val(c[2]) - 1;
    c[5].MinValue = val(c[4]) + 1;
    // c[0] is shown by the StepCut list, so the boxes cover indexes 1 to 5 only.
    for (int k = 1; k <= 5; ++k)
        d.ValCut[k] = box(c[k]);
}

void decodeIdle(OfflineDecoding& d, ParamSet& p, const Bytes& img)
{
    auto& i = p.IdleVars;
    // Relies on decodeCutOff having run first: the ceiling is the cut-off exit value just decoded
    // minus one, so an exit of 1500 allows at most 1499.
    i[0].MaxValue = val(p.CutOffVars[3]) - 1;
    // i[1] may not exceed i[2], and i[2] may not fall below i[1]; equal values pass.
    i[1].MaxValue = val(i[2]);
    i[2].MinValue = val(i[1]);

    // The control frequency on the scroll bar's scale: 1000 -> 1, 100 -> 10.
    // Box and record hold the position the bar takes, so that an untouched
    // box never counts as changed.
    d.BarraMin = offline::IdlePositionOfRaw(img.raw(i[3]), i[3]);
    setShown(i[3], d.BarraMin);
    for (int k = 0; k < 5; ++k)
        d.ValMin[k] = box(i[k]);
}

void decodeFullLoad(OfflineDecoding& d, ParamSet& p, const Bytes& img)
{
    auto& f = p.FullLoadVars;
    // Both full-load lists have two entries, so only bytes 0 and 1 keep their value; any other
    // byte shows -1, which is no entry.
    setShown(f[0], listIndex(img.raw(f[0]), 2));
    setShown(f[1], listIndex(img.raw(f[1]), 2));
    d.PCConf = int(val(f[0]));
    d.PCFunz = int(val(f[1]));
    f[3].MaxValue = val(f[2]);
    f[4].MaxValue = val(f[5]);
    f[5].MinValue = val(f[4]);
    for (int k = 2; k <= 5; ++k)
        d.ValPC[k] = box(f[k]);
    // Map row r becomes grid row r + 1, since row 0 is the header. Both grids repeat record column
    // 0 and differ in the second column, which is record column 1 or 2.
    for (int r = 0; r < 8; ++r) {
        const auto& row = p.FullLoadMapVars[r];
        d.Giri_TPS[r + 1] = {row[0].CurrentText, row[1].CurrentText};
        d.Giri_STEP[r + 1] = {row[0].CurrentText, row[2].CurrentText};
    }
}

void decodePumping(OfflineDecoding& d, ParamSet& p, const Bytes& img)
{
    auto& pu = p.PumpVars;
    // Example: a raw 50 shows 50 x 16 / 100 = 8, and a raw 100 in pu[2] shows 100 x 0.83 / 100
    // before the value text formats it. pu[0] keeps the shared decoder's text.
    setShown(pu[1], img.raw(pu[1]) * 16 / 100.0);
    setShown(pu[2], img.raw(pu[2]) * 0.83 / 100);
    setShown(pu[3], zeroOrOne(img.raw(pu[3])));
    d.TipoPomp = int(val(pu[3]));
    for (int k = 0; k < 3; ++k)
        d.ValPmp[k] = box(pu[k]);
    for (int r = 0; r < 5; ++r)
        d.Pomp[r + 1] = {p.PumpMapVars[r][0].CurrentText, p.PumpMapVars[r][1].CurrentText};
}

// Reads no image bytes: these records keep the texts the shared decoder wrote, and only limits and
// boxes are set here.
void decodeTuningRest(OfflineDecoding& d, ParamSet& p)
{
    auto& o = p.OverRevVars;
    // The second over-rev value must stay 150 below the first, so a first value of 6500 allows at
    // most 6350.
    o[1].MaxValue = val(o[0]) - 150;
    for (int k = 0; k < 2; ++k)
        d.ValFG[k] = box(o[k]);
    for (int k = 0; k < 3; ++k) {
        d.ValFreq[k] = box(p.FrequencyVars[k]);
        d.ValStechio[k] = box(p.StoichVars[k]);
    }
    // Taken from the record's number as is, with no range check against the list.
    d.TipoAA = int(val(p.SelfAdaptVars[0]));
    for (int k = 1; k <= 10; ++k)
        d.ValAuto[k] = box(p.SelfAdaptVars[k]);
}

void decodeSettings(OfflineDecoding& d, ParamSet& p, const Bytes& img)
{
    // Tank: the tooltips name the neighbouring levels each level lies between.
    auto& t = p.TankVars;
    // Indexes 0 and 6 get no text here, because the two lines below give them their own limit on
    // the open side.
    const int tips[7] = {0, 460, 461, 462, 463, 464, 0};
    for (int k = 0; k < 7; ++k)
        d.ValSerb[k] = {t[k].CurrentText, tips[k] ? Txt(tips[k]) : QString()};
    d.ValSerb[0].ToolTip = QString::number(t[0].MinValue) + " - " + Txt(465);
    d.ValSerb[6].ToolTip = Txt(466) + " - " + QString::number(t[6].MaxValue);

    auto& e = p.LambdaEmuVars;
    setShown(e[0], zeroOrOne(img.raw(e[0])));
    d.ConfR = int(val(e[0]));
    d.ValEMU[1] = box(e[1]);

    // The self-adapting T.P.S. byte is the character of a digit: "0" no,
    // "1" yes, "2" up to the minimum T.P.S.; anything else reads "1".
    auto& s = p.TpsSetVars;
    setShown(s[0], zeroOrOne(img.raw(s[0])));
    d.TipoTPS = int(val(s[0]));
    const int adapt = img.raw(s[1]);
    // Character codes 48 to 50 stay, and any other byte becomes 49; Adatta then subtracts 48. Byte
    // 50 gives 2, and byte 70 is stored as 49 and gives 1.
    setShown(s[1], adapt >= 48 && adapt <= 50 ? adapt : 49);
    d.Adatta = int(val(s[1])) - 48;

    d.ValRCO[0] = box(p.CutOffReentryVars[0]);
    for (int k = 0; k < 2; ++k)
        d.ValInibiz[k] = box(p.FullLoadInhibitVars[k]);
}

void decodeCalibration(OfflineDecoding& d, const Bytes& img)
{
    // The calibration labels read bytes straight from the image, not from the records, so they do
    // not need the parameter map. TPSTar(2) and DatiTar(6) both show byte 17.
    d.TPSTar[2] = TextNormalInverted(img.code(17));
    d.TPSTar[0] = OfflineValueText(img.b(18));
    d.TPSTar[1] = OfflineValueText(img.b(19));
    d.GiriTar[0] = OfflineValueText(img.w(50));
    d.LambdaTar[2] = TextLambdaRange(img.code(32));
    d.LambdaTar[3] = TextLambdaType(img.code(33));
    d.LambdaTar[0] = OfflineValueText(img.b(34));
    d.LambdaTar[1] = OfflineValueText(img.b(35));
    d.MotorinoTar[0] = OfflineValueText(img.b(4));

    d.DatiTar[0] = OfflineValueText(img.b(113));
    d.DatiTar[1] = OfflineValueText(img.b(118));
    d.DatiTar[2] = OfflineValueText(img.w(58));
    d.DatiTar[3] = TextRelay(img.code(2));
    // Same division by 120 as the overlap time on the changing-over tab.
    d.DatiTar[4] = OfflineValueText(img.w(6) / 120.0);
    d.DatiTar[5] = TextAnalogOnOff(img.code(16));
    d.DatiTar[6] = TextNormalInverted(img.code(17));
}

void decodeIdentification(OfflineDecoding& d, const Bytes& img)
{
    d.InfCentra[0] = img.chars(256, 8); // serial number
    d.InfCentra[1] = img.chars(264, 4); // lot
    d.InfCentra[2] = img.chars(268, 8); // product code
    const QString extension = img.chars(304, 4);
    // The product code gets the suffix only when the four characters are neither all code 255 nor
    // blank after trimming.
    if (extension != allOf(4, 255) && !vb::Trim(extension).isEmpty())
        d.InfCentra[2] += "-" + extension;

    // ECU information: with an identification code at characters 8 to 15
    // it is shown whole, grouped as the code's parts.
    const QString c = img.chars(276, 15);
    // Indexes 0 to 6 always give three groups. Indexes 7 to 14 add four more only when their
    // trimmed text classifies as non-zero, so a zero class leaves a form like 12.34.567.
    QString tail = vb::Trim(c.mid(7, 8));
    QString info = c.mid(0, 2) + "." + c.mid(2, 2) + "." + c.mid(4, 3);
    if (ClassifyIdCode(tail) != 0)
        info += "." + c.mid(7, 2) + "." + c.mid(9, 3) + "." + c.mid(12, 2) + "." + c.mid(14, 1);
    d.InfCentra[3] = info;
    d.InfCentra[4] = img.chars(303, 1); // testing section

    // The plate is read only for class 1; for any other class InfCentra(5) stays empty.
    d.PlateShown = d.ImageClass == 1;
    if (d.PlateShown)
        d.InfCentra[5] = img.chars(291, 10);

    // The eight bytes of kIdCodeBytes are read one character each, in table order, not as one run.
    if (d.ImageClass != 0) {
        QString code;
        for (int a : kIdCodeBytes)
            code += img.chars(a, 1);
        const QString shown = code;
        // ClassifyIdCode takes a non-const reference, so it gets its own copy and the boxes are
        // split from the text as read.
        QString classified = code;
        // Classes 1 and 2 add a marker to the ECU information. Class 0 adds none, yet the code
        // boxes are still filled below.
        const int cls = ClassifyIdCode(classified);
        if (cls == 1)
            d.InfCentra[3] += "   (S_OEM)";
        else if (cls == 2)
            d.InfCentra[3] += "   (OEM)";
        d.IdCodeDecoded = true;
        // Split into 1, 1, 3, 2 and 1 characters, the eight bytes in order.
        d.DatiCentr = {shown.mid(0, 1), shown.mid(1, 1), shown.mid(2, 3), shown.mid(5, 2), shown.mid(7, 1)};
    }
    // Depends on the shared edition flag as well as on the image.
    d.BoxCShown = S.EditionZed && d.ImageClass != 0;
}

} // namespace

QString OfflineValueText(double value)
{
    return tuning::ValueText(value);
}

OfflineDecoding CalibrationTexts(const QByteArray& imageText)
{
    OfflineDecoding d;
    decodeCalibration(d, Bytes(imageText));
    return d;
}

QString LimitsToolTip(double minValue, double maxValue)
{
    return vb::FormatInt(minValue) + " - " + vb::FormatInt(maxValue);
}

OfflineDecoding DecodeOfflineImageText(const QByteArray& imageText, ParamSet& params)
{
    OfflineDecoding d;
    const Bytes img(imageText);

    // A first byte of 00 or FF skips classification and leaves ImageClass at 0, so HasMap is false
    // and the lambda map is not decoded.
    const int factory = img.b(kFactoryFirstByte);
    if (factory != 0x00 && factory != 0xFF) {
        QString code = BuildIdCode(imageText);
        d.ImageClass = ClassifyIdCode(code);
    }
    d.ImageLight = img.b(kModelByte) == kLightModel ? 1 : 0;
    d.EditAllowed = OfflineEditAllowed(d.ImageClass);
    d.HasMap = d.ImageClass != 0;

    // The raw texts and the limits both decoders share, then what the
    // offline pages read differently.
    const TuneVar keptMode = params.LambdaVars[5];
    // keptMode is copied just above, before these two calls rewrite the record, so that an image
    // without a map can restore the earlier control mode.
    BuildParameterMap(params, d.ImageClass, d.ImageLight);
    DecodeParamRecords(imageText, params, d.ImageClass);

    // The order matters: decodeCutOff must precede decodeIdle, whose ceiling reads the cut-off
    // exit value. decodeLambda and decodeIdentification use HasMap and ImageClass, which are set
    // above.
    decodeChangingOver(d, params, img);
    decodeLambda(d, params, img, keptMode);
    decodeCutOff(d, params, img);
    decodeIdle(d, params, img);
    decodeFullLoad(d, params, img);
    decodePumping(d, params, img);
    decodeTuningRest(d, params);
    decodeSettings(d, params, img);
    decodeCalibration(d, img);
    decodeIdentification(d, img);
    return d;
}

// ---------------------------------------------------------------- by name

namespace {

// The tables: one line per control array, {name, first index, last index,
// member}. `f` is called once per line with the whole range.

template <class D, class F> void boxTable(D& d, F&& f)
{
    // The enumerators below and OfflineValue share these tables, so a line added here is both
    // listed and found by name. Each line's index range must lie inside its member array.
    f("ValLam", 0, 4, d.ValLam);
    f("LabTPS", 0, 4, d.LabTPS);
    // Starts at 1, so OfflineValue answers LabRPM(0) separately.
    f("LabRPM", 1, 4, d.LabRPM);
    f("T_LamInf", 0, 15, d.T_LamInf);
    f("T_LamSup", 0, 15, d.T_LamSup);
    f("ValCut", 1, 5, d.ValCut);
    f("ValMin", 0, 4, d.ValMin);
    f("ValPC", 2, 5, d.ValPC);
    f("ValPmp", 0, 2, d.ValPmp);
    f("ValFG", 0, 1, d.ValFG);
    f("ValFreq", 0, 2, d.ValFreq);
    f("ValStechio", 0, 2, d.ValStechio);
    f("ValAuto", 1, 10, d.ValAuto);
    f("ValCom", 0, 4, d.ValCom);
    f("ValEMU", 1, 1, d.ValEMU);
    f("ValSerb", 0, 6, d.ValSerb);
    f("ValRCO", 0, 0, d.ValRCO);
    f("ValInibiz", 0, 1, d.ValInibiz);
}

template <class D, class F> void listTable(D& d, F&& f)
{
    // Lists carry no index range: each name maps to one int member.
    f("ScelgoMAP", d.ScelgoMAP);
    f("StepCut", d.StepCut);
    f("BarraMin", d.BarraMin);
    f("PCConf", d.PCConf);
    f("PCFunz", d.PCFunz);
    f("TipoPomp", d.TipoPomp);
    f("TipoAA", d.TipoAA);
    f("TipoTPS", d.TipoTPS);
    f("Adatta", d.Adatta);
    f("ConfR", d.ConfR);
}

template <class D, class F> void gridTable(D& d, F&& f)
{
    f("Giri_TPS", d.Giri_TPS);
    f("Giri_STEP", d.Giri_STEP);
    f("Pomp", d.Pomp);
}

template <class D, class F> void labelTable(D& d, F&& f)
{
    f("TPSTar", 0, 2, d.TPSTar);
    f("GiriTar", 0, 0, d.GiriTar);
    f("LambdaTar", 0, 3, d.LambdaTar);
    f("MotorinoTar", 0, 0, d.MotorinoTar);
    f("DatiTar", 0, 6, d.DatiTar);
    f("InfCentra", 0, 5, d.InfCentra);
    f("DatiCentr", 0, 4, d.DatiCentr);
}

// For a const decoding, every field refers to a const member, so the const overloads cannot write
// through it.
template <class T, class D> using Fields = std::vector<OfflineField<std::conditional_t<std::is_const_v<D>, const T, T>>>;

template <class D> Fields<OfflineBox, D> boxesOf(D& d)
{
    Fields<OfflineBox, D> out;
    boxTable(d, [&](const char* name, int first, int last, auto& boxes) {
        for (int k = first; k <= last; ++k)
            out.push_back({{ControlName(name, k)}, boxes[k]});
    });
    return out;
}

template <class D> Fields<int, D> listsOf(D& d)
{
    Fields<int, D> out;
    listTable(d, [&](const char* name, auto& index) { out.push_back({{QLatin1String(name)}, index}); });
    return out;
}

template <class D> Fields<QString, D> cellsOf(D& d)
{
    Fields<QString, D> out;
    gridTable(d, [&](const char* name, auto& cells) {
        // Rows start at 1 to skip the header, so Giri_TPS with 9 rows gives 8 x 2 = 16 fields.
        for (int r = 1; r < int(cells.size()); ++r)
            for (int c = 0; c < 2; ++c)
                out.push_back({{QLatin1String(name), r, c}, cells[r][c]});
    });
    return out;
}

template <class D> Fields<QString, D> labelsOf(D& d)
{
    Fields<QString, D> out;
    labelTable(d, [&](const char* name, int first, int last, auto& texts) {
        for (int k = first; k <= last; ++k)
            out.push_back({{ControlName(name, k)}, texts[k]});
    });
    return out;
}

// "Name(index)" split into its name and index; a plain name gives -1.
struct Split {
    // Views into the string passed to split, which must outlive the Split.
    QStringView name;
    int index = -1;
};

// "ValCut(2)" gives ValCut and 2. "StepCut", "ValCut(x)" or "ValCut(-1)" give the whole text and
// -1; the last two then match no list, so OfflineValue throws.
Split split(const QString& full)
{
    const qsizetype open = full.indexOf(u'(');
    if (open < 0 || !full.endsWith(u')'))
        return {full, -1};
    bool ok = false;
    const int index = QStringView(full).mid(open + 1).chopped(1).toInt(&ok);
    if (!ok || index < 0)
        return {full, -1};
    return {QStringView(full).left(open), index};
}

} // namespace

std::vector<OfflineField<const OfflineBox>> OfflineBoxes(const OfflineDecoding& d)
{
    return boxesOf(d);
}

std::vector<OfflineField<OfflineBox>> OfflineBoxes(OfflineDecoding& d)
{
    return boxesOf(d);
}

std::vector<OfflineField<const int>> OfflineLists(const OfflineDecoding& d)
{
    return listsOf(d);
}

std::vector<OfflineField<int>> OfflineLists(OfflineDecoding& d)
{
    return listsOf(d);
}

std::vector<OfflineField<const QString>> OfflineCells(const OfflineDecoding& d)
{
    return cellsOf(d);
}

std::vector<OfflineField<QString>> OfflineCells(OfflineDecoding& d)
{
    return cellsOf(d);
}

std::vector<OfflineField<const QString>> OfflineLabels(const OfflineDecoding& d)
{
    return labelsOf(d);
}

std::vector<OfflineField<QString>> OfflineLabels(OfflineDecoding& d)
{
    return labelsOf(d);
}

double OfflineValue(const OfflineDecoding& d, const ControlRef& ref)
{
    std::optional<double> found;
    // A cell matches by grid name, a row from 1 and column 0 or 1, so a row-0 header cell throws.
    if (ref.isCell()) {
        gridTable(d, [&](const char* name, const auto& cells) {
            if (ref.name == QLatin1String(name) && ref.row >= 1 && ref.row < int(cells.size()) && ref.column >= 0
                && ref.column < 2)
                found = vb::Val(cells[ref.row][ref.column]);
        });
    } else {
        const Split s = split(ref.name);
        if (s.index < 0) {
            // A list found gives its index as is, -1 included.
            listTable(d, [&](const char* name, int index) {
                if (s.name == QLatin1String(name))
                    found = index;
            });
        } else if (s.name == u"LabRPM" && s.index == 0) {
            found = 0; // the RPM axis starts at a fixed 0
        } else {
            // Takes the leading number of the indexed member's text. An index outside the line's
            // range, such as ValCut(0), finds nothing.
            auto within = [&](const char* name, int first, int last, const auto& members, auto text) {
                if (s.name == QLatin1String(name) && s.index >= first && s.index <= last)
                    found = vb::Val(text(members[s.index]));
            };
            boxTable(d, [&](const char* name, int first, int last, const auto& boxes) {
                within(name, first, last, boxes, [](const OfflineBox& b) { return b.Text; });
            });
            labelTable(d, [&](const char* name, int first, int last, const auto& texts) {
                within(name, first, last, texts, [](const QString& t) { return t; });
            });
        }
    }
    // The error names a cell as name[row,column] and any other control by its plain name.
    if (!found)
        throw UnknownControl(ref.isCell() ? QStringLiteral("%1[%2,%3]").arg(ref.name).arg(ref.row).arg(ref.column)
                                          : ref.name,
                             QStringLiteral("the offline decoding"));
    return *found;
}
