// The small procedures that windows of every area share. They need none of
// the shared-state groups' declarations, so a file using them alone does not
// depend on the groups.
#pragma once
#include <QString>

class QComboBox;
class QListWidget;

// Base id N of the string table in the current language.
QString Txt(int baseId);

bool PathExists(const QString& path, int attributes);
int FindListItem(const QString& text, const QComboBox* list);
int FindListItem(const QString& text, const QListWidget* list);
QString StripAmpersand(const QString& text);
QString StripLineBreaks(const QString& text);
bool OfflineEditAllowed(int ecuClass);

// A path of the program's own files: AppFolder joined with the relative
// part (which uses '/' or '\\' as separator).
QString AppPath(const QString& relative);

// The full-disk text ("Full disk : replace the disk"), as every failed write
// names a full disk.
QString FullDiskText();
// A status line where no file is known: text `textId`, then the full-disk
// text on the same line when `fileError` is a full disk.
QString StatusWithFullDisk(int textId, int fileError);
// The texts of a file error number (platform/Files.h): 480 "Full disk" ..
// 485, 486 for a path not found, 489 for any other; the hint 490 "replace
// the disk" for a full disk and too many files, 491 for the others.
int FileErrorText(int number);
int FileErrorHint(int number);
// The cause of a failed file step: text, " : ", hint.
QString FileErrorMessage(int number);
// The box text of a file or an archive that could not be written: text
// `textId` (what was not stored), the file's path and the cause of
// `fileError` (FileErrorMessage; none for 0), each on its own line, the
// path's folders giving way in their middle to fit the box's width. A
// status line shows the same parts through TextWithFittedPath
// (core/Widgets.h), which builds both.
QString NotWrittenFileText(int textId, const QString& path, int fileError);
// A path on a line of its own in a box, as NotWrittenFileText shows it:
// fitted to the box's width.
QString BoxPathLine(const QString& path);
// A vehicle as the boxes and lists name it: make, model and plate, each
// trimmed, a blank between them.
QString VehicleName(const QString& make, const QString& model, const QString& plate);
// A vehicle (VehicleName) on a line of its own in a box: kept whole on that line (its blanks made no-break spaces,
// which the box grows sideways for) where a 1024 x 768 screen holds it,
// else as it is, wrapping between its parts.
QString BoxVehicleLine(const QString& vehicle);
