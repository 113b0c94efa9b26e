#include "archive/ArchiveDelete.h"

#include "archive/ArchiveRows.h"
#include "archive/CardFiles.h"
#include "archive/FileTools.h"
#include "platform/Dao.h"
#include "platform/Files.h"

#include <QFileInfo>

DeleteResult DeleteArchivedVehicle(dao::Database& db, dao::Recordset& rs, const QString& appFolder, int kind,
                                   const QString& make, const QString& model, const QString& file)
{
    DeleteResult result;
    const ArchiveKindNames& k = KindNames(kind);
    // Several vehicles may share a FILE, and cards that differ only in
    // letter case may each have their own file: the row is the card asked
    // for, spelled as asked where there is one.
    if (!SeekVehicle(rs, make, model, file))
        return result;
    // Its own file is at the spelling it gives; a file of another spelling
    // is another card's, or none's, and stays.
    const QString cardMake = TrimmedField(rs, "MARCA");
    const QString cardModel = TrimmedField(rs, "MODELLO");
    const QString cardFile = TrimmedField(rs, "FILE");
    const QString path = RowOwnFile(appFolder, kind, cardMake, cardModel, cardFile);
    // A save of the vehicle still waiting for its file is finished (or
    // dropped) first: a later start must not bring back what this deletes.
    // The card is found again afterwards, as it was spelled (one put back
    // to another spelling names another file, and is not deleted).
    if (!path.isEmpty()) {
        if (const CardFileResult pending = SettlePendingChange(db, k.table, path); !pending.stored())
            return {DeleteOutcome::EarlierChange, pending.error, pending.failedFile, {}};
        if (!SeekVehicle(rs, cardMake, cardModel, cardFile) || !RowIsCard(rs, cardMake, cardModel, cardFile))
            return result;
    }

    if (path.isEmpty()) {
        result.outcome = rs.Delete() == dao::Error::None ? DeleteOutcome::Deleted : DeleteOutcome::RowRefused;
        return result;
    }
    // Another card that names this very file keeps it: the row goes alone.
    // The first of the vehicle's cards in the index is the one deleted, as
    // SeekVehicle found it; the next one names the file.
    QString other;
    bool first = true;
    for (bool on = SeekFile(rs, cardFile); on && other.isEmpty(); on = NextRowOfFile(rs, cardFile)) {
        if (!RowIsCard(rs, cardMake, cardModel, cardFile))
            continue;
        if (!first)
            other = RowVehicle(rs);
        first = false;
    }
    if (other.isEmpty() && rs.LastError() != dao::Error::None) {
        result.outcome = DeleteOutcome::RowRefused;
        return result;
    }
    if (!SeekVehicle(rs, cardMake, cardModel, cardFile) || !RowIsCard(rs, cardMake, cardModel, cardFile))
        return result;
    if (!other.isEmpty()) {
        result.outcome = rs.Delete() == dao::Error::None ? DeleteOutcome::CardAlone : DeleteOutcome::RowRefused;
        result.otherCard = other;
        result.file = path;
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
    const QString modelFolder = QFileInfo(path).path();
    RemoveEmptyFolder(modelFolder);
    RemoveEmptyFolder(QFileInfo(modelFolder).path());
    return result;
}
