#include "offline/OfflineArchive.h"

#include "archive/CardFiles.h"

#include "core/Archives.h"
#include "core/Paths.h"
#include "core/SharedApp.h"
#include "core/SharedArchive.h"
#include "core/SharedProcs.h"
#include "core/Vb.h"
#include "ecu/HexImage.h"

#include <QFile>
#include <functional>

SHARED_STATE(SharedApp, SharedArchive);

namespace {

const char* const kShownCardFields[9] = {"MARCA",     "MODELLO",     "ANNO", "SIGLA_MOTORE", "TIPO_CENTR",
                                         "RIDUTTORE", "MISCELATORE", "NOTE", "FILE"};

QString key(const QString& text)
{
    return vb::Trim(text).toUpper();
}

// Walk table EEPROM in the order of PER_FILE to the first row of the listed
// vehicle and hand it to `use`. ArchiveRs and ArchiveDb are closed afterwards.
ArchiveLookup findRow(const QString& entry, const QString& file, const std::function<void(dao::Recordset&)>& use)
{
    using dao::Error;
    dao::Database& db = S.ArchiveDb;
    dao::Recordset& rs = S.ArchiveRs;
    const QString vehicleKey = entry.toUpper();
    const QString fileKey = key(file);

    ArchiveLookup result = ArchiveLookup::Unavailable;
    [&] {
        if (db.OpenDatabase(AppPath("ARCHIVI/ARCHIVIO.MDB")) != Error::None)
            return;
        if (rs.Open(db, "EEPROM") != Error::None || rs.SetIndex("PER_FILE") != Error::None)
            return;
        // The whole index is walked: a FILE stored with blanks after it
        // sorts apart from the same FILE stored trimmed.
        while (!rs.Eof()) {
            if (key(rs.Text("FILE")) == fileKey
                && key(rs.Text("MARCA")) + " " + key(rs.Text("MODELLO")) == vehicleKey) {
                use(rs);
                result = ArchiveLookup::Found;
                return;
            }
            if (rs.MoveNext() != Error::None)
                return;
        }
        result = ArchiveLookup::NotFound;
    }();
    rs.Close();
    db.Close();
    return result;
}

} // namespace

ArchiveLookup ReadVehicleCard(const QString& entry, const QString& file, VehicleCard& card)
{
    return findRow(entry, file, [&card](dao::Recordset& rs) {
        for (int k = 0; k < 9; ++k)
            card.Fields[k] = rs.Text(kShownCardFields[k]);
        card.Tipoee = rs.HasField("TIPOEE") ? rs.Value("TIPOEE") : QVariant();
    });
}

ArchiveLookup FindVehicleImage(const QString& entry, const QString& file, QString& path)
{
    QString make, model, plate;
    const ArchiveLookup found = findRow(entry, file, [&](dao::Recordset& rs) {
        make = vb::Trim(rs.Text("MARCA"));
        model = vb::Trim(rs.Text("MODELLO"));
        plate = vb::Trim(rs.Text("FILE"));
    });
    CloseArchives();
    if (found != ArchiveLookup::Found)
        return found;
    // The path parts come from the stored row; one that could lead out of
    // the archive's folder finds nothing.
    if (!IsSafePathComponent(plate)) {
        path.clear();
        return ArchiveLookup::NotFound;
    }
    path = PathUnder(S.AppFolder, {"ARCHIVI", "EEPROM", make, model, plate + ".TVO"});
    if (path.isEmpty() || !PathExists(path, 0))
        return ArchiveLookup::NotFound;
    return ArchiveLookup::Found;
}

ImageRead ReadImageDigits(const QString& path, QByteArray& digits)
{
    return ReadImageFile(path, &digits);
}

ImageOpen OpenVehicleImage(const QString& entry, const QString& file, OpenedImage& opened)
{
    QString path;
    switch (FindVehicleImage(entry, file, path)) {
    case ArchiveLookup::Unavailable:
        return ImageOpen::Unavailable;
    case ArchiveLookup::NotFound:
        if (path.isEmpty())
            return ImageOpen::NotFound;
        break; // the card's file may be waiting beside its name
    case ArchiveLookup::Found:
        break;
    }
    const CardFileResult pending = SettlePendingChange(AppPath("ARCHIVI/ARCHIVIO.MDB"), "EEPROM", path);
    if (!pending.stored()) {
        opened.error = pending.error;
        opened.failedFile = pending.failedFile;
        return ImageOpen::Waiting;
    }
    // The card as the settling left it (put back, when its file was lost),
    // read with its file, which is looked for again: it may stand only now.
    if (FindVehicleImage(entry, file, path) == ArchiveLookup::Unavailable)
        return ImageOpen::Unavailable;
    if (path.isEmpty())
        return ImageOpen::NotFound;
    const ArchiveLookup found = findRow(entry, file, [&](dao::Recordset& rs) {
        for (int k = 0; k < 9; ++k)
            opened.card.Fields[k] = rs.Text(kShownCardFields[k]);
        opened.card.Tipoee = rs.HasField("TIPOEE") ? rs.Value("TIPOEE") : QVariant();
        opened.loaded = NoteLoadedCard(rs, path);
    });
    CloseArchives();
    if (found != ArchiveLookup::Found)
        return found == ArchiveLookup::Unavailable ? ImageOpen::Unavailable : ImageOpen::NotFound;
    const files::LoadedFile& f = opened.loaded.file;
    if (!f.present)
        return ImageOpen::NotFound;
    if (f.error) {
        opened.error = f.error;
        return ImageOpen::NotRead;
    }
    opened.read = ParseImageFile(f.bytes, &opened.digits);
    return opened.read == ImageRead::Ok ? ImageOpen::Opened : ImageOpen::NotRead;
}
