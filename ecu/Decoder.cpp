/*
 * Decodes an EEPROM image into the connected ECU's shared state `S`. DecodeEepromImageFile accepts
 * only a whole image from ReadImageFile and hands its digit text to DecodeEepromText. That
 * function sets family and variant from the model byte and identification code, builds the
 * parameter map, picks the working RAM cells and sets the lambda channel's full scale. It then
 * fills every parameter record through the four page functions. These read each record's EeAddr
 * and ByteCount through Image, so the map must be built for the family and variant before the
 * records are decoded.
 */
#include "ecu/Decoder.h"

#include "core/SharedEcu.h"
#include "core/SharedLive.h"
#include "core/SharedProcs.h"
#include "core/Vb.h"
#include "ecu/HexImage.h"
#include "ecu/ParamMap.h"

#include <QFile>
#include <limits>

SHARED_STATE(SharedEcu, SharedLive);

namespace {

// The value 0..15 of one hex digit in either case, or -1 for any other character, which ends
// leadingHex's scan.
int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// The hex digits a text begins with, as a number; `big` when it exceeds 16
// bits (then the number is no longer tracked).
uint32_t leadingHex(const QByteArray& text, bool& big)
{
    uint32_t v = 0;
    big = false;
    for (char c : text) {
        const int d = hexDigit(c);
        if (d < 0)
            break;
        v = v * 16 + uint32_t(d);
        // A two-digit slice tops out at 0xFF, so only longer texts, such as a HexToChar argument
        // like "10000", reach this and set `big`.
        if (v > 0xFFFF) {
            big = true;
            return v;
        }
    }
    return v;
}

// The image as the decoder reads it.
class Image {
public:
    // Only a reference is kept, so the text must outlive the Image; each Image here lives inside
    // the one call that owns its text.
    explicit Image(const QByteArray& digits) : d_(digits) {}

