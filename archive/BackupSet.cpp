#include "archive/BackupSet.h"

#include "archive/AltroF.h"
#include "archive/ArchiveRows.h"
#include "archive/FileTools.h"
#include "core/Archives.h"
#include "core/Paths.h"
#include "core/Shared.h"
#include "core/Timers.h"
#include "core/Vb.h"
#include "platform/Files.h"
#include "platform/System.h"

#include <QFileInfo>

using dao::Error;

namespace {

bool ensureArchive(int kind, const QString& folder, const QString& name)
{
    return kind == 2 ? EnsureDataArchive(folder, name) : EnsureEepromArchive(folder, name);
}

// Open a database and its table on PER_FILE into the given handles.
bool openTable(dao::Database& db, dao::Recordset& rs, const QString& path, const char* table)
{
    return db.OpenDatabase(path) == Error::None && rs.Open(db, table) == Error::None
        && rs.SetIndex("PER_FILE") == Error::None;
}

// A field of the source row as stored; Null for a field the table has not
// (a backup of the layout before TIPOEE).
QVariant sourceValue(dao::Recordset& rs, const char* field)
{
    return rs.HasField(field) ? rs.Value(field) : QVariant();
}

StepResult dbFailure()
{
    return StepResult::Fail(files::kFileErrorOther);
}

} // namespace

// ---------------------------------------------------------------- backup

BackupPass::BackupPass(int kind, const QString& destination) : kind_(kind == 2 ? 2 : 1), destination_(destination)
{
    const QString base = QString::fromLatin1(KindNames(kind_).backupDb).chopped(4);
    temp_ = base + ".TMP";
    final_ = KindNames(kind_).backupDb;
}

BackupPass::~BackupPass()
{
    if (open_)
        Finish(false);
}

StepResult BackupPass::Open()
{
    const ArchiveKindNames& k = KindNames(kind_);
    open_ = true;
    const QString dir = PathUnder(destination_, {"ARCHIVI"});
    if (dir.isEmpty() || !MakePath(dir + "/"))
        return {StepResult::FolderNotMade, 0};
    // The new database is made beside the old one, which stays until the
    // pass has ended well. One left by a pass that was cut short goes first.
    const QString temp = dir + "/" + temp_;
    if (PathExists(temp, 0) && !dao::RemoveDatabaseFile(temp))
        return dbFailure();
    if (S.ArchiveDb.CreateDatabase(temp) != Error::None || S.ArchiveDb.CreateTable(VehicleCardTable(k.table)) != Error::None)
        return dbFailure();
    S.ArchiveDb.Close();
    if (!openTable(S.ArchiveDb, S.ArchiveRs, temp, k.table))
        return dbFailure();
    if (!openTable(S.SourceDb, S.SourceRs, AppPath(QString("ARCHIVI/") + k.archive), k.table))
        return dbFailure();
    return {};
}

StepResult BackupPass::CopyCurrentRow()
{
    dao::Recordset& from = S.SourceRs;
    dao::Recordset& to = S.ArchiveRs;
    if (to.AddNew() != Error::None)
        return dbFailure();
    for (const char* field : kCardFields)
        if (to.SetValue(field, sourceValue(from, field)) != Error::None) {
            to.CancelUpdate();
            return dbFailure();
        }
    if (to.Update() != Error::None)
        return dbFailure();

    const QVariant file = from.Value("FILE");
    const QString target = RowFolder(destination_, kind_, from.Text("MARCA"), from.Text("MODELLO"));
    const QString source = RowFolder(S.AppFolder, kind_, from.Text("MARCA"), from.Text("MODELLO"));
    // A name that cannot stand in a path keeps the row away from every file.
    if (target.isEmpty() || source.isEmpty() || (file.isValid() && RowFile(target, kind_, file.toString()).isEmpty()))
        return {};
    if (!MakePath(target + "/"))
        return {StepResult::FolderNotMade, 0};
    if (!file.isValid())
        return {};
    const QString local = RowFile(source, kind_, file.toString());
    if (!PathExists(local, 0))
        return {};
    const int e = files::CopyFile(local, RowFile(target, kind_, file.toString()));
    if (e != 0 && e != files::kNotFound) // a file gone meanwhile counts as missing
        return StepResult::Fail(e);
    return {};
}

StepResult BackupPass::Finish(bool keep)
{
    S.SourceRs.Close();
    S.SourceDb.Close();
    S.ArchiveRs.Close();
    S.ArchiveDb.Close();
    if (!open_)
        return {};
    open_ = false;
    const QString dir = PathUnder(destination_, {"ARCHIVI"});
    if (dir.isEmpty())
        return dbFailure();
    const QString temp = dir + "/" + temp_;
    if (!keep) {
        dao::RemoveDatabaseFile(temp);
        return {};
    }
    if (!dao::MoveDatabaseFile(temp, ResolveCaseInsensitive(dir, final_), true)) {
        dao::RemoveDatabaseFile(temp);
        return dbFailure();
    }
    return {};
}

// ---------------------------------------------------------------- restore

