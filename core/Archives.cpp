#include "core/Archives.h"

#include "core/Messaggio.h"

#include "core/SharedApp.h"
#include "core/SharedArchive.h"
#include "core/SharedProcs.h"
#include "platform/Files.h"
#include "platform/System.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

SHARED_STATE(SharedApp, SharedArchive);

dao::TableDef CardFileJournalTable()
{
    // Where the file goes (its path under ARCHIVI, parts joined by "/"),
    // the card's new values and those it had (Null for a card added).
    return {CardFileTable,
            {{"DOVE", dao::FieldType::Memo, 0}, {"NUOVA", dao::FieldType::Memo, 0}, {"VECCHIA", dao::FieldType::Memo, 0}},
            {}};
}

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

// `fileError`: why the repair could not be written (a full disk is named).
void reportUnusable(const QString& folder, const QString& path, int fileError = 0)
{
    if (!isProgramFolder(folder) || reportedArchives().contains(path))
        return;
    reportedArchives().insert(path);
    Tell(NotWrittenFileText(679, path, fileError), Icon::Stop);
}

QString badName(const QString& basePath, int n)
{
    return basePath + (n == 1 ? QString(".BAD") : QStringLiteral(".BAD%1").arg(n));
}

// Where the damaged original is kept: a .BAD that already holds it (a
// repair stopped after keeping it), else the first free name.
QString asideName(const QString& basePath)
{
    const QString mdb = basePath + ".MDB";
    for (int n = 1; n < 100; ++n)
        if (files::SameContent(mdb, badName(basePath, n)))
            return badName(basePath, n);
    for (int n = 1; n < 100; ++n)
        if (!QFileInfo::exists(badName(basePath, n)) && !QFileInfo(badName(basePath, n)).isSymLink())
            return badName(basePath, n);
    return {};
}

// The last .BAD kept beside the archive (after a repair whose end an
// earlier run did not reach); empty when there is none.
QString lastAside(const QString& basePath)
{
    QString last;
    for (int n = 1; n < 100; ++n)
        if (QFileInfo(badName(basePath, n)).isFile())
            last = badName(basePath, n);
    return last;
}

// Keep the original `mdb`, with its rollback journal, as `aside` too: a
// second name of the same file where the disk allows it, else a copy.
// What is already kept is not done again. 0, or the file error number.
int keepOriginal(const QString& mdb, const QString& aside)
{
    if (!files::SameContent(mdb, aside))
        if (const int e = files::KeepAs(mdb, aside))
            return e;
    const QString journal = mdb + "-journal";
    if (QFileInfo(journal).isFile() && !files::SameContent(journal, aside + "-journal")) {
        if (QFileInfo::exists(aside + "-journal"))
            files::RemoveFile(aside + "-journal");
        return files::KeepAs(journal, aside + "-journal");
    }
    return 0;
}

// Put the complete repaired file `rep` in place of `mdb` in one rename. A
// journal of the original must never be played back onto it: it goes
// first (it is kept with the original's other name). 0, or the file error
// number.
int replaceWithRepaired(const QString& rep, const QString& mdb)
{
    const QString journal = mdb + "-journal";
    if (QFileInfo::exists(journal))
        if (const int e = files::RemoveFile(journal))
            return e;
    return files::RenameFile(rep, mdb, true);
}

// The tables of both archives: a salvage keeps whichever it finds.
std::vector<dao::TableDef> cardTables()
{
    // The journal of card files too: a change a stopped run left is still
    // settled after the repair.
    return {VehicleCardTable("EEPROM"), VehicleCardTable("DATI"), CardFileJournalTable()};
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
    // An archive of an older version, or one repaired, gets its journal of
    // card files now; one that cannot take it gets it with its first card.
    if (!db.HasTable(CardFileTable))
        db.CreateTable(CardFileJournalTable());
    return Error::None;
}

// Compact {basePath}.MDB, or salvage it when it is damaged (or `salvage` is
// set). The new file is built whole as {basePath}.REP. A sound archive is
// then replaced by it in one rename. A damaged one is first kept aside,
// untouched, as .BAD (a second name of the same file), and only then does
// .REP take the place of .MDB, again in one rename: whenever the program
// stops, .MDB is either the original or the repaired archive, and a .REP
// that is complete with the original already kept aside is taken up at the
// next start (takeUpRepair). `aside` gets the name the original is kept
// under after a salvage.
bool repairArchive(const QString& basePath, bool salvage, QString* aside = nullptr, int* fileError = nullptr)
{
    const QString mdb = basePath + ".MDB";
    const QString rep = basePath + ".REP";
    int unused = 0;
    int& error = fileError ? *fileError : unused;
    error = 0;
    // A .REP (and its journal) left by an earlier run is stale.
    if (!dao::RemoveDatabaseFile(rep))
        return false;
    bool damaged = salvage;
    const dao::Error e = salvage ? dao::SalvageDatabase(mdb, rep, cardTables())
                                 : dao::CompactDatabase(mdb, rep, cardTables(), &damaged);
    if (e != dao::Error::None) {
        error = ArchiveWriteError(e);
        return false;
    }
    if (!damaged) {
        if ((error = replaceWithRepaired(rep, mdb)) == 0)
            return true;
        dao::RemoveDatabaseFile(rep);
        return false;
    }

    const QString kept = asideName(basePath);
    if (kept.isEmpty() || (error = keepOriginal(mdb, kept)) != 0 || (error = replaceWithRepaired(rep, mdb)) != 0) {
        dao::RemoveDatabaseFile(rep);
        return false;
    }
    if (aside)
        *aside = kept;
    return true;
}

