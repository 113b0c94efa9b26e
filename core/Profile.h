// Profile strings of the program's INI files: every read and write goes
// through IniBuffer/IniResult, as the rest of the program expects.
#pragma once
#include <QString>

// The file is AppFolder's `fileName` (found regardless of letter case).
QString ReadProfile(const QString& section, const QString& key, const QString& def, const QString& fileName);
bool WriteProfile(const QString& section, const QString& key, const QString& value, const QString& fileName);
QString ProfilePath(const QString& fileName);
