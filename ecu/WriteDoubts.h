// What the ECU memory transfers tell of their writes in doubt once the ECU
// was read back (core/ReadBack.h): the notice's lines, naming what was
// written the way the technician knows it from the windows.
#pragma once
#include "core/Settlement.h"

#include <QString>
#include <vector>

// A caption of the windows ("Sensor type : ") as the name of what it labels
// ("Sensor type").
QString CaptionName(int textId);

// `what` with the cells the write covered: "Numberplate/Identification
// (EEPROM 0123H-012CH)", the cells as the memory viewers label them.
QString WriteName(const QString& what, const WriteReadBack& write);

// A write of characters in doubt (a numberplate, a part of the
// identification code) named `name`: written as sent, or what the ECU holds
// there instead, or that it could not be read. The characters are shown as
// typed, not as hex digits.
QString HeldCharactersLine(const QString& name, const WriteReadBack& write);

// The EEPROM blocks of 16 bytes that begin at `addresses`, as the ranges of
// cells they cover ("EEPROM 0000H-00EFH, 0140H-01FFH").
QString BlockRanges(std::vector<int> addresses);

// Texts of the lines.
constexpr int kBlocksAsSentText = 940;      // "%1: as sent."
constexpr int kBlocksNotAsSentText = 941;   // "%1: not as sent."
constexpr int kBlocksUnreadText = 942;      // "%1: could not be read."
constexpr int kCharactersHeldText = 943;    // "%1: the ECU holds "%2", not "%3" as written."
constexpr int kCharactersAsSentText = 944;  // "%1: written as sent ("%2")."
