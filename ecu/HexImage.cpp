#include "ecu/HexImage.h"

#include "core/Vb.h"

#include <QFile>
#include <QLineEdit>
#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>
#include <vector>

namespace {

bool isHexDigit(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= '0' && u <= '9') || (u >= 'A' && u <= 'F') || (u >= 'a' && u <= 'f');
}

bool allHex(const QString& text)
{
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), isHexDigit);
}

// A box shows whole values: a limit below the text's length would cut it.
// A limit of 0 means "no limit", as for the boxes this program was drawn with.
void setBox(QLineEdit* box, int maxLength, const QString& text)
{
    if (maxLength <= 0)
        maxLength = 32767;
    box->setMaxLength(std::max<int>(maxLength, text.size()));
    box->setText(text);
}

// The digits of a value of `digitCount` hex digits from a typed text.
// Mode 0: hex digits; mode 1: a decimal number in the signed 32-bit range,
// negative numbers as their two's complement. Zero-padded on the left and
// cut to the last `digitCount` digits (a wider number keeps its low-order
// bytes, as the ECU is sent them). Empty when the text is not such a value.
QString valueDigits(const QString& text, int mode, int digitCount)
{
    const QString t = vb::Trim(text);
    QString hex;
    if (mode == 0) {
        if (!allHex(t))
            return {};
        hex = t.toUpper();
    } else if (mode == 1) {
        bool ok = false;
        const qlonglong v = t.toLongLong(&ok, 10);
        if (!ok || v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max())
            return {};
        hex = QString::number(static_cast<uint32_t>(static_cast<int32_t>(v)), 16).toUpper();
    } else {
        return {};
    }
    return (QString(digitCount, '0') + hex).right(digitCount);
}

} // namespace

bool AppendImageLine(const QString& path, const QByteArray& digits, bool truncate)
{
    QFile f(path);
    const QIODevice::OpenMode mode =
        truncate ? (QIODevice::WriteOnly | QIODevice::Truncate) : (QIODevice::WriteOnly | QIODevice::Append);
    if (!f.open(mode))
        return false;
    const QByteArray line = digits + "\r\n";
    const bool written = f.write(line) == line.size();
    f.close();
    return written && f.error() == QFileDevice::NoError;
}

bool LoadImageFile(int count, const QString& path, LabelTable& table)
{
    for (QString& v : table.ImageValues)
        v.clear();
    count = std::clamp(count, 0, ImageBytes);

    const qint64 expected = vb::RoundHalfEven(count / 16.0 * ImageLineLength);
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly) || f.size() != expected)
        return false;
    QByteArray bytes = f.readAll();
    if (f.error() != QFileDevice::NoError || bytes.size() != expected)
        return false;
    bytes.replace("\r", "");
    bytes.replace("\n", "");
    const QString digits = QString::fromLatin1(bytes);

    int p = 0;
    for (int i = 0; i < count; ++i) {
        const int width = table.NByte[i] * 2 + 2;
        if (table.NByte[i] == -1 || width <= 0) {
            table.ImageValues[i].clear();
            continue;
        }
        table.ImageValues[i] = vb::RightAlign(digits.mid(p, width), 8);
        p += width;
    }
    return true;
}

QString ImageValueDecimal(const QString& digits)
{
    const QString t = vb::Trim(digits);
    if (!allHex(t) || t.size() > 8)
        return {};
    const uint32_t v = t.toUInt(nullptr, 16);
    switch (t.size()) {
    case 4:
        return QString::number(static_cast<int16_t>(v));
    case 8:
        return QString::number(static_cast<int32_t>(v));
    default:
        return QString::number(v);
    }
}

void ShowImagePage(int page, std::span<QLineEdit* const> boxes, int count, int mode,
                   const LabelTable& table)
{
    if (mode != 0 && mode != 1)
        return;
    count = std::min(count, ImageBytes);
    for (int j = 0; j < ViewerPageCells && j < static_cast<int>(boxes.size()); ++j) {
        const int c = page * ViewerPageCells + j;
        if (c < 0 || c >= count)
            break;
        QLineEdit* box = boxes[j];
        if (!box)
            continue;
        if (mode == 0)
            setBox(box, table.NByte[c] * 2 + 2, vb::Trim(table.ImageValues[c]));
        else
            setBox(box, 10, ImageValueDecimal(table.ImageValues[c]));
    }
}

bool PatchImageValue(const QString& path, int cell, const QString& text, int mode,
                     const ViewerBoxLookup& viewer, LabelTable& table)
{
    if (cell < 0 || cell >= ImageBytes)
        return false;
    const int bytes = table.NByte[cell] + 1;
    if (bytes < 1 || bytes > 4)
        return false;
    const QString digits = valueDigits(text, mode, bytes * 2);
    if (digits.isEmpty())
        return false;

    // The records the value touches: a value that crosses the end of a line
    // goes on at the start of the next, so line ends are never overwritten.
    QFile f(path);
    if (!f.open(QIODevice::ReadWrite | QIODevice::ExistingOnly))
        return false;
    const int firstLine = cell / 16;
    const int lastLine = (cell + bytes - 1) / 16;
    std::vector<QByteArray> records;
    for (int line = firstLine; line <= lastLine; ++line) {
        if (!f.seek(qint64(line) * ImageLineLength))
            return false;
        QByteArray record = f.read(ImageLineLength);
        if (record.size() != ImageLineLength)
            return false; // the image ends before the value does
        records.push_back(record);
    }
    for (int j = 0; j < bytes; ++j) {
        const int k = cell + j;
        QByteArray& record = records[k / 16 - firstLine];
        const int column = 2 * (k % 16);
        record[column] = digits.at(2 * j).toLatin1();
        record[column + 1] = digits.at(2 * j + 1).toLatin1();
    }
    for (int line = firstLine; line <= lastLine; ++line) {
        if (!f.seek(qint64(line) * ImageLineLength)
            || f.write(records[line - firstLine]) != ImageLineLength)
            return false;
    }
    f.close();
    if (f.error() != QFileDevice::NoError)
        return false;

    table.ImageValues[cell] = vb::FixedLength(digits, 8);
    if (viewer)
        if (QLineEdit* box = viewer(cell / ViewerPageCells, cell % ViewerPageCells))
            box->setText(vb::Trim(text));
    return true;
}

bool IsImageFileText(const QByteArray& bytes)
{
    if (bytes.size() != ImageFileLength)
        return false;
    for (int line = 0; line < ImageBytes / 16; ++line) {
        const char* p = bytes.constData() + line * ImageLineLength;
        for (int i = 0; i < ImageLineDigits; ++i)
            if (!std::isxdigit(static_cast<unsigned char>(p[i])))
                return false;
        if (p[ImageLineDigits] != '\r' || p[ImageLineDigits + 1] != '\n')
            return false;
    }
    return true;
}

QByteArray ImageDigits(const QByteArray& bytes)
{
    if (!IsImageFileText(bytes))
        return {};
    QByteArray digits;
    digits.reserve(2 * ImageBytes);
    for (int line = 0; line < ImageBytes / 16; ++line)
        digits += bytes.mid(line * ImageLineLength, ImageLineDigits);
    return digits.toUpper();
}
