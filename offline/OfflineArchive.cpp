#include "offline/OfflineArchive.h"

#include "archive/ArchiveRows.h"
#include "archive/CardFiles.h"

#include "core/Archives.h"
#include "core/Paths.h"
#include "core/SharedApp.h"
#include "core/SharedArchive.h"
#include "core/SharedProcs.h"
#include "core/VehicleCard.h"
#include "core/Vb.h"
#include "ecu/HexImage.h"

#include <QFile>
#include <functional>

SHARED_STATE(SharedApp, SharedArchive);

namespace {

// The card of the current row of `rs`, as the editor shows it.
VehicleCard shownCard(dao::Recordset& rs)
{
    VehicleCard card;
    for (int k = 0; k < 9; ++k)
        card.Fields[k] = rs.Text(kVehicleCardColumn[k]);
    card.Tipoee = rs.HasField("TIPOEE") ? rs.Value("TIPOEE") : QVariant();
    return card;
}

// Put ArchiveRs on the card of the listed vehicle (SeekVehicle: the card
// spelled as the line keeps it, else one of the vehicle in another letter
// case) and hand it to `use`. ArchiveRs and ArchiveDb are closed afterwards.
ArchiveLookup findRow(const QString& make, const QString& model, const QString& file,
                      const std::function<void(dao::Recordset&)>& use)
{
    using dao::Error;
    dao::Database& db = S.ArchiveDb;
    dao::Recordset& rs = S.ArchiveRs;

    ArchiveLookup result = ArchiveLookup::Unavailable;
    [&] {
        if (db.OpenDatabase(AppPath("ARCHIVI/ARCHIVIO.MDB")) != Error::None || rs.Open(db, "EEPROM") != Error::None)
            return;
        if (!SeekVehicle(rs, make, model, file)) {
            if (rs.LastError() == Error::None)
                result = ArchiveLookup::NotFound;
            return;
        }
        use(rs);
        result = ArchiveLookup::Found;
    }();
    rs.Close();
    db.Close();
    return result;
}

} // namespace

ArchiveLookup ReadVehicleCard(const QString& make, const QString& model, const QString& file, VehicleCard& card)
{
    return findRow(make, model, file, [&card](dao::Recordset& rs) { card = shownCard(rs); });
}

ArchiveLookup FindVehicleImage(const QString& make, const QString& model, const QString& file, QString& path)
{
    QString cardMake, cardModel, plate;
    const ArchiveLookup found = findRow(make, model, file, [&](dao::Recordset& rs) {
        cardMake = rs.Text("MARCA");
        cardModel = rs.Text("MODELLO");
        plate = rs.Text("FILE");
    });
    CloseArchives();
    path.clear();
    if (found != ArchiveLookup::Found)
        return found;
    // The card's own file, at the spelling the stored row gives: a file of
    // another spelling is another card's, or none's. A part that could lead
    // out of the archive's folder finds nothing.
    path = RowOwnFile(S.AppFolder, 1, cardMake, cardModel, plate);
    if (path.isEmpty() || !PathExists(path, 0))
        return ArchiveLookup::NotFound;
    return ArchiveLookup::Found;
}

ImageRead ReadImageDigits(const QString& path, QByteArray& digits)
{
    return ReadImageFile(path, &digits);
}

ImageOpen OpenVehicleImage(const QString& make, const QString& model, const QString& file, OpenedImage& opened)
{
    QString path;
    switch (FindVehicleImage(make, model, file, path)) {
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
    // read in one look-up with its own file, which is looked for again: it
    // may stand only now, and the card put back may name it otherwise.
    bool placed = false;
    const ArchiveLookup found = findRow(make, model, file, [&](dao::Recordset& rs) {
        path = RowOwnFile(S.AppFolder, 1, rs.Text("MARCA"), rs.Text("MODELLO"), rs.Text("FILE"));
        if (path.isEmpty())
            return;
        placed = true;
        opened.card = shownCard(rs);
        opened.loaded = NoteLoadedCard(rs, path);
    });
    CloseArchives();
    if (found != ArchiveLookup::Found)
        return found == ArchiveLookup::Unavailable ? ImageOpen::Unavailable : ImageOpen::NotFound;
    if (!placed)
        return ImageOpen::NotFound;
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
