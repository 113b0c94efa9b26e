// The backup set and the two directions it is used in.
//
// A backup set under a folder D: D/ARCHIVI/DBEEPROM.MDB (table EEPROM) with
// the images under D/ARCHIVI/EEPROM/<make>/<model>/<FILE>.TVO, and
// D/ARCHIVI/DBDATI.MDB (table DATI) with the recordings under
// D/ARCHIVI/DIR_DATI/<make>/<model>/<FILE>.DAT; make, model and FILE
// trimmed, at the spelling the row gives: rows that differ only in letter
// case are separate vehicles, each with its own file. A row may stand
// without its file.
//
// BackupPass writes one kind of it, a row at a time; RestorePass merges one
// kind back into the local archive, a row at a time, asking through the
// conflict dialog when the local archive holds the row's own card (make,
// model and FILE spelled alike). Both work on the shared handles: a backup
// holds the new backup database in ArchiveDb/ArchiveRs and the local
// archive in SourceDb/SourceRs; a restore holds the local archive in ArchiveDb/ArchiveRs
// and a working copy of the backup database in SourceDb/SourceRs. Each walk
// is in PER_FILE order; the caller moves SourceRs and picks the rows.
#pragma once
#include "archive/CardFiles.h"
#include "platform/Dao.h"

#include <QString>
#include <QVariantList>

// How a step of a backup or restore ended.
struct StepResult {
    enum Kind {
        Done,          // as the row asked (also: skipped as the technician chose)
        PassedOver,    // the row could not be copied (a text too long for its
                       // field, a name unfit for a path, a file no card names
                       // that the technician keeps): nothing written for it,
                       // the run goes on and counts it
        FolderNotMade, // a folder for the row's file could not be made
        Failed,        // a run-time error: `error` holds its file error number
    } kind = Done;
    int error = 0;  // Failed, FolderNotMade: platform/Files.h number (kFileErrorOther for a
                    // database failure), 0 when unknown
    QString path{}; // Failed, FolderNotMade: the file or folder that could not be written, when known
    bool restored = false; // Done: a row of the backup was written into the local archive
    // Failed: what the archive holds of the row (archive/CardFiles.h): the
    // local row as it was, the row stored with its file put in place at
    // the next start, or unknown.
    CardFileOutcome held = CardFileOutcome::NotStored;

    static StepResult Fail(int number, const QString& path = {}) { return {Failed, number, path}; }
    // The run may go on.
    bool ok() const { return kind == Done || kind == PassedOver; }
};

// True when every text of `values` (the ten card fields in kCardFields
// order) fits its field in the archive layout of `table`.
bool RowFits(const QString& table, const QVariantList& values);

class BackupPass {
public:
    // A pass of `kind` (1 or 2) into the backup set under `destination`.
    BackupPass(int kind, const QString& destination);
    ~BackupPass(); // an unfinished pass is ended as failed

    // Make the new backup database (under a temporary name beside the old
    // one, which stays until Finish) and open it and the local archive.
    StepResult Open();

    // Copy the current row of SourceRs into the backup database as stored
    // (ten fields, Null kept), make the row's make and model folders at the
    // destination and copy the row's own local file there when it exists
    // (replacing a file of that name); a file of another spelling is
    // another card's and is not copied for this one. A row whose make,
    // model or FILE cannot stand as a path name is copied without folders
    // and file; a row without FILE is copied with its folders and without a
    // file; a row with a text too long for its field (one from another
    // archive) is PassedOver. The caller passes over rows whose make or
    // model is Null.
    StepResult CopyCurrentRow();

    // Close the four handles. With `keep` the new backup database replaces
    // the old one (with its journal) and the folder is written through to
    // the medium, so that it can be pulled once the run has ended; otherwise
    // the new database is removed and the old one stays as it was.
    StepResult Finish(bool keep);

private:
    // A database step in the backup set's folder failed: its cause.
    StepResult databaseFailure(dao::Error e) const;
    int kind_;
    QString destination_;
    QString temp_, final_;
    bool open_ = false;
};

class RestorePass {
public:
    // A pass of `kind` (1 or 2) from the backup set under `source`.
    RestorePass(int kind, const QString& source);
    ~RestorePass();

    // The backup set holds this kind's database (as a plain file).
    bool HasBackup() const;

    // Sets RestoreExtension; copies the backup database to the working copy
    // in the program folder, makes sure the local archive exists and opens
    // both.
    StepResult Open();

    // The current row of SourceRs can be restored at all (make, model and
    // FILE not Null); a row that cannot is passed over without being shown.
    bool CurrentRowRestorable();

    // Restore the current row of SourceRs: RestoreFolder and RestoreFile are
    // set; a row whose make, model or FILE cannot stand as a path name, or
    // whose texts do not fit the local archive, is PassedOver (nothing
    // written). Otherwise a new local row is added, or, when the local
    // archive holds the row's own card (make, model and FILE, trimmed,
    // spelled alike: a look-alike is another vehicle), AskConflict decides:
    // 6 overwrites that card and its own file, 7 skips, 1 adds the row under
    // the new name with the dialog's corrections. A row the archive does not
    // hold whose own file stands here already, a file no card names, is
    // restored only once the technician agrees to its being written over
    // (text 836, the file named); otherwise, or when that file is a
    // look-alike card's own on a disk that ignores letter case, it is
    // PassedOver. A row whose file the backup does not hold (saved while
    // the program's file was missing) is restored alone, the local files
    // as they are, where it takes no local card's place and no file stands
    // at its own file; otherwise it is PassedOver before anything is asked:
    // it never replaces a card nor stands beside an image it never
    // described. The row's file is read from the backup and written here
    // at the row's own spelling (RowOwnFile). For 6 and 1 the row and the
    // backup file, when there is one, are stored together
    // (archive/CardFiles.h): the file copied whole
    // beside the local file (in RestoreFolder, its folders made first), the
    // row stored with a record of it, and only then the copy put in place. A file that cannot be
    // brought back (a folder not made, a failed copy, the backup set gone
    // from its medium) ends the step without the row; a row that cannot be
    // stored ends it without the copy, naming the archive and the cause; a
    // copy that cannot be put in place puts the row back as it was, and
    // `held` tells what the archive holds when even that fails.
    // `restored` tells a row written.
    StepResult RestoreCurrentRow();

    // Close the four handles (working copy, then local archive).
    void Close();

private:
    // The backup set is still there (its medium not pulled).
    bool backupStillThere() const;
    int kind_;
    QString source_;
};

// Remove the working copies of a restore from the program folder
// (DBEEPROM.MDB, DBDATI.MDB and their journals).
void RemoveWorkingCopies();

// The state of the data time-out saved at the start of a backup or restore
// run and put back when this goes, whatever way the run ends.
class DataTimeoutPause {
public:
    DataTimeoutPause();
    ~DataTimeoutPause();
    DataTimeoutPause(const DataTimeoutPause&) = delete;
    DataTimeoutPause& operator=(const DataTimeoutPause&) = delete;

private:
    bool wasOn_;
};
