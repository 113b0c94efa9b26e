#include "archive/ArchiveDelete.h"

#include "archive/ArchiveRows.h"
#include "archive/CardFiles.h"
#include "archive/FileTools.h"
#include "core/Archives.h"
#include "platform/Dao.h"
#include "platform/Files.h"

#include <QFileInfo>

namespace {

// The row's own delete failed, outside a transaction: a commit that failed
// at its end may have landed all the same. The archive is read again (a
// journal left behind is played back, so that what it holds is what it
// keeps) and the row looked for as it was stored: `gone` when it is no
// longer there, RowRefused when it stands, RowUnknown (the archive and the
// cause) when the archive could not be read.
DeleteResult afterRowDeleteFailed(dao::Database& db, dao::Recordset& rs, const QString& make, const QString& model,
                                  const QString& file, const DeleteResult& gone)
{
    const int cause = ArchiveWriteError(rs.LastError(), rs.SystemError());
    if (db.ReadAgain() == dao::Error::None) {
        if (SeekStoredCard(rs, make, model, file))
            return {DeleteOutcome::RowRefused, 0, {}, {}};
        if (rs.LastError() == dao::Error::None)
            return gone;
    }
    return {DeleteOutcome::RowUnknown, cause ? cause : files::kFileErrorOther, db.Path(), {}};
}

} // namespace

DeleteResult DeleteArchivedVehicle(dao::Database& db, dao::Recordset& rs, const QString& appFolder, int kind,
                                   const QString& make, const QString& model, const QString& file)
{
    DeleteResult result;
    const ArchiveKindNames& k = KindNames(kind);
    // The row as stored and no other: several cards may name one vehicle
    // and one FILE once trimmed (an older archive, or a restore of one,
    // holds the plate also with blanks around it), and cards that differ
    // only in letter case each have their own file.
    if (!SeekStoredCard(rs, make, model, file))
        return result;
    // Its own file is at the spelling it gives; a file of another spelling
    // is another card's, or none's, and stays.
    const QString cardMake = TrimmedField(rs, "MARCA");
    const QString cardModel = TrimmedField(rs, "MODELLO");
    const QString cardFile = TrimmedField(rs, "FILE");
    const QString path = RowOwnFile(appFolder, kind, cardMake, cardModel, cardFile);
    // A save of the vehicle still waiting for its file is finished (or
    // dropped) first: a later start must not bring back what this deletes.
    // The card is found again afterwards, as it was stored (one put back to
    // another spelling names another file, and is not deleted).
    if (!path.isEmpty()) {
        if (const CardFileResult pending = SettlePendingChange(db, k.table, path); !pending.stored())
            return {DeleteOutcome::EarlierChange, pending.error, pending.failedFile, {}};
        if (!SeekStoredCard(rs, make, model, file))
            return result;
    }

    if (path.isEmpty()) {
        if (rs.Delete() != dao::Error::None)
            return afterRowDeleteFailed(db, rs, make, model, file, {DeleteOutcome::Deleted, 0, {}, {}});
        result.outcome = DeleteOutcome::Deleted;
        return result;
    }
    // Another card that names this very file keeps it: the row goes alone.
    // Among the vehicle's cards the row itself is the first stored as asked.
    QString other;
    bool self = false;
    for (bool on = SeekFile(rs, cardFile); on && other.isEmpty(); on = NextRowOfFile(rs, cardFile)) {
        if (!RowIsCard(rs, cardMake, cardModel, cardFile))
            continue;
        if (!self && RowIsStoredCard(rs, make, model, file))
            self = true;
        else
            other = RowVehicle(rs);
    }
    if (other.isEmpty() && rs.LastError() != dao::Error::None) {
        result.outcome = DeleteOutcome::RowRefused;
        return result;
    }
    if (!SeekStoredCard(rs, make, model, file))
        return result;
    if (!other.isEmpty()) {
        const DeleteResult alone{DeleteOutcome::CardAlone, 0, path, other};
        if (rs.Delete() != dao::Error::None)
            return afterRowDeleteFailed(db, rs, make, model, file, alone);
        return alone;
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
    const QString modelFolder = QFileInfo(path).path();
    RemoveEmptyFolder(modelFolder);
    RemoveEmptyFolder(QFileInfo(modelFolder).path());
    return result;
}
