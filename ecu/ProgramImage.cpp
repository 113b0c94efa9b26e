/*
 * Reads and rewrites single bytes of a whole EEPROM image held as hex digits, two per byte: it
 * repairs old stoichiometry values, works out the image's class and fits the image to the
 * connected ECU. Two parameter maps are built once, on first use, and shared by every call. The
 * identified map gives the stoichiometry, lambda and map-cell addresses that are written. The
 * after-market map gives the addresses the standard thresholds are read from. AdaptImageForEcu
 * classifies the image through ImageClass before it changes anything.
 */
#include "ecu/ProgramImage.h"

#include "core/ParamTypes.h"
#include "core/Vb.h"
#include "ecu/Decoder.h"
#include "ecu/ParamMap.h"

namespace {

// The identification characters of an image, in code order.
constexpr int kIdBytes[8] = {46, 47, 182, 183, 184, 250, 251, 368};
constexpr int kModelByte = 319;
constexpr int kLightModel = 11;

// An address past the image gives fewer than two digits, which no comparison with "FF" matches and
// which setByte refuses to write.
QByteArray byteAt(const QByteArray& digits, int address)
{
    return digits.mid(2 * address, 2);
}

// Writes nothing unless the whole byte lies inside the image and exactly two digits are given:
// with 1024 digits, address 511 is written and address 512 (digits 1024-1025) is skipped.
void setByte(QByteArray& digits, int address, const QByteArray& byte)
{
    if (2 * address + 2 <= digits.size() && byte.size() == 2)
        digits.replace(2 * address, 2, byte);
}

// The places of the records an S_OEM image is made of: the parameter map of
// an ECU with a factory identification, and of an after-market one, whose
// standard thresholds live elsewhere.
const ParamSet& identifiedMap()
{
    static const ParamSet set = [] {
        ParamSet s;
        BuildParameterMap(s, 1, 0);
        return s;
    }();
    return set;
}

const ParamSet& aftermarketMap()
{
    static const ParamSet set = [] {
        ParamSet s;
        BuildParameterMap(s, 0, 0);
        return s;
    }();
    return set;
}

// Both codes are first padded or cut to eight characters, so at(7) exists: an image "ABCDE03X"
// suits an ECU "ABCDE02X", while "ABCDE01X" does not.
bool oemCodeAccepts(QString imageCode, QString ecuCode)
{
    imageCode = vb::FixedLength(imageCode, 8);
    ecuCode = vb::FixedLength(ecuCode, 8);
    return imageCode.left(5) == ecuCode.left(5) && imageCode.at(7) == ecuCode.at(7)
        && vb::Val(imageCode.mid(5, 2)) >= vb::Val(ecuCode.mid(5, 2));
}

} // namespace

// Both old bytes are read before any write, since 86 and 87 are overwritten: with 86 = 12, 87 = 34
// and 88 = FF, 88 and 89 become 12, 86 becomes 34 and 87 becomes 12.
void RepairStoichiometry(QByteArray& digits)
{
    const auto& stoich = identifiedMap().StoichVars;
    const int second = stoich[1].EeAddr; // 88
    const int third = stoich[2].EeAddr;  // 89
    const int first = stoich[0].EeAddr;  // 87
    const int before = first - 1;        // 86
    if (byteAt(digits, second) != "FF" && byteAt(digits, third) != "FF")
        return;
    const QByteArray old86 = byteAt(digits, before);
    const QByteArray old87 = byteAt(digits, first);
    setByte(digits, second, old86);
    setByte(digits, third, old86);
    setByte(digits, before, old87);
    setByte(digits, first, old86);
}

int ImageClass(const QByteArray& digits)
{
    const int light = HexToInt(byteAt(digits, kModelByte)) == kLightModel ? 1 : 0;
    QString code = BuildIdCode(digits);
    return 5 * light + ClassifyIdCode(code);
}

bool AdaptImageForEcu(QByteArray& digits, int variant, int family, const QString& ecuIdCode)
{
    const int q = ImageClass(digits);
    const int own = 5 * family;
    switch (variant) {
    case 0:
        return q == own;
    case 1: {
        if (q != own + 1 && q != own)
            return false;
        const bool aftermarketImage = q % 5 == 0;
        for (int address : kIdBytes)
            setByte(digits, address, "53"); // "S"
        if (aftermarketImage) {
            const ParamSet& map = identifiedMap();
            const ParamSet& source = aftermarketMap();
            const QByteArray lean = byteAt(digits, source.LambdaVars[0].EeAddr); // 80
            const QByteArray rich = byteAt(digits, source.LambdaVars[1].EeAddr); // 81
            setByte(digits, map.LambdaVars[5].EeAddr, "FF");                     // control mode 255
            for (const TuneVar& cell : map.LeanCellVars)
                setByte(digits, cell.EeAddr, lean);
            for (const TuneVar& cell : map.RichCellVars)
                setByte(digits, cell.EeAddr, rich);
        }
        return true;
    }
    case 2:
        return oemCodeAccepts(BuildIdCode(digits), ecuIdCode);
    default:
        return false;
    }
}

QByteArray PlateHexDigits(const QString& plate)
{
    return vb::ToCp1252(vb::FixedLength(vb::Trim(plate), 10)).toHex().toUpper();
}
