// Start-up procedures that need no window: the language and computer type
// from TAVO.INI, the build edition, the settings file's defaults, the list
// of the temporary files the program is writing.
#pragma once
#include <QString>

#include <vector>

// Reads Lingua and Computer; with `repair`, an invalid value is written
// back as its default. The toolkit's own dialogs take the language read.
void LoadAppSettings(bool repair = true);
void DetectEdition();
// Writes the defaults when TAVO.INI is missing: 0, or the file error number
// (platform/Files.h) when the file could not be made.
int EnsureAppIni();

// A file of the program that its start could not make, and why (a file
// error number, platform/Files.h).
struct FileNotMade {
    QString path;
    int error = 0;
};
// The files the start could not make, told in one box: their paths, each
// fitted to the box's width, then the full-disk text when the disk is
// full, else the access error text.
// Nothing when the list is empty.
void TellFilesNotMade(const std::vector<FileNotMade>& notMade);

// The program works outside its own folder `own` (no file can be made
// there): the technician is told, once for that folder, which folder keeps
// its settings and archive instead (`used`, the AppFolder), both fitted to
// the box's width. True when the
// notice was shown; RememberFolderNotice then records it in TAVO.INI, once
// that file has its defaults.
bool TellFolderInUse(const QString& own, const QString& used);
void RememberFolderNotice(const QString& own);

// The list, in the program's folder, of the temporary files the program
// is writing, wherever they lie (its own folders, beside a file the
// technician chose), and of the files it makes that a stopped run would
// leave (platform/Files.h, SetTemporaryList). The start removes what it
// names and nothing else (TidyProgramFolder, app/Startup.h).
inline constexpr char TemporaryListName[] = "TEMPFILE.LST";
// The file layer lists them there from now on (platform/Files.h).
void KeepTemporaryFileList();
