// Text and number rules that reach files and the wire. The ECU and the files
// written by the older program expect exactly these forms, so every module uses
// these helpers instead of ad-hoc formatting.
#pragma once
#include <QByteArray>
#include <QString>
#include <cstdint>

namespace vb {

// The number a text begins with (leading blanks skipped, optional sign,
// digits, optional decimal point and fraction, optional exponent); 0 when none.
// "&H" hexadecimal prefix is honoured as the old program's texts may carry it.
double Val(const QString& text);

// True when the text, blanks around it ignored, is a number as a whole.
// A blank text is not numeric.
bool IsNumeric(const QString& text);

// Integer conversion of the old runtime: halves go to the even neighbour.
int64_t RoundHalfEven(double value);

// Format(x, "#0"): at least one digit, halves away from zero.
QString FormatInt(double value);

// Fixed-length text: shorter padded with blanks on the right, longer cut.
QString FixedLength(const QString& text, int length);

// Right-aligned in n characters: last n characters of n blanks + text.
QString RightAlign(const QString& text, int length);

// Two upper-case hex digits per byte, for the given number of bytes,
// most significant first (value truncated to the bytes given).
QString HexBytes(uint32_t value, int byteCount);

// Upper-case hexadecimal without leading zeros, as Hex() gives.
QString Hex(int64_t value);

// Wrap a value into a signed 16-bit integer as the old program's Integer
// arithmetic would store it (no overflow error: the caller checks ranges).
int16_t ToInt16Wrapped(int64_t value);

// Trim blanks (spaces only) on both sides, as Trim() does.
QString Trim(const QString& text);

// Windows-1252 encoding for text files the program writes and reads.
QByteArray ToCp1252(const QString& text);
QString FromCp1252(const QByteArray& bytes);

} // namespace vb
