#include "core/Archives.h"

#include "core/Messaggio.h"

#include "core/Shared.h"
#include "platform/System.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

dao::TableDef VehicleCardTable(const QString& tableName)
{
    using dao::FieldType;
    dao::TableDef t;
    t.Name = tableName;
    t.Fields = {
        {"MARCA", FieldType::Text, 50},       {"MODELLO", FieldType::Text, 50},
        {"ANNO", FieldType::Text, 4},         {"SIGLA_MOTORE", FieldType::Text, 25},
        {"TIPO_CENTR", FieldType::Text, 50},  {"RIDUTTORE", FieldType::Text, 50},
        {"MISCELATORE", FieldType::Text, 50}, {"NOTE", FieldType::Memo, 0},
        {"FILE", FieldType::Text, 10},        {"TIPOEE", FieldType::Text, 1},
    };
    t.Indexes = {
        {"PER_MARCAMOD", {"MARCA", "MODELLO"}, false},
        {"PER_FILE", {"FILE"}, false},
    };
    return t;
}

namespace {

// Archives of the program's own folder already reported as unusable in this
// run: the technician is told once, not at every attempt.
QSet<QString>& reportedArchives()
{
    static QSet<QString> reported;
    return reported;
}

bool isProgramFolder(const QString& folder)
{
    return QDir::cleanPath(QFileInfo(folder).absoluteFilePath())
        == QDir::cleanPath(QFileInfo(S.AppFolder).absoluteFilePath());
}

void reportUnusable(const QString& folder, const QString& path)
{
    if (!isProgramFolder(folder) || reportedArchives().contains(path))
        return;
    reportedArchives().insert(path);
    Tell(Txt(679) + "\n" + QDir::toNativeSeparators(path), Icon::Stop);
}

QString asideName(const QString& basePath)
{
    for (int n = 1; n < 100; ++n) {
        const QString name = basePath + (n == 1 ? QString(".BAD") : QString(".BAD%1").arg(n));
        if (!QFileInfo::exists(name))
            return name;
    }
    return {};
}

bool ensureArchive(const QString& folderArg, const QString& fileName, const QString& table, dao::Database& db)
{
    using dao::Error;
    QString folder = folderArg;
    folder.replace('\\', '/');
    const QString dir = folder + "/ARCHIVI";
    const QString path = dir + "/" + fileName;

    if (!PathExists(dir, 16) && !QDir().mkdir(dir))
        return false;

    Error e = db.CreateDatabase(path);
    if (e == Error::None) {
        e = db.CreateTable(VehicleCardTable(table));
        if (e != Error::None && e != Error::TableExists)
            return false;
        db.Close();
    } else if (e != Error::DatabaseExists) {
        return false;
    }

    // A damaged file is repaired once; if it is still refused, or cannot be
    // repaired, the archive stays unusable for this run.
    bool repaired = false;
    for (;;) {
        e = db.OpenDatabase(path);
        if (e == Error::None)
            e = db.CheckIntegrity();
        if (e != Error::Damaged)
            break;
        db.Close();
        if (repaired || !CompactArchive(path.left(path.size() - 4))) {
            reportUnusable(folder, path);
            return false;
        }
        repaired = true;
    }
    if (e != Error::None)
        return false;

    e = db.AddField(table, {"TIPOEE", dao::FieldType::Text, 1});
    // After a repair that read nothing of the table, the archive starts again
    // empty (the damaged file stays aside). A database holding neither card
    // table is one whose creation was cut short (the file is made before its
    // table): left so, it would stay unusable at every start.
    if (e == Error::NoTable && (repaired || (!db.HasTable("EEPROM") && !db.HasTable("DATI"))))
        e = db.CreateTable(VehicleCardTable(table));
    if (e != Error::None && e != Error::ColumnExists) {
        if (repaired)
            reportUnusable(folder, path);
        return false;
    }
    return true;
}

} // namespace

bool EnsureEepromArchive(const QString& folder, const QString& fileName)
{
    const bool ok = ensureArchive(folder, fileName, "EEPROM", S.ArchiveDb);
    S.ArchiveDb.Close();
    return ok;
}

bool EnsureDataArchive(const QString& folder, const QString& fileName)
{
    const bool ok = ensureArchive(folder, fileName, "DATI", S.DataDb);
    S.DataDb.Close();
    return ok;
}

bool CompactArchive(const QString& basePath)
{
    const QString mdb = basePath + ".MDB";
    const QString rep = basePath + ".REP";
    if (PathExists(rep, 0) && !dao::RemoveDatabaseFile(rep))
        return false;
    bool damaged = false;
    if (dao::CompactDatabase(mdb, rep, {VehicleCardTable("EEPROM"), VehicleCardTable("DATI")}, &damaged)
        != dao::Error::None)
        return false;
    if (!damaged)
        return dao::MoveDatabaseFile(rep, mdb, true);

    const QString aside = asideName(basePath);
    if (aside.isEmpty() || !dao::MoveDatabaseFile(mdb, aside, false)) {
        dao::RemoveDatabaseFile(rep);
        return false;
    }
    if (!dao::MoveDatabaseFile(rep, mdb, false)) {
        dao::MoveDatabaseFile(aside, mdb, false);
        return false;
    }
    return true;
}

void CloseArchives()
{
    S.ArchiveRs.Close();
    S.ArchiveDb.Close();
    S.DataRs.Close();
    S.DataDb.Close();
}

void ForgetReportedArchives()
{
    reportedArchives().clear();
}
