#include "platform/ProfileFile.h"

#include "platform/Cp1252.h"
#include "platform/Files.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <algorithm>
#include <cerrno>
#include <optional>


namespace profile {

namespace {

bool IsBlank(QChar c) { return c == u' ' || c == u'\t'; }

QStringView TrimBlanks(QStringView s)
{
    qsizetype begin = 0;
    qsizetype end = s.size();
    while (begin < end && IsBlank(s[begin])) ++begin;
    while (end > begin && IsBlank(s[end - 1])) --end;
    return s.sliced(begin, end - begin);
}

QChar FoldAscii(QChar c) { return (c >= u'a' && c <= u'z') ? QChar(c.unicode() - 32) : c; }

// Section and key names compare without regard to ASCII case, as the files
// are edited by hand and the program's own spelling varies.
bool SameName(QStringView a, QStringView b)
{
    if (a.size() != b.size()) return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
    return true;
}

enum class Kind { Blank, Comment, Section, Key, Other };

struct LineInfo {
    Kind kind = Kind::Other;
    QStringView name;  // section or key name, blanks around removed
    QStringView value; // key value as written after '=', blanks around removed
};

// "[name]" (text after the closing bracket ignored), "key=value", ";comment",
// a blank line; anything else is kept as it stands and never matches.
// The views point into `line`.
LineInfo Classify(QStringView line)
{
    LineInfo info;
    const QStringView t = TrimBlanks(line);
    if (t.isEmpty()) {
        info.kind = Kind::Blank;
    } else if (t[0] == u';') {
        info.kind = Kind::Comment;
    } else if (t[0] == u'[' && t.indexOf(u']') > 0) {
        info.kind = Kind::Section;
        info.name = TrimBlanks(t.sliced(1, t.lastIndexOf(u']') - 1));
    } else if (qsizetype eq = t.indexOf(u'='); eq >= 0) {
        info.kind = Kind::Key;
        info.name = TrimBlanks(t.first(eq));
        info.value = TrimBlanks(t.sliced(eq + 1));
    }
    return info;
}

// The whole file, or nothing when it is missing or cannot be read.
std::optional<QByteArray> ReadBytes(const QString& filePath)
{
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) return std::nullopt;
    return bytes;
}

// The lines without their line ends (CR LF or LF alone).
QStringList SplitLines(const QByteArray& bytes)
{
    QStringList lines;
    const QString text = DecodeCp1252(bytes);
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype nl = text.indexOf(u'\n', start);
        qsizetype end = nl < 0 ? text.size() : nl;
        qsizetype cut = (end > start && text[end - 1] == u'\r') ? end - 1 : end;
        lines.append(text.mid(start, cut - start));
        if (nl < 0) break;
        start = nl + 1;
    }
    return lines;
}

// Index of the first section header with that name, or -1.
qsizetype FindSection(const QStringList& lines, QStringView section)
{
    for (qsizetype i = 0; i < lines.size(); ++i) {
        LineInfo info = Classify(lines[i]);
        if (info.kind == Kind::Section && SameName(info.name, section)) return i;
    }
    return -1;
}

struct KeyLookup {
    qsizetype line = -1;       // the key's line, -1 when the section lacks it
    qsizetype sectionEnd = -1; // one past the section's last line (when missing)
    LineInfo info;             // the key's line, when found
};

// The first line of `key` in the section whose header is at `header`; the
// section ends at the next header.
KeyLookup FindKey(const QStringList& lines, qsizetype header, QStringView key)
{
    KeyLookup result;
    for (qsizetype i = header + 1; i < lines.size(); ++i) {
        LineInfo info = Classify(lines[i]);
        if (info.kind == Kind::Section) {
            result.sectionEnd = i;
            return result;
        }
        if (info.kind == Kind::Key && SameName(info.name, key)) {
            result.line = i;
            result.info = info;
            return result;
        }
    }
    result.sectionEnd = lines.size();
    return result;
}

bool HasLineBreak(const QString& s) { return s.contains(u'\n') || s.contains(u'\r'); }

