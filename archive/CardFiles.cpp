#include "archive/CardFiles.h"

#include "archive/ArchiveRows.h"
#include "core/Paths.h"
#include "platform/Dao.h"
#include "platform/Files.h"

#include <QDir>
#include <QFileInfo>

namespace {

// A whole file waiting for its card: where it lies and the file it is to
// become.
struct WaitingFile {
    QString path;
    QString target;
};

// The waiting files in the make and model folders under `root`.
std::vector<WaitingFile> waitingFiles(const QString& root)
{
    std::vector<WaitingFile> found;
    for (const QString& make : files::ListSubfolders(root)) {
        const QString makeFolder = root + "/" + make;
        for (const QString& model : files::ListSubfolders(makeFolder)) {
            const QDir folder(makeFolder + "/" + model);
            const QStringList names = folder.entryList(QDir::Files | QDir::Hidden | QDir::NoSymLinks | QDir::System);
            for (const QString& name : names) {
                const QString target = files::WholePendingTarget(name);
                if (!target.isEmpty())
                    found.push_back({folder.filePath(name), folder.filePath(target)});
            }
        }
    }
    return found;
}

// Whether a file of that name stands in its folder, in any letter case.
bool fileStands(const QString& target)
{
    const QFileInfo t(target);
    for (const QString& name : files::ListPlainFiles(t.path()))
        if (name.compare(t.fileName(), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// Whether a card of the archive open in `rs` leads to `target`.
bool cardNames(dao::Recordset& rs, const QString& base, int kind, const QString& target, bool& readable)
{
    readable = rs.MoveFirst() == dao::Error::None;
    for (; readable && !rs.Eof(); readable = rs.MoveNext() == dao::Error::None) {
        const QString file = RowFile(RowFolder(base, kind, rs.Text("MARCA"), rs.Text("MODELLO")), kind, rs.Text("FILE"));
        if (!file.isEmpty() && file.compare(target, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

void settleKind(const QString& folder, int kind)
{
    const ArchiveKindNames& k = KindNames(kind);
    const QString root = PathUnder(folder, {"ARCHIVI", k.folder});
    if (root.isEmpty() || !QFileInfo(root).isDir())
        return;
    const std::vector<WaitingFile> waiting = waitingFiles(root);
    if (waiting.empty())
        return;
    // Opening the archive plays back a journal a stopped store left, so
    // that its cards are those it keeps. A damaged archive is not opened:
    // its repair must find it as it is, and a later start settles its files.
    const QString archive = PathUnder(folder, {"ARCHIVI", k.archive});
    if (archive.isEmpty() || dao::CheckDatabaseFile(archive) != dao::Error::None)
        return;
    dao::Database db;
    dao::Recordset rs;
    if (db.OpenDatabase(archive) != dao::Error::None || rs.Open(db, k.table) != dao::Error::None)
        return;
    for (const WaitingFile& w : waiting) {
        bool readable = true;
        const bool named = cardNames(rs, folder, kind, w.target, readable);
        if (!readable)
            return;
        if (named && !fileStands(w.target))
            files::RenameFile(w.path, w.target, false);
        else
            files::RemoveFile(w.path);
    }
}

} // namespace

void SettleCardFiles(const QString& folder)
{
    for (int kind : {1, 2}) {
        settleKind(folder, kind);
        dao::RemoveDatabaseFile(folder + "/" + KindNames(kind).backupDb);
    }
}
