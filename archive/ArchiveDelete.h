// Deleting a vehicle from an archive without a window: its row, then its
// file, then the model and make folders the file leaves empty. The delete
// windows (CancFile, CancFileD) ask and tell; this does the work.
#pragma once
#include <QString>

namespace dao {
class Recordset;
}

enum class DeleteOutcome {
    Deleted,      // the row is gone (see fileError for its file)
    NotFound,     // no row of that FILE, make and model: nothing changed
    RowRefused,   // the archive refused to delete the row: nothing changed
};

struct DeleteResult {
    DeleteOutcome outcome = DeleteOutcome::NotFound;
    // Deleted: 0, or the file error number (platform/Files.h) of a file that
    // could not be removed; the row is gone all the same. A file that is not
    // there is no error.
    int fileError = 0;
};

// Delete the row of `rs` (open on the table of archive `kind`, 1 images or 2
// recordings; its index is set to PER_FILE) whose FILE is `file` and whose
// make and model are `make` and `model` (each trimmed, letter case ignored),
// then its file <appFolder>/ARCHIVI/<kind's folder>/<make>/<model>/<FILE><ext>
// and the model and make folders left empty. A make, model or FILE that
// cannot stand in a path never reaches a file: the row alone goes.
DeleteResult DeleteArchivedVehicle(dao::Recordset& rs, const QString& appFolder, int kind, const QString& make,
                                   const QString& model, const QString& file);
