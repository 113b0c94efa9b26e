// The archive databases: creation, upgrade, repair; the vehicle lists.
#include "app/Startup.h"
#include "core/ArchiveLists.h"
#include "core/Archives.h"
#include "core/Messaggio.h"
#include "core/SharedApp.h"
#include "core/SharedArchive.h"
#include "core/SharedProcs.h"
#include "core/Windows.h"
#include "platform/Files.h"
#include "support/TestEnv.h"
#include "support/WindowFit.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QLabel>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <csignal>
#include <cstdio>
#include <functional>

namespace {
namespace TAVO_TEST_FILE {

SHARED_STATE(SharedApp, SharedArchive);

using dao::Error;

namespace {

struct Card {
    QVariant make, model, file, type;
};

void addCards(const QString& path, const QString& table, const std::vector<Card>& cards)
{
    dao::Database db;
    ASSERT_EQ(db.OpenDatabase(path), Error::None) << path.toStdString();
    dao::Recordset rs;
    ASSERT_EQ(rs.Open(db, table), Error::None);
    for (const Card& c : cards) {
        ASSERT_EQ(rs.AddNew(), Error::None);
        ASSERT_EQ(rs.SetValue("MARCA", c.make), Error::None);
        ASSERT_EQ(rs.SetValue("MODELLO", c.model), Error::None);
        if (rs.HasField("FILE")) {
            ASSERT_EQ(rs.SetValue("FILE", c.file), Error::None);
        }
        if (rs.HasField("TIPOEE")) {
            ASSERT_EQ(rs.SetValue("TIPOEE", c.type), Error::None);
        }
        ASSERT_EQ(rs.Update(), Error::None) << rs.LastMessage().toStdString();
    }
}

// An archive made with the table `def` (a layout other than the program's
// own, or a damaged one) and holding `cards`; its folder is made too.
void writeArchive(const QString& mdb, const dao::TableDef& def, const std::vector<Card>& cards)
{
    QDir().mkpath(QFileInfo(mdb).path());
    ASSERT_EQ(dao::CreateDatabaseFile(mdb, {def}), Error::None);
    addCards(mdb, def.Name, cards);
}

int countRows(const QString& path, const QString& table)
{
    dao::Database db;
    if (db.OpenDatabase(path) != Error::None)
        return -1;
    dao::Recordset rs;
    if (rs.Open(db, table) != Error::None)
        return -1;
    int n = 0;
    while (!rs.Eof() && rs.MoveNext() == Error::None)
        ++n;
    return n;
}

// An archive of `rows` vehicles with long notes, so that it spans many pages.
void writeBigArchive(const TestEnv& env, int rows)
{
    ASSERT_TRUE(EnsureEepromArchive(env.folder(), "ARCHIVIO.MDB"));
    dao::Database db;
    ASSERT_EQ(db.OpenDatabase(env.path("ARCHIVI/ARCHIVIO.MDB")), Error::None);
    dao::Recordset rs;
    ASSERT_EQ(rs.Open(db, "EEPROM"), Error::None);
    for (int i = 0; i < rows; ++i) {
        ASSERT_EQ(rs.AddNew(), Error::None);
        rs.SetValue("MARCA", QString("MAKE%1").arg(i % 17));
        rs.SetValue("MODELLO", QString("MODEL%1").arg(i));
        rs.SetValue("NOTE", QString(600, QChar('a' + i % 26)));
        rs.SetValue("FILE", QString("P%1").arg(i));
        ASSERT_EQ(rs.Update(), Error::None);
    }
}

// Answers every message box that opens while it lives, noting its text.
class BoxWatcher {
public:
    BoxWatcher()
    {
        SetMessageAnswerer({}); // the real boxes, answered below
        timer_.setInterval(20);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            if (auto* box = FindWindow<Messaggio>(); box && box->isVisible()) {
                texts << box->Segnalazione->text();
                box->TastoOK->click();
            }
        });
        timer_.start();
    }
    QStringList texts;

private:
    QTimer timer_;
};

QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeBytes(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// The one box that tells of a repair: the archive, the cards it holds now
// and where the damaged file is kept, each path fitted to the box.
void expectRepairReport(const QString& text, const QString& archive, int cards, const QString& aside)
{
    const QStringList lines = text.split('\n');
    ASSERT_EQ(lines.size(), 5) << text.toStdString();
    EXPECT_EQ(lines[0], Txt(830));
    expectPathLine(BoxRoom(), lines[1], "", "", archive);
    EXPECT_EQ(lines[2], Txt(831) + QString::number(cards));
    EXPECT_EQ(lines[3], Txt(832));
    expectPathLine(BoxRoom(), lines[4], "", "", aside);
}

} // namespace

TEST(EnsureArchives, FirstStartCreatesBothAndASecondStartChangesNothing)
{
    TestEnv env;
    BoxWatcher boxes;
    EXPECT_TRUE(EnsureEepromArchive(S.AppFolder, "ARCHIVIO.MDB"));
    EXPECT_TRUE(EnsureDataArchive(S.AppFolder, "ARCHDATI.MDB"));
    EXPECT_FALSE(S.ArchiveDb.IsOpen());
    EXPECT_FALSE(S.DataDb.IsOpen());

    const QStringList fields = {"MARCA", "MODELLO",   "ANNO", "SIGLA_MOTORE", "TIPO_CENTR",
                                "RIDUTTORE", "MISCELATORE", "NOTE", "FILE",  "TIPOEE"};
    const QList<int> sizes = {50, 50, 4, 25, 50, 50, 50, 0, 10, 1};
    for (auto [file, table, other] : {std::tuple{"ARCHIVIO.MDB", "EEPROM", "DATI"},
                                      std::tuple{"ARCHDATI.MDB", "DATI", "EEPROM"}}) {
        SCOPED_TRACE(file);
        dao::Database db;
        ASSERT_EQ(db.OpenDatabase(env.path(QString("ARCHIVI/") + file)), Error::None);
        EXPECT_FALSE(db.HasTable(other));
        dao::Recordset rs;
        ASSERT_EQ(rs.Open(db, table), Error::None);
        EXPECT_TRUE(rs.Eof() && rs.Bof());
        EXPECT_EQ(rs.FieldNames(), fields);
        for (int i = 0; i < fields.size(); ++i)
            EXPECT_EQ(rs.FieldSize(fields[i]), sizes[i]) << fields[i].toStdString();
        ASSERT_EQ(rs.SetIndex("PER_MARCAMOD"), Error::None);
        EXPECT_EQ(rs.Seek(dao::SeekOp::Equal, {"A", "B"}), Error::None);
        ASSERT_EQ(rs.SetIndex("PER_FILE"), Error::None);
        EXPECT_EQ(rs.Seek(dao::SeekOp::Equal, {"A", "B"}), Error::InvalidOperation); // one field
    }

    addCards(env.path("ARCHIVI/ARCHIVIO.MDB"), "EEPROM", {{"FIAT", "UNO", "AB1", "0"}});
    const QByteArray eeprom = fileBytes(env.path("ARCHIVI/ARCHIVIO.MDB"));
    const QByteArray data = fileBytes(env.path("ARCHIVI/ARCHDATI.MDB"));
    EXPECT_TRUE(EnsureEepromArchive(S.AppFolder, "ARCHIVIO.MDB"));
    EXPECT_TRUE(EnsureDataArchive(S.AppFolder, "ARCHDATI.MDB"));
    EXPECT_EQ(fileBytes(env.path("ARCHIVI/ARCHIVIO.MDB")), eeprom);
    EXPECT_EQ(fileBytes(env.path("ARCHIVI/ARCHDATI.MDB")), data);
    EXPECT_EQ(QDir(env.path("ARCHIVI")).entryList(QDir::Files), QStringList({"ARCHDATI.MDB", "ARCHIVIO.MDB"}));
    EXPECT_TRUE(boxes.texts.isEmpty());
}

TEST(EnsureArchives, BackupDestinationGetsItsFolderAndDatabases)
{
    TestEnv env;
    const QString dest = env.path("USB");
    ASSERT_TRUE(QDir().mkpath(dest));
    EXPECT_TRUE(EnsureEepromArchive(dest, "DBEEPROM.MDB"));
    EXPECT_TRUE(EnsureDataArchive(dest, "DBDATI.MDB"));
    EXPECT_EQ(countRows(dest + "/ARCHIVI/DBEEPROM.MDB", "EEPROM"), 0);
    EXPECT_EQ(countRows(dest + "/ARCHIVI/DBDATI.MDB", "DATI"), 0);
    // Only one level is made: a destination that does not exist fails.
    EXPECT_FALSE(EnsureEepromArchive(env.path("NO/SUCH"), "DBEEPROM.MDB"));
    EXPECT_FALSE(QFileInfo::exists(env.path("NO")));
}

TEST(EnsureArchives, OlderLayoutGainsTipoeeWithOldRowsNull)
{
    TestEnv env;
    dao::TableDef old = VehicleCardTable("EEPROM");
    old.Fields.pop_back();
    {
        dao::Database db;
        QDir().mkpath(env.path("ARCHIVI"));
        ASSERT_EQ(db.CreateDatabase(env.path("ARCHIVI/ARCHIVIO.MDB")), Error::None);
        ASSERT_EQ(db.CreateTable(old), Error::None);
    }
    addCards(env.path("ARCHIVI/ARCHIVIO.MDB"), "EEPROM", {{"FIAT", "UNO", "AB1", {}}, {"ALFA", "147", "CD2", {}}});

    EXPECT_TRUE(EnsureEepromArchive(S.AppFolder, "ARCHIVIO.MDB"));

    dao::Database db;
    ASSERT_EQ(db.OpenDatabase(env.path("ARCHIVI/ARCHIVIO.MDB")), Error::None);
    dao::Recordset rs;
    ASSERT_EQ(rs.Open(db, "EEPROM"), Error::None);
    EXPECT_EQ(rs.FieldNames().last(), "TIPOEE");
    EXPECT_EQ(rs.FieldSize("TIPOEE"), 1);
    ASSERT_EQ(rs.SetIndex("PER_MARCAMOD"), Error::None);
    EXPECT_EQ(rs.Text("FILE"), "CD2");
    EXPECT_FALSE(rs.Value("TIPOEE").isValid());
    ASSERT_EQ(rs.MoveNext(), Error::None);
    EXPECT_FALSE(rs.Value("TIPOEE").isValid());
    ASSERT_EQ(rs.Edit(), Error::None);
    EXPECT_EQ(rs.SetValue("TIPOEE", "12"), Error::TooLong);
    EXPECT_EQ(rs.SetValue("TIPOEE", "6"), Error::None);
    EXPECT_EQ(rs.Update(), Error::None);
}

TEST(EnsureArchives, DatabaseWithoutItsTableOrHeldElsewhereIsLeftAlone)
{
    TestEnv env;
    BoxWatcher boxes;
    // A database whose only table is DATI: EEPROM is not made in it.
    QDir().mkpath(env.path("ARCHIVI"));
    {
        dao::Database db;
        ASSERT_EQ(db.CreateDatabase(env.path("ARCHIVI/ARCHIVIO.MDB")), Error::None);
        ASSERT_EQ(db.CreateTable(VehicleCardTable("DATI")), Error::None);
    }
    addCards(env.path("ARCHIVI/ARCHIVIO.MDB"), "DATI", {{"FIAT", "UNO", "AB1", "0"}});
    const QByteArray before = fileBytes(env.path("ARCHIVI/ARCHIVIO.MDB"));
    EXPECT_FALSE(EnsureEepromArchive(S.AppFolder, "ARCHIVIO.MDB"));
    EXPECT_EQ(fileBytes(env.path("ARCHIVI/ARCHIVIO.MDB")), before);
    EXPECT_FALSE(S.ArchiveDb.IsOpen());

    // A database another program holds: the opening fails, silently.
    ASSERT_TRUE(EnsureDataArchive(S.AppFolder, "ARCHDATI.MDB"));
    dao::Database holder;
    ASSERT_EQ(holder.OpenDatabase(env.path("ARCHIVI/ARCHDATI.MDB")), Error::None);
    EXPECT_FALSE(EnsureDataArchive(S.AppFolder, "ARCHDATI.MDB"));
    holder.Close();
    EXPECT_TRUE(EnsureDataArchive(S.AppFolder, "ARCHDATI.MDB"));
    EXPECT_TRUE(boxes.texts.isEmpty());
}

TEST(EnsureArchives, DatabaseWhoseCreationWasCutShortGetsItsTable)
{
    TestEnv env;
    BoxWatcher boxes;
    QDir().mkpath(env.path("ARCHIVI"));
    for (const char* file : {"ARCHIVIO.MDB", "ARCHDATI.MDB"}) {
        dao::Database db;
        ASSERT_EQ(db.CreateDatabase(env.path(QString("ARCHIVI/") + file)), Error::None);
    }
    EXPECT_TRUE(EnsureEepromArchive(S.AppFolder, "ARCHIVIO.MDB"));
    EXPECT_TRUE(EnsureDataArchive(S.AppFolder, "ARCHDATI.MDB"));
    addCards(env.path("ARCHIVI/ARCHIVIO.MDB"), "EEPROM", {{"FIAT", "UNO", "AB1", "0"}});
    addCards(env.path("ARCHIVI/ARCHDATI.MDB"), "DATI", {{"FIAT", "UNO", "AB1", "0"}});
    EXPECT_TRUE(boxes.texts.isEmpty());
}

TEST(EnsureArchives, DamagedFilesAreSalvagedAndTheOriginalKeptAside)
{
    struct Case {
        const char* name;
        std::function<QByteArray(const QByteArray&)> damage;
        bool someRowsSurvive;
    };
    const Case cases[] = {
        {"garbage", [](const QByteArray&) { return QByteArray(8192, '\x5a'); }, false},
        {"cut inside the first page", [](const QByteArray& b) { return b.left(833); }, false},
        {"truncated", [](const QByteArray& b) { return b.left(b.size() * 6 / 10 / 4096 * 4096 + 100); }, true},
        {"page overwritten",
         [](const QByteArray& b) {
             QByteArray d = b;
             const int page = static_cast<int>(d.size() / 4096 / 2);
             d.replace(page * 4096, 4096, QByteArray(4096, '\xff'));
             return d;
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestEnv env;
        BoxWatcher boxes;
        writeBigArchive(env, 300);
        const QString mdb = env.path("ARCHIVI/ARCHIVIO.MDB");
        const QByteArray damaged = c.damage(fileBytes(mdb));
        writeBytes(mdb, damaged);
        writeBytes(env.path("ARCHIVI/ARCHIVIO.REP"), "stale"); // left by an earlier run
        EXPECT_TRUE(EnsureEepromArchive(S.AppFolder, "ARCHIVIO.MDB"));
        EXPECT_EQ(dao::CheckDatabaseFile(mdb), Error::None);
        EXPECT_EQ(fileBytes(env.path("ARCHIVI/ARCHIVIO.BAD")), damaged);
        EXPECT_FALSE(QFileInfo::exists(env.path("ARCHIVI/ARCHIVIO.REP")));
        const int rows = countRows(mdb, "EEPROM");
        if (c.someRowsSurvive) {
            EXPECT_GT(rows, 0);
            EXPECT_LT(rows, 300);
        } else {
            EXPECT_EQ(rows, 0);
        }
        // The technician is told, also when nothing could be saved.
        ASSERT_EQ(boxes.texts.size(), 1);
        expectRepairReport(boxes.texts[0], mdb, rows, env.path("ARCHIVI/ARCHIVIO.BAD"));
        // The repaired archive is current and works.
        addCards(mdb, "EEPROM", {{"NEW", "CAR", "N1", "5"}});
        EXPECT_EQ(countRows(mdb, "EEPROM"), rows + 1);
        EXPECT_TRUE(EnsureEepromArchive(S.AppFolder, "ARCHIVIO.MDB"));
        EXPECT_EQ(boxes.texts.size(), 1) << "told once";

        // A second damage keeps the first copy and sets the new one beside it.
        writeBytes(mdb, "not a database either");
        EXPECT_TRUE(EnsureEepromArchive(S.AppFolder, "ARCHIVIO.MDB"));
        EXPECT_EQ(fileBytes(env.path("ARCHIVI/ARCHIVIO.BAD")), damaged);
        EXPECT_EQ(fileBytes(env.path("ARCHIVI/ARCHIVIO.BAD2")), QByteArray("not a database either"));
        ASSERT_EQ(boxes.texts.size(), 2);
        expectRepairReport(boxes.texts[1], mdb, 0, env.path("ARCHIVI/ARCHIVIO.BAD2"));
    }
}

// A repair in a program folder longer than the box is wide: the archive
// and the file kept are named fitted to the box.
TEST(EnsureArchives, ARepairInALongFolderNamesItsFilesFittedToTheBox)
{
    TestEnv env;
    BoxWatcher boxes;
    S.AppFolder = env.path("workshop programs/" + QString(60, 'p'));
    const QString mdb = S.AppFolder + "/ARCHIVI/ARCHIVIO.MDB";
    writeBytes(mdb, "not a database");
    EXPECT_TRUE(EnsureEepromArchive(S.AppFolder, "ARCHIVIO.MDB"));
    ASSERT_EQ(boxes.texts.size(), 1);
    expectRepairReport(boxes.texts[0], mdb, 0, S.AppFolder + "/ARCHIVI/ARCHIVIO.BAD");
    EXPECT_TRUE(boxes.texts[0].contains(QChar(0x2026))) << "paths longer than the box";
}

TEST(EnsureArchives, DamagedFileIsSetAsideWithItsJournalByteForByte)
{
    TestEnv env;
    BoxWatcher boxes;
    const QString mdb = env.path("ARCHIVI/ARCHIVIO.MDB");
    writeBigArchive(env, 40);
    const QByteArray damaged = fileBytes(mdb).left(833);
    const QByteArray journal = QByteArray(600, '\x17').prepend(QByteArray("\xd9\xd5\x05\xf9\x20\xa1\x63\xd7", 8));
    writeBytes(mdb, damaged);
    writeBytes(mdb + "-journal", journal);
    EXPECT_TRUE(EnsureEepromArchive(S.AppFolder, "ARCHIVIO.MDB"));
    EXPECT_EQ(fileBytes(env.path("ARCHIVI/ARCHIVIO.BAD")), damaged);
    EXPECT_EQ(fileBytes(env.path("ARCHIVI/ARCHIVIO.BAD-journal")), journal);
    EXPECT_FALSE(QFileInfo::exists(mdb + "-journal"));
    EXPECT_EQ(countRows(mdb, "EEPROM"), 0);
    ASSERT_EQ(boxes.texts.size(), 1);
    expectRepairReport(boxes.texts[0], mdb, 0, env.path("ARCHIVI/ARCHIVIO.BAD"));
}

// Damage that only shows once the archive is opened. Opening must write
// nothing, so that the original is set aside exactly as it was, and the
// repaired archive has every card column and the cards.
TEST(EnsureArchives, DamageFoundAfterOpeningLeavesTheOriginalUntouched)
{
    struct Case {
        const char* name;
        std::function<void(dao::TableDef&)> layout;
        std::function<void(const QString& mdb)> damage;
    };
    const Case cases[] = {
        // A header whose page count is not to be trusted (the change counter
        // and the count's own stamp differ, as another writer may leave
        // them) is put right by the engine at its first write; the table
        // has lost an index.
        {"stale header",
         [](dao::TableDef& def) { def.Indexes.erase(def.Indexes.begin()); },
         [](const QString& mdb) {
             QByteArray bytes = fileBytes(mdb);
             ASSERT_GE(bytes.size(), 100);
             bytes[28] = '\x0c'; // page count far beyond the file
             bytes[95] = static_cast<char>(bytes[95] + 1); // its stamp no longer the counter
             writeBytes(mdb, bytes);
         }},
        // A schema entry whose statement names the table otherwise than the
        // entry is filed under: the engine reports the missing column of
        // the older layout added and adds nothing.
        {"table named otherwise",
         [](dao::TableDef& def) { def.Fields.pop_back(); },
         [](const QString& mdb) {
             sqlite3* raw = nullptr;
             ASSERT_EQ(sqlite3_open(mdb.toUtf8().constData(), &raw), SQLITE_OK);
             const char* sql = "PRAGMA writable_schema = ON;"
                               "UPDATE sqlite_master SET sql = replace(sql, '\"EEPROM\" (', '\"eEPROM\" (') "
                               "WHERE type = 'table';";
             EXPECT_EQ(sqlite3_exec(raw, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(raw);
             sqlite3_close(raw);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestEnv env;
        BoxWatcher boxes;
        dao::TableDef def = VehicleCardTable("EEPROM");
        c.layout(def);
        const QString mdb = env.path("ARCHIVI/ARCHIVIO.MDB");
        ASSERT_NO_FATAL_FAILURE(writeArchive(mdb, def, {{"FIAT", "UNO", "AB1", "0"}, {"ALFA", "147", "CD2", "1"}}));
        ASSERT_NO_FATAL_FAILURE(c.damage(mdb));
        const QByteArray original = fileBytes(mdb);
        {
            dao::Database db;
            ASSERT_EQ(db.OpenDatabase(mdb), Error::None);
        }
        ASSERT_EQ(fileBytes(mdb), original) << "opening wrote to the file";

        EXPECT_TRUE(EnsureEepromArchive(S.AppFolder, "ARCHIVIO.MDB"));
        EXPECT_EQ(fileBytes(env.path("ARCHIVI/ARCHIVIO.BAD")), original);
        {
            dao::Database db;
            ASSERT_EQ(db.OpenDatabase(mdb), Error::None);
            dao::Recordset rs;
            ASSERT_EQ(rs.Open(db, "EEPROM"), Error::None);
            for (const dao::FieldDef& f : VehicleCardTable("EEPROM").Fields)
                EXPECT_TRUE(rs.HasField(f.Name)) << f.Name.toStdString();
            ASSERT_EQ(rs.SetIndex("PER_MARCAMOD"), Error::None);
            EXPECT_EQ(rs.Text("FILE"), "CD2");
        }
        ASSERT_EQ(boxes.texts.size(), 1);
        expectRepairReport(boxes.texts[0], mdb, 2, env.path("ARCHIVI/ARCHIVIO.BAD"));
    }
}

TEST(EnsureArchives, WriterStoppedHalfWayIsRolledBackNotSetAside)
{
    TestEnv env;
    BoxWatcher boxes;
    writeBigArchive(env, 200);
    const QString mdb = env.path("ARCHIVI/ARCHIVIO.MDB");
    const QString copy = env.path("ARCHIVI/COPY.MDB");
    // A writer whose changes already reach the file is stopped half-way:
    // the file and its hot journal are what it leaves.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(mdb.toUtf8().constData(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "PRAGMA cache_size = 2; BEGIN; UPDATE EEPROM SET NOTE = 'x';", nullptr, nullptr,
                           nullptr),
              SQLITE_OK);
    ASSERT_TRUE(QFile::copy(mdb, copy));
    ASSERT_TRUE(QFile::copy(mdb + "-journal", copy + "-journal"));
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    ASSERT_EQ(sqlite3_close(db), SQLITE_OK);
    ASSERT_NE(fileBytes(copy), fileBytes(mdb)) << "the copy holds half-written pages";
    ASSERT_TRUE(dao::RemoveDatabaseFile(mdb));
    ASSERT_TRUE(dao::MoveDatabaseFile(copy, mdb, false));

    EXPECT_TRUE(EnsureEepromArchive(S.AppFolder, "ARCHIVIO.MDB"));
    EXPECT_FALSE(QFileInfo::exists(env.path("ARCHIVI/ARCHIVIO.BAD")));
    dao::Database check;
    ASSERT_EQ(check.OpenDatabase(mdb), Error::None);
    dao::Recordset rs;
    ASSERT_EQ(rs.Open(check, "EEPROM"), Error::None);
    int rows = 0;
    for (; !rs.Eof(); rs.MoveNext(), ++rows)
        ASSERT_EQ(rs.Text("NOTE").size(), 600) << "row " << rows << " as before the stopped change";
    EXPECT_EQ(rows, 200);
    EXPECT_TRUE(boxes.texts.isEmpty());
}

TEST(EnsureArchives, CreationCutShortLeavesNoEmptyFileOrJournalBehind)
{
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, QByteArray>> files;
    };
    const Case cases[] = {
        // What an older version left: the file made, its header not yet.
        {"empty file and journal", {{"ARCHIVIO.MDB", {}}, {"ARCHIVIO.MDB-journal", QByteArray(512, '\0')}}},
        {"empty file", {{"ARCHIVIO.MDB", {}}}},
        // What a creation under the temporary name leaves.
        {"temporary file", {{"ARCHIVIO.MDB.NEW", {}}, {"ARCHIVIO.MDB.NEW-journal", QByteArray(512, '\1')}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestEnv env;
        BoxWatcher boxes;
        for (const auto& [name, bytes] : c.files)
            writeBytes(env.path(QString("ARCHIVI/") + name), bytes);
        EXPECT_TRUE(EnsureEepromArchive(S.AppFolder, "ARCHIVIO.MDB"));
        EXPECT_EQ(QDir(env.path("ARCHIVI")).entryList(QDir::Files), QStringList({"ARCHIVIO.MDB"}));
        addCards(env.path("ARCHIVI/ARCHIVIO.MDB"), "EEPROM", {{"FIAT", "UNO", "AB1", "0"}});
        EXPECT_TRUE(boxes.texts.isEmpty());
    }
}

TEST(EnsureArchives, MissingCardColumnsAreAddedOrTheArchiveIsRepaired)
{
    // Columns no index needs are added, as TIPOEE of the older layout.
    {
        TestEnv env;
        BoxWatcher boxes;
        dao::TableDef partial = VehicleCardTable("DATI");
        std::erase_if(partial.Fields, [](const dao::FieldDef& f) { return f.Name == "ANNO" || f.Name == "NOTE"; });
        const QString mdb = env.path("ARCHIVI/ARCHDATI.MDB");
        ASSERT_NO_FATAL_FAILURE(writeArchive(mdb, partial, {{"FIAT", "UNO", "AB1", "0"}}));
        EXPECT_TRUE(EnsureDataArchive(S.AppFolder, "ARCHDATI.MDB"));
        dao::Database db;
        ASSERT_EQ(db.OpenDatabase(mdb), Error::None);
        dao::Recordset rs;
        ASSERT_EQ(rs.Open(db, "DATI"), Error::None);
        EXPECT_EQ(rs.FieldNames().mid(rs.FieldNames().size() - 2), QStringList({"ANNO", "NOTE"}));
        EXPECT_EQ(rs.FieldSize("ANNO"), 4);
        EXPECT_EQ(rs.Text("FILE"), "AB1");
        EXPECT_FALSE(rs.Value("NOTE").isValid());
        EXPECT_FALSE(QFileInfo::exists(env.path("ARCHIVI/ARCHDATI.BAD")));
        EXPECT_TRUE(boxes.texts.isEmpty());
    }
    // A table without an index column lost that index with it: the archive
    // is repaired as a damaged one, its rows kept, the original set aside.
    {
        TestEnv env;
        BoxWatcher boxes;
        dao::TableDef partial = VehicleCardTable("EEPROM");
        std::erase_if(partial.Fields, [](const dao::FieldDef& f) { return f.Name == "FILE"; });
        partial.Indexes.pop_back();
        const QString mdb = env.path("ARCHIVI/ARCHIVIO.MDB");
        ASSERT_NO_FATAL_FAILURE(writeArchive(mdb, partial, {{"FIAT", "UNO", {}, "0"}, {"ALFA", "147", {}, "1"}}));
        const QByteArray original = fileBytes(mdb);
        EXPECT_TRUE(EnsureEepromArchive(S.AppFolder, "ARCHIVIO.MDB"));
        EXPECT_EQ(fileBytes(env.path("ARCHIVI/ARCHIVIO.BAD")), original);
        EXPECT_EQ(countRows(mdb, "EEPROM"), 2);
        dao::Database db;
        ASSERT_EQ(db.OpenDatabase(mdb), Error::None);
        dao::Recordset rs;
        ASSERT_EQ(rs.Open(db, "EEPROM"), Error::None);
        EXPECT_EQ(rs.FieldNames().size(), 10);
        ASSERT_EQ(rs.SetIndex("PER_FILE"), Error::None);
        ASSERT_EQ(rs.SetIndex("PER_MARCAMOD"), Error::None);
        EXPECT_EQ(rs.Text("MARCA"), "ALFA");
        EXPECT_EQ(rs.Text("TIPOEE"), "1");
        ASSERT_EQ(boxes.texts.size(), 1);
        expectRepairReport(boxes.texts[0], mdb, 2, env.path("ARCHIVI/ARCHIVIO.BAD"));
    }
    // An index that is gone: the same repair, the cards kept; the column the
    // older layout lacks is not added to the copy set aside.
    {
        TestEnv env;
        BoxWatcher boxes;
        dao::TableDef partial = VehicleCardTable("DATI");
        partial.Indexes.erase(partial.Indexes.begin());
        partial.Fields.pop_back();
        const QString mdb = env.path("ARCHIVI/ARCHDATI.MDB");
        ASSERT_NO_FATAL_FAILURE(writeArchive(mdb, partial, {{"FIAT", "UNO", "AB1", "0"}}));
        const QByteArray original = fileBytes(mdb);
        EXPECT_TRUE(EnsureDataArchive(S.AppFolder, "ARCHDATI.MDB"));
        EXPECT_EQ(fileBytes(env.path("ARCHIVI/ARCHDATI.BAD")), original);
        dao::Database db;
        ASSERT_EQ(db.OpenDatabase(mdb), Error::None);
        dao::Recordset rs;
        ASSERT_EQ(rs.Open(db, "DATI"), Error::None);
        ASSERT_EQ(rs.SetIndex("PER_MARCAMOD"), Error::None);
        EXPECT_EQ(rs.Text("FILE"), "AB1");
        ASSERT_EQ(boxes.texts.size(), 1);
        expectRepairReport(boxes.texts[0], mdb, 1, env.path("ARCHIVI/ARCHDATI.BAD"));
    }
}

TEST(EnsureArchives, UnrepairableArchiveIsReportedOnceAndStartUpGoesOn)
{
    TestEnv env;
    BoxWatcher boxes;
    ASSERT_TRUE(EnsureDataArchive(S.AppFolder, "ARCHDATI.MDB"));
    writeBytes(env.path("ARCHIVI/ARCHDATI.MDB"), QByteArray(5000, '\x01'));
    // The repair cannot write its new file.
    writeBytes(env.path("ARCHIVI/ARCHDATI.REP/inside"), "x");

    EXPECT_FALSE(EnsureDataArchive(S.AppFolder, "ARCHDATI.MDB"));
    ASSERT_EQ(boxes.texts.size(), 1);
    EXPECT_TRUE(boxes.texts[0].startsWith(Txt(679)));
    EXPECT_TRUE(boxes.texts[0].contains("ARCHDATI.MDB"));
    EXPECT_EQ(fileBytes(env.path("ARCHIVI/ARCHDATI.MDB")), QByteArray(5000, '\x01'));
    EXPECT_FALSE(S.DataDb.IsOpen());

    // Not again in the same run; the EEPROM archive is not hindered.
    EXPECT_FALSE(EnsureDataArchive(S.AppFolder, "ARCHDATI.MDB"));
    EXPECT_TRUE(EnsureEepromArchive(S.AppFolder, "ARCHIVIO.MDB"));
    EXPECT_EQ(boxes.texts.size(), 1);

    // A backup destination is the backup's business: no box.
    const QString dest = env.path("USB");
    writeBytes(dest + "/ARCHIVI/DBDATI.MDB", QByteArray(5000, '\x01'));
    writeBytes(dest + "/ARCHIVI/DBDATI.REP/inside", "x");
    EXPECT_FALSE(EnsureDataArchive(dest, "DBDATI.MDB"));
    EXPECT_EQ(boxes.texts.size(), 1);
}

// A repair whose file step fails (keeping the original aside, putting the
// repaired file in place): the archive is named with the cause, and stays
// byte for byte.
TEST(EnsureArchives, ARepairWhoseFileStepFailsNamesTheArchiveAndTheCause)
{
    const struct {
        const char* step;
        int err;
        int told;
    } cases[] = {{"link", EIO, files::kDiskNotReady}, {"rename", EACCES, files::kPermissionDenied}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.step);
        TestEnv env;
        BoxWatcher boxes;
        ASSERT_TRUE(EnsureDataArchive(S.AppFolder, "ARCHDATI.MDB"));
        const QString mdb = env.path("ARCHIVI/ARCHDATI.MDB");
        writeBytes(mdb, QByteArray(5000, '\x01'));
        files::SetFaultInjector([&c](const char* step, const QString& path) {
            return qstrcmp(step, c.step) == 0 && !path.endsWith(".REP") ? c.err : 0;
        });
        EXPECT_FALSE(EnsureDataArchive(S.AppFolder, "ARCHDATI.MDB"));
        files::SetFaultInjector({});
        ASSERT_EQ(boxes.texts.size(), 1);
        expectNamesFile(BoxRoom(), boxes.texts[0], Txt(679), mdb, c.told);
        EXPECT_TRUE(boxes.texts[0].endsWith(Txt(FileErrorText(c.told)) + " : " + Txt(491)));
        EXPECT_EQ(fileBytes(mdb), QByteArray(5000, '\x01'));
        ForgetReportedArchives();
    }
}

// The repair stopped at each of its file steps. The child is this test
// program run again with only ArchiveRepairStopped.Child: it repairs the
// archive of TAVO_STOP_FOLDER and kills itself just before its file step
// number TAVO_STOP_AT (the steps counted by the file layer's test seam).
TEST(ArchiveRepairStopped, Child)
{
    const QString folder = qEnvironmentVariable("TAVO_STOP_FOLDER");
    if (folder.isEmpty())
        GTEST_SKIP() << "run by ArchiveRepairStopped.EveryStepLeavesAWholeArchive";
    const int stopAt = qEnvironmentVariableIntValue("TAVO_STOP_AT");
    TestEnv env;
    S.AppFolder = folder;
    SetMessageAnswerer([](const QString&, int, const QString&) { return AnswerOk; });
    // The database's own file calls are not counted: a kill inside a
    // database the repair writes leaves that file's journal to undo it.
    int steps = 0;
    files::SetFaultInjector([&steps, stopAt](const char* step, const QString&) {
        if (qstrncmp(step, "db-", 3) != 0 && ++steps == stopAt)
            ::raise(SIGKILL);
        return 0;
    });
    EXPECT_TRUE(EnsureEepromArchive(folder, "ARCHIVIO.MDB"));
    std::printf("file steps: %d\n", steps);
}

TEST(ArchiveRepairStopped, EveryStepLeavesAWholeArchive)
{
    // A damaged archive of 300 cards whose repair saves some of them, with a
    // journal that must stay with the original.
    QByteArray damaged, journal;
    int salvaged = 0;
    {
        TestEnv env;
        writeBigArchive(env, 300);
        const QString mdb = env.path("ARCHIVI/ARCHIVIO.MDB");
        const QByteArray whole = fileBytes(mdb);
        damaged = whole;
        const int page = static_cast<int>(whole.size() / 4096 / 2);
        damaged.replace(page * 4096, 4096, QByteArray(4096, '\xff'));
        journal = QByteArray(600, '\x17').prepend(QByteArray("\xd9\xd5\x05\xf9\x20\xa1\x63\xd7", 8));
        writeBytes(mdb, damaged);
        SetMessageAnswerer([](const QString&, int, const QString&) { return AnswerOk; });
        ASSERT_TRUE(EnsureEepromArchive(S.AppFolder, "ARCHIVIO.MDB"));
        salvaged = countRows(mdb, "EEPROM");
        ASSERT_GT(salvaged, 0);
        ASSERT_LT(salvaged, 300);
    }

    for (int stopAt = 1;; ++stopAt) {
        SCOPED_TRACE(stopAt);
        ASSERT_LT(stopAt, 30) << "the repair should be done in a few file steps";
        TestEnv env;
        const QString mdb = env.path("ARCHIVI/ARCHIVIO.MDB");
        writeBytes(mdb, damaged);
        writeBytes(mdb + "-journal", journal);

        QProcess child;
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert("TAVO_STOP_FOLDER", env.folder());
        e.insert("TAVO_STOP_AT", QString::number(stopAt));
        e.insert("QT_QPA_PLATFORM", "offscreen");
        child.setProcessEnvironment(e);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=ArchiveRepairStopped.Child"});
        ASSERT_TRUE(child.waitForFinished(120000));
        const bool stopped = child.exitStatus() == QProcess::CrashExit;
        if (!stopped) {
            ASSERT_EQ(child.exitCode(), 0) << child.readAll().constData();
        }

        // Where the run stopped, the archive is the original or the repaired one.
        const QByteArray now = fileBytes(mdb);
        if (now != damaged) {
            EXPECT_EQ(dao::CheckDatabaseFile(mdb), Error::None);
            EXPECT_EQ(countRows(mdb, "EEPROM"), salvaged);
        }

        // The next start: the repaired archive with its cards, the original
        // kept byte for byte once, nothing else left, and the technician told
        // unless the stopped run had told him already.
        BoxWatcher boxes;
        EXPECT_TRUE(EnsureEepromArchive(S.AppFolder, "ARCHIVIO.MDB"));
        EXPECT_EQ(countRows(mdb, "EEPROM"), salvaged);
        EXPECT_EQ(fileBytes(env.path("ARCHIVI/ARCHIVIO.BAD")), damaged);
        EXPECT_EQ(fileBytes(env.path("ARCHIVI/ARCHIVIO.BAD-journal")), journal);
        EXPECT_EQ(QDir(env.path("ARCHIVI")).entryList(QDir::Files | QDir::Hidden),
                  QStringList({"ARCHIVIO.BAD", "ARCHIVIO.BAD-journal", "ARCHIVIO.MDB"}));
        if (stopped && now == damaged) {
            ASSERT_EQ(boxes.texts.size(), 1);
            expectRepairReport(boxes.texts[0], mdb, salvaged, env.path("ARCHIVI/ARCHIVIO.BAD"));
        } else {
            // Stopped only once the repaired file was in place (its folder
            // being synced), or not at all: nothing is left to repair.
            EXPECT_TRUE(boxes.texts.isEmpty());
        }
        if (!stopped) {
            // Kept aside, its journal too, the old journal gone, the new
            // file in place, the folder synced.
            EXPECT_EQ(stopAt, 6) << "every file step was stopped at once";
            break;
        }
    }
}

TEST(EnsureArchives, ARepairLeftHalfDoneByAnOlderVersionIsTakenUp)
{
    // The original already set aside, the salvaged cards not yet in place.
    TestEnv env;
    BoxWatcher boxes;
    const QString mdb = env.path("ARCHIVI/ARCHIVIO.MDB");
    writeBigArchive(env, 25);
    ASSERT_TRUE(dao::MoveDatabaseFile(mdb, env.path("ARCHIVI/ARCHIVIO.REP"), false));
    writeBytes(env.path("ARCHIVI/ARCHIVIO.BAD"), "the damaged original");

    EXPECT_TRUE(EnsureEepromArchive(S.AppFolder, "ARCHIVIO.MDB"));
    EXPECT_EQ(countRows(mdb, "EEPROM"), 25);
    EXPECT_FALSE(QFileInfo::exists(env.path("ARCHIVI/ARCHIVIO.REP")));
    EXPECT_EQ(fileBytes(env.path("ARCHIVI/ARCHIVIO.BAD")), "the damaged original");
    ASSERT_EQ(boxes.texts.size(), 1);
    expectRepairReport(boxes.texts[0], mdb, 25, env.path("ARCHIVI/ARCHIVIO.BAD"));

    // A .REP beside a sound archive is only a stale leftover.
    boxes.texts.clear();
    writeBytes(env.path("ARCHIVI/ARCHIVIO.REP"), "stale");
    EXPECT_TRUE(EnsureEepromArchive(S.AppFolder, "ARCHIVIO.MDB"));
    EXPECT_EQ(countRows(mdb, "EEPROM"), 25);
    EXPECT_TRUE(boxes.texts.isEmpty());
}

// The start removes the unfinished files the program listed while it made
// them, and nothing else: a file of the technician's that only looks like
// one of them stays, wherever it lies, and so does one that a line of the
// list it did not write names (a relative line, one with "..", one with
// thousands of leading slashes, a list without the program's first line).
TEST(TidyProgramFolder, RemovesOnlyWhatTheProgramListed)
{
    TestEnv env;
    QTemporaryDir stickDir;
    const QString stick = stickDir.path();
    const QStringList own = {".notes.~backup", "ARCHIVI/.mine.~abc123", "ARCHIVI/EEPROM/FIAT/PANDA/.AB123CD.TVO.~copy01",
                             "ARCHIVI/EEPROM/FIAT/PANDA/.CD456EF.TVO.~whole", "ARCHIVI/EEPROM/FIAT/PANDA/AB123CD.TVO",
                             "TAVO.INI", "DBEEPROM.MDB"};
    for (const QString& f : own)
        writeBytes(env.path(f), "the technician's");
    writeBytes(stick + "/.tech.~backup", "the technician's");
    writeBytes(stick + "/.other.~abc123", "the technician's");

    // What stopped runs of the program left: files being written in its
    // folders and beside a chosen file, a whole file whose card was never
    // stored.
    const QStringList made = {"ARCHIVI/EEPROM/FIAT/PANDA/AB123CD.TVO", "TAVO.INI"};
    for (const QString& f : made) {
        files::PendingFile left;
        ASSERT_EQ(left.Write(env.path(f), "unfinished"), 0);
        left.Leave();
    }
    {
        files::PendingFile left;
        ASSERT_EQ(left.Write(stick + "/SHEET.PDF", "unfinished"), 0);
        left.Leave();
        files::PendingFile whole;
        ASSERT_EQ(whole.WriteForCard(env.path("ARCHIVI/EEPROM/FIAT/PANDA/ZZ999.TVO"), "no card"), 0);
        whole.Leave();
    }
    const auto entries = [](const QString& folder) {
        return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    };
    ASSERT_EQ(entries(env.path("ARCHIVI/EEPROM/FIAT/PANDA")).size(), 5);
    ASSERT_EQ(entries(stick).size(), 3);

    // Lines the program never writes.
    {
        QFile list(env.path("TEMPFILE.LST"));
        ASSERT_TRUE(list.open(QIODevice::Append));
        list.write("+.notes.~backup\n");
        list.write("+ARCHIVI/.mine.~abc123\n");
        list.write(("+" + env.folder() + "/ARCHIVI/../.notes.~backup\n").toUtf8());
        list.write(("+" + stick + "/../" + QFileInfo(stick).fileName() + "/.tech.~backup\n").toUtf8());
        list.write("+" + QByteArray(3000, '/') + (stick + "/.tech.~backup\n").toUtf8());
        list.write(("+" + stick + "//.other.~abc123\n").toUtf8());
        list.write(("+" + stick + "/.other.~abc123/.\n").toUtf8());
    }
    TidyProgramFolder(env.folder());

    for (const QString& f : own)
        EXPECT_EQ(fileBytes(env.path(f)), "the technician's") << f.toStdString();
    EXPECT_EQ(entries(env.path("ARCHIVI/EEPROM/FIAT/PANDA")),
              (QStringList{".AB123CD.TVO.~copy01", ".CD456EF.TVO.~whole", "AB123CD.TVO"}));
    EXPECT_EQ(entries(stick), (QStringList{".other.~abc123", ".tech.~backup"}));
    EXPECT_EQ(entries(env.folder()), (QStringList{".notes.~backup", "DBEEPROM.MDB", "TAVO.INI"}));

    // A list the program did not write is not followed at all.
    writeBytes(env.path("TEMPFILE.LST"), (stick + "/.tech.~backup\n+" + stick + "/.tech.~backup\n").toUtf8());
    TidyProgramFolder(env.folder());
    EXPECT_EQ(entries(stick), (QStringList{".other.~abc123", ".tech.~backup"}));
}

TEST(CompactArchive, SoundDatabaseIsCompactedInPlace)
{
    TestEnv env;
    writeBigArchive(env, 50);
    const QString base = env.path("ARCHIVI/ARCHIVIO");
    {
        dao::Database db;
        ASSERT_EQ(db.OpenDatabase(base + ".MDB"), Error::None);
        dao::Recordset rs;
        ASSERT_EQ(rs.Open(db, "EEPROM"), Error::None);
        for (int i = 0; i < 40; ++i) {
            ASSERT_EQ(rs.Delete(), Error::None);
            ASSERT_EQ(rs.MoveNext(), Error::None);
        }
    }
    const qint64 before = QFileInfo(base + ".MDB").size();
    EXPECT_TRUE(CompactArchive(base));
    EXPECT_LT(QFileInfo(base + ".MDB").size(), before);
    EXPECT_EQ(countRows(base + ".MDB", "EEPROM"), 10);
    EXPECT_FALSE(QFileInfo::exists(base + ".REP"));
    EXPECT_FALSE(QFileInfo::exists(base + ".BAD"));
    EXPECT_FALSE(CompactArchive(env.path("ARCHIVI/NOSUCH")));
}

TEST(CloseArchives, ClosesTheArchiveAndDataHandlesOnly)
{
    TestEnv env;
    ASSERT_TRUE(EnsureEepromArchive(S.AppFolder, "ARCHIVIO.MDB"));
    ASSERT_TRUE(EnsureDataArchive(S.AppFolder, "ARCHDATI.MDB"));
    QDir().mkpath(env.path("B"));
    ASSERT_TRUE(EnsureEepromArchive(env.path("B"), "DBEEPROM.MDB"));
    ASSERT_EQ(S.ArchiveDb.OpenDatabase(env.path("ARCHIVI/ARCHIVIO.MDB")), Error::None);
    ASSERT_EQ(S.ArchiveRs.Open(S.ArchiveDb, "EEPROM"), Error::None);
    ASSERT_EQ(S.DataDb.OpenDatabase(env.path("ARCHIVI/ARCHDATI.MDB")), Error::None);
    ASSERT_EQ(S.DataRs.Open(S.DataDb, "DATI"), Error::None);
    ASSERT_EQ(S.SourceDb.OpenDatabase(env.path("B/ARCHIVI/DBEEPROM.MDB")), Error::None);
    ASSERT_EQ(S.SourceRs.Open(S.SourceDb, "EEPROM"), Error::None);

    CloseArchives();
    CloseArchives(); // nothing open: passed over
    EXPECT_FALSE(S.ArchiveRs.IsOpen());
    EXPECT_FALSE(S.ArchiveDb.IsOpen());
    EXPECT_FALSE(S.DataRs.IsOpen());
    EXPECT_FALSE(S.DataDb.IsOpen());
    EXPECT_TRUE(S.SourceRs.IsOpen());
    EXPECT_TRUE(S.SourceDb.IsOpen());
    // The closed databases are free for the next user.
    dao::Database next;
    EXPECT_EQ(next.OpenDatabase(env.path("ARCHIVI/ARCHIVIO.MDB")), Error::None);
    S.SourceDb.Close();
}

// ---------------------------------------------------------------- lists

namespace {

class ListsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(EnsureEepromArchive(S.AppFolder, "ARCHIVIO.MDB"));
        path = env.path("ARCHIVI/ARCHIVIO.MDB");
    }

    QString fill(int kind, std::array<int, 5> f, const QString& db = {})
    {
        return FillArchiveLists(&list, &twin, kind, f[0], f[1], f[2], f[3], f[4], db.isEmpty() ? path : db);
    }

    static QStringList items(const QListWidget& l)
    {
        QStringList out;
        for (int i = 0; i < l.count(); ++i)
            out << l.item(i)->text();
        return out;
    }

    TestEnv env;
    QString path;
    QListWidget list, twin;
};

// Mixed-case makes, blanks around values, Null make, model and type, every
// type code and one the program does not know.
const std::vector<Card> fixture = {
    {"fiat ", " Punto 1.2 ", " AB123 ", {}}, {"Alfa", "147", "A1", "0"},   {{}, "X", "N1", "0"},
    {"Lancia", {}, "N2", "1"},               {"alfa", "156", "A2", "1"},   {"BMW", "320", "B1", "2"},
    {"Ford", "Ka", "F1", "5"},               {"Opel", "Corsa", "O1", "6"}, {"VW", "Golf", "V1", "7"},
    {"Seat", "Ibiza", "S1", "9"},            {"ALFA", "147", "A3", "0"},
};

} // namespace

TEST_F(ListsTest, FlagsSelectRowsByTheirEcuType)
{
    addCards(path, "EEPROM", fixture);
    ASSERT_EQ(fill(1, {1, 1, 1, 1, 1}), "");
    EXPECT_EQ(items(list), QStringList({"ALFA 147", "ALFA 147", "ALFA 156", "BMW 320", "FIAT Punto 1.2", "FORD Ka",
                                        "OPEL Corsa", "SEAT Ibiza", "VW Golf"}));
    EXPECT_EQ(items(twin), QStringList({"A1", "A3", "A2", "B1", "AB123", "F1", "O1", "S1", "V1"}));

    struct Case {
        std::array<int, 5> flags; // aftm, soem, oem, base, light
        QStringList files;
    };
    const Case cases[] = {
        {{1, 0, 0, 1, 0}, {"A1", "A3", "AB123", "S1"}},
        {{0, 1, 0, 1, 0}, {"A2"}},
        {{0, 0, 1, 1, 0}, {"B1"}},
        {{1, 0, 0, 0, 1}, {"F1"}},
        {{0, 1, 0, 0, 1}, {"O1"}},
        {{0, 0, 1, 0, 1}, {"V1"}},
        {{1, 1, 1, 1, 0}, {"A1", "A3", "A2", "B1", "AB123", "S1"}},
        {{1, 1, 1, -1, 1}, {"F1", "O1", "V1"}}, // only 1 counts as set
        {{2, 2, 2, 2, 2}, {}},                  // greyed boxes
        {{0, 0, 0, 0, 0}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.flags));
        EXPECT_EQ(fill(1, c.flags), "");
        EXPECT_EQ(items(twin), c.files);
        EXPECT_EQ(list.count(), twin.count());
    }
    EXPECT_FALSE(S.ArchiveDb.IsOpen());
    EXPECT_FALSE(S.ArchiveRs.IsOpen());
}

TEST_F(ListsTest, FailuresGiveText362AndKeepWhatWasListed)
{
    const QString failed = "Origin disk: damaged or protected!";
    ASSERT_EQ(Txt(362), failed);
    // Empty table: nothing listed, no failure.
    list.addItem("old");
    twin.addItem("old");
    EXPECT_EQ(fill(1, {1, 1, 1, 1, 1}), "");
    EXPECT_EQ(list.count() + twin.count(), 0);

    EXPECT_EQ(fill(3, {1, 1, 1, 1, 1}), failed);
    EXPECT_EQ(fill(2, {1, 1, 1, 1, 1}), failed); // no DATI in this database
    EXPECT_EQ(fill(1, {1, 1, 1, 1, 1}, env.path("ARCHIVI/NONE.MDB")), failed);
    EXPECT_FALSE(QFileInfo::exists(env.path("ARCHIVI/NONE.MDB")));
    {
        dao::Database holder;
        ASSERT_EQ(holder.OpenDatabase(path), Error::None);
        EXPECT_EQ(fill(1, {1, 1, 1, 1, 1}), failed);
    }

    // A type that is not a number stops the listing where it stands.
    addCards(path, "EEPROM", fixture);
    addCards(path, "EEPROM", {{"Citroen", "C3", "C1", "x"}});
    EXPECT_EQ(fill(1, {1, 1, 1, 1, 1}), failed);
    EXPECT_EQ(items(twin), QStringList({"A1", "A3", "A2", "B1"}));
    EXPECT_EQ(list.count(), 4);
    // ... but only on a row that is not skipped for its Null make or model.
    EXPECT_EQ(fill(1, {0, 0, 0, 0, 0}), failed);

    // A listed row without FILE: the two lists stay in step.
    TestEnv fresh;
    ASSERT_TRUE(EnsureEepromArchive(S.AppFolder, "ARCHIVIO.MDB"));
    const QString other = fresh.path("ARCHIVI/ARCHIVIO.MDB");
    addCards(other, "EEPROM", {{"A", "1", "F1", "0"}, {"B", "2", {}, "0"}, {"C", "3", "F3", "0"}});
    EXPECT_EQ(fill(1, {1, 0, 0, 1, 0}, other), failed);
    EXPECT_EQ(items(list), QStringList({"A 1"}));
    EXPECT_EQ(items(twin), QStringList({"F1"}));
    // Not listed, not read: no failure.
    EXPECT_EQ(fill(1, {0, 1, 0, 1, 0}, other), "");
}

TEST_F(ListsTest, DataArchiveOlderLayoutAndComboTwins)
{
    ASSERT_TRUE(EnsureDataArchive(S.AppFolder, "ARCHDATI.MDB"));
    addCards(env.path("ARCHIVI/ARCHDATI.MDB"), "DATI", {{"Zeta", "1", "Z1", "5"}, {"beta", "2", "B2", {}}});
    QComboBox combo;
    EXPECT_EQ(FillArchiveLists(&list, &combo, 2, 1, 0, 0, 1, 1, env.path("ARCHIVI/ARCHDATI.MDB")), "");
    EXPECT_EQ(items(list), QStringList({"BETA 2", "ZETA 1"}));
    ASSERT_EQ(combo.count(), 2);
    EXPECT_EQ(combo.itemText(1), "Z1");

    // A backup made before TIPOEE existed lists its rows as the plain variant.
    const QString old = env.path("OLD/ARCHIVI/DBEEPROM.MDB");
    QDir().mkpath(QFileInfo(old).path());
    {
        dao::TableDef def = VehicleCardTable("EEPROM");
        def.Fields.pop_back();
        dao::Database db;
        ASSERT_EQ(db.CreateDatabase(old), Error::None);
        ASSERT_EQ(db.CreateTable(def), Error::None);
    }
    addCards(old, "EEPROM", {{"Fiat", "Uno", "U1", {}}});
    EXPECT_EQ(fill(1, {1, 0, 0, 1, 0}, old), "");
    EXPECT_EQ(items(twin), QStringList({"U1"}));
    // The path as the restore window joins it, with backslashes.
    EXPECT_EQ(fill(1, {1, 0, 0, 1, 0}, env.path("OLD") + "\\ARCHIVI\\DBEEPROM.MDB"), "");
    EXPECT_EQ(items(twin), QStringList({"U1"}));
    EXPECT_EQ(fill(1, {0, 1, 1, 1, 1}, old), "");
    EXPECT_EQ(twin.count(), 0);
}

TEST(EcuTypeName, LabelOfEveryCode)
{
    struct Case {
        QVariant value;
        const char* label;
    };
    const Case cases[] = {
        {QVariant(), "AFTM"}, {"0", "AFTM"},    {"1", "S_OEM"}, {"2", "OEM"},  {"5", "L_AFTM"},
        {"6", "L_S_OEM"},     {"7", "L_OEM"},   {"3", "AFTM"},  {"9", "AFTM"}, {" 1 ", "S_OEM"},
        {"x", "AFTM"},        {"", "AFTM"},     {7, "L_OEM"},   {"1.0", "S_OEM"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(EcuTypeName(c.value), c.label) << c.value.toString().toStdString();
}

} // namespace TAVO_TEST_FILE
} // namespace
