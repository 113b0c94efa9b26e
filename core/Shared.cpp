/*
 * Defines the one instance of each shared state group that S reads through, and the small helpers
 * many windows share. ResetSharedState puts every group back to its defaults at once. Txt turns a
 * base text id into the id for the language in S.LanguageIndex, and the file error helpers build
 * their messages from it. The rest normalize paths and test them, find entries in combo boxes and
 * list widgets, and clean up texts.
 */
#include "core/SharedProcs.h"

#include "core/Messaggio.h"
#include "core/SharedApp.h"
#include "core/SharedArchive.h"
#include "core/SharedEcu.h"
#include "core/SharedLink.h"
#include "core/SharedLive.h"
#include "core/SharedSelfCal.h"
#include "core/Vb.h"
#include "core/Widgets.h"

#include "platform/Files.h"
#include "platform/Resources.h"
#include "platform/System.h"

#include <QComboBox>
#include <algorithm>
#include <QDir>
#include <QFileInfo>
#include <QListWidget>

SHARED_STATE(SharedApp);

AppGroup AppData;
UiGroup UiData;
LinkGroup LinkData;
EcuGroup EcuData;
LiveGroup LiveData;
SelfCalGroup SelfCalData;
ArchiveGroup ArchiveData;

// Each group is replaced by a default-built one, so LiveData's history and log buffers are
// allocated again at their fixed sizes (621 and 241 records).
void ResetSharedState()
{
    AppData = {};
    UiData = {};
    LinkData = {};
    EcuData = {};
    LiveData = {};
    SelfCalData = {};
    ArchiveData = {};
}

// Each language has a block of 1000 ids, and English is the fourth: with LanguageIndex 4 and
// baseId 480 the id is 4000 - 520 = 3480.
QString Txt(int baseId)
{
    return ResText(S.LanguageIndex * 1000 - (1000 - baseId));
}

QString FullDiskText()
{
    return Txt(480) + " : " + Txt(490);
}

// The disk-full hint is appended only for kDiskFull: every other fileError gives the plain text.
QString StatusWithFullDisk(int textId, int fileError)
{
    return fileError == files::kDiskFull ? Txt(textId) + " " + FullDiskText() : Txt(textId);
}

int FileErrorText(int number)
{
    switch (number) {
    case files::kDiskFull: return 480;
    case files::kTooManyFiles: return 481;
    case files::kDeviceUnavailable: return 482;
    case files::kPermissionDenied: return 483;
    case files::kDiskNotReady: return 484;
    case files::kPathAccess: return 485;
    case files::kPathNotFound: return 486;
    default: return 489;
    }
}

// Only a full disk or too many open files takes hint 490; any other error, known or not, takes
// 491.
int FileErrorHint(int number)
{
    return number == files::kDiskFull || number == files::kTooManyFiles ? 490 : 491;
}

QString FileErrorMessage(int number)
{
    return Txt(FileErrorText(number)) + " : " + Txt(FileErrorHint(number));
}

QString NotWrittenFileText(int textId, const QString& path, int fileError)
{
    // The one text of a failed write, as the message box shows it: the
    // path fitted to the box's width.
    return TextWithFittedPath(MessageTextFont(), MessageTextWidth(), Txt(textId) + "\n%1", path, fileError, true);
}

QString BoxPathLine(const QString& path)
{
    return TextWithFittedPath(MessageTextFont(), MessageTextWidth(), "%1", path);
}

QString VehicleName(const QString& make, const QString& model, const QString& plate)
{
    return vb::Trim(make) + QLatin1Char(' ') + vb::Trim(model) + QLatin1Char(' ') + vb::Trim(plate);
}

// A name wider than a listed line keeps its normal spaces so it can wrap. A shorter one gets
// non-breaking spaces, so it stays on one line.
QString BoxVehicleLine(const QString& vehicle)
{
    if (QFontMetrics(MessageTextFont()).horizontalAdvance(vehicle) > ListedLineWidth())
        return vehicle;
    return QString(vehicle).replace(QLatin1Char(' '), QChar::Nbsp);
}

// Backslashes become slashes and leading slashes are dropped, so "\Data\x" gives AppFolder +
// "/Data/x" with no doubled separator.
QString AppPath(const QString& relative)
{
    QString rel = relative;
    rel.replace('\\', '/');
    while (rel.startsWith('/'))
        rel.remove(0, 1);
    return S.AppFolder + "/" + rel;
}

// Bit 16 of attributes lets directories count: without it only files, hidden and system ones
// included, make the path exist. A blank path is never found.
bool PathExists(const QString& path, int attributes)
{
    if (path.trimmed().isEmpty())
        return false;
    QString p = path;
    p.replace('\\', '/');
    // A name with wildcards is a directory search: any match will do.
    const QString name = p.section('/', -1);
    if (name.contains('*') || name.contains('?')) {
        // The folder keeps its trailing slash, and a bare pattern is searched for in the working
        // folder.
        const QString folder = p.left(p.size() - name.size());
        QDir::Filters filters = QDir::Files | QDir::Hidden | QDir::System;
        if (attributes & 16)
            filters |= QDir::Dirs | QDir::NoDotAndDotDot;
        QDir dir(folder.isEmpty() ? QStringLiteral(".") : folder);
        dir.setNameFilters({name});
        dir.setFilter(filters);
        dir.setSorting(QDir::NoSort);
        const QStringList found = dir.entryList();
        return std::any_of(found.begin(), found.end(), [](const QString& n) { return !n.trimmed().isEmpty(); });
    }
    QFileInfo info(p);
    if (!info.exists())
        return false;
    if (info.isDir())
        return (attributes & 16) != 0;
    return true;
}

namespace {
// Compares trimmed texts without regard to case and returns the first matching index, or -1 for a
// null list or when nothing matches.
template <class List, class Getter>
int findItem(const QString& text, const List* list, Getter itemText)
{
    if (!list)
        return -1;
    const QString wanted = text.trimmed();
    for (int i = 0; i < list->count(); ++i)
        if (itemText(list, i).trimmed().compare(wanted, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}
} // namespace

int FindListItem(const QString& text, const QComboBox* list)
{
    return findItem(text, list, [](const QComboBox* l, int i) { return l->itemText(i); });
}

int FindListItem(const QString& text, const QListWidget* list)
{
    return findItem(text, list, [](const QListWidget* l, int i) { return l->item(i)->text(); });
}

QString StripAmpersand(const QString& text)
{
    QString t = text;
    t.remove('&');
    return t;
}

QString StripLineBreaks(const QString& text)
{
    QString t = text;
    t.remove('\r');
    t.remove('\n');
    return t;
}

bool OfflineEditAllowed(int ecuClass)
{
    return ecuClass != 2 && (S.EditionZed || S.EditionOem);
}

