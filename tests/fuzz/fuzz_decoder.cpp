// The EEPROM image decoder on any text: as an image text, as an image file
// (decoded exactly when the one reading of image files takes it), and the
// hex and identification helpers.
#include "ecu/Decoder.h"
#include "ecu/HexImage.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QTemporaryDir dir;
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));

    DecodeEepromText(bytes);

    const QString path = dir.filePath("FILEEE.APP");
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
            std::abort();
    }
    if (DecodeEepromImageFile(path) != IsImageFileText(bytes))
        std::abort();

    bool overflow = false;
    const int32_t value = HexToInt(bytes.left(12), &overflow);
    if (overflow && value != 0)
        std::abort();
    HexToInt(QString::fromLatin1(bytes.left(12)));
    const QString ch = HexToChar(bytes.left(4));
    if (ch.size() != 1)
        std::abort();
    QString id = BuildIdCode(bytes);
    const int cls = ClassifyIdCode(id);
    if (cls < 0 || cls > 2)
        std::abort();
    return 0;
}
