// Deleting a vehicle from an archive without a window: its row with its
// file, as one change of a card and its file (archive/CardFiles.h), then
// the model and make folders the file leaves empty. The delete windows
// (CancFile, CancFileD) ask and tell; this does the work.
#pragma once
#include <QString>

namespace dao {
class Database;
class Recordset;
}

enum class DeleteOutcome {
    Deleted,       // the row and its file are gone
    NotFound,      // no row of that FILE, make and model: nothing changed
    RowRefused,    // the archive refused to delete the row: nothing changed
    FileKept,      // the file could not be removed: the row was put back, nothing changed
    EarlierChange, // the vehicle's last save waits for its file, which could not be put in
                   // place: nothing changed
    FileAtStart,   // the row is gone; its file could not be removed and the next start removes it
    CardAlone,     // the row is gone; its file stays, as another card still names it (`otherCard`)
    Unknown,       // the archive could not be read again: the next start leaves the row with
                   // its file, or neither
    RowUnknown,    // the row alone was to go (its file stays, or it has none) and the archive
                   // could not be read again after its delete failed: it may be gone; no file
                   // was touched
};

struct DeleteResult {
    DeleteOutcome outcome = DeleteOutcome::NotFound;
    // FileKept, EarlierChange, FileAtStart, Unknown, RowUnknown: the file error number
    // (platform/Files.h) and the file it met (the vehicle's file, or the
    // archive). A file that is not there is no error.
    int fileError = 0;
    QString file;
    // CardAlone: the other card that names the file (make, model and FILE),
    // and `file` that file.
    QString otherCard;
};

// Delete the row of `rs` (open on the table of archive `kind` in `db`, 1
// images or 2 recordings; its index is set to PER_FILE) that holds `make`,
// `model` and `file` exactly as stored (SeekStoredCard: the card a window
// shows, blanks and letter case as the row has them; never another card
// that names the vehicle once trimmed), with its own file
// <appFolder>/ARCHIVI/<kind's folder>/<make>/<model>/<FILE><ext> (each
// trimmed) at the spelling the row gives (RowOwnFile), then the model and
// make folders left empty. A save of the vehicle whose file is still
// waiting is settled first (SettlePendingChange). Whatever stops or fails,
// the next start finds the row with its file, or neither; a delete of the
// row that fails is followed by a reading of the archive, and the outcome
// is what it holds. A make, model or FILE that cannot stand in a path
// never reaches a file: the row alone goes. So does a row whose file
// another row still names (the same make, model and FILE once trimmed: an
// older archive, or a restore of one, holds the plate also with blanks
// around it): that file is the other card's, and stays.
DeleteResult DeleteArchivedVehicle(dao::Database& db, dao::Recordset& rs, const QString& appFolder, int kind,
                                   const QString& make, const QString& model, const QString& file);
