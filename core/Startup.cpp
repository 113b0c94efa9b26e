#include "core/Startup.h"

#include "core/Profile.h"
#include "core/Shared.h"
#include "core/Vb.h"
#include "platform/System.h"

#include <QDir>

void LoadAppSettings()
{
    S.LanguageIndex = 4;
    const QString lingua = ReadProfile("IMPOSTAZIONI", "Lingua", "4", "TAVO.INI");
    const double lang = vb::Val(lingua);
    if (vb::IsNumeric(lingua) && lang >= 1 && lang <= 4)
        S.LanguageIndex = static_cast<int>(vb::RoundHalfEven(lang));
    else
        WriteProfile("IMPOSTAZIONI", "Lingua", QString::number(S.LanguageIndex).trimmed(), "TAVO.INI");

    S.ComputerClass = 1;
    const QString computer = ReadProfile("IMPOSTAZIONI", "Computer", "1", "TAVO.INI");
    const double cls = vb::Val(computer);
    if (vb::IsNumeric(computer) && (cls == 0 || cls == 1))
        S.ComputerClass = static_cast<int>(cls);
    else
        WriteProfile("IMPOSTAZIONI", "Computer", "1", "TAVO.INI");
}

void DetectEdition()
{
    S.EditionText = BuildEditionText().trimmed().toUpper();
    S.EditionLuma = S.EditionText == "LUMA";
    S.EditionZed = S.EditionText == "ZED";
    S.EditionOem = S.EditionText == "OEM";
}

void EnsureAppIni()
{
    if (PathExists(ProfilePath("TAVO.INI"), 0))
        return;
    WriteProfile("GRAFICI", "Grafico_1", "0", "TAVO.INI");
    WriteProfile("GRAFICI", "Grafico_3", "1", "TAVO.INI");
    WriteProfile("GRAFICI", "Grafico_2", "2", "TAVO.INI");
    WriteProfile("GRAFICI", "Grafico_4", "4", "TAVO.INI");
    WriteProfile("SCHEMI", "Directory", "", "TAVO.INI");
}

