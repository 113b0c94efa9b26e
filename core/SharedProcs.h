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
