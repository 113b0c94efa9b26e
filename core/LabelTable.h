// A label map of the memory viewers: the name and size of the variable at
// each of the 512 cells of the EEPROM, or of the RAM window from address 64.
#pragma once
#include "platform/Files.h"

#include <QString>
#include <array>
#include <cstdint>

constexpr int LabelCells = 512;

// A cell's address as the memory viewers label addresses: four hex digits
// and an H ("000AH"); a range of `count` cells by its first and last
// ("0000H-004FH").
inline QString CellAddressText(int address)
{
    return QStringLiteral("%1H").arg(address, 4, 16, QLatin1Char('0')).toUpper();
}
inline QString CellRangeText(int address, int count)
{
    const QString first = CellAddressText(address);
    return count > 1 ? first + QLatin1Char('-') + CellAddressText(address + count - 1) : first;
}

// Per cell the variable's name (8 characters), its size code (-1: the cell
// belongs to the variable before it; 0..3: a variable of 1..4 bytes starts
// here) and its value in the image on show (hex digits right-aligned in 8
// characters, blank for a covered cell and while no image is loaded).
// `Read` is the label file the names and sizes were last read from, as it
// stood then: a save writes the file only while it still stands so.
struct LabelTable {
    std::array<QString, LabelCells> Nome;
    std::array<int16_t, LabelCells> NByte{};
    std::array<QString, LabelCells> ImageValues;
    files::LoadedFile Read;
};
