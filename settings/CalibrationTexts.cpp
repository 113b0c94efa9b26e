/*
 * Maps a self-calibration code's decimal text, as the read-outs build it from a stored byte,
 * either to a text-table entry or to a fixed literal. Any other text, an empty one included, gets
 * a row of dashes instead.
 */
#include "settings/CalibrationTexts.h"

#include "core/SharedProcs.h"
#include "core/Vb.h"

namespace {
const QString kEightDashes = QStringLiteral("--------");
const QString kFourDashes = QStringLiteral("----");
} // namespace

QString TextNormalInverted(const QString& raw)
{
    // Trimming lets a padded code such as " 1" match; the functions without it need the exact
    // digit.
    const QString code = vb::Trim(raw);
    if (code == u"0")
        return Txt(368);
    if (code == u"1")
        return Txt(369);
    return kEightDashes;
}

QString TextAnalogOnOff(const QString& raw)
{
    const QString code = vb::Trim(raw);
    if (code == u"0")
        return Txt(366);
    if (code == u"1")
        return Txt(367);
    return kEightDashes;
}

QString TextLambdaType(const QString& raw)
{
    if (raw == u"0")
        return Txt(467);
    if (raw == u"1")
        return Txt(468);
    if (raw == u"2")
        return Txt(469);
    return kFourDashes;
}

QString TextLambdaRange(const QString& raw)
{
    // Only codes 1, 2 and 4 have a range, so "3" or "0" gives the four dashes.
    if (raw == u"1")
        return QStringLiteral("0-1V");
    if (raw == u"2")
        return QStringLiteral("0.7-1.6V");
    if (raw == u"4")
        return QStringLiteral("0-5V");
    return kFourDashes;
}

QString TextRelay(const QString& raw)
{
    // NP is code 0 and NC12 is code 1.
    if (raw == u"0")
        return QStringLiteral("NP");
    if (raw == u"1")
        return QStringLiteral("NC12");
    return kFourDashes;
}
