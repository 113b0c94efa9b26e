/*
 * Composes the lines of a read-back notice from Txt texts: a caption turned into a name, a write
 * named with its cells, the characters written set against those held, and block addresses merged
 * into ranges.
 */
#include "ecu/WriteDoubts.h"

#include "core/LabelTable.h"
#include "core/SharedProcs.h"
#include "core/Vb.h"

#include <algorithm>

namespace {
QString characters(const QByteArray& digits)
{
    return vb::FromCp1252(QByteArray::fromHex(digits));
}
} // namespace

QString CaptionName(int textId)
{
    QString caption = vb::Trim(Txt(textId));
    if (caption.endsWith(u':'))
        caption.chop(1);
    return vb::Trim(caption);
}

QString WriteName(const QString& what, const WriteReadBack& write)
{
    return what + QStringLiteral(" (") + CellsName(write.memory, write.address, write.count) + QLatin1Char(')');
}

QString HeldCharactersLine(const QString& name, const WriteReadBack& write)
{
    // Known is checked first, so held is dereferenced only for a known read-back that differs.
    if (!write.Known())
        return Txt(904).arg(name);
    if (write.Same())
        return Txt(kCharactersAsSentText).arg(name, characters(write.written));
    return Txt(kCharactersHeldText).arg(name, characters(*write.held), characters(write.written));
}

// After sorting and dropping duplicates, runs 16 apart merge: 0, 32, 16, 16, 320 give one range of
// 48 cells from 0 and one of 16 from 320.
QString BlockRanges(std::vector<int> addresses)
{
    std::sort(addresses.begin(), addresses.end());
    addresses.erase(std::unique(addresses.begin(), addresses.end()), addresses.end());
    QStringList ranges;
    for (size_t k = 0; k < addresses.size();) {
        size_t last = k;
        while (last + 1 < addresses.size() && addresses[last + 1] == addresses[last] + 16)
            ++last;
        ranges << CellRangeText(addresses[k], addresses[last] + 16 - addresses[k]);
        k = last + 1;
    }
    return Txt(898).arg(ranges.join(QStringLiteral(", ")));
}