RestorePass::RestorePass(int kind, const QString& source) : kind_(kind == 2 ? 2 : 1), source_(source) {}

RestorePass::~RestorePass()
{
    Close();
}

bool RestorePass::HasBackup() const
{
    const QString path = PathUnder(source_, {"ARCHIVI", KindNames(kind_).backupDb});
    return !path.isEmpty() && PathExists(path, 0);
}

StepResult RestorePass::Open()
{
    const ArchiveKindNames& k = KindNames(kind_);
    S.RestoreExtension = k.extension;
    const QString backup = PathUnder(source_, {"ARCHIVI", k.backupDb});
    const QString working = AppPath(k.backupDb);
    dao::RemoveDatabaseFile(working);
    if (const int e = files::CopyFile(backup, working))
        return StepResult::Fail(e);
    ensureArchive(kind_, S.AppFolder, k.archive);
    if (!openTable(S.ArchiveDb, S.ArchiveRs, AppPath(QString("ARCHIVI/") + k.archive), k.table))
        return dbFailure();
    if (!openTable(S.SourceDb, S.SourceRs, working, k.table))
        return dbFailure();
    return {};
}

bool RestorePass::CurrentRowRestorable()
{
    dao::Recordset& rs = S.SourceRs;
    return rs.Value("MARCA").isValid() && rs.Value("MODELLO").isValid() && rs.Value("FILE").isValid();
}

StepResult RestorePass::RestoreCurrentRow(bool* unsafe)
{
    dao::Recordset& from = S.SourceRs;
    dao::Recordset& local = S.ArchiveRs;
    const QString make = from.Text("MARCA");
    const QString model = from.Text("MODELLO");
    const QString file = from.Text("FILE");
    if (unsafe)
        *unsafe = false;

    const QString backupFolder = RowFolder(source_, kind_, make, model);
    S.RestoreFolder = RowFolder(S.AppFolder, kind_, make, model);
    S.RestoreFile = file;
    if (backupFolder.isEmpty() || S.RestoreFolder.isEmpty() || RowFile(S.RestoreFolder, kind_, file).isEmpty()) {
        if (unsafe)
            *unsafe = true;
        return {};
    }

    // Is the row's FILE held locally under the same make and model?
    bool conflict = false;
    if (SeekFile(local, file)) {
        while (!local.Eof() && RowHasFile(local, file)) {
            if (RowIsVehicle(local, make, model)) {
                conflict = true;
                break;
            }
            if (local.MoveNext() != Error::None)
                return dbFailure();
        }
    }

    int answer = kConflictOverwrite;
    ConflictCorrections corrections;
    if (conflict) {
        Beep();
        SetBusyCursor(false);
        answer = AskConflict(kind_, &corrections);
        SetBusyCursor(true);
    }
    if (answer != kConflictOverwrite && answer != kConflictRenamed)
        return {};

    // The row: the one in conflict is overwritten; otherwise a new one.
    const Error start = answer == kConflictOverwrite && conflict ? local.Edit() : local.AddNew();
    if (start != Error::None)
        return dbFailure();
    for (const char* field : kCardFields) {
        QVariant value = from.HasField(field) ? from.Value(field) : QVariant();
        if (qstrcmp(field, "FILE") == 0)
            value = S.RestoreFile;
        if (answer == kConflictRenamed)
            for (size_t i = 0; i < kCorrectableFields.size(); ++i)
                if (qstrcmp(field, kCorrectableFields[i]) == 0)
                    value = corrections.values[i];
        if (local.SetValue(field, value) != Error::None) {
            local.CancelUpdate();
            return dbFailure();
        }
    }
    if (local.Update() != Error::None)
        return dbFailure();

    // The file, when the backup has one: it replaces the local file only
    // once it is complete.
    const QString backupFile = RowFile(backupFolder, kind_, file);
    if (!PathExists(backupFile, 0))
        return {};
    if (!MakePath(S.RestoreFolder + "/"))
        return {StepResult::FolderNotMade, 0};
    const QString localFile = RowFile(S.RestoreFolder, kind_, S.RestoreFile);
    if (localFile.isEmpty())
        return StepResult::Fail(files::kPathAccess);
    const int e = files::CopyFile(backupFile, localFile);
    if (e != 0 && e != files::kNotFound)
        return StepResult::Fail(e);
    return {};
}

void RestorePass::Close()
{
    S.SourceRs.Close();
    S.SourceDb.Close();
    S.ArchiveRs.Close();
    S.ArchiveDb.Close();
}

void RemoveWorkingCopies()
{
    for (int kind : {1, 2})
        dao::RemoveDatabaseFile(AppPath(KindNames(kind).backupDb));
}

// ---------------------------------------------------------------- data time-out

DataTimeoutPause::DataTimeoutPause() : wasOn_(Timers().TimeOutDati.enabled())
{
    Timers().TimeOutDati.setEnabled(false);
}

DataTimeoutPause::~DataTimeoutPause()
{
    Timers().TimeOutDati.setEnabled(wasOn_);
}
