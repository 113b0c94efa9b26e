// Profile strings of the program's INI files: every read and write goes
// through IniBuffer/IniResult, as the rest of the program expects.
#pragma once
#include <QString>

#include <utility>
#include <vector>

// The file is AppFolder's `fileName` (found regardless of letter case).
QString ReadProfile(const QString& section, const QString& key, const QString& def, const QString& fileName);
bool WriteProfile(const QString& section, const QString& key, const QString& value, const QString& fileName);
QString ProfilePath(const QString& fileName);

// Several keys of one section stored together: the file is replaced once,
// so that it holds all of them or, after any failure or a program stopped
// half-way, none. 0 when done, else the file error number
// (platform/Files.h). IniResult is 1 or 0 as for WriteProfile.
using ProfileKeys = std::vector<std::pair<QString, QString>>;
int WriteProfileKeys(const QString& section, const ProfileKeys& keys, const QString& fileName);

// The box text of a settings file that could not be written: text `textId`,
// the file's path and, when the disk is full, the full-disk text.
QString NotWrittenText(int textId, const QString& fileName, int fileError);
