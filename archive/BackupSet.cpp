#include "archive/BackupSet.h"

#include "archive/AltroF.h"
#include "archive/ArchiveRows.h"
#include "archive/CardFiles.h"
#include "archive/FileTools.h"
#include "core/Archives.h"
#include "core/Paths.h"
#include "core/SharedApp.h"
#include "core/SharedArchive.h"
#include "core/SharedProcs.h"
#include "core/Timers.h"
#include "core/Vb.h"
#include "platform/Files.h"
#include "platform/System.h"

#include <QFileInfo>

SHARED_STATE(SharedApp, SharedArchive);

using dao::Error;

namespace {

// "The file below is already in the archive, but no card names it: do I
// overwrite it with the file of the record being restored? (No: this
// record is not restored.)"
constexpr int kUnnamedFileRestoreText = 836;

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

// The database `database` could not be made or written in `folder`: the
// cause a plain file written there meets (a protected medium, a full disk),
// so that the run can name it with the database; a database failure when a
// file can be written.
StepResult failureIn(const QString& folder, Error e, const QString& database)
{
    if (e == Error::ReadOnly)
        return StepResult::Fail(files::kPermissionDenied, database);
    const QString probe = folder + "/.TAVO-WRITE-TEST";
    const int w = files::WriteFile(probe, QByteArray("x"));
    if (w != 0)
        return StepResult::Fail(w, database);
    files::RemoveFile(probe);
    return dbFailure();
}

// The folder `folder` that MakePath could not make: its cause when known.
StepResult folderNotMade(int error, const QString& folder)
{
    return error ? StepResult::Fail(error, folder) : StepResult{StepResult::FolderNotMade, 0};
}

} // namespace

bool RowFits(const QString& table, const QVariantList& values)
{
    const dao::TableDef def = VehicleCardTable(table);
    for (size_t i = 0; i < kCardFields.size() && i < static_cast<size_t>(values.size()); ++i) {
        const QVariant& v = values[static_cast<qsizetype>(i)];
        if (!v.isValid())
            continue;
        for (const dao::FieldDef& f : def.Fields)
            if (f.Name.compare(QLatin1String(kCardFields[i]), Qt::CaseInsensitive) == 0 && f.Type == dao::FieldType::Text
                && f.Size > 0 && v.toString().size() > f.Size)
                return false;
    }
    return true;
}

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
    if (dir.isEmpty())
        return {StepResult::FolderNotMade, 0};
    int made = 0;
    if (!MakePath(dir + "/", &made))
        return folderNotMade(made, dir);
    // The new database is made beside the old one, which stays until the
    // pass has ended well. One left by a pass that was cut short goes first.
    const QString temp = dir + "/" + temp_;
    if (PathExists(temp, 0) && !dao::RemoveDatabaseFile(temp))
        return databaseFailure(Error::Failed);
    Error e = S.ArchiveDb.CreateDatabase(temp);
    if (e == Error::None)
        e = S.ArchiveDb.CreateTable(VehicleCardTable(k.table));
    if (e != Error::None) {
        S.ArchiveDb.Close();
        return databaseFailure(e);
    }
    S.ArchiveDb.Close();
    if (!openTable(S.ArchiveDb, S.ArchiveRs, temp, k.table))
        return databaseFailure(S.ArchiveDb.LastError());
    if (!openTable(S.SourceDb, S.SourceRs, AppPath(QString("ARCHIVI/") + k.archive), k.table))
        return dbFailure();
    return {};
}

StepResult BackupPass::databaseFailure(Error e) const
{
    const QString dir = PathUnder(destination_, {"ARCHIVI"});
    return dir.isEmpty() ? dbFailure() : failureIn(dir, e, ResolveCaseInsensitive(dir, final_));
}

