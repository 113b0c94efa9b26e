#include "memview/LabelMap.h"

#include "core/Profile.h"
#include "core/Vb.h"
#include "platform/Files.h"
#include "platform/ProfileFile.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStringList>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <vector>

namespace {

constexpr char kSection[] = "CONFIG";

QString nameKey(int cell)
{
    return QStringLiteral("Nome_%1").arg(cell);
}

QString sizeKey(int cell)
{
    return QStringLiteral("NByte_%1").arg(cell);
}

// The error number of a failed step of a save: the system's error when it
// left one, else a path or file access error.
int saveError(int err, const QString& path)
{
    return err ? files::ErrorNumber(err, path) : files::kPathAccess;
}

void changeSize(LabelTable& table, int cell, int code, int count)
{
    const int old = table.NByte[cell];
    for (int i = 1; i <= old && cell + i < count; ++i)
        changeSize(table, cell + i, 0, count);
    for (int i = 1; i <= code && cell + i < count; ++i)
        changeSize(table, cell + i, -1, count);
    table.NByte[cell] = static_cast<int16_t>(code);
}

} // namespace

QString RamLabelFileFor(int family, int variant)
{
    const QString pair = family == 1 ? "CONFRAML" : "CONFRAM";
    return pair + (variant > 0 ? "_O.INI" : ".INI");
}

QString RamLabelEditFileFor(int item, int family)
{
    const QString pair = family == 1 ? "CONFRAML" : "CONFRAM";
    return pair + (item == 1 ? "_O.INI" : ".INI");
}

void ClearLabels(LabelTable& table)
{
    for (int i = 0; i < LabelCells; ++i) {
        table.NByte[i] = 0;
        table.Nome[i] = QString(8, u' ');
        table.ImageValues[i].clear();
    }
}

int LabelSizeCode(const QString& text)
{
    static const QRegularExpression number(QStringLiteral("^[ \\t]*[+-]?(\\d+\\.?\\d*|\\.\\d+)[ \\t]*$"));
    if (!number.match(text).hasMatch())
        return 0;
    const double v = vb::Val(text);
    if (v < -1 || v > 3)
        return -1;
    return static_cast<int>(vb::RoundHalfEven(v));
}

void ReadLabelFile(const QString& fileName, LabelTable& table, int count)
{
    count = std::clamp(count, 0, LabelCells);
    // The file is read and parsed once for all its 1024 keys.
    const profile::Snapshot file(ProfilePath(fileName));
    for (int i = 0; i < count; ++i) {
        table.Nome[i] = vb::FixedLength(file.GetString(kSection, nameKey(i), ""), 8);
        table.NByte[i] = static_cast<int16_t>(LabelSizeCode(file.GetString(kSection, sizeKey(i), "0")));
        table.ImageValues[i].clear();
    }
}

QByteArray LabelFileText(const QByteArray& old, const LabelTable& table, int count)
{
    count = std::clamp(count, 0, LabelCells);
    std::vector<std::pair<QString, QString>> keys;
    keys.reserve(2 * count);
    for (int i = 0; i < count; ++i) {
        keys.emplace_back(nameKey(i), vb::Trim(table.Nome[i]));
        keys.emplace_back(sizeKey(i), QString::number(table.NByte[i]));
    }

    return profile::WithKeys(old, kSection, keys);
}

int WriteLabelFile(const QString& fileName, const LabelTable& table, int count)
{
    const QString path = ProfilePath(fileName);
    const QFileInfo info(path);
    QByteArray old;
    if (info.exists()) {
        // A read-only file is not replaced behind its owner's back (without
        // any write permission it counts as read-only even for a privileged
        // user), and one that cannot be read must not lose its contents.
        const QFileDevice::Permissions anyWrite =
            QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther;
        if (!info.isFile())
            return files::kPathAccess;
        if (!info.isWritable() || !(info.permissions() & anyWrite))
            return files::kPermissionDenied;
        QFile in(path);
        errno = 0;
        if (!in.open(QIODevice::ReadOnly))
            return saveError(errno, path);
        old = in.readAll();
        if (in.error() != QFileDevice::NoError)
            return saveError(errno, path);
    }
    const QByteArray bytes = LabelFileText(old, table, count);
    if (info.exists() && bytes == old)
        return 0;

    QSaveFile out(path);
    errno = 0;
    if (!out.open(QIODevice::WriteOnly))
        return saveError(errno, path);
    errno = 0;
    if (out.write(bytes) != bytes.size()) {
        const int e = out.error() == QFileDevice::ResourceError ? ENOSPC : errno;
        out.cancelWriting();
        return saveError(e, path);
    }
    errno = 0;
    if (!out.commit())
        return saveError(out.error() == QFileDevice::ResourceError ? ENOSPC : errno, path);
    return 0;
}

bool LabelSizeFits(int cell, int code, int count)
{
    return cell >= 0 && cell < count && code >= -1 && code <= 3 && cell + std::max(code, 0) < count;
}

void ChangeLabelSize(LabelTable& table, int cell, int code, int count)
{
    count = std::clamp(count, 0, LabelCells);
    if (cell < 0 || cell >= count || code < -1 || code > 3)
        return;
    changeSize(table, cell, code, count);
}

int LabelLastRow(int tab, int count)
{
    return std::min(LabelRowsPerTab - 1, count - 1 - LabelRowsPerTab * tab);
}

int LabelEnterRow(const LabelTable& table, int tab, int row, int count)
{
    const int first = LabelRowsPerTab * tab;
    const int last = LabelLastRow(tab, count);
    const int code = std::max<int>(table.NByte[first + row], 0);
    for (int r = row + code + 1; r <= last; ++r)
        if (table.NByte[first + r] != -1)
            return r;
    return -1;
}
