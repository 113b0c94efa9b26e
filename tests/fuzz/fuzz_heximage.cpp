// Hex image files: loading into a label table, patching one value in place,
// and the decimal view of a value. The input is a small header (cell, mode,
// count, the text typed in, the size codes of the label map) and then the
// bytes of the image file.
#include "core/LabelTable.h"
#include "ecu/HexImage.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

namespace {

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QTemporaryDir dir;
    constexpr size_t kHeader = 4 + 12 + 32;
    if (size < kHeader)
        return 0;
    const int cell = ((data[0] << 8) | data[1]) % 600 - 40; // a few cells outside too
    const int mode = data[2] % 3;
    const int count = data[3] * 3;                          // 0..765
    const QString text = QString::fromLatin1(reinterpret_cast<const char*>(data + 4), 12).section(QChar(0), 0, 0);
    LabelTable table;
    for (int i = 0; i < ImageBytes; ++i)
        table.NByte[i] = static_cast<int16_t>(data[16 + i % 32] % 6) - 1; // -1..4
    const QByteArray file(reinterpret_cast<const char*>(data + kHeader), static_cast<qsizetype>(size - kHeader));

    const QString path = dir.filePath("EEPROMA.APP");
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(file) != file.size())
            std::abort();
    }
    LoadImageFile(count, path, table);
    for (const QString& v : table.ImageValues)
        ImageValueDecimal(v);
    ImageValueDecimal(text);

    QByteArray digits;
    const bool ownForm = ParseImageFile(file, &digits) == ImageRead::Ok && file == ImageFileText(digits);
    const bool patched = PatchImageValue(path, cell, text, mode, nullptr, table);
    const QByteArray after = readAll(path);
    // A refused patch changes nothing. A file in the program's own form keeps
    // its length and every line end where it was; one with other line ends
    // is written back whole in the program's own form.
    if (!patched && after != file)
        std::abort();
    if (patched && !ownForm) {
        QByteArray written;
        if (ParseImageFile(after, &written) != ImageRead::Ok || after != ImageFileText(written))
            std::abort();
    } else {
        if (after.size() != file.size())
            std::abort();
        for (qsizetype i = 0; i < after.size(); ++i)
            if (i % ImageLineLength >= ImageLineDigits && after[i] != file[i])
                std::abort();
    }
    LoadImageFile(count, path, table);
    return 0;
}
