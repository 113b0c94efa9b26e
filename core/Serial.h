// Serial port settings (CONFIG.INI) and opening of the ECU port.
#pragma once

void EnsureSerialConfig();   // writes CONFIG.INI with defaults when missing, then reads it
void LoadSerialSettings();   // reads CONFIG.INI into the shared serial settings
bool OpenSerialPort();       // opens the port from the shared settings; reports a failure
