/*
 * Reads and checks the language and computer class in TAVO.INI, sets the edition flags, writes
 * TAVO.INI's defaults when it is missing, and tells the technician of files not made and of a
 * folder in use. TellFolderInUse only shows its notice, and the caller records it with
 * RememberFolderNotice once EnsureAppIni has made the file. KeepTemporaryFileList hands the file
 * layer a function that names the list in AppFolder.
 */
#include "core/Startup.h"

#include "core/Messaggio.h"
#include "core/Profile.h"
#include "core/SharedApp.h"
#include "core/SharedProcs.h"
#include "core/Vb.h"
#include "platform/Files.h"
#include "platform/ProfileFile.h"
#include "platform/Resources.h"
#include "platform/System.h"

#include <QDir>
#include <QFileInfo>

SHARED_STATE(SharedApp);

void LoadAppSettings(bool repair)
{
    // The values put right are written back together, in one replacement
    // of the file.
    ProfileKeys repaired;
    // The default is set first, so a rejected value leaves it in place; "2.5" is numeric and in
    // range and rounds half-even to 2, while "5" or "x" keeps 4 and queues Lingua=4 for repair.
    S.LanguageIndex = 4;
    const QString lingua = ReadProfile("IMPOSTAZIONI", "Lingua", "4", "TAVO.INI");
    const double lang = vb::Val(lingua);
    if (vb::IsNumeric(lingua) && lang >= 1 && lang <= 4)
        S.LanguageIndex = static_cast<int>(vb::RoundHalfEven(lang));
    else
        repaired.emplace_back("Lingua", QString::number(S.LanguageIndex).trimmed());
    UseToolkitLanguage(S.LanguageIndex);

    S.ComputerClass = 1;
    const QString computer = ReadProfile("IMPOSTAZIONI", "Computer", "1", "TAVO.INI");
    const double cls = vb::Val(computer);
    // Only exactly 0 or 1 is kept; IsNumeric stops a non-numeric text, whose Val is 0, from
    // passing as 0.
    if (vb::IsNumeric(computer) && (cls == 0 || cls == 1))
        S.ComputerClass = static_cast<int>(cls);
    else
        repaired.emplace_back("Computer", "1");

    if (repair && !repaired.empty())
        WriteProfileKeys("IMPOSTAZIONI", repaired, "TAVO.INI");
}

void DetectEdition()
{
    // Trimmed and upper-cased, so " luma" sets EditionLuma; any other text leaves all three flags
    // false.
    S.EditionText = BuildEditionText().trimmed().toUpper();
    S.EditionLuma = S.EditionText == "LUMA";
    S.EditionZed = S.EditionText == "ZED";
    S.EditionOem = S.EditionText == "OEM";
}

int EnsureAppIni()
{
    if (PathExists(ProfilePath("TAVO.INI"), 0))
        return 0;
    // Written whole, so that a program stopped half-way leaves no file with
    // only some of the defaults.
    return profile::WriteNewFile(
        ProfilePath("TAVO.INI"),
        {{"GRAFICI", {{"Grafico_1", "0"}, {"Grafico_3", "1"}, {"Grafico_2", "2"}, {"Grafico_4", "4"}}},
         {"SCHEMI", {{"Directory", ""}}}});
}

void TellFilesNotMade(const std::vector<FileNotMade>& notMade)
{
    if (notMade.empty())
        return;
    QString text = Txt(851);
    bool full = false;
    for (const FileNotMade& f : notMade) {
        text += "\n" + BoxPathLine(f.path);
        // One disk-full entry is enough for the closing line to name the full disk.
        full = full || f.error == files::kDiskFull;
    }
    text += "\n" + (full ? FullDiskText() : Txt(485));
    Tell(text, Icon::Stop, 4, 171);
}

namespace {
constexpr char kToldFolderKey[] = "CartellaProgramma";
}

bool TellFolderInUse(const QString& own, const QString& used)
{
    if (own.isEmpty() || own == used)
        return false;
    // Stored with native separators, so the same folder written with '/' still matches and the
    // notice is not shown again.
    if (ReadProfile("IMPOSTAZIONI", kToldFolderKey, "", "TAVO.INI") == QDir::toNativeSeparators(own))
        return false;
    Tell(Txt(833) + "\n" + BoxPathLine(own) + "\n" + Txt(834) + "\n" + BoxPathLine(used), Icon::Information);
    return true;
}

void RememberFolderNotice(const QString& own)
{
    WriteProfile("IMPOSTAZIONI", kToldFolderKey, QDir::toNativeSeparators(own), "TAVO.INI");
}

namespace {

// The list for a temporary file made in `folder`: the program's own, for
// every folder, so that the start removes only files the program listed.
QString temporaryListFor(const QString&)
{
    if (S.AppFolder.isEmpty())
        return {};
    return QDir::cleanPath(QFileInfo(S.AppFolder).absoluteFilePath()) + "/" + TemporaryListName;
}

} // namespace

void KeepTemporaryFileList()
{
    files::SetTemporaryList(temporaryListFor);
}
