// The archived images the offline editor's tests read (tests/offline/data,
// written by make_fixtures.py there): ERASED (every byte FF), AFTM (a
// converted car without factory identification), SOEM (identification
// "SSSSSSSS", control mode byte 00: the lambda map) and OEM (identification
// "ABCDE12R").
#pragma once
#include "ecu/HexImage.h"

#include <QByteArray>
#include <QFile>
#include <QString>

inline QString OfflineFixturePath(const QString& name)
{
    return QStringLiteral(TAVO_SOURCE_DIR "/tests/offline/data/") + name + ".TVO";
}

// The fixture file as it lies on disk.
inline QByteArray OfflineFixtureFile(const QString& name)
{
    QFile f(OfflineFixturePath(name));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

// Its 1024 hex digits.
inline QByteArray OfflineFixture(const QString& name)
{
    return ImageDigits(OfflineFixtureFile(name));
}

// Image byte `address` set to `value` in a digit text.
inline void PokeDigits(QByteArray& digits, int address, int value)
{
    digits.replace(2 * address, 2, QByteArray::number(value, 16).rightJustified(2, '0').toUpper());
}

inline void PokeDigits16(QByteArray& digits, int address, int value)
{
    PokeDigits(digits, address, value >> 8);
    PokeDigits(digits, address + 1, value & 0xFF);
}

// A hex image file of the digits: 32 lines of 32 digits and CR LF.
inline QByteArray ImageFileOf(const QByteArray& digits)
{
    QByteArray out;
    for (int line = 0; line < digits.size() / 32; ++line)
        out += digits.mid(32 * line, 32) + "\r\n";
    return out;
}
