// Profile (INI) file access with the behaviour the program's files rely on:
// case-insensitive sections and keys, the default on a missing file, section
// or key, reads cut to 255 characters, edits made in place keeping every other
// line, the file and the section created when missing, CR LF line ends,
// Windows-1252 text. Writes go through the file layer's checked write
// (platform/Files.h), so a failed write leaves the old file as it was.
#pragma once
#include <QByteArray>
#include <QHash>
#include <QString>

#include <utility>
#include <vector>

namespace profile {

// Read `key` of `section`; `def` when the file, the section or the key is
// missing. At most `maxChars` characters are returned (255 as the program's
// buffer holds). Surrounding blanks of the value are removed; a value in
// matching double or single quotes loses the quotes.
QString GetString(const QString& section, const QString& key, const QString& def,
                  const QString& filePath, int maxChars = 255);

// A profile file read and parsed once, for many reads: each GetString
// answers as the free function above would for the file as it was read.
class Snapshot {
public:
    explicit Snapshot(const QString& filePath);
    QString GetString(const QString& section, const QString& key, const QString& def,
                      int maxChars = 255) const;

private:
    bool present_ = false;
    // Per section (name folded to upper case, first header only): each key's
    // value as written (first line of the key only).
    QHash<QString, QHash<QString, QString>> sections_;
};

// Write `key`=`value` into `section`, creating file and section when missing.
// Returns false when the file could not be written.
bool WriteString(const QString& section, const QString& key, const QString& value,
                 const QString& filePath);

// Set each of `keys` in `section` as WriteString would set them one after
// the other, in one replacement of the file: a program stopped at any point
// leaves the file with all of them or with none. 0 when done (also when the
// file already held them all), else the file error number
// (platform/Files.h): kPermissionDenied for a read-only file, kPathAccess
// for a folder in its place, kFileErrorOther for a name or value that would
// break the file's lines; the old file is then as it was.
int WriteKeys(const QString& section, const std::vector<std::pair<QString, QString>>& keys,
              const QString& filePath);

// One section of a new file: its name and its keys with their values, in
// the order they are written.
struct Section {
    QString Name;
    std::vector<std::pair<QString, QString>> Keys;
};

// Write a new file holding these sections and keys, as WriteString would
// write them one after the other, in one step, so that a program stopped
// half-way leaves either no file or the whole one. 0 when done, else the
// file error number, with nothing written: kFileErrorOther when the file
// already exists or a name or value could not be written (see WriteString).
int WriteNewFile(const QString& filePath, const std::vector<Section>& sections);

} // namespace profile
