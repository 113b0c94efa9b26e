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
// A new line and the full-disk text when `fileError` (platform/Files.h) is
// a full disk; "" for any other error.
QString FullDiskNote(int fileError);
// A status line: text `textId`, then the full-disk text on the same line
// when `fileError` is a full disk.
QString StatusWithFullDisk(int textId, int fileError);
// The box text of a file that could not be written: text `textId` (what was
// not stored), the file's path and, when the disk is full, the full-disk
// text, each on its own line.
QString NotWrittenFileText(int textId, const QString& path, int fileError);
