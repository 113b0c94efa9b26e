// Profile (INI) files: reading any file, and a key written into it reads
// back as written. The input is the file, then a section name, a key name
// and a value, separated by NUL bytes.
#include "platform/Cp1252.h"
#include "platform/ProfileFile.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

namespace {

bool blank(QChar c) { return c == u' ' || c == u'\t'; }

// What a read gives for a written value: blanks around it removed, matching
// quotes removed, at most 254 characters.
QString readBack(QString v)
{
    while (!v.isEmpty() && blank(v.front()))
        v.remove(0, 1);
    while (!v.isEmpty() && blank(v.back()))
        v.chop(1);
    if (v.size() >= 2 && (v[0] == u'"' || v[0] == u'\'') && v.back() == v[0])
        v = v.mid(1, v.size() - 2);
    return v.left(254);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QTemporaryDir dir;
    const QByteArray input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QList<QByteArray> parts = input.split('\0');
    const QByteArray file = parts.value(0);
    const QString section = DecodeCp1252(parts.value(1));
    const QString key = DecodeCp1252(parts.value(2));
    const QString value = DecodeCp1252(parts.value(3));

    const QString path = dir.filePath("TEST.INI");
    QFile::remove(path);
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(file) != file.size())
            std::abort();
    }
    const QString before = profile::GetString(section, key, "\x01", path);
    if (before.size() > 254)
        std::abort();

    if (profile::WriteString(section, key, value, path)) {
        if (profile::GetString(section, key, "\x01", path) != readBack(value))
            std::abort();
    } else {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly) || f.readAll() != file)
            std::abort(); // a refused write leaves the file as it was
    }

    // A new file of the same keys reads back the same way.
    const QString fresh = dir.filePath("NEW.INI");
    QFile::remove(fresh);
    if (profile::WriteNewFile(fresh, {{section, {{key, value}}}}) == 0
        && profile::GetString(section, key, "\x01", fresh) != readBack(value))
        std::abort();
    return 0;
}
