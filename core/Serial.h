// Serial port settings (CONFIG.INI) and opening of the ECU port.
#pragma once

#include <QString>

class CommControl;

// The serial control that links the program to the ECU. It exists for the
// whole run, with or without the main window; its receive event appends what
// arrives to RxBuffer.
CommControl& Telefono();

// The serial settings file and its one section.
inline constexpr char SerialConfigFile[] = "CONFIG.INI";
inline constexpr char SerialConfigSection[] = "SERIALE";

// Writes CONFIG.INI with its defaults when missing, then reads it: 0, or the
// file error number (platform/Files.h) when the file could not be made; the
// settings in force are then the defaults it would hold.
int EnsureSerialConfig();
void LoadSerialSettings();   // reads CONFIG.INI into the shared serial settings

// (Re)opens the port with the shared settings: 0 when it is open, -1 after an
// error, which has been reported (the port is then closed). When the settings
// were taken but the device would not open (not plugged in yet), it is tried
// again every second (Riapertura) as after a loss, and the status area says so.
int OpenSerialPort();

// What the port error says under its text on a system whose ports are
// device files: the file tried for the configured port (for a COMn link, the
// device it leads to, then the link) and where to set it right ("" on
// Windows).
QString SerialPortHint();

// The same without a word: true when the port is open.
bool TryOpenSerialPort();

// The device behind the open port went away (an adapter unplugged): the link
// is reset, the status area says the port is closed, and the same device
// (the name it was opened with, a COMn link included) is tried again about
// once a second (Riapertura) until it opens.
void OnPortLost();
void OnReopenTick();
void StopReopening();

// The settings text the port is opened with, built from the shared settings
// ("baud,P,d,s"; no parity letter for a parity word that is none of the three).
QString SerialSettingsText();
