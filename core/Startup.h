// Start-up procedures that need no window: the language and computer type
// from TAVO.INI, the build edition, the settings file's defaults.
#pragma once

void LoadAppSettings();
void DetectEdition();
void EnsureAppIni();