    // The digits of `count` bytes from `address` (fewer, or none, past the end).
    QByteArray digits(int address, int count) const
    {
        // An address past the end gives an empty text, which HexToInt reads as 0. A count running
        // past the end gives only the digits that remain, so a two-byte read of the last byte
        // gives that byte's value alone.
        if (address < 0 || 2 * address >= d_.size())
            return {};
        return d_.mid(2 * address, 2 * count);
    }
    // High byte first: the digits "01F4" give 1 * 256 + 244 = 500.
    int value(int address, int count) const { return HexToInt(digits(address, count)); }
    int b(int address) const { return value(address, 1); }
    int w(int address) const { return value(address, 2); }

private:
    const QByteArray& d_;
};

QString rightText(double value)
{
    return vb::RightAlign(vb::FormatInt(value), 8);
}

template <class Var>
void setShown(Var& v, double shown)
{
    // The initial and current texts start equal, both right-aligned in 8 characters.
    const QString t = rightText(shown);
    v.InitialText = t;
    v.CurrentText = t;
}

template <class Var>
void setText(Var& v, const Image& img)
{
    setShown(v, img.value(v.EeAddr, v.ByteCount));
}

template <class Var>
void setLimits(Var& v, double min, double max)
{
    v.MinValue = min;
    v.MaxValue = max;
}

void setDefault(SettingVar& v, int value)
{
    v.DefaultText = vb::FixedLength(QString::number(value), 8);
}

// The T.P.S. threshold's default: the span between the lowest and highest
// T.P.S. values in 256ths, rounded, times 7, above the lowest value.
int tpsDefault(int b18, int b19)
{
    // With b18 = 20 and b19 = 220, 200 / 256 = 0.78 rounds to 1, giving 27. A span of 128 gives
    // exactly 0.5, which rounds to even 0, so the default is b18 itself.
    const int64_t steps = vb::RoundHalfEven(double(b19 - b18) / 256.0);
    return int(steps * 7 + b18);
}

void switchover(ParamSet& p, const Image& img)
{
    // The texts come first; the limits below depend only on the index and the bytes at 18 and 19.
    // For b18 = 20 and b19 = 220, the first setting is bounded to 22..210.
    for (SettingVar& v : p.SwitchoverVars)
        setText(v, img);
    const int b18 = img.b(18), b19 = img.b(19);
    auto& s = p.SwitchoverVars;
    setLimits(s[0], b18 + 2, b19 - 10);
    setDefault(s[0], tpsDefault(b18, b19));
    setLimits(s[1], 1500, 3000);
    setDefault(s[1], 2000);
    setLimits(s[2], 0, 20);
    setDefault(s[2], 6);
    setLimits(s[3], 1, 240);
    setDefault(s[3], 10);
    setLimits(s[4], 1, 240);
    setDefault(s[4], 4);
}

void lambda(ParamSet& p, const Image& img, int variant)
{
    for (TuneVar& v : p.LambdaVars)
        setText(v, img);
    // With variant 0 the cell and axis texts keep whatever they held, but their limits are still
    // set below.
    if (variant != 0) {
        for (int i = 0; i < 16; ++i) {
            setText(p.LeanCellVars[i], img);
            setText(p.RichCellVars[i], img);
        }
        for (TuneVar& v : p.RpmAxisVars)
            setText(v, img);
        for (TuneVar& v : p.TpsAxisVars)
            setText(v, img);
    }
    const int b34 = img.b(34), b35 = img.b(35);
    auto& l = p.LambdaVars;
    // Only this bound of each of the first two is set; the other bound stays as it was.
    l[0].MinValue = b34;
    l[1].MaxValue = b35;
    setLimits(l[2], 3, 100);
    setLimits(l[3], 1, 100);
    setLimits(l[4], 40, 190);
    for (int i = 0; i < 16; ++i) {
        setLimits(p.LeanCellVars[i], b34, b35);
        setLimits(p.RichCellVars[i], b34, b35);
    }
    // The T.P.S. axis is bounded by bytes 18 and 21, and the RPM axis by the two-byte value at 52.
    for (TuneVar& v : p.TpsAxisVars)
        setLimits(v, img.b(18), img.b(21));
    for (TuneVar& v : p.RpmAxisVars)
        setLimits(v, 0, img.w(52));
}

void tuningPages(ParamSet& p, const Image& img)
{
    const int b18 = img.b(18), b19 = img.b(19), b34 = img.b(34), b35 = img.b(35);

    for (TuneVar& v : p.CutOffVars)
        setText(v, img);
    auto& c = p.CutOffVars;
    setLimits(c[1], 0, 200);
    c[2].MaxValue = 10000;
    setLimits(c[4], b18 + 2, b19 - 3);
    c[5].MaxValue = b19 - 2;

    for (TuneVar& v : p.IdleVars)
        setText(v, img);
    auto& i = p.IdleVars;
    i[0].MinValue = 500;
    i[1].MinValue = b34;
    i[2].MaxValue = b35;
    setLimits(i[3], 1, 10);
    setLimits(i[4], 1, 50);

    for (TuneVar& v : p.FullLoadVars)
        setText(v, img);
    auto& f = p.FullLoadVars;
    setLimits(f[2], b18 + 2, b19);
    f[3].MinValue = b18 + 1;
    f[4].MinValue = b34;
    f[5].MaxValue = b35;

    for (auto& row : p.FullLoadMapVars)
        for (int col = 0; col < 3; ++col) {
            setText(row[col], img);
            // Column 0 may reach 10000; the one-byte columns reach 255.
            setLimits(row[col], 0, col == 0 ? 10000 : 255);
        }

    for (TuneVar& v : p.PumpVars)
        setText(v, img);
    auto& pu = p.PumpVars;
    setLimits(pu[0], 0, 255);
    setLimits(pu[1], 0, 40);
    setLimits(pu[2], 0, 543);
    setLimits(pu[3], 0, 1);

    // A pumping-map row stores its RPM divided by 256.
    for (auto& row : p.PumpMapVars) {
        // A stored 20 shows as 5120.
        setShown(row[0], 256.0 * img.value(row[0].EeAddr, row[0].ByteCount));
        setLimits(row[0], 0, 10000);
        setText(row[1], img);
        setLimits(row[1], 0, 40);
    }
}

void remainingPages(ParamSet& p, const Image& img)
{
    for (SettingVar& v : p.TankVars)
        setText(v, img);
    auto& t = p.TankVars;
    // Only the first entry's minimum and the last entry's maximum are set here.
    t[0].MinValue = 0;
    t[6].MaxValue = 255;
    // The defaults are fixed values, not read from the image.
    const int tankDefaults[7] = {50, 200, 57, 92, 127, 162, 211};
    for (int k = 0; k < 7; ++k)
        setDefault(t[k], tankDefaults[k]);

    for (TuneVar& v : p.OverRevVars)
        setText(v, img);
    setLimits(p.OverRevVars[0], 4500, 10000);
    p.OverRevVars[1].MinValue = 1500;

    for (TuneVar& v : p.FrequencyVars)
        setText(v, img);
    for (TuneVar& v : p.FrequencyVars)
        setLimits(v, 0, 65535);

    for (TuneVar& v : p.StoichVars) {
        setText(v, img);
        setLimits(v, 0, 255);
    }

    // The self-adaptivity type is stored as 0, 170 or 255 and shown as 0, 1, 2.
    for (size_t k = 0; k < p.SelfAdaptVars.size(); ++k) {
        TuneVar& v = p.SelfAdaptVars[k];
        if (k == 0) {
            const int stored = img.value(v.EeAddr, v.ByteCount);
            // A stored value other than 170 or 255 shows as 0.
            setShown(v, stored == 170 ? 1 : stored == 255 ? 2 : 0);
        } else {
            setText(v, img);
        }
        // A two-byte entry may reach 65535, a one-byte entry 255.
        setLimits(v, 0, v.ByteCount == 2 ? 65535 : 255);
    }

    for (SettingVar& v : p.LambdaEmuVars)
        setText(v, img);
    setLimits(p.LambdaEmuVars[0], 0, 1);
    setDefault(p.LambdaEmuVars[0], 0);
    setLimits(p.LambdaEmuVars[1], 0, 100);
    setDefault(p.LambdaEmuVars[1], 46);

    for (SettingVar& v : p.TpsSetVars)
        setText(v, img);
    setLimits(p.TpsSetVars[0], 0, 1);
    setDefault(p.TpsSetVars[0], 0);
    setLimits(p.TpsSetVars[1], 48, 49);
    setDefault(p.TpsSetVars[1], 49);

    setText(p.CutOffReentryVars[0], img);
    setLimits(p.CutOffReentryVars[0], 0, 1);
    setDefault(p.CutOffReentryVars[0], 0);

    for (SettingVar& v : p.FullLoadInhibitVars)
        setText(v, img);
    setLimits(p.FullLoadInhibitVars[0], 0, 65535);
    setDefault(p.FullLoadInhibitVars[0], 2);
    setLimits(p.FullLoadInhibitVars[1], 0, 65535);
    setDefault(p.FullLoadInhibitVars[1], 3);
}

// RAM cells the tuning sequences write: by family and variant, as the
// parameters' RAM addresses.
void setWorkingRamAddresses()
{
    struct Cells {
        int lean, rich, cutOff, idleLow, idleHigh;
    };
    constexpr Cells light{381, 382, 423, 157, 158};
    constexpr Cells baseVariantN{371, 372, 417, 147, 148};
    constexpr Cells baseVariant0{381, 382, 424, 157, 158};
    // Family 1 always takes the light cells, whatever the variant. The base family with variant 0
    // differs from light only in the cut-off cell (424 against 423).
    const Cells& c = S.EcuFamily == 1 ? light : S.EcuVariant != 0 ? baseVariantN : baseVariant0;
    S.WorkingLeanRamAddr = c.lean;
    S.WorkingRichRamAddr = c.rich;
    S.CutOffResetRamAddr = c.cutOff;
    S.IdleStepLowRamAddr = c.idleLow;
    S.IdleStepHighRamAddr = c.idleHigh;
}

constexpr int kIdBytes[8] = {46, 47, 182, 183, 184, 250, 251, 368};
constexpr int kFactoryFirstByte = 256;
constexpr int kModelByte = 319;
constexpr int kLightModel = 11;
constexpr int kLambdaChannel = 1;

} // namespace

