#include "ecu/HexImage.h"

#include "core/Vb.h"
#include "platform/Files.h"

#include <QFile>
#include <QFileInfo>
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

} // namespace

QString ImageValueDigits(const QString& text, int mode, int bytes)
{
    if (bytes < 1 || bytes > 4)
        return {};
    const int digitCount = 2 * bytes;
    const QString t = vb::Trim(text);
    QString hex;
    if (mode == 0) {
        if (!allHex(t) || t.size() > digitCount)
            return {};
        hex = t.toUpper();
    } else if (mode == 1) {
        bool ok = false;
        const qlonglong v = t.toLongLong(&ok, 10);
        const int bits = 8 * bytes;
        const qlonglong lowest = -(qlonglong(1) << (bits - 1));
        const qlonglong highest = (qlonglong(1) << bits) - 1;
        if (!ok || v < lowest || v > highest)
            return {};
        hex = QString::number(static_cast<uint32_t>(v), 16).toUpper();
    } else {
        return {};
    }
    return (QString(digitCount, '0') + hex).right(digitCount);
}

bool AppendImageLine(const QString& path, const QByteArray& digits, bool truncate, int* fileError)
{
    int e = 0;
    if (truncate && QFileInfo::exists(path))
        e = files::RemoveFile(path);
    if (e == 0)
        e = files::AppendFile(path, digits + "\r\n");
    if (fileError)
        *fileError = e;
    return e == 0;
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

    // Each variable takes the digits of its own bytes: a map that breaks its
    // rules (a covered cell nobody covers, variables that overlap) shows
    // wrong sizes, never values shifted from other cells.
    for (int i = 0; i < count; ++i) {
        const int code = table.NByte[i];
        if (code < 0 || code > 3) {
            table.ImageValues[i].clear();
            continue;
        }
        table.ImageValues[i] = vb::RightAlign(digits.mid(2 * i, 2 * code + 2), 8);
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
    const QString digits = ImageValueDigits(text, mode, bytes);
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

    table.ImageValues[cell] = vb::RightAlign(digits, 8);
    if (viewer)
        if (QLineEdit* box = viewer(cell / ViewerPageCells, cell % ViewerPageCells))
            setBox(box, box->maxLength(), vb::Trim(text));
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
