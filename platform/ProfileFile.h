// Profile (INI) file access with the behaviour the program's files rely on:
// case-insensitive sections and keys, the default on a missing file, section
// or key, reads cut to 255 characters, edits made in place keeping every other
// line, the file and the section created when missing, CR LF line ends,
// Windows-1252 text. Replacing writes go through a temporary file that is
// renamed into place, so a failed write never leaves half a file.
#pragma once
#include <QString>

namespace profile {

// Read `key` of `section`; `def` when the file, the section or the key is
// missing. At most `maxChars` characters are returned (255 as the program's
// buffer holds). Surrounding blanks of the value are removed; a value in
// matching double or single quotes loses the quotes.
QString GetString(const QString& section, const QString& key, const QString& def,
                  const QString& filePath, int maxChars = 255);

// Write `key`=`value` into `section`, creating file and section when missing.
// Returns false when the file could not be written.
bool WriteString(const QString& section, const QString& key, const QString& value,
                 const QString& filePath);

} // namespace profile
