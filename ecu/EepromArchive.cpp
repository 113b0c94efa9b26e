#include "ecu/EepromArchive.h"

#include "archive/ArchiveRows.h"
#include "archive/FileTools.h"
#include "core/Archives.h"
#include "core/VehicleCard.h"
#include "core/Vb.h"
#include "ecu/HexImage.h"
#include "ecu/Infile.h"
#include "ecu/Programma.h"
#include "platform/Dao.h"
#include "platform/Files.h"

#include <QFile>
#include <QFileInfo>

#include <optional>

PlateUse FindPlate(dao::Recordset& rs, const QString& plate, const QString& make, const QString& model)
{
    if (!rs.IsOpen() || rs.SetIndex("PER_FILE") != dao::Error::None || !SeekFile(rs, plate))
        return PlateUse::Free;
    for (; !rs.Eof() && RowHasFile(rs, plate); rs.MoveNext())
        if (RowIsVehicle(rs, make, model))
            return PlateUse::SameVehicle;
    return PlateUse::OtherVehicle;
}

SaveChoice ChooseSave(PlateUse use, bool oemOrZedEdition, int ecuVariant)
{
    if (use == PlateUse::SameVehicle)
        return SaveChoice::AskOverwrite;
    if (use == PlateUse::OtherVehicle && oemOrZedEdition && ecuVariant == 1)
        return SaveChoice::Refuse;
    return SaveChoice::Add;
}

QString ArchivedImagePath(const QString& appFolder, const QString& make, const QString& model, const QString& file)
{
    return RowFile(RowFolder(appFolder, 1, make, model), 1, file);
}

int StoreImageWithCard(dao::Database& db, dao::Recordset& rs, const QString& path, const QByteArray& image,
                       bool overwrite, const std::array<QString, 8>& boxes, const QString& file, int tipoee,
                       bool* added, QString* failedFile, bool* cardUnsure)
{
    if (added)
        *added = false;
    if (cardUnsure)
        *cardUnsure = false;
    // Every failure below is the image file's until the card is written.
    if (failedFile)
        *failedFile = path;
    if (path.isEmpty() || QFileInfo(path).isDir())
        return files::kPathAccess;
    if (int e = 0; !MakePath(path, &e))
        return e;
    // The image is written whole beside an older one first; it takes the
    // older one's place only once the card is stored, so that a card never
    // stands without its image (a stop in between leaves the whole image
    // for the next start to put in place).
    files::PendingFile fresh;
    if (const int e = fresh.WriteForCard(path, image))
        return e;

    // A card the archive could not take is told with the archive's file.
    const QString archive = db.Path();
    const auto cardNotStored = [&archive, failedFile](int cause) {
        if (failedFile)
            *failedFile = archive;
        return cause;
    };
    // The vehicle's card as it stands, for an image that then cannot be put
    // in place.
    const CardValues card = VehicleCardValues(boxes, file, tipoee);
    std::optional<CardValues> before;
    if (overwrite && FindPlate(rs, file, boxes[0], boxes[1]) == PlateUse::SameVehicle)
        before = HeldCardValues(rs, card);
    if (const dao::Error e = db.BeginTrans(); e != dao::Error::None)
        return cardNotStored(ArchiveWriteError(e, db.SystemError()));
    bool cardAdded = false;
    dao::Error cardError = dao::Error::None;
    if (!WriteVehicleCard(rs, overwrite, boxes, file, tipoee, &cardAdded, &cardError)) {
        const int cause = ArchiveWriteError(cardError, rs.SystemError());
        db.Rollback();
        return cardNotStored(cause);
    }
    if (const dao::Error committed = db.CommitTrans(); committed != dao::Error::None) {
        const int cause = ArchiveWriteError(committed, db.SystemError());
        // A commit that failed at its very end may have landed: the archive
        // says what it holds.
        switch (CardAfterFailure(db, rs, "EEPROM", card)) {
        case CardOutcome::Stored:
            break;
        case CardOutcome::NotStored:
            return cardNotStored(cause);
        case CardOutcome::Unknown:
            fresh.Leave(); // the next start puts it in place if the card is there
            if (cardUnsure)
                *cardUnsure = true;
            return cardNotStored(cause);
        }
    }
    if (const int e = fresh.Commit(true)) {
        // The card goes back to what it was: a card added for this image
        // goes again, the vehicle's own card gets back its values beside
        // its older image. A card that cannot be put back keeps the new
        // image for the next start to put in place.
        if (!UndoStoredCard(rs, card, cardAdded || !before ? nullptr : &*before))
            fresh.Leave();
        if (failedFile)
            *failedFile = path;
        return e;
    }
    if (added)
        *added = cardAdded;
    if (failedFile)
        failedFile->clear();
    return 0;
}

CardValues VehicleCardValues(const std::array<QString, 8>& boxes, const QString& file, int tipoee)
{
    CardValues values;
    for (int i = 0; i < 8; ++i)
        values.emplace_back(kVehicleCardColumn[i], boxes[i]);
    values.emplace_back("FILE", file);
    values.emplace_back("TIPOEE", QString::number(tipoee));
    return values;
}

ImageSaveResult StoreSavedImage(dao::Database& db, dao::Recordset& rs, const QString& appFolder,
                                const QString& scratch, const SavedCard& card)
{
    ImageSaveResult result;
    QFile in(scratch);
    const QByteArray image = in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
    in.close();
    if (!IsImageFileText(image))
        return result;

    // The older image and card stay as they are until both new ones are
    // stored.
    const QString path = ArchivedImagePath(appFolder, card.make, card.model, card.file);
    result.error = StoreImageWithCard(db, rs, path, image, card.overwrite, card.boxes, card.file, card.tipoee,
                                      &result.added, &result.failedFile, &result.cardUnsure);
    if (result.error != 0) {
        result.outcome = ImageSaveOutcome::NotStored;
        return result;
    }
    QFile::remove(scratch);
    result.outcome = ImageSaveOutcome::Stored;
    return result;
}

bool WriteVehicleCard(dao::Recordset& rs, bool overwrite, const std::array<QString, 8>& boxes, const QString& file,
                      int tipoee, bool* added, dao::Error* error)
{
    if (error)
        *error = dao::Error::None;
    if (!rs.IsOpen())
        return false;
    const bool edit = overwrite && FindPlate(rs, file, boxes[0], boxes[1]) == PlateUse::SameVehicle;
    if (added)
        *added = false;
    dao::Error e = edit ? rs.Edit() : rs.AddNew();
    if (e == dao::Error::None)
        e = StoreCardValues(rs, VehicleCardValues(boxes, file, tipoee));
    if (e != dao::Error::None) {
        rs.CancelUpdate();
        if (error)
            *error = e;
        return false;
    }
    if (added)
        *added = !edit;
    return true;
}

void RegisterEepromArchiveCases()
{
    RegisterArchiveSaveCases();
    RegisterProgrammingCases();
}