// Names or a value that would break the line structure (line breaks, '=' or
// a leading ';' or '[' in a key, ']' in a section name) are refused rather
// than written. The names come back without their surrounding blanks.
bool ValidSectionName(const QString& section, QString* trimmed)
{
    *trimmed = TrimBlanks(section).toString();
    return !trimmed->isEmpty() && !HasLineBreak(*trimmed) && !trimmed->contains(u']');
}

bool ValidKeyName(const QString& key, QString* trimmed)
{
    *trimmed = TrimBlanks(key).toString();
    return !trimmed->isEmpty() && !HasLineBreak(*trimmed) && !trimmed->contains(u'=') &&
           !trimmed->startsWith(u';') && !trimmed->startsWith(u'[');
}

// Set `keyName`=`value` in the section `sectionName` of `lines`: the key's
// first line is rewritten keeping the file's spelling of the key; a missing
// key goes after the section's last line that is not blank; a missing
// section goes at the end with the key.
void SetKey(QStringList& lines, const QString& sectionName, const QString& keyName, const QString& value)
{
    const qsizetype header = FindSection(lines, sectionName);
    if (header < 0) {
        lines.append(QLatin1Char('[') + sectionName + QLatin1Char(']'));
        lines.append(keyName + QLatin1Char('=') + value);
        return;
    }
    const KeyLookup found = FindKey(lines, header, keyName);
    if (found.line >= 0) {
        lines[found.line] = found.info.name.toString() + QLatin1Char('=') + value;
        return;
    }
    qsizetype insertAt = found.sectionEnd;
    while (insertAt > header + 1 && Classify(lines[insertAt - 1]).kind == Kind::Blank)
        --insertAt;
    lines.insert(insertAt, keyName + QLatin1Char('=') + value);
}

QByteArray JoinLines(const QStringList& lines)
{
    QByteArray bytes;
    for (const QString& line : lines) {
        bytes += EncodeCp1252(line);
        bytes += "\r\n";
    }
    return bytes;
}

} // namespace

// The old program read into a buffer of 255 characters; the profile function
// fills at most size - 1 characters and a terminator, so a longer value comes
// back cut to maxChars - 1 (254) characters. The default is treated the same
// way and, as the platform function does, loses its trailing blanks.
QString GetString(const QString& section, const QString& key, const QString& def,
                  const QString& filePath, int maxChars)
{
    if (maxChars <= 1) return {};
    const qsizetype limit = maxChars - 1;

    QString fallback = def;
    while (!fallback.isEmpty() && IsBlank(fallback.back())) fallback.chop(1);
    fallback.truncate(limit);

    const std::optional<QByteArray> bytes = ReadBytes(filePath);
    if (!bytes) return fallback;
    const QStringList lines = SplitLines(*bytes);
    const qsizetype header = FindSection(lines, TrimBlanks(section));
    if (header < 0) return fallback;
    const KeyLookup found = FindKey(lines, header, TrimBlanks(key));
    if (found.line < 0) return fallback;

    QStringView value = found.info.value;
    if (value.size() >= 2 && (value[0] == u'"' || value[0] == u'\'') && value.back() == value[0])
        value = value.sliced(1, value.size() - 2);
    return value.first(std::min<qsizetype>(value.size(), limit)).toString();
}

namespace {

QString Folded(QStringView name)
{
    QString folded = name.toString();
    for (QChar& c : folded)
        c = FoldAscii(c);
    return folded;
}

// The default as GetString gives it back: without trailing blanks, cut.
QString Fallback(const QString& def, qsizetype limit)
{
    QString fallback = def;
    while (!fallback.isEmpty() && IsBlank(fallback.back())) fallback.chop(1);
    fallback.truncate(limit);
    return fallback;
}

} // namespace