int32_t HexToInt(const QByteArray& text, bool* overflow)
{
    if (overflow)
        *overflow = false;
    int64_t result = 0;
    // The result is held in 64 bits so the check below sees a value above the 32-bit range before
    // narrowing. A lone last digit counts as a whole byte: "ABC" gives 0xAB * 256 + 0xC = 43788.
    for (qsizetype p = 0; p < text.size(); p += 2) {
        bool big = false;
        result = result * 256 + leadingHex(text.mid(p, 2), big);
        // Eight digits of "80000000" or more already exceed the range, so the whole text gives 0.
        if (result > std::numeric_limits<int32_t>::max()) {
            if (overflow)
                *overflow = true;
            return 0;
        }
    }
    return int32_t(result);
}

int32_t HexToInt(const QString& text, bool* overflow)
{
    return HexToInt(text.toLatin1(), overflow);
}

QString HexToChar(const QByteArray& text)
{
    bool big = false;
    const uint32_t v = leadingHex(text, big);
    // `v > 255` needs a text longer than two digits; a value above 0xFFFF stops the scan with
    // `big` set.
    if (big || v > 255)
        return QStringLiteral(" ");
    return vb::FromCp1252(QByteArray(1, char(v)));
}

QString HexToChar(const QString& text)
{
    return HexToChar(text.toLatin1());
}

