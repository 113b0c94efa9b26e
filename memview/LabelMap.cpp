#include "memview/LabelMap.h"

#include "core/Profile.h"
#include "core/Vb.h"
#include "platform/ProfileFile.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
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
    // Noted before it is parsed: a change in between refuses a later save
    // rather than letting it write over what was not read.
    table.Read = files::NoteLoadedFile(ProfilePath(fileName));
    // The file is read and parsed once for all its 1024 keys.
    const profile::Snapshot file(ProfilePath(fileName));
    for (int i = 0; i < count; ++i) {
        table.Nome[i] = vb::FixedLength(file.GetString(kSection, nameKey(i), ""), 8);
        table.NByte[i] = static_cast<int16_t>(LabelSizeCode(file.GetString(kSection, sizeKey(i), "0")));
        table.ImageValues[i].clear();
    }
}

int WriteLabelFile(const QString& fileName, LabelTable& table, int count)
{
    const QString path = ProfilePath(fileName);
    // A table read from a file goes back only over what it was read from:
    // a file changed since (by hand, or copied in) is not written over. A
    // file that could not be read, then or now, is not called changed: the
    // cause is told, and names never shown are not written over.
    if (!table.Read.path.isEmpty()) {
        if (table.Read.path != path)
            return LabelFileChanged;
        if (table.Read.error)
            return table.Read.error;
        const files::LoadedFile now = files::NoteLoadedFile(path);
        if (now.error)
            return now.error;
        if (!table.Read.SameAs(now))
            return LabelFileChanged;
    }
    count = std::clamp(count, 0, LabelCells);
    std::vector<std::pair<QString, QString>> keys;
    keys.reserve(2 * count);
    for (int i = 0; i < count; ++i) {
        keys.emplace_back(nameKey(i), vb::Trim(table.Nome[i]));
        keys.emplace_back(sizeKey(i), QString::number(table.NByte[i]));
    }
    if (const int e = profile::WriteKeys(kSection, keys, path))
        return e;
    if (!table.Read.path.isEmpty())
        table.Read = files::NoteLoadedFile(path);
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