Snapshot::Snapshot(const QString& filePath)
{
    const std::optional<QByteArray> bytes = ReadBytes(filePath);
    if (!bytes) return;
    present_ = true;
    const QStringList lines = SplitLines(*bytes);
    QHash<QString, QString>* current = nullptr;
    for (const QString& line : lines) {
        const LineInfo info = Classify(line);
        if (info.kind == Kind::Section) {
            // Only the first header of a name counts; keys under a later
            // header of the same name are never found.
            const QString name = Folded(info.name);
            current = sections_.contains(name) ? nullptr : &sections_[name];
        } else if (info.kind == Kind::Key && current) {
            const QString key = Folded(info.name);
            if (!current->contains(key)) current->insert(key, info.value.toString());
        }
    }
}

QString Snapshot::GetString(const QString& section, const QString& key, const QString& def, int maxChars) const
{
    if (maxChars <= 1) return {};
    const qsizetype limit = maxChars - 1;
    if (!present_) return Fallback(def, limit);
    const auto s = sections_.constFind(Folded(TrimBlanks(section)));
    if (s == sections_.constEnd()) return Fallback(def, limit);
    const auto k = s->constFind(Folded(TrimBlanks(key)));
    if (k == s->constEnd()) return Fallback(def, limit);
    QStringView value = *k;
    if (value.size() >= 2 && (value[0] == u'"' || value[0] == u'\'') && value.back() == value[0])
        value = value.sliced(1, value.size() - 2);
    return value.first(std::min<qsizetype>(value.size(), limit)).toString();
}

// The file is rewritten as a whole through the file layer's checked write
// (a temporary file in the same folder that replaces it only once complete
// and on the disk). Names or a value that would break the line structure
// (line breaks, '=' or a leading ';' or '[' in a key, ']' in a section
// name) are refused rather than written.
int WriteKeys(const QString& section, const std::vector<std::pair<QString, QString>>& keys,
              const QString& filePath)
{
    QString sectionName;
    if (!ValidSectionName(section, &sectionName))
        return files::kFileErrorOther;
    std::vector<std::pair<QString, QString>> checked;
    checked.reserve(keys.size());
    for (const auto& [key, value] : keys) {
        QString keyName;
        if (!ValidKeyName(key, &keyName) || HasLineBreak(value))
            return files::kFileErrorOther;
        checked.emplace_back(keyName, value);
    }

    const QFileInfo fileInfo(filePath);
    QStringList lines;
    QByteArray oldBytes;
    if (fileInfo.exists()) {
        // A read-only file is not replaced, and one that cannot be read
        // must not lose its contents to a rewrite.
        if (const int e = files::CheckReplaceable(filePath))
            return e;
        errno = 0;
        std::optional<QByteArray> read = ReadBytes(filePath);
        if (!read)
            return errno ? files::ErrorNumber(errno, filePath) : files::kPathAccess;
        oldBytes = *read;
        lines = SplitLines(oldBytes);
    }

    for (const auto& [key, value] : checked)
        SetKey(lines, sectionName, key, value);
    const QByteArray bytes = JoinLines(lines);
    if (fileInfo.exists() && bytes == oldBytes)
        return 0;
    return files::WriteFile(filePath, bytes);
}

bool WriteString(const QString& section, const QString& key, const QString& value,
                 const QString& filePath)
{
    return WriteKeys(section, {{key, value}}, filePath) == 0;
}

// Never over a file that appeared meanwhile: the checked write puts the new
// one in place only where no file of that name exists. A temporary file
// left by a program stopped half-way bears a temporary name, which the
// program's start clears away.
int WriteNewFile(const QString& filePath, const std::vector<Section>& sections)
{
    QStringList lines;
    for (const Section& section : sections) {
        QString sectionName;
        if (!ValidSectionName(section.Name, &sectionName))
            return files::kFileErrorOther;
        lines.append(QLatin1Char('[') + sectionName + QLatin1Char(']'));
        for (const auto& [key, value] : section.Keys) {
            QString keyName;
            if (!ValidKeyName(key, &keyName) || HasLineBreak(value))
                return files::kFileErrorOther;
            lines.append(keyName + QLatin1Char('=') + value);
        }
    }
    const QFileInfo target(filePath);
    if (target.exists() || target.isSymLink())
        return files::kFileErrorOther;
    return files::WriteFile(filePath, JoinLines(lines), false);
}

} // namespace profile
