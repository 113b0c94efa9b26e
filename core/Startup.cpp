#include "core/Startup.h"

#include "core/Messaggio.h"
#include "core/Profile.h"
#include "core/SharedApp.h"
#include "core/SharedProcs.h"
#include "core/Vb.h"
#include "platform/ProfileFile.h"
#include "platform/Resources.h"
#include "platform/System.h"

#include <QDir>

SHARED_STATE(SharedApp);

void LoadAppSettings(bool repair)
{
    S.LanguageIndex = 4;
    const QString lingua = ReadProfile("IMPOSTAZIONI", "Lingua", "4", "TAVO.INI");
    const double lang = vb::Val(lingua);
    if (vb::IsNumeric(lingua) && lang >= 1 && lang <= 4)
        S.LanguageIndex = static_cast<int>(vb::RoundHalfEven(lang));
    else if (repair)
        WriteProfile("IMPOSTAZIONI", "Lingua", QString::number(S.LanguageIndex).trimmed(), "TAVO.INI");
    UseToolkitLanguage(S.LanguageIndex);

    S.ComputerClass = 1;
    const QString computer = ReadProfile("IMPOSTAZIONI", "Computer", "1", "TAVO.INI");
    const double cls = vb::Val(computer);
    if (vb::IsNumeric(computer) && (cls == 0 || cls == 1))
        S.ComputerClass = static_cast<int>(cls);
    else if (repair)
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
    // Written whole, so that a program stopped half-way leaves no file with
    // only some of the defaults.
    profile::WriteNewFile(ProfilePath("TAVO.INI"),
                          {{"GRAFICI", {{"Grafico_1", "0"}, {"Grafico_3", "1"}, {"Grafico_2", "2"}, {"Grafico_4", "4"}}},
                           {"SCHEMI", {{"Directory", ""}}}});
}


namespace {
constexpr char kToldFolderKey[] = "CartellaProgramma";
}

bool TellFolderInUse(const QString& own, const QString& used)
{
    if (own.isEmpty() || own == used)
        return false;
    if (ReadProfile("IMPOSTAZIONI", kToldFolderKey, "", "TAVO.INI") == QDir::toNativeSeparators(own))
        return false;
    Tell(Txt(833) + "\n" + QDir::toNativeSeparators(own) + "\n" + Txt(834) + "\n" + QDir::toNativeSeparators(used),
         Icon::Information);
    return true;
}

void RememberFolderNotice(const QString& own)
{
    WriteProfile("IMPOSTAZIONI", kToldFolderKey, QDir::toNativeSeparators(own), "TAVO.INI");
}
