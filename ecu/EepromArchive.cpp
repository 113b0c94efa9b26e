#include "ecu/EepromArchive.h"

#include "archive/ArchiveRows.h"
#include "archive/FileTools.h"
#include "core/Vb.h"
#include "ecu/HexImage.h"
#include "ecu/Infile.h"
#include "ecu/Programma.h"
#include "platform/Dao.h"
#include "platform/Files.h"

#include <QFileInfo>
#include <QFile>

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
                       bool* added, QString* failedFile)
{
    if (added)
        *added = false;
    // Every failure below is the image file's until the card is written.
    if (failedFile)
        *failedFile = path;
    if (path.isEmpty() || QFileInfo(path).isDir())
        return files::kPathAccess;
    if (int e = 0; !MakePath(path, &e))
        return e;
    files::PendingFile fresh;
    if (const int e = fresh.Write(path, image))
        return e;

    // The older image stays in memory until the card is committed, so that
    // a commit refused at the last moment can put it back.
    QByteArray older;
    const bool hadOlder = QFileInfo(path).isFile();
    if (hadOlder) {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            return files::kPermissionDenied;
        older = f.readAll();
        if (f.error() != QFileDevice::NoError)
            return files::kDiskNotReady;
    }

    // A card the disk has no room for is told as a full disk, with the
    // archive's file.
    const auto cardNotStored = [&db, failedFile](dao::Error e) {
        if (failedFile)
            *failedFile = db.Path();
        return e == dao::Error::DiskFull ? files::kDiskFull : kCardNotStored;
    };
    if (const dao::Error e = db.BeginTrans(); e != dao::Error::None)
        return cardNotStored(e);
    bool cardAdded = false;
    dao::Error cardError = dao::Error::None;
    if (!WriteVehicleCard(rs, overwrite, boxes, file, tipoee, &cardAdded, &cardError)) {
        db.Rollback();
        return cardNotStored(cardError);
    }
    // A failed commit leaves the older image (or none) under the name.
    if (const int e = fresh.Commit(true)) {
        db.Rollback();
        if (failedFile)
            *failedFile = path;
        return e;
    }
    if (const dao::Error committed = db.CommitTrans(); committed != dao::Error::None) {
        // The new image must not stay without its card: the older one again.
        if (hadOlder)
            files::WriteFile(path, older);
        else
            files::RemoveFile(path);
        return cardNotStored(committed);
    }
    if (added)
        *added = cardAdded;
    if (failedFile)
        failedFile->clear();
    return 0;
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
                                      &result.added, &result.failedFile);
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
    static const char* const columns[8] = {"MARCA",      "MODELLO",   "ANNO",        "SIGLA_MOTORE",
                                           "TIPO_CENTR", "RIDUTTORE", "MISCELATORE", "NOTE"};
    if (!rs.IsOpen())
        return false;
    const bool edit = overwrite && FindPlate(rs, file, boxes[0], boxes[1]) == PlateUse::SameVehicle;
    if (added)
        *added = false;
    dao::Error e = edit ? rs.Edit() : rs.AddNew();
    for (int i = 0; i < 8 && e == dao::Error::None; ++i)
        e = rs.SetValue(columns[i], boxes[i]);
    if (e == dao::Error::None)
        e = rs.SetValue("FILE", file);
    if (e == dao::Error::None)
        e = rs.SetValue("TIPOEE", QString::number(tipoee));
    if (e == dao::Error::None)
        e = rs.Update();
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
