// Start-up procedures that need no window: the language and computer type
// from TAVO.INI, the build edition, the settings file's defaults.
#pragma once

// Reads Lingua and Computer; with `repair`, an invalid value is written
// back as its default.
void LoadAppSettings(bool repair = true);
void DetectEdition();
void EnsureAppIni();
