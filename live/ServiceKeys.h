// The service keys of the live-data window (Ctrl+Alt+E, Ctrl+Alt+R in the
// ZED edition): a keyword prompt, then the EEPROM or RAM viewer.
#pragma once
#include <QString>
#include <functional>

enum class ServiceViewer { Eeprom, Ram };

// The keyword check. The keywords are not kept in the program: TAVO.INI
// [SERVIZIO] ChiaveEEPROM / ChiaveRAM hold "salt$sha256(salt + keyword)" in
// hex; a missing key means the built-in hash of the factory keyword.
bool ServiceKeywordMatches(ServiceViewer viewer, const QString& keyword);

// The setting value for a keyword with the given salt (upper-case hex).
QString ServiceKeywordHash(const QString& salt, const QString& keyword);

// What the service keys open. AskKeyword shows the keyword prompt modal and
// leaves the confirmed keyword in S.ServiceKeyword (all blanks when none);
// the viewers are shown modal. The viewers come with the memory viewers;
// tests may replace any of them.
struct ServiceEntryPoints {
    std::function<void()> AskKeyword;
    std::function<void()> OpenEepromViewer;
    std::function<void()> OpenRamViewer;
};
ServiceEntryPoints& ServiceWindows();
void ResetServiceWindows();
