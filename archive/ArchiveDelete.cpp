#include "archive/ArchiveDelete.h"

#include "archive/ArchiveRows.h"
#include "archive/CardFiles.h"
#include "archive/FileTools.h"
#include "core/Paths.h"
#include "core/Vb.h"
#include "platform/Dao.h"
#include "platform/Files.h"

DeleteResult DeleteArchivedVehicle(dao::Database& db, dao::Recordset& rs, const QString& appFolder, int kind,
                                   const QString& make, const QString& model, const QString& file)
{
    DeleteResult result;
    const ArchiveKindNames& k = KindNames(kind);
    const QString modelFolder = RowFolder(appFolder, kind, make, model);
    const QString path = RowFile(modelFolder, kind, file);
    // A save of the vehicle still waiting for its file is finished (or
    // dropped) first: a later start must not bring back what this deletes.
    if (!path.isEmpty()) {
        if (const CardFileResult pending = SettlePendingChange(db, k.table, path); !pending.stored())
            return {DeleteOutcome::EarlierChange, pending.error, pending.failedFile};
    }

    // Several vehicles may share a FILE: the row is the one of this vehicle.
    if (rs.SetIndex("PER_FILE") != dao::Error::None || !SeekFile(rs, file))
        return result;
    while (!RowIsVehicle(rs, make, model)) {
        if (rs.MoveNext() != dao::Error::None || rs.Eof() || !RowHasFile(rs, file))
            return result;
    }

    if (path.isEmpty()) {
        result.outcome = rs.Delete() == dao::Error::None ? DeleteOutcome::Deleted : DeleteOutcome::RowRefused;
        return result;
    }
    // The row and its file go as one change (archive/CardFiles.h).
    CardWithFile change(db, rs, k.table);
    const CardFileResult deleted = change.Delete(path);
    result.fileError = deleted.error;
    result.file = deleted.failedFile;
    switch (deleted.outcome) {
    case CardFileOutcome::Stored:
        result.outcome = DeleteOutcome::Deleted;
        break;
    case CardFileOutcome::NotStored:
        result.outcome = deleted.failedFile == path ? DeleteOutcome::FileKept : DeleteOutcome::RowRefused;
        return result;
    case CardFileOutcome::FileAtStart:
        result.outcome = DeleteOutcome::FileAtStart;
        return result;
    case CardFileOutcome::Unknown:
        result.outcome = DeleteOutcome::Unknown;
        return result;
    }
    RemoveEmptyFolder(modelFolder);
    RemoveEmptyFolder(PathUnder(appFolder, {"ARCHIVI", k.folder, vb::Trim(make)}));
    return result;
}
