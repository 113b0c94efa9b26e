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

int StoreImageWithCard(dao::Database& db, dao::Recordset& rs, const QString& path, const QByteArray& image,
                       bool overwrite, const std::array<QString, 8>& boxes, const QString& file, int tipoee,
                       bool* added, QString* failedFile, CardFileOutcome* outcome)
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
    if (int e = 0; !MakePath(path, &e))
        return e;
    // The image is written whole beside an older one first, then the card
    // stored with a record of it, and only then does the image take the
    // older one's place (archive/CardFiles.h): the card and its image change
    // together, whatever stops or fails.
    CardWithFile change(db, rs, "EEPROM");
    if (const int e = change.WriteFile(path, image))
        return e;
    // The card overwritten is the one of the file written: spelled as its
    // folders are, where cards differ only in letter case.
    const CardValues card = CardAsFiled(VehicleCardValues(boxes, file, tipoee), path);
    const bool edit = overwrite && FindPlate(rs, file, card[0].second.toString(), card[1].second.toString())
                                       == PlateUse::SameVehicle;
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
    // Its folders found in whatever letter case they stand, the file itself
    // at the card's own name.
    const QString path = RowNamedFile(RowFolder(appFolder, 1, card.make, card.model), 1, card.file);
    result.error = StoreImageWithCard(db, rs, path, image, card.overwrite, card.boxes, card.file, card.tipoee,
                                      &result.added, &result.failedFile, &result.cardOutcome);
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
