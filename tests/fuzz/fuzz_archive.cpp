// Opening damaged archives: any bytes as an archive database go through the
// ensure procedure (check, repair, set aside, bring up to date) and a
// compaction. Whatever the bytes, the result is a sound archive or a
// refusal, and a copy set aside holds the bytes exactly as they were.
#include "core/Archives.h"
#include "core/SharedApp.h"
#include "core/SharedArchive.h"
#include "platform/Dao.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

SHARED_STATE(SharedApp, SharedArchive);

namespace {

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QTemporaryDir dir;
    // A backup destination, not the program's folder: no message boxes.
    S.AppFolder = dir.filePath("PROGRAM");
    const QString folder = dir.filePath("DEST");
    const QString archive = folder + "/ARCHIVI";
    QDir(folder).removeRecursively();
    if (!QDir().mkpath(archive))
        std::abort();
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    {
        QFile f(archive + "/DBEEPROM.MDB");
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            std::abort();
    }

    const bool ready = EnsureEepromArchive(folder, "DBEEPROM.MDB");
    if (QFile::exists(archive + "/DBEEPROM.BAD") && readAll(archive + "/DBEEPROM.BAD") != bytes)
        std::abort();
    if (ready) {
        if (dao::CheckDatabaseFile(archive + "/DBEEPROM.MDB") != dao::Error::None)
            std::abort();
        dao::Database db;
        dao::Recordset rs;
        if (db.OpenDatabase(archive + "/DBEEPROM.MDB") != dao::Error::None || rs.Open(db, "EEPROM") != dao::Error::None)
            std::abort();
        for (const dao::FieldDef& f : VehicleCardTable("EEPROM").Fields)
            if (!rs.HasField(f.Name))
                std::abort();
        if (rs.SetIndex("PER_MARCAMOD") != dao::Error::None || rs.SetIndex("PER_FILE") != dao::Error::None)
            std::abort();
        rs.Close();
        db.Close();
        // A compaction either replaces the archive or leaves it as it was
        // (a sound file may still be one the engine cannot copy).
        const QByteArray before = readAll(archive + "/DBEEPROM.MDB");
        if (!CompactArchive(archive + "/DBEEPROM")
            && (readAll(archive + "/DBEEPROM.MDB") != before || QFile::exists(archive + "/DBEEPROM.REP")))
            std::abort();
    } else if (!QFile::exists(archive + "/DBEEPROM.MDB")) {
        std::abort(); // a refusal leaves the file where it was
    }
    if (S.ArchiveDb.IsOpen())
        std::abort();
    return 0;
}
