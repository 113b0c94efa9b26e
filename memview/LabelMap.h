// Label maps on disk and their editing rules, without any window.
//
// A label file is a profile file in the program folder with one section,
// CONFIG, holding for each cell i the keys Nome_i (the name, blanks around it
// removed) and NByte_i (the size code, "-1" to "3"). Keys of other cells,
// other keys and other sections are left alone.
#pragma once
#include "core/LabelTable.h"

#include <QString>

// The five label files.
inline constexpr const char* EepromLabelFileName = "CONFEE.INI";

// The RAM map of the connected ECU: the light family (1) takes the CONFRAML
// pair, any other the CONFRAM pair; a variant above 0 (S_OEM, OEM) the _O
// file of the pair, AFTM or no known variant the plain one.
QString RamLabelFileFor(int family, int variant);

// The RAM map the label submenu's item edits: item 0 the AFTM map, item 1
// the OEM/S_OEM map, of the pair of `family`.
QString RamLabelEditFileFor(int item, int family);

// Every cell cleared: a blank name, code 0, a blank value.
void ClearLabels(LabelTable& table);

// A size code as a label file gives it: a decimal number (optional sign,
// optional decimal part, blanks around it) from -1 to 3 rounded half to
// even; any other number -1; anything else, empty included, 0.
int LabelSizeCode(const QString& text);

// Read cells 0 .. count - 1 of the table from the label file `fileName`
// (relative to AppFolder, found regardless of letter case): each name cut or
// padded to 8 characters, each size code by LabelSizeCode, each image value
// blanked. A missing file, section or key gives a blank name and code 0.
// The table notes the file as it stood (Read).
void ReadLabelFile(const QString& fileName, LabelTable& table, int count);

// Write the table into the label file (relative to AppFolder, found
// regardless of letter case) in one replacement of the file: the keys of
// cells 0 .. count - 1 in section CONFIG, as the profile functions write
// them one by one (a key found replaced in its place with the file's
// spelling, the missing ones added at the end of the section in cell order
// Nome_0, NByte_0, Nome_1, ..., the section added at the end when missing,
// every other line kept; Windows-1252, CR LF). A read-only file is not
// replaced. 0 when done, else the file error number (platform/Files.h) of
// the failure; the old file is then as it was. A table read from a label
// file is written only into that file while it still holds what was read
// (LabelFileChanged otherwise: nothing written; a file that could not be
// read when the table was read or cannot be now gives that file error
// number, nothing written); once written, the table notes the file as
// written.
int WriteLabelFile(const QString& fileName, LabelTable& table, int count);
// What WriteLabelFile answers when the file is no longer the one the table
// was read from (no file error number is negative).
constexpr int LabelFileChanged = -1;

// ---- the label editors' rules

// Rows on a label editor's tab, and tabs.
constexpr int LabelRowsPerTab = 48;
constexpr int LabelTabs = 11;

// True when a variable of size code `code` starting at `cell` ends within the
// `count` cells of the map.
bool LabelSizeFits(int cell, int code, int count);

// A variable at `cell` takes the size code `code` (-1 .. 3). The cells of its
// old size are freed first, each becoming a 1-byte variable; then the cells
// of its new size are covered (-1), each covered cell's own variable freeing
// its cells first. Every cell reached is changed in the table, wherever it
// is shown, so a map that kept the rule (a variable of code n followed by
// exactly n covered cells, no other cell covered) keeps it. Nothing beyond
// cell count - 1 is touched. Names are never changed.
void ChangeLabelSize(LabelTable& table, int cell, int code, int count);

// The last row of label-editor tab `tab` (0 .. 10) for a map of `count` cells.
int LabelLastRow(int tab, int count);

// Where Enter in the size box of `row` of tab `tab` leads: the row of the
// first name box after the row's variable on the same tab whose cell is not
// covered, or -1 when there is none (then the next tab, or Save after the
// last one).
int LabelEnterRow(const LabelTable& table, int tab, int row, int count);
