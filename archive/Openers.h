// How the main window's menu items open the archive maintenance windows:
// the light-ECU check first (nothing opens then, and ArchiveKind keeps its
// value), then the window modal with the caption given, the main window
// given the focus back when it closes.
#pragma once
#include <QString>

class AggSchemi;
class Consulto;

void OpenCancFile(const QString& caption);
void OpenCancFileD(const QString& caption);
// Total backup and total restore of `kind`: 1 EEPROM, 2 data, 3 both.
void OpenSalvat(int kind, const QString& caption);
void OpenRipri(int kind, const QString& caption);
// Partial backup and partial restore of `kind`: 1 EEPROM, 2 data.
void OpenSalvatP(int kind, const QString& caption);
void OpenRipriP(int kind, const QString& caption);

// The schematics windows, modeless (no menu item opens them): the viewer
// disables the main window while it is open, the update leaves it usable.
Consulto* OpenConsulto();
AggSchemi* OpenAggSchemi();
