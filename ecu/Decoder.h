// The EEPROM image decoder: what kind of ECU the image comes from (family,
// factory identification, identification code and variant) and the stored
// values, limits and defaults of every parameter record of the connected ECU.
//
// The image is the text of a hex image file with its line ends removed: two
// hex digits per byte, byte k at characters 2k and 2k + 1 (from 0), a
// two-byte value high byte first. The decoder does not check the length:
// bytes past the end read as 0.
//
// EEPROM cells the decoder reads besides the parameter records (decimal):
//   18, 19    lowest and highest T.P.S. value (bounds of the T.P.S. thresholds)
//   32        lambda range code: 1 -> 1000, 2 -> 1600, other -> 5000 full scale
//   34, 35    lower and upper bound of the lambda thresholds
//   46, 47, 182..184, 250, 251, 368   the eight identification characters
//   52-53     RPM bound of the map's RPM breakpoints
//   58-59     the switchover RPM threshold the live display compares with
//   256       first byte of the factory zone: 00 or FF = no identification
//   319       model byte: 11 = light family
#pragma once
#include <QByteArray>
#include <QString>
#include <cstdint>

struct ParamSet;

// The value of a text of hex digit pairs, first pair most significant. Each
// pair (a lone last digit at an odd end) counts the hex digits it begins
// with, so "4Z" counts 4 and "Z4" counts 0; an empty text is 0. Letters in
// either case. A value beyond the signed 32-bit range sets *overflow and
// gives 0.
int32_t HexToInt(const QByteArray& text, bool* overflow = nullptr);
int32_t HexToInt(const QString& text, bool* overflow = nullptr);

// The character whose code is the text's hex value (the hex digits it
// begins with), in the Windows code page; a single blank for a value outside
// 0..255. "00" and "" give the character of code 0.
QString HexToChar(const QByteArray& text);
QString HexToChar(const QString& text);

// The identification code of an image: the characters of bytes 46, 47, 182,
// 183, 184, 250, 251 and 368, in this order, blanks removed at both ends.
QString BuildIdCode(const QByteArray& image);

// The class of an identification code: 0 AFTM, 1 S_OEM, 2 OEM.
//   - only characters of code 255 (or empty): 0
//   - only upper-case "S": 1
//   - letters at positions 1-5 and from 8, digits at 6 and 7: the code is
//     padded with blanks or cut to 8 characters; 2 when character 8 is an
//     upper-case R or H, else 0
//   - anything else: 0
int ClassifyIdCode(QString& code);

// Decode AppFolder's FILEEE.APP into the connected ECU's state. False, with
// nothing changed, when the file cannot be read.
bool DecodeEepromImage();
// The same from any image file.
bool DecodeEepromImageFile(const QString& path);
// The same from an image text (line ends already removed).
void DecodeEepromText(const QByteArray& image);

// Only the parameter records of `set` from an image: texts (the map cells
// and axes only when `variant` is not 0), limits and the settings' defaults.
// The address map of `set` must already be built for the image's ECU.
void DecodeParamRecords(const QByteArray& image, ParamSet& set, int variant);
