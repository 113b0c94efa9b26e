// Start-up procedures that need no window: the language and computer type
// from TAVO.INI, the build edition, the settings file's defaults.
#pragma once
#include <QString>

// Reads Lingua and Computer; with `repair`, an invalid value is written
// back as its default. The toolkit's own dialogs take the language read.
void LoadAppSettings(bool repair = true);
void DetectEdition();
void EnsureAppIni();

// The program works outside its own folder `own` (no file can be made
// there): the technician is told, once for that folder, which folder keeps
// its settings and archive instead (`used`, the AppFolder). True when the
// notice was shown; RememberFolderNotice then records it in TAVO.INI, once
// that file has its defaults.
bool TellFolderInUse(const QString& own, const QString& used);
void RememberFolderNotice(const QString& own);