StepResult BackupPass::CopyCurrentRow()
{
    dao::Recordset& from = S.SourceRs;
    dao::Recordset& to = S.ArchiveRs;
    QVariantList values;
    for (const char* field : kCardFields)
        values << sourceValue(from, field);
    // A row the backup database cannot hold (one from another archive) is
    // left out; the others are saved.
    if (!RowFits(KindNames(kind_).table, values))
        return {StepResult::PassedOver, 0};
    if (to.AddNew() != Error::None)
        return databaseFailure(to.LastError());
    for (size_t i = 0; i < kCardFields.size(); ++i)
        if (const Error e = to.SetValue(kCardFields[i], values[static_cast<qsizetype>(i)]); e != Error::None) {
            to.CancelUpdate();
            if (e == Error::TooLong)
                return {StepResult::PassedOver, 0};
            return databaseFailure(e);
        }
    if (const Error e = to.Update(); e != Error::None)
        return databaseFailure(e);

    const QVariant file = from.Value("FILE");
    // The card's own file, read and copied at the spelling the card gives:
    // cards that differ only in letter case each have their file here and
    // keep it in the backup. A file of another spelling is not this card's
    // (it may be a look-alike's): a card without its own file goes without.
    const QString target = RowOwnFolder(destination_, kind_, from.Text("MARCA"), from.Text("MODELLO"));
    const QString source = RowOwnFolder(S.AppFolder, kind_, from.Text("MARCA"), from.Text("MODELLO"));
    // A name that cannot stand in a path keeps the row away from every file.
    if (target.isEmpty() || source.isEmpty()
        || (file.isValid() && RowNamedFile(target, kind_, file.toString()).isEmpty()))
        return {};
    int made = 0;
    if (!MakePath(target + "/", &made))
        return folderNotMade(made, target);
    if (!file.isValid())
        return {};
    const QString local = RowNamedFile(source, kind_, file.toString());
    if (!PathExists(local, 0))
        return {};
    const QString copy = RowNamedFile(target, kind_, file.toString());
    // A copy whose folder cannot be written through may be lost with the
    // medium pulled: the run fails there.
    const int e = files::CopyFile(local, copy, files::FolderSync::Required);
    if (e != 0 && e != files::kNotFound) // a file gone meanwhile counts as missing
        return StepResult::Fail(e, copy);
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
    const QString database = ResolveCaseInsensitive(dir, final_);
    if (!dao::MoveDatabaseFile(temp, database, true)) {
        dao::RemoveDatabaseFile(temp);
        return failureIn(dir, Error::Failed, database);
    }
    // The end text tells the technician he may pull the medium: the new
    // name, and everything else written on the medium, must be on it.
    if (const int e = files::SyncFolder(dir))
        return StepResult::Fail(e, dir);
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
    // Listed before it is made: the start removes a working copy that a
    // stopped restore left, and no file of that name it did not make.
    files::ListMadeFile(working, true);
    if (const int e = files::CopyFile(backup, working))
        return StepResult::Fail(e, working);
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

bool RestorePass::backupStillThere() const
{
    const QString db = PathUnder(source_, {"ARCHIVI", KindNames(kind_).backupDb});
    return !db.isEmpty() && PathExists(db, 0);
}

StepResult RestorePass::RestoreCurrentRow()
{
    dao::Recordset& from = S.SourceRs;
    dao::Recordset& local = S.ArchiveRs;
    const QString make = from.Text("MARCA");
    const QString model = from.Text("MODELLO");
    const QString file = from.Text("FILE");

    // The row comes back at its own spelling, with its own file: read from
    // the backup where the card names it and written here where the card
    // names it (RowOwnFile). Cards that differ only in letter case are
    // separate vehicles, each with its own file: a make or model folder
    // standing in another letter case is another vehicle's.
    const QString backupFile = RowOwnFile(source_, kind_, make, model, file);
    S.RestoreFolder = RowOwnFolder(S.AppFolder, kind_, make, model);
    S.RestoreFile = file;
    if (backupFile.isEmpty() || S.RestoreFolder.isEmpty() || RowNamedFile(S.RestoreFolder, kind_, file).isEmpty())
        return {StepResult::PassedOver, 0};
    // A row saved while its file was missing comes back without it, the
    // local files as they are; unless the medium has gone.
    const bool withFile = PathExists(backupFile, 0);
    if (!withFile && !backupStillThere())
        return StepResult::Fail(files::kDiskNotReady);

    // In conflict only with the local card of the same spelling (make,
    // model and FILE trimmed), on which ArchiveRs then stands: a Yes
    // overwrites that card and its own file, nothing another card names.
    const CardOutcome held = SeekVehicleCard(local, {{"MARCA", make}, {"MODELLO", model}, {"FILE", file}});
    if (held == CardOutcome::Unknown)
        return dbFailure();
    const bool conflict = held == CardOutcome::Stored;
    // Such a row never takes the place of the vehicle's card, which would
    // then stand beside an image it never described: it is not restored,
    // and is named, before anything is asked.
    if (conflict && !withFile)
        return {StepResult::PassedOver, 0};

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

    // The row as it will be written: the backup row, FILE as the dialog
    // left it and trimmed, as every writer stores a plate (an older
    // archive's blanks around it would keep the card from being found by
    // its plate), the corrections of a rename.
    QVariantList values;
    for (const char* field : kCardFields) {
        QVariant value = from.HasField(field) ? from.Value(field) : QVariant();
        if (qstrcmp(field, "FILE") == 0)
            value = vb::Trim(S.RestoreFile);
        if (answer == kConflictRenamed)
            for (size_t i = 0; i < kCorrectableFields.size(); ++i)
                if (qstrcmp(field, kCorrectableFields[i]) == 0)
                    value = corrections.values[i];
        values << value;
    }
    const QString localFile = RowNamedFile(S.RestoreFolder, kind_, S.RestoreFile);
    if (localFile.isEmpty() || !RowFits(KindNames(kind_).table, values))
        return {StepResult::PassedOver, 0};

    // A card the archive does not hold, whose own file already stands here:
    // no card names that file (a copy put there, what a failed delete
    // left), unless the disk takes names that differ only in letter case
    // for one name and it is a look-alike card's own, which stays as it is.
    // Any other is written over only once the technician says so; otherwise
    // the card is not restored. (A new name given in the conflict dialog
    // is one no file in the folder has.)
    if (!conflict && files::EntryAt(localFile) == files::Entry::File) {
        // A row without its file would stand beside that one, which it
        // never described: not restored, and named.
        if (!withFile)
            return {StepResult::PassedOver, 0};
        // An archive that cannot be read to know whose it is stops the run
        // there, naming it: the file may be a look-alike's.
        int error = 0;
        const QString lookAlike = LookAlikeOwningFile(local, S.AppFolder, kind_, make, model, file, localFile, error);
        if (error)
            return StepResult::Fail(error, S.ArchiveDb.Path());
        if (!lookAlike.isEmpty())
            return {StepResult::PassedOver, 0};
        SetBusyCursor(false);
        const bool agreed = UnnamedFileOverwriteAgreed(localFile, RowVehicle(from), kUnnamedFileRestoreText);
        SetBusyCursor(true);
        if (!agreed)
            return {StepResult::PassedOver, 0};
    }

    // The file first, when the backup has one: copied whole beside the
    // local file, then the row stored with a record of it, and only then
    // the copy put in place (archive/CardFiles.h): no row stands without
    // the file it came with and no copied file without its row, whatever
    // stops or fails.
    CardWithFile change(S.ArchiveDb, local, KindNames(kind_).table);
    if (withFile) {
        // A full disk ends the run naming the folder; any other cause ends
        // the walk after this row.
        if (int made = 0; !MakePath(S.RestoreFolder + "/", &made))
            return made == files::kDiskFull ? StepResult::Fail(made, S.RestoreFolder)
                                            : StepResult{StepResult::FolderNotMade, made, S.RestoreFolder};
        if (const int e = change.CopyFile(backupFile, localFile))
            return backupStillThere() ? StepResult::Fail(e, localFile) : StepResult::Fail(files::kDiskNotReady);
    }

    // The row: the one in conflict is overwritten; otherwise a new one.
    const bool adding = !(answer == kConflictOverwrite && conflict);
    CardValues card;
    for (size_t i = 0; i < kCardFields.size(); ++i)
        card.emplace_back(kCardFields[i], values[static_cast<qsizetype>(i)]);
    const CardFileResult r = change.Store(card, !adding);
    if (r.tooLong)
        return {StepResult::PassedOver, 0};
    if (!r.stored()) {
        StepResult failed = StepResult::Fail(r.error, r.failedFile);
        failed.held = r.outcome;
        return failed;
    }
    return {StepResult::Done, 0, {}, true};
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
    for (int kind : {1, 2}) {
        const QString working = AppPath(KindNames(kind).backupDb);
        if (dao::RemoveDatabaseFile(working))
            files::ListMadeFile(working, false);
    }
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
