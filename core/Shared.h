// The shared module: the process-wide state of the whole run and the free
// procedures that several windows use. One thread touches it (the event
// loop), so nothing here is locked. Windows read and write it directly.
//
// The state is kept in groups by area (SharedApp.h, SharedLink.h,
// SharedEcu.h, SharedLive.h, SharedSelfCal.h, SharedArchive.h); S holds them
// all, so every value is reached as S.<Name>.
#pragma once
#include "core/SharedApp.h"
#include "core/SharedArchive.h"
#include "core/SharedEcu.h"
#include "core/SharedLink.h"
#include "core/SharedLive.h"
#include "core/SharedSelfCal.h"

#include <QString>

class QComboBox;
class QListWidget;

struct Shared : AppGroup, UiGroup, LinkGroup, EcuGroup, LiveGroup, SelfCalGroup, ArchiveGroup {};

// The one instance of the shared state.
extern Shared S;

// Base id N of the string table in the current language.
QString Txt(int baseId);

// ---- small shared procedures
bool PathExists(const QString& path, int attributes);
int FindListItem(const QString& text, const QComboBox* list);
int FindListItem(const QString& text, const QListWidget* list);
QString StripAmpersand(const QString& text);
QString StripLineBreaks(const QString& text);
bool OfflineEditAllowed(int ecuClass);

// A path of the program's own files: AppFolder joined with the relative
// part (which uses '/' or '\\' as separator).
QString AppPath(const QString& relative);
