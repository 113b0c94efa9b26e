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

// The card tables of both archives: a salvage keeps whichever it finds.
std::vector<dao::TableDef> cardTables()
{
    return {VehicleCardTable("EEPROM"), VehicleCardTable("DATI")};
}

bool isIndexKey(const dao::TableDef& def, const QString& field)
{
    for (const dao::IndexDef& index : def.Indexes)
        if (index.Fields.contains(field, Qt::CaseInsensitive))
            return true;
    return false;
}

// Bring the card table of an open archive up to date. A missing column that
// no index needs (TIPOEE of the older layout, or any other) is added, the
// rows already there holding Null in it; a table that lacks an index column
// has lost that index with it and counts as damaged, as does one whose
// index is missing.
dao::Error completeCardTable(dao::Database& db, const QString& table, bool repaired)
{
    using dao::Error;
    if (!db.HasTable(table)) {
        // After a repair that read nothing of the table, the archive starts
        // again empty (the damaged file stays aside). A database holding
        // neither card table is one whose creation was cut short (by an
        // older version, which made the file before its table): left so, it
        // would stay unusable at every start.
        if (repaired || (!db.HasTable("EEPROM") && !db.HasTable("DATI")))
            return db.CreateTable(VehicleCardTable(table));
        return Error::NoTable;
    }
    // Everything that makes the archive count as damaged is found before
    // anything is written, so that it is set aside exactly as it was.
    const dao::TableDef card = VehicleCardTable(table);
    std::vector<dao::FieldDef> missing;
    {
        dao::Recordset rs;
        if (const Error e = rs.Open(db, table); e != Error::None)
            return e;
        const QStringList present = rs.FieldNames();
        for (const dao::FieldDef& field : card.Fields) {
            if (present.contains(field.Name, Qt::CaseInsensitive))
                continue;
            if (isIndexKey(card, field.Name))
                return Error::Damaged;
            missing.push_back(field);
        }
        // The lists find the cards through the two indexes: a table whose
        // index cannot be found any more is no better than one without its
        // column.
        for (const dao::IndexDef& index : card.Indexes) {
            const Error e = rs.SetIndex(index.Name);
            if (e == Error::NoIndex)
                return Error::Damaged;
            if (e != Error::None)
                return e;
        }
    }
    for (const dao::FieldDef& field : missing) {
        const Error e = db.AddField(table, field);
        if (e != Error::None && e != Error::ColumnExists)
            return e;
    }
    return Error::None;
}

// Compact {basePath}.MDB, or salvage it when it is damaged (or `salvage` is
// set): the salvaged rows go into a new file and the original, with its
// rollback journal, is set aside untouched.
bool repairArchive(const QString& basePath, bool salvage)
{
    const QString mdb = basePath + ".MDB";
    const QString rep = basePath + ".REP";
    // A .REP (and its journal) left by an earlier run is stale.
    if (!dao::RemoveDatabaseFile(rep))
        return false;
    bool damaged = salvage;
    const dao::Error e = salvage ? dao::SalvageDatabase(mdb, rep, cardTables())
                                 : dao::CompactDatabase(mdb, rep, cardTables(), &damaged);
    if (e != dao::Error::None)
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

bool ensureArchive(const QString& folderArg, const QString& fileName, const QString& table, dao::Database& db)
{
    using dao::Error;
    QString folder = folderArg;
    folder.replace('\\', '/');
    const QString dir = folder + "/ARCHIVI";
    const QString path = dir + "/" + fileName;
    const QString basePath = path.left(path.size() - 4);

    if (!PathExists(dir, 16) && !QDir().mkdir(dir))
        return false;

    // An empty file is all that a creation cut short by an older version
    // left: it holds nothing to keep, and is made again.
    const QFileInfo existing(path);
    if (existing.isFile() && !existing.isSymLink() && existing.size() == 0 && !dao::RemoveDatabaseFile(path))
        return false;
    Error e = dao::CreateDatabaseFile(path, {VehicleCardTable(table)});
    if (e != Error::None && e != Error::DatabaseExists)
        return false;

    // A damaged file is repaired once; if it is still refused, or cannot be
    // repaired, the archive stays unusable for this run. The check only
    // reads, so that a damaged file is set aside exactly as it was.
    bool repaired = false;
    for (;;) {
        e = dao::CheckDatabaseFile(path);
        if (e == Error::None)
            e = db.OpenDatabase(path);
        const bool opened = e == Error::None;
        if (opened)
            e = completeCardTable(db, table, repaired);
        if (e != Error::Damaged)
            break;
        db.Close();
        if (repaired || !repairArchive(basePath, opened)) {
            reportUnusable(folder, path);
            return false;
        }
        repaired = true;
    }
    if (e != Error::None) {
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
    return repairArchive(basePath, false);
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
