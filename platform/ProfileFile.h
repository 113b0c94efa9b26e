// Profile (INI) file access with the behaviour the program's files rely on:
// case-insensitive sections and keys, the default on a missing file, section
// or key, reads cut to 255 characters, edits made in place keeping every other
// line, the file and the section created when missing, CR LF line ends,
// Windows-1252 text. Replacing writes go through a temporary file that is
// renamed into place, so a failed write never leaves half a file.
#pragma once
#include <QByteArray>
#include <QHash>
#include <QString>

#include <functional>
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

// The text of the profile file whose bytes are `old` (empty for a new file)
// with each of `keys` set in `section` as WriteString would set them one
// after the other, in CR LF lines. Names and values are taken as they are:
// the caller's own constants and values without line breaks.
QByteArray WithKeys(const QByteArray& old, const QString& section,
                    const std::vector<std::pair<QString, QString>>& keys);

// One section of a new file: its name and its keys with their values, in
// the order they are written.
struct Section {
    QString Name;
    std::vector<std::pair<QString, QString>> Keys;
};

// Write a new file holding these sections and keys, as WriteString would
// write them one after the other, in one step: the text goes to a temporary
// file beside it that is renamed to `filePath` only once complete, so that a
// program stopped half-way leaves either no file or the whole one. False,
// with nothing written, when the file already exists, a name or value could
// not be written (see WriteString) or the file cannot be written.
bool WriteNewFile(const QString& filePath, const std::vector<Section>& sections);

// Test seam: called at each step of WriteNewFile (0 the temporary file
// opened, 1..n after each of its n lines, n + 1 before the rename, n + 2
// after it), so that a test can stop the program there. Empty: none.
void SetWriteStepHook(std::function<void(int step)> hook);

} // namespace profile
