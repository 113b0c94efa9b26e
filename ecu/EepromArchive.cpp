#include "ecu/EepromArchive.h"

#include "archive/ArchiveRows.h"
#include "archive/CardFiles.h"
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

PlateUse FindPlate(dao::Recordset& rs, const QString& plate, const QString& make, const QString& model)
{
    if (!rs.IsOpen())
        return PlateUse::Free;
    if (SeekVehicle(rs, make, model, plate))
        return PlateUse::SameVehicle;
    if (rs.SetIndex("PER_FILE") != dao::Error::None || !SeekFile(rs, plate))
        return PlateUse::Free;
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

QString SavedImagePath(const QString& appFolder, const SavedCard& card)
{
    if (card.overwrite)
        return RowOwnFile(appFolder, 1, card.make, card.model, card.file);
    return RowNamedFile(RowFolder(appFolder, 1, card.make, card.model), 1, card.file);
}

int StoreImageWithCard(dao::Database& db, dao::Recordset& rs, const QString& path, const QByteArray& image,
                       const SavedCard& saved, bool* added, QString* failedFile, CardFileOutcome* outcome)
{
    if (added)
        *added = false;
    if (outcome)
        *outcome = CardFileOutcome::NotStored;
    // Every failure below is the image file's until the card is written.
    if (failedFile)
        *failedFile = path;
    if (path.isEmpty() || QFileInfo(path).isDir())
        return files::kPathAccess;
    // The card is the one of the file written: spelled as its folders are,
    // where a new card's folders stand in another letter case. The card
    // overwritten is the one that names that file as its own, and no other.
    const CardValues card = CardAsFiled(VehicleCardValues(saved.boxes, saved.file, saved.tipoee), path);
    const QString make = card[0].second.toString();
    const QString model = card[1].second.toString();
    auto cardNamesFile = [&] {
        return SeekVehicle(rs, make, model, saved.file) && RowIsCard(rs, make, model, saved.file);
    };
    // An image already there is written over only as the card's own, or as
    // the file no card names that the technician agreed to.
    const bool named = cardNamesFile();
    if (files::EntryAt(path) == files::Entry::File && !(saved.overwrite && named)
        && (named || path != saved.agreedFile))
        return files::kPathAccess;
    if (int e = 0; !MakePath(path, &e))
        return e;
    // The image is written whole beside an older one first, then the card
    // stored with a record of it, and only then does the image take the
    // older one's place (archive/CardFiles.h): the card and its image change
    // together, whatever stops or fails.
    CardWithFile change(db, rs, "EEPROM");
    if (const int e = change.WriteFile(path, image))
        return e;
    // Found once a change of the file still pending is settled.
    const bool edit = saved.overwrite && cardNamesFile();
    const CardFileResult r = change.Store(card, edit);
    if (!r.stored()) {
        if (failedFile)
            *failedFile = r.failedFile;
        if (outcome)
            *outcome = r.outcome;
        return r.error;
    }
    if (added)
        *added = !edit;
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
    const QString path = SavedImagePath(appFolder, card);
    result.error =
        StoreImageWithCard(db, rs, path, image, card, &result.added, &result.failedFile, &result.cardOutcome);
    if (result.error != 0) {
        result.outcome = ImageSaveOutcome::NotStored;
        return result;
    }
    QFile::remove(scratch);
    result.outcome = ImageSaveOutcome::Stored;
    const CardValues filed = CardAsFiled({{"MARCA", card.make}, {"MODELLO", card.model}}, path);
    result.make = vb::Trim(filed[0].second.toString());
    result.model = vb::Trim(filed[1].second.toString());
    return result;
}

void RegisterEepromArchiveCases()
{
    RegisterArchiveSaveCases();
    RegisterProgrammingCases();
}
