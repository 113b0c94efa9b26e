// Memory images on disk: one line per 16 bytes of memory, 32 upper-case hex
// digits and CR LF (34 bytes a line, 1088 bytes for 512 bytes of memory).
// Byte k of an image is on line k / 16 + 1, columns 2 (k mod 16) + 1 and + 2.
//
// Also the three procedures the memory viewers use on image files: loading
// an image into a label table, showing one page of it, and patching one
// edited value into the file.
#pragma once
#include <QByteArray>
#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <span>

struct LabelTable;

class QLineEdit;

constexpr int ImageLineDigits = 32;              // 16 bytes a line
constexpr int ImageLineLength = ImageLineDigits + 2; // with CR LF
constexpr int ImageBytes = 512;
constexpr int ImageFileLength = ImageBytes / 16 * ImageLineLength; // 1088
constexpr int ViewerPageCells = 80;              // value boxes per viewer tab

// The EEPROM bytes the program never writes: the ECU keeps its factory data
// there, so block writes skip them.
constexpr int FactoryZoneFirst = 256;
constexpr int FactoryZoneLast = 319;

// The scratch images, in AppFolder.
inline constexpr const char* InitialImageName = "FILEEE.APP";   // initial readout
inline constexpr const char* ArchiveImageName = "FILEEE1.APP";  // archive save
inline constexpr const char* ViewerEepromImageName = "EEPROMA.APP"; // EEPROM viewer
inline constexpr const char* ViewerRamImageName = "FILERAM.DAT";    // RAM viewer (RAM 64..575)

// The one reading of an EEPROM image file for the whole program (archived
// images, the scratch images of the reads, the viewers' files): 32 lines of
// exactly 32 upper- or lower-case hex digits, each line ended by CR LF or by
// LF alone (the last line may lack its end), and after the last line at most
// one more line break. The program itself writes CR LF (1088 bytes). Any
// other file is not an image: it is never decoded, programmed, shown or
// copied as one.
enum class ImageRead {
    Ok,
    Unreadable, // the file cannot be opened or read
    NotAnImage, // the file is not an EEPROM image (see above)
};

// The text used to refuse a file that is not an EEPROM image.
constexpr int NotAnImageText = 820;

// Ok and the 1024 hex digits (upper case) in `digits` when `bytes` is an
// image file's text; else NotAnImage and `digits` left as it was.
ImageRead ParseImageFile(const QByteArray& bytes, QByteArray* digits = nullptr);

// The same for a file on disk; Unreadable when it cannot be opened or read.
ImageRead ReadImageFile(const QString& path, QByteArray* digits = nullptr);

// True when `bytes` is an image file's text (ParseImageFile).
bool IsImageFileText(const QByteArray& bytes);

// The 1024 hex digits of such a file (upper case), or an empty array when it
// is not one.
QByteArray ImageDigits(const QByteArray& bytes);

// An image's digits as the program writes its files: 32 lines of 32
// digits, each ended by CR LF.
QByteArray ImageFileText(const QByteArray& digits);

// Fill the table's value texts of cells 0 .. count - 1 from an image file.
// Every value is blanked first; a file that is not an image or cannot be
// read is refused (false, `outcome` telling which) and leaves them blank. A
// cell with a size code 0..3 takes the digits of its own bytes (fewer when
// the variable runs past the image's end); a covered cell stays blank.
bool LoadImageFile(int count, const QString& path, LabelTable& table, ImageRead* outcome = nullptr);

// Show page `page` (80 cells) of the table in the tab's value boxes: mode 0
// hexadecimal, mode 1 decimal; other modes change nothing. Boxes beyond the
// last cell keep their content.
void ShowImagePage(int page, std::span<QLineEdit* const> boxes, int count, int mode,
                   const LabelTable& table);

// The decimal text of a value's hex digits as the viewers show it: 1- and
// 3-byte values unsigned, 2- and 4-byte values signed 16- and 32-bit
// numbers; "" for a blank value or one that is not hex.
QString ImageValueDecimal(const QString& digits);

// A viewer's value box: tab `tab` (0..6, NomeVar1..NomeVar7), box `index`;
// null when the window has no such box.
using ViewerBoxLookup = std::function<QLineEdit*(int tab, int index)>;

// The 2 x `bytes` hex digits (upper case, most significant byte first) of a
// typed value of a variable of `bytes` bytes: mode 0 hexadecimal digits, a
// shorter text zero-filled on the left; mode 1 a decimal whole number from
// -2^(8 bytes - 1) to 2^(8 bytes) - 1, a negative one as its two's
// complement. Empty when the text is no such value: a value that does not
// fit its variable is refused, never cut to its low-order bytes.
QString ImageValueDigits(const QString& text, int mode, int bytes);

// Write one edited value into the image file, the table and the viewer's box.
// `text` is a value of the mode as ImageValueDigits takes it; the
// value takes the cell's width (NByte + 1 bytes) and a value that crosses the
// end of a line goes on at the start of the next one, so the file keeps its
// length and its line ends; a file the reading takes with other line ends is
// written back in the program's own form. The file is replaced whole by the
// file layer's checked write. False, with nothing changed, when the text is
// not a value of that mode, the mode is neither 0 nor 1, or the file is not
// an image or cannot be read or written (a read-only file is not written);
// `fileError` then gets the file error number of a failed write
// (platform/Files.h), else 0.
bool PatchImageValue(const QString& path, int cell, const QString& text, int mode,
                     const ViewerBoxLookup& viewer, LabelTable& table, int* fileError = nullptr);
