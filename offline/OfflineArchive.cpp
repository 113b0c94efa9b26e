#include "offline/OfflineArchive.h"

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

const char* const kCardFields[9] = {"MARCA",      "MODELLO",     "ANNO", "SIGLA_MOTORE", "TIPO_CENTR",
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
            card.Fields[k] = rs.Text(kCardFields[k]);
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