QString BuildIdCode(const QByteArray& image)
{
    const Image img(image);
    QString code;
    // An address past the end gives an empty text, and so the character of code 0.
    for (int address : kIdBytes)
        code += HexToChar(img.digits(address, 1));
    return vb::Trim(code);
}

int ClassifyIdCode(QString& code)
{
    // An empty code leaves both flags true, so the check for all 255 returns 0 first.
    bool all255 = true, allS = true;
    for (QChar c : code) {
        all255 = all255 && c.unicode() == 255;
        allS = allS && c == QLatin1Char('S');
    }
    if (all255)
        return 0;
    if (allS)
        return 1;
    auto isLetter = [](QChar c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); };
    auto isDigit = [](QChar c) { return c >= u'0' && c <= u'9'; };
    for (qsizetype i = 0; i < code.size(); ++i) {
        const int position = int(i) + 1;
        // Positions count from 1. Characters beyond the eighth must be letters before being cut
        // away below.
        const bool ok = position == 6 || position == 7 ? isDigit(code[i]) : isLetter(code[i]);
        if (!ok)
            return 0;
    }
    // The caller's code is changed in place, so `S.EcuIdCode` ends up padded or cut to 8. For
    // "ABCDE12R", the version is "12" and the sensor is 'R', giving 2. A seven-character "ABCDE12"
    // is padded with a blank sensor and gives 0.
    code = vb::FixedLength(code, 8);
    const QString version = code.mid(5, 2);
    const QChar sensor = code[7];
    if (vb::IsNumeric(version) && (sensor == u'R' || sensor == u'H'))
        return 2;
    return 0;
}

void DecodeParamRecords(const QByteArray& image, ParamSet& set, int variant)
{
    const Image img(image);
    switchover(set, img);
    lambda(set, img, variant);
    tuningPages(set, img);
    remainingPages(set, img);
}

void DecodeEepromText(const QByteArray& image)
{
    const Image img(image);
    S.EcuFamily = img.b(kModelByte) == kLightModel ? 1 : 0;
    // The variant is reset first, so without a factory identification it stays 0.
    S.EcuVariant = 0;
    const int factory = img.b(kFactoryFirstByte);
    if (factory != 0x00 && factory != 0xFF) {
        S.EcuIdPresent = true;
        S.EcuIdCode = BuildIdCode(image);
        S.EcuVariant = ClassifyIdCode(S.EcuIdCode);
    } else {
        S.EcuIdPresent = false; // the identification code stays as it was
    }
    // Must come before the RAM cells and records: both depend on the family and variant, and the
    // records take their addresses from this map.
    BuildParameterMap(S.EcuParams, S.EcuVariant, S.EcuFamily);
    setWorkingRamAddresses();

    const int range = img.b(32);
    // Range code 2 gives 1600; codes such as 0 or 3 give 5000.
    const double fullScale = range == 1 ? 1000 : range == 2 ? 1600 : 5000;
    S.ConversionTable[kLambdaChannel].ValueLow = 0;
    S.ConversionTable[kLambdaChannel].ValueHigh = float(fullScale);

    DecodeParamRecords(image, S.EcuParams, S.EcuVariant);
    // The two-byte value at 58, high byte first.
    S.ChangeoverRevs = img.w(58);
}

bool DecodeEepromImageFile(const QString& path)
{
    // The program's one reading of image files: anything that is not a
    // whole image is not decoded.
    QByteArray digits;
    // Any result other than Ok returns before `S` is touched.
    if (ReadImageFile(path, &digits) != ImageRead::Ok)
        return false;
    DecodeEepromText(digits);
    return true;
}

bool DecodeEepromImage()
{
    // The image file named InitialImageName under AppPath.
    return DecodeEepromImageFile(AppPath(InitialImageName));
}
