// How the main window's menu items open the archive maintenance windows:
// the light-ECU check first (nothing opens then, and ArchiveKind keeps its
// value), then the window modal with the caption given, the main window
// given the focus back when it closes.
#pragma once
#include <QString>

void OpenCancFile(const QString& caption);
void OpenCancFileD(const QString& caption);
// Total backup and total restore of `kind`: 1 EEPROM, 2 data, 3 both.
void OpenSalvat(int kind, const QString& caption);
void OpenRipri(int kind, const QString& caption);
