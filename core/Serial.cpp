#include "core/Serial.h"

void EnsureSerialConfig() {}
void LoadSerialSettings() {}
bool OpenSerialPort() { return false; }