// A repair that an earlier run did not finish: its .REP is complete once
// the original is kept aside (or, as an older version left it, once the
// original is gone). Then the .REP takes the archive's place and true is
// returned with the name the original is kept under. Any other .REP is
// stale and left for the repair to remove.
bool takeUpRepair(const QString& basePath, QString& aside)
{
    const QString mdb = basePath + ".MDB";
    const QString rep = basePath + ".REP";
    if (!QFileInfo(rep).isFile() || QFileInfo(rep + "-journal").exists())
        return false;
    const QFileInfo original(mdb);
    if (!original.exists() && !original.isSymLink()) {
        if (dao::CheckDatabaseFile(rep) != dao::Error::None || files::RenameFile(rep, mdb, false) != 0)
            return false;
        aside = lastAside(basePath);
        return true;
    }
    for (int n = 1; n < 100; ++n) {
        const QString kept = badName(basePath, n);
        if (!files::SameContent(mdb, kept))
            continue;
        if (dao::CheckDatabaseFile(rep) != dao::Error::None || keepOriginal(mdb, kept) != 0
            || replaceWithRepaired(rep, mdb) != 0)
            return false;
        aside = kept;
        return true;
    }
    return false;
}

int countRows(dao::Database& db, const QString& table)
{
    dao::Recordset rs;
    if (rs.Open(db, table) != dao::Error::None)
        return 0;
    int rows = 0;
    for (rs.MoveFirst(); !rs.Eof(); rs.MoveNext())
        ++rows;
    return rows;
}

// The technician learns of a repair of the program's own archive once,
// when it is done: how many cards it holds now and where the damaged file
// is kept.
void reportRepair(const QString& folder, const QString& path, int cards, const QString& aside)
{
    if (!isProgramFolder(folder))
        return;
    QString text = Txt(830) + "\n" + BoxPathLine(path) + "\n" + Txt(831) + QString::number(cards);
    if (!aside.isEmpty())
        text += "\n" + Txt(832) + "\n" + BoxPathLine(aside);
    Tell(text, Icon::Exclamation);
}

// The file error number of a database that could not be made.
int notMadeError(dao::Error e)
{
    const int error = ArchiveWriteError(e);
    return error == files::kFileErrorOther ? files::kPathAccess : error;
}

bool ensureArchive(const QString& folderArg, const QString& fileName, const QString& table, dao::Database& db,
                   int* notMade)
{
    using dao::Error;
    if (notMade)
        *notMade = 0;
    QString folder = folderArg;
    folder.replace('\\', '/');
    const QString dir = folder + "/ARCHIVI";
    const QString path = dir + "/" + fileName;
    const QString basePath = path.left(path.size() - 4);

    if (!PathExists(dir, 16)) {
        if (const int e = files::MakeFolder(dir)) {
            if (notMade)
                *notMade = e;
            return false;
        }
    }

    // A repair cut short by an earlier run is finished first: its archive
    // must not be made again empty.
    QString aside;
    bool repaired = takeUpRepair(basePath, aside);
    bool salvaged = repaired;

    // An empty file is all that a creation cut short by an older version
    // left: it holds nothing to keep, and is made again.
    const QFileInfo existing(path);
    if (existing.isFile() && !existing.isSymLink() && existing.size() == 0 && !dao::RemoveDatabaseFile(path))
        return false;
    Error e = dao::CreateDatabaseFile(path, {VehicleCardTable(table), CardFileJournalTable()});
    if (e != Error::None && e != Error::DatabaseExists) {
        if (notMade)
            *notMade = notMadeError(e);
        return false;
    }

    // A damaged file is repaired once; if it is still refused, or cannot be
    // repaired, the archive stays unusable for this run. The check only
    // reads, so that a damaged file is set aside exactly as it was.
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
        QString keptAs;
        int notWritten = 0;
        if (repaired || !repairArchive(basePath, opened, &keptAs, &notWritten)) {
            reportUnusable(folder, path, notWritten);
            return false;
        }
        repaired = true;
        salvaged = !keptAs.isEmpty();
        if (salvaged)
            aside = keptAs;
    }
    if (e != Error::None) {
        if (repaired)
            reportUnusable(folder, path);
        return false;
    }
    if (salvaged)
        reportRepair(folder, path, countRows(db, table), aside);
    return true;
}

} // namespace

bool EnsureEepromArchive(const QString& folder, const QString& fileName, int* notMade)
{
    const bool ok = ensureArchive(folder, fileName, "EEPROM", S.ArchiveDb, notMade);
    S.ArchiveDb.Close();
    return ok;
}

bool EnsureDataArchive(const QString& folder, const QString& fileName, int* notMade)
{
    const bool ok = ensureArchive(folder, fileName, "DATI", S.DataDb, notMade);
    S.DataDb.Close();
    return ok;
}

int ArchiveWriteError(dao::Error e, int systemError)
{
    switch (e) {
    case dao::Error::None: return 0;
    case dao::Error::DiskFull: return files::kDiskFull;
    case dao::Error::ReadOnly: return files::kPermissionDenied;
    default: return systemError ? files::ErrorNumber(systemError, QString()) : files::kFileErrorOther;
    }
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
