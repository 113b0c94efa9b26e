#include "ecu/HexImage.h"

#include "core/LabelTable.h"
#include "core/Vb.h"
#include "platform/Files.h"

#include <QFile>
#include <QLineEdit>
#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>
#include <vector>

static_assert(LabelCells == ImageBytes, "a label map covers a whole image");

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

bool LoadImageFile(int count, const QString& path, LabelTable& table, ImageRead* outcome)
{
    for (QString& v : table.ImageValues)
        v.clear();
    count = std::clamp(count, 0, ImageBytes);

    QByteArray bytes;
    const ImageRead read = ReadImageFile(path, &bytes);
    if (outcome)
        *outcome = read;
    if (read != ImageRead::Ok)
        return false;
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
                     const ViewerBoxLookup& viewer, LabelTable& table, int* fileError)
{
    if (fileError)
        *fileError = 0;
    if (cell < 0 || cell >= ImageBytes)
        return false;
    const int bytes = table.NByte[cell] + 1;
    if (bytes < 1 || bytes > 4)
        return false;
    const QString digits = ImageValueDigits(text, mode, bytes);
    if (digits.isEmpty())
        return false;

    QByteArray image;
    if (ReadImageFile(path, &image) != ImageRead::Ok || cell + bytes > ImageBytes)
        return false; // not an image, or the image ends before the value does
    for (int j = 0; j < bytes; ++j) {
        image[2 * (cell + j)] = digits.at(2 * j).toLatin1();
        image[2 * (cell + j) + 1] = digits.at(2 * j + 1).toLatin1();
    }
    // The whole file in the program's own form (a file read with other line
    // ends included), replacing the old one only once complete: a value that
    // crosses the end of a line goes on at the start of the next, and a
    // failed write leaves the old file as it was.
    int e = files::CheckReplaceable(path);
    if (e == 0)
        e = files::WriteFile(path, ImageFileText(image));
    if (e != 0) {
        if (fileError)
            *fileError = e;
        return false;
    }

    table.ImageValues[cell] = vb::RightAlign(digits, 8);
    if (viewer)
        if (QLineEdit* box = viewer(cell / ViewerPageCells, cell % ViewerPageCells))
            setBox(box, box->maxLength(), vb::Trim(text));
    return true;
}

ImageRead ParseImageFile(const QByteArray& bytes, QByteArray* digits)
{
    // One byte more than the longest image tells a longer file apart cheaply.
    constexpr int longest = ImageFileLength + 2;
    if (bytes.size() > longest)
        return ImageRead::NotAnImage;
    QByteArray out;
    out.reserve(2 * ImageBytes);
    qsizetype at = 0;
    // A line end: CR LF or LF alone; false at anything else.
    auto lineEnd = [&bytes, &at]() {
        if (at < bytes.size() && bytes[at] == '\n') {
            at += 1;
            return true;
        }
        if (at + 1 < bytes.size() && bytes[at] == '\r' && bytes[at + 1] == '\n') {
            at += 2;
            return true;
        }
        return false;
    };
    const int lines = ImageBytes / 16;
    for (int line = 0; line < lines; ++line) {
        if (at + ImageLineDigits > bytes.size())
            return ImageRead::NotAnImage;
        for (int i = 0; i < ImageLineDigits; ++i)
            if (!std::isxdigit(static_cast<unsigned char>(bytes[at + i])))
                return ImageRead::NotAnImage;
        out += bytes.mid(at, ImageLineDigits);
        at += ImageLineDigits;
        if (!lineEnd() && !(line == lines - 1 && at == bytes.size()))
            return ImageRead::NotAnImage;
    }
    // At most one more line break after the last line.
    if (at < bytes.size() && !lineEnd())
        return ImageRead::NotAnImage;
    if (at != bytes.size())
        return ImageRead::NotAnImage;
    if (digits)
        *digits = out.toUpper();
    return ImageRead::Ok;
}

ImageRead ReadImageFile(const QString& path, QByteArray* digits)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return ImageRead::Unreadable;
    // A byte more than an image can hold is enough to refuse a longer file.
    const QByteArray bytes = f.read(ImageFileLength + 3);
    if (f.error() != QFileDevice::NoError)
        return ImageRead::Unreadable;
    return ParseImageFile(bytes, digits);
}

bool IsImageFileText(const QByteArray& bytes)
{
    return ParseImageFile(bytes) == ImageRead::Ok;
}

QByteArray ImageDigits(const QByteArray& bytes)
{
    QByteArray digits;
    ParseImageFile(bytes, &digits);
    return digits;
}

QByteArray ImageFileText(const QByteArray& digits)
{
    QByteArray text;
    text.reserve(ImageFileLength);
    for (qsizetype at = 0; at < digits.size(); at += ImageLineDigits)
        text += digits.mid(at, ImageLineDigits) + "\r\n";
    return text;
}
