#include "settings/CalibrationTexts.h"

#include "core/Shared.h"
#include "core/Vb.h"

QString TextNormalInverted(const QString& raw)
{
    const QString code = vb::Trim(raw);
    if (code == "0")
        return Txt(368);
    if (code == "1")
        return Txt(369);
    return QStringLiteral("--------");
}

QString TextAnalogOnOff(const QString& raw)
{
    const QString code = vb::Trim(raw);
    if (code == "0")
        return Txt(366);
    if (code == "1")
        return Txt(367);
    return QStringLiteral("--------");
}

QString TextLambdaType(const QString& raw)
{
    if (raw == "0")
        return Txt(467);
    if (raw == "1")
        return Txt(468);
    if (raw == "2")
        return Txt(469);
    return QStringLiteral("----");
}

QString TextLambdaRange(const QString& raw)
{
    if (raw == "1")
        return QStringLiteral("0-1V");
    if (raw == "2")
        return QStringLiteral("0.7-1.6V");
    if (raw == "4")
        return QStringLiteral("0-5V");
    return QStringLiteral("----");
}

QString TextRelay(const QString& raw)
{
    if (raw == "0")
        return QStringLiteral("NP");
    if (raw == "1")
        return QStringLiteral("NC12");
    return QStringLiteral("----");
}
