/*
 * Tests the dao database layer on a fresh T.MDB in a temporary directory, holding one EEPROM table
 * built from cardTable. The tests drive Database and Recordset through error codes, null versus
 * empty text, length limits, case-insensitive index order and Seek, cursors kept in step across
 * edits, handle closing and moving, journal playback, compaction and injected file faults. The
 * fixture's add helper stores rows through its own Recordset, and walk reads from a recordset's
 * current row to Eof. Fault tests install a callback with files::SetFaultInjector and clear it
 * with an empty function right after the call under test.
 */
#include "platform/Dao.h"
#include "platform/Files.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>

namespace {
namespace TAVO_TEST_FILE {

using dao::Error;
using dao::FieldType;
using dao::SeekOp;

namespace {

// Schema shared by the fixture, the compaction tests and the second database. NOTE is a memo with
// size 0, and PER_MARCAMOD orders by MARCA, then MODELLO. The Seek test stores AB1 twice under
// PER_FILE, so that index takes duplicate keys.
dao::TableDef cardTable()
{
    dao::TableDef t;
    t.Name = "EEPROM";
    t.Fields = {{"MARCA", FieldType::Text, 50}, {"MODELLO", FieldType::Text, 50}, {"ANNO", FieldType::Text, 4},
                {"NOTE", FieldType::Memo, 0},    {"FILE", FieldType::Text, 10}};
    t.Indexes = {{"PER_MARCAMOD", {"MARCA", "MODELLO"}, false}, {"PER_FILE", {"FILE"}, false}};
    return t;
}

// QVariant fields let a row pass an invalid QVariant to store null, which stays distinct from ""
// (empty text).
struct Row {
    QVariant make, model, file;
};

class DaoTest : public ::testing::Test {
protected:
    // An ASSERT failure here aborts the test before its body runs. LastMessage is streamed so the
    // failure shows the layer's own reason.
    void SetUp() override
    {
        path = dir.filePath("T.MDB");
        ASSERT_EQ(db.CreateDatabase(path), Error::None) << db.LastMessage().toStdString();
        ASSERT_EQ(db.CreateTable(cardTable()), Error::None) << db.LastMessage().toStdString();
    }

    // Uses a recordset of its own, so the caller's recordsets are not moved. ANNO and NOTE are
    // never set, so added rows hold null there. An ASSERT in this void helper only leaves the
    // helper, and the calling test goes on.
    void add(const std::vector<Row>& rows)
    {
        dao::Recordset rs;
        ASSERT_EQ(rs.Open(db, "EEPROM"), Error::None);
        for (const Row& r : rows) {
            ASSERT_EQ(rs.AddNew(), Error::None);
            ASSERT_EQ(rs.SetValue("MARCA", r.make), Error::None);
            ASSERT_EQ(rs.SetValue("MODELLO", r.model), Error::None);
            ASSERT_EQ(rs.SetValue("FILE", r.file), Error::None);
            ASSERT_EQ(rs.Update(), Error::None) << rs.LastMessage().toStdString();
        }
    }

    // Walk from the current row to the end: "make/model/file" per row.
    static QStringList walk(dao::Recordset& rs)
    {
        QStringList out;
        // Starts at the current row, not the first, so callers MoveFirst or Seek beforehand; a
        // recordset already at Eof yields an empty list.
        while (!rs.Eof()) {
            auto show = [&](const char* f) {
                const QVariant v = rs.Value(f);
                // Null shows as "<null>" and empty text as nothing, so a row of three empty texts
                // reads "//E1".
                return v.isValid() ? v.toString() : QString("<null>");
            };
            out << show("MARCA") + "/" + show("MODELLO") + "/" + show("FILE");
            // Stopping on a failed move keeps a recordset without a current row from looping
            // forever.
            if (rs.MoveNext() != Error::None)
                break;
        }
        return out;
    }

    // Members are destroyed in reverse order, so db closes before dir deletes the file it holds.
    QTemporaryDir dir;
    QString path;
    dao::Database db;
};

TEST_F(DaoTest, ConditionsTheArchiveHandlesAreReported)
{
    dao::Database other;
    // other is a separate handle, so the file created in SetUp counts as existing and is not
    // overwritten.
    EXPECT_EQ(other.CreateDatabase(path), Error::DatabaseExists);
    EXPECT_EQ(db.CreateTable(cardTable()), Error::TableExists);
    EXPECT_EQ(db.AddField("EEPROM", {"FILE", FieldType::Text, 10}), Error::ColumnExists);
    // Table and field names match without regard to case.
    EXPECT_EQ(db.AddField("eeprom", {"file", FieldType::Text, 10}), Error::ColumnExists);
    EXPECT_EQ(db.AddField("DATI", {"TIPOEE", FieldType::Text, 1}), Error::NoTable);
    // A missing file is reported, not created, by OpenDatabase.
    EXPECT_EQ(other.OpenDatabase(dir.filePath("MISSING.MDB")), Error::NoDatabase);

    // Held for this process alone: another connection is refused until the
    // first one closes.
    EXPECT_EQ(other.OpenDatabase(path), Error::InUse);
    // Once db lets go, other may open the file, and db is then the one refused.
    db.Close();
    EXPECT_EQ(other.OpenDatabase(path), Error::None);
    EXPECT_EQ(db.OpenDatabase(path), Error::InUse);
    other.Close();

    // Files that are not databases.
    const QString garbage = dir.filePath("G.MDB"), empty = dir.filePath("E.MDB");
    QFile g(garbage);
    ASSERT_TRUE(g.open(QIODevice::WriteOnly));
    g.write(QByteArray(4096, '\x5a'));
    g.close();
    QFile e(empty);
    ASSERT_TRUE(e.open(QIODevice::WriteOnly));
    e.close();
    // A file of 4096 repeated bytes and a zero-length file are both Damaged, and a failed open
    // leaves the handle closed.
    EXPECT_EQ(other.OpenDatabase(garbage), Error::Damaged);
    EXPECT_EQ(other.OpenDatabase(empty), Error::Damaged);
    EXPECT_FALSE(other.IsOpen());
}

TEST_F(DaoTest, AddedFieldIsNullInOldRowsAndNullStaysApartFromEmptyText)
{
    // The second row stores empty text in MARCA and FILE but null in MODELLO.
    add({{"FIAT", "PUNTO", "AB123"}, {"", QVariant(), ""}});
    ASSERT_EQ(db.AddField("EEPROM", {"TIPOEE", FieldType::Text, 1}), Error::None);

    dao::Recordset rs;
    ASSERT_EQ(rs.Open(db, "EEPROM"), Error::None);
    // The added field comes last, after the fields from cardTable in their declared order.
    EXPECT_EQ(rs.FieldNames(), QStringList({"MARCA", "MODELLO", "ANNO", "NOTE", "FILE", "TIPOEE"}));
    EXPECT_EQ(rs.FieldSize("TIPOEE"), 1);
    EXPECT_EQ(rs.FieldSize("MARCA"), 50);
    EXPECT_EQ(rs.FieldSize("NOTE"), 0);
    // The rows stored before AddField hold null in the new field.
    EXPECT_FALSE(rs.Value("TIPOEE").isValid());
    ASSERT_EQ(rs.MoveNext(), Error::None);
    EXPECT_TRUE(rs.Value("MARCA").isValid());
    EXPECT_EQ(rs.Value("MARCA").toString(), "");
    EXPECT_FALSE(rs.Value("MODELLO").isValid());
    // Text turns null into "", while Value keeps it apart as an invalid QVariant.
    EXPECT_EQ(rs.Text("MODELLO"), "");
    // An unknown field yields an invalid value and leaves NoColumn in LastError, not a thrown
    // error.
    EXPECT_EQ(rs.Value("NOPE"), QVariant());
    EXPECT_EQ(rs.LastError(), Error::NoColumn);
    // Digits stay text exactly as written.
    ASSERT_EQ(rs.Edit(), Error::None);
    ASSERT_EQ(rs.SetValue("ANNO", "0099"), Error::None);
    ASSERT_EQ(rs.Update(), Error::None);
    // "0099" comes back with its leading zeros, so ANNO is not parsed as a number.
    EXPECT_EQ(rs.Value("ANNO").toString(), "0099");
}

TEST_F(DaoTest, OverLongTextIsRefusedAndNothingIsWritten)
{
    dao::Recordset rs;
    ASSERT_EQ(rs.Open(db, "EEPROM"), Error::None);
    struct Case { const char* field; int size; };
    for (const Case c : {Case{"MARCA", 50}, Case{"MODELLO", 50}, Case{"ANNO", 4}, Case{"FILE", 10}}) {
        ASSERT_EQ(rs.AddNew(), Error::None);
        // Length counts characters: 50 copies of U+00E8 fit MARCA, while 51 ASCII letters are
        // refused.
        EXPECT_EQ(rs.SetValue(c.field, QString(c.size, QChar(0x00E8))), Error::None) << c.field;
        EXPECT_EQ(rs.SetValue(c.field, QString(c.size + 1, 'x')), Error::TooLong) << c.field;
        EXPECT_TRUE(rs.LastMessage().contains(c.field));
        // The refused value did not replace the accepted one.
        EXPECT_EQ(rs.Value(c.field).toString().size(), c.size);
        // Drops the pending row, so none of these four is stored; the Eof check below proves it.
        rs.CancelUpdate();
    }
    ASSERT_EQ(rs.AddNew(), Error::None);
    // A memo has no size limit: 100000 characters are stored and read back whole.
    ASSERT_EQ(rs.SetValue("NOTE", QString(100000, 'n')), Error::None);
    ASSERT_EQ(rs.Update(), Error::None);
    ASSERT_EQ(rs.MoveFirst(), Error::None);
    EXPECT_EQ(rs.Value("NOTE").toString().size(), 100000);
    ASSERT_EQ(rs.MoveNext(), Error::None);
    EXPECT_TRUE(rs.Eof()); // only the memo row was written

    // After Update no edit is pending, so Update and SetValue are refused until AddNew or Edit.
    EXPECT_EQ(rs.Update(), Error::InvalidOperation);
    EXPECT_EQ(rs.SetValue("MARCA", "X"), Error::InvalidOperation);
}

TEST_F(DaoTest, IndexOrderIgnoresCaseAndPutsNullFirst)
{
    add({{"fiat", "Uno", "F1"},
         {"Alfa", "147", "A1"},
         {QVariant(), "X", "N1"},
         {"FIAT", "punto", "F2"},
         {"FIAT", "UNO", "F3"},
         {"alfa", QVariant(), "A2"},
         {"", "", "E1"}});
    dao::Recordset rs;
    ASSERT_EQ(rs.Open(db, "EEPROM"), Error::None);
    // Seven rows, in insertion order, before any index is set.
    EXPECT_EQ(walk(rs).size(), 7); // insertion order without an index

    ASSERT_EQ(rs.SetIndex("PER_MARCAMOD"), Error::None);
    // Null sorts before empty text, which sorts before any letter, and case is ignored:
    // "alfa/<null>" precedes "Alfa/147" because the null MODELLO sorts first. The two rows equal
    // but for case, fiat/Uno and FIAT/UNO, appear in insertion order.
    EXPECT_EQ(walk(rs), QStringList({"<null>/X/N1", "//E1", "alfa/<null>/A2", "Alfa/147/A1", "FIAT/punto/F2",
                                     "fiat/Uno/F1", "FIAT/UNO/F3"}));

    ASSERT_EQ(rs.SetIndex("PER_FILE"), Error::None);
    // SetIndex moves to the first row in the new order: FILE values A1, A2, E1, F1, F2, F3, N1
    // start with A1.
    EXPECT_EQ(rs.Value("FILE").toString(), "A1");
    EXPECT_EQ(rs.SetIndex("NO_SUCH"), Error::NoIndex);
}

TEST_F(DaoTest, SeekFindsEqualAndAtOrAfterKeysWithoutRegardToCase)
{
    add({{"FIAT", "PUNTO", "AB1"}, {"Alfa", "147", "zz9"}, {"FIAT", "UNO", "ab1"}, {"LANCIA", "Y", "CD2"},
         {"fiat", "uno", "AB1"}});
    dao::Recordset rs;
    ASSERT_EQ(rs.Open(db, "EEPROM"), Error::None);
    // Seek needs an index to be set first.
    EXPECT_EQ(rs.Seek(SeekOp::Equal, {"AB1"}), Error::InvalidOperation); // no index yet

    ASSERT_EQ(rs.SetIndex("PER_FILE"), Error::None);
    ASSERT_EQ(rs.Seek(SeekOp::Equal, {"ab1"}), Error::None);
    EXPECT_FALSE(rs.NoMatch());
    // The walk goes on past the equal keys to the end of the index.
    EXPECT_EQ(walk(rs), QStringList({"FIAT/PUNTO/AB1", "FIAT/UNO/ab1", "fiat/uno/AB1", "LANCIA/Y/CD2",
                                     "Alfa/147/zz9"}));

    // "AB" is only a prefix of AB1, so Equal fails; with no match there is no current row, and
    // moves and edits report NoCurrentRecord.
    ASSERT_EQ(rs.Seek(SeekOp::Equal, {"AB"}), Error::None);
    EXPECT_TRUE(rs.NoMatch());
    EXPECT_TRUE(rs.Eof());
    EXPECT_EQ(rs.MoveNext(), Error::NoCurrentRecord);
    EXPECT_EQ(rs.Edit(), Error::NoCurrentRecord);

    ASSERT_EQ(rs.SetIndex("PER_MARCAMOD"), Error::None);
    // FIAT/PUNTO sorts before "fiat"/"t" because p precedes t, so the first row at or after the
    // key is FIAT/UNO.
    ASSERT_EQ(rs.Seek(SeekOp::GreaterOrEqual, {"fiat", "t"}), Error::None);
    EXPECT_FALSE(rs.NoMatch());
    EXPECT_EQ(walk(rs), QStringList({"FIAT/UNO/ab1", "fiat/uno/AB1", "LANCIA/Y/CD2"}));
    // With one key, only MARCA is compared: the first MARCA at or after B is FIAT/PUNTO, whose
    // FILE is AB1.
    ASSERT_EQ(rs.Seek(SeekOp::GreaterOrEqual, {"B"}), Error::None); // leading field only
    EXPECT_EQ(rs.Value("FILE").toString(), "AB1");
    ASSERT_EQ(rs.Seek(SeekOp::Equal, {"Fiat", "Uno"}), Error::None);
    EXPECT_EQ(rs.Value("FILE").toString(), "ab1");
    // No MARCA is at or after M, since LANCIA is the last, so NoMatch is set.
    ASSERT_EQ(rs.Seek(SeekOp::GreaterOrEqual, {"M"}), Error::None);
    EXPECT_TRUE(rs.NoMatch());
    // Three keys for a two-field index are refused.
    EXPECT_EQ(rs.Seek(SeekOp::Equal, {"A", "B", "C"}), Error::InvalidOperation);
}

TEST_F(DaoTest, WalkStaysInStepWithEditsDeletesAndAdditions)
{
    add({{"A", "1", "F1"}, {"B", "1", "F2"}, {"C", "1", "F3"}, {"D", "1", "F4"}});
    dao::Recordset rs;
    ASSERT_EQ(rs.Open(db, "EEPROM"), Error::None);
    ASSERT_EQ(rs.SetIndex("PER_MARCAMOD"), Error::None);
    // After SetIndex the current row is A; one move gives B.
    ASSERT_EQ(rs.MoveNext(), Error::None); // B

    // Deleting the current row: no current row, the walk goes on to C.
    ASSERT_EQ(rs.Delete(), Error::None);
    EXPECT_EQ(rs.Value("MARCA"), QVariant());
    EXPECT_EQ(rs.LastError(), Error::NoCurrentRecord);
    ASSERT_EQ(rs.MoveNext(), Error::None);
    EXPECT_EQ(rs.Value("MARCA").toString(), "C");

    // A row added meanwhile leaves the current row where it was.
    ASSERT_EQ(rs.AddNew(), Error::None);
    ASSERT_EQ(rs.SetValue("MARCA", "CC"), Error::None);
    ASSERT_EQ(rs.Update(), Error::None);
    // Update of an added row does not move the cursor off C.
    EXPECT_EQ(rs.Value("MARCA").toString(), "C");

    // Editing the key moves the row; the walk goes on from its new place.
    ASSERT_EQ(rs.Edit(), Error::None);
    ASSERT_EQ(rs.SetValue("MARCA", "E"), Error::None);
    // Before Update, Value reads the pending edit buffer, not the stored row.
    EXPECT_EQ(rs.Value("MARCA").toString(), "E"); // the edit buffer
    ASSERT_EQ(rs.Update(), Error::None);
    EXPECT_EQ(rs.Value("MARCA").toString(), "E");
    ASSERT_EQ(rs.MoveNext(), Error::None);
    // C, now E, sorts after D, so the next row from its new place is Eof.
    EXPECT_TRUE(rs.Eof());

    ASSERT_EQ(rs.MoveFirst(), Error::None);
    // CC was stored with MARCA only, so its MODELLO and FILE are null.
    EXPECT_EQ(walk(rs), QStringList({"A/1/F1", "CC/<null>/<null>", "D/1/F4", "E/1/F3"}));

    // A second recordset on the same database sees and survives the writes.
    dao::Recordset other;
    ASSERT_EQ(other.Open(db, "EEPROM"), Error::None);
    ASSERT_EQ(other.SetIndex("PER_FILE"), Error::None);
    ASSERT_EQ(rs.MoveFirst(), Error::None);
    // Seeking F4 on PER_FILE finds the D row, which other deletes while rs walks PER_MARCAMOD.
    ASSERT_EQ(other.Seek(SeekOp::Equal, {"F4"}), Error::None);
    ASSERT_EQ(other.Delete(), Error::None);
    EXPECT_EQ(walk(rs), QStringList({"A/1/F1", "CC/<null>/<null>", "E/1/F3"}));
}

TEST_F(DaoTest, RowDeletedThroughAnotherRecordsetIsNotReportedAsWritten)
{
    add({{"A", "1", "F1"}, {"B", "1", "F2"}});
    dao::Recordset rs, other;
    ASSERT_EQ(rs.Open(db, "EEPROM"), Error::None);
    ASSERT_EQ(other.Open(db, "EEPROM"), Error::None);

    ASSERT_EQ(other.Delete(), Error::None); // A, the current row of both
    // The row rs stood on is gone, so rs has no current row to delete.
    EXPECT_EQ(rs.Delete(), Error::NoCurrentRecord);

    ASSERT_EQ(rs.MoveFirst(), Error::None); // B
    ASSERT_EQ(rs.Edit(), Error::None);
    ASSERT_EQ(rs.SetValue("MARCA", "C"), Error::None);
    ASSERT_EQ(other.MoveFirst(), Error::None);
    ASSERT_EQ(other.Delete(), Error::None);
    // The pending edit's row was deleted by other, so Update fails rather than writing the row
    // back.
    EXPECT_EQ(rs.Update(), Error::NoCurrentRecord);

    ASSERT_EQ(rs.MoveFirst(), Error::None);
    // Both rows are gone, so the table is empty.
    EXPECT_TRUE(rs.Eof());
}

TEST_F(DaoTest, TextWithQuotesAndStatementsIsStoredAndFoundAsText)
{
    const QStringList hostile = {"O'Brien", "x\"); DROP TABLE EEPROM; --", "' OR '1'='1", "%_*?", "a\\b;c"};
    std::vector<Row> rows;
    for (const QString& t : hostile)
        rows.push_back({t, t.left(50), t.left(10)});
    add(rows);

    dao::Recordset rs;
    ASSERT_EQ(rs.Open(db, "EEPROM"), Error::None);
    ASSERT_EQ(rs.SetIndex("PER_MARCAMOD"), Error::None);
    for (const QString& t : hostile) {
        ASSERT_EQ(rs.Seek(SeekOp::Equal, {t, t.left(50)}), Error::None);
        ASSERT_FALSE(rs.NoMatch()) << t.toStdString();
        EXPECT_EQ(rs.Value("MARCA").toString(), t);
    }
    ASSERT_EQ(rs.Seek(SeekOp::Equal, {"' OR '1'='1"}), Error::None);
    // One key matches the leading field only; FILE holds the first 10 of its 11 characters.
    EXPECT_EQ(rs.Value("FILE").toString(), "' OR '1'='");
    ASSERT_EQ(rs.Seek(SeekOp::Equal, {"%"}), Error::None);
    // "%" is compared as a plain key, with no wildcard meaning.
    EXPECT_TRUE(rs.NoMatch()); // no pattern matching
    // The table survives the stored statement text.
    EXPECT_TRUE(db.HasTable("EEPROM"));
    ASSERT_EQ(rs.MoveFirst(), Error::None);
    EXPECT_EQ(walk(rs).size(), hostile.size());
}

TEST_F(DaoTest, ClosingTheDatabaseClosesItsRecordsetsAndFreesTheFile)
{
    add({{"A", "1", "F1"}});
    dao::Recordset rs;
    ASSERT_EQ(rs.Open(db, "EEPROM"), Error::None);
    ASSERT_EQ(rs.SetIndex("PER_MARCAMOD"), Error::None);
    db.Close();
    EXPECT_FALSE(rs.IsOpen());
    // A recordset closed with its database reports NotOpen; the repeated Close and db.Close calls
    // after it have no effect.
    EXPECT_EQ(rs.MoveNext(), Error::NotOpen);
    EXPECT_EQ(rs.Value("MARCA"), QVariant());
    rs.Close();
    rs.Close();
    db.Close();

    dao::Database again;
    ASSERT_EQ(again.OpenDatabase(path), Error::None);
    EXPECT_EQ(rs.Open(again, "DATI"), Error::NoTable);
    // Table names open without regard to case.
    ASSERT_EQ(rs.Open(again, "eeprom"), Error::None);
    // Moving a handle over another closes what it held.
    dao::Database moved = std::move(again);
    EXPECT_TRUE(moved.IsOpen());
    EXPECT_FALSE(again.IsOpen());
    // Assigning an empty Database closes the file moved had and the recordset opened on it.
    moved = dao::Database();
    EXPECT_FALSE(rs.IsOpen());
    EXPECT_EQ(dao::CheckDatabaseFile(path), Error::None);

    // A recordset reopened on another database is not closed with the first.
    const QString second = dir.filePath("S.MDB");
    dao::Database a, b;
    ASSERT_EQ(a.OpenDatabase(path), Error::None);
    ASSERT_EQ(b.CreateDatabase(second), Error::None);
    ASSERT_EQ(b.CreateTable(cardTable()), Error::None);
    ASSERT_EQ(rs.Open(a, "EEPROM"), Error::None);
    // Reopening rs on b detaches it from a, so closing a leaves its pending AddNew intact.
    ASSERT_EQ(rs.Open(b, "EEPROM"), Error::None);
    ASSERT_EQ(rs.AddNew(), Error::None);
    a.Close();
    EXPECT_TRUE(rs.IsOpen());
    EXPECT_TRUE(rs.Editing());
    ASSERT_EQ(rs.Update(), Error::None);
}

// Reading a database again after a commit that failed: the journal the
// commit left is played back, and every recordset open on the handle
// stays open and walks on (a second one the caller keeps is not dropped).
TEST_F(DaoTest, ReadAgainPlaysBackALeftJournalAndKeepsTheRecordsetsOpen)
{
    add({{"FIAT", "Punto", "P1"}, {"FIAT", "Uno", "P2"}});
    dao::Recordset walking;
    ASSERT_EQ(walking.Open(db, "EEPROM"), Error::None);
    ASSERT_EQ(walking.SetIndex("PER_FILE"), Error::None);
    ASSERT_EQ(walking.MoveFirst(), Error::None);
    dao::Recordset other;
    ASSERT_EQ(other.Open(db, "EEPROM"), Error::None);

    // A commit that fails at its last sync leaves its journal hot.
    ASSERT_EQ(db.BeginTrans(), Error::None);
    // This row is written inside the transaction, so the failed commit must undo it.
    add({{"FIAT", "Panda", "P3"}});
    files::SetFaultInjector([this](const char* step, const QString& p) {
        // Fails only main-file writes, so the journal is already stored when the commit breaks
        // off.
        return qstrcmp(step, "db-write") == 0 && p == path ? EIO : 0;
    });
    EXPECT_NE(db.CommitTrans(), Error::None);
    files::SetFaultInjector({});

    ASSERT_EQ(db.ReadAgain(), Error::None);
    EXPECT_TRUE(walking.IsOpen());
    EXPECT_TRUE(other.IsOpen());
    EXPECT_EQ(walk(walking), (QStringList{"FIAT/Punto/P1", "FIAT/Uno/P2"})) << "the failed commit is undone";
    ASSERT_EQ(other.MoveFirst(), Error::None);
    EXPECT_EQ(walk(other).size(), 2);
    // The handle and recordsets still write after the playback.
    add({{"FIAT", "Panda", "P3"}});
    ASSERT_EQ(other.MoveFirst(), Error::None);
    EXPECT_EQ(walk(other).size(), 3) << "the handle writes on";

    // A file gone: the handle and its recordsets hold nothing.
    db.Close();
    ASSERT_EQ(db.OpenDatabase(path), Error::None);
    ASSERT_EQ(other.Open(db, "EEPROM"), Error::None);
    // Renaming the file away makes ReadAgain fail, which closes the handle and its recordsets.
    ASSERT_TRUE(QFile::rename(path, path + ".away"));
    EXPECT_NE(db.ReadAgain(), Error::None);
    EXPECT_FALSE(db.IsOpen());
    EXPECT_FALSE(other.IsOpen());
}

TEST_F(DaoTest, CompactingASoundDatabaseKeepsEveryRow)
{
    add({{"A", "1", "F1"}, {"B", QVariant(), "F2"}});
    // The source is closed before compacting.
    db.Close();
    const QString out = dir.filePath("T.REP");
    // Starts true so the test proves CompactDatabase clears it for a sound source.
    bool damaged = true;
    ASSERT_EQ(dao::CompactDatabase(path, out, {cardTable()}, &damaged), Error::None);
    EXPECT_FALSE(damaged);
    // The output from the first call exists, so a second call fails.
    EXPECT_EQ(dao::CompactDatabase(path, out, {cardTable()}, &damaged), Error::Failed); // never overwrites

    ASSERT_EQ(db.OpenDatabase(out), Error::None);
    dao::Recordset rs;
    ASSERT_EQ(rs.Open(db, "EEPROM"), Error::None);
    ASSERT_EQ(rs.SetIndex("PER_MARCAMOD"), Error::None);
    EXPECT_EQ(walk(rs), QStringList({"A/1/F1", "B/<null>/F2"}));

    // The compaction let go of its source: it opens again in this process.
    dao::Database source;
    EXPECT_EQ(source.OpenDatabase(path), Error::None) << source.LastMessage().toStdString();
}

TEST_F(DaoTest, CheckingAndSalvagingNeverWriteTheSource)
{
    add({{"A", "1", "F1"}});
    db.Close();
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    // Keeps the first 833 bytes to compare with the file after salvage, proving it was not
    // written.
    const QByteArray cut = f.read(833);
    f.resize(833);
    f.close();
    EXPECT_EQ(dao::CheckDatabaseFile(path), Error::Damaged);
    bool damaged = false;
    ASSERT_EQ(dao::CompactDatabase(path, dir.filePath("T.REP"), {cardTable()}, &damaged), Error::None);
    // Salvage succeeds from the cut file and reports it as damaged, without changing the source or
    // leaving a journal beside it.
    EXPECT_TRUE(damaged);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), cut);
    EXPECT_FALSE(QFile::exists(path + "-journal"));
    EXPECT_EQ(dao::CheckDatabaseFile(dir.filePath("T.REP")), Error::None);
    EXPECT_EQ(dao::CheckDatabaseFile(dir.filePath("NONE")), Error::NoDatabase);
}

} // namespace

// The calls that change a database go through the file layer's test seam:
// a full disk or an I/O error at any of them while a row is stored is told
// as such (a full disk as one, an I/O error with its system error), and
// the database opened again holds the row or not, sound either way.
TEST_F(DaoTest, AFileCallThatFailsWhileARowIsStoredIsToldAndLeavesTheDatabaseSound)
{
    add({{"FIAT", "Punto", "P1"}});
    db.Close();
    const QString pristine = dir.filePath("PRISTINE.MDB");
    ASSERT_TRUE(QFile::copy(path, pristine));
    // Results of AddNew and SetValue are not checked; only Update's error and SystemError decide
    // the outcome.
    auto store = [this] {
        dao::Recordset rs;
        EXPECT_EQ(rs.Open(db, "EEPROM"), Error::None);
        rs.AddNew();
        rs.SetValue("MARCA", "FIAT");
        rs.SetValue("MODELLO", "Panda");
        rs.SetValue("FILE", "P2");
        const Error e = rs.Update();
        return std::pair{e, rs.SystemError()};
    };
    // Restores the pristine one-row file and removes any journal a failed store left, so each
    // attempt starts from the same state.
    auto reopen = [&] {
        db.Close();
        QFile::remove(path);
        QFile::remove(path + "-journal");
        ASSERT_TRUE(QFile::copy(pristine, path));
        ASSERT_EQ(db.OpenDatabase(path), Error::None);
    };

    // The steps of one store, as the seam is asked about them.
    QStringList steps;
    reopen();
    // A first pass that fails nothing records each step with its file name, giving the count and
    // names of the calls in one store.
    files::SetFaultInjector([&steps](const char* step, const QString& p) {
        steps << QString(step) + " " + QFileInfo(p).fileName();
        return 0;
    });
    EXPECT_EQ(store().first, Error::None);
    files::SetFaultInjector({});
    EXPECT_TRUE(steps.contains("db-sync T.MDB-journal")) << steps.join(", ").toStdString();
    EXPECT_TRUE(steps.contains("db-write T.MDB")) << steps.join(", ").toStdString();

    for (const int err : {ENOSPC, EIO}) {
        for (int n = 1; n <= steps.size(); ++n) {
            SCOPED_TRACE(steps[n - 1].toStdString() + (err == ENOSPC ? ", full disk" : ", I/O error"));
            reopen();
            int calls = 0;
            // Fails only the n-th call, so with an unchanged store path each recorded step fails
            // once in turn, for each error.
            files::SetFaultInjector([&calls, n, err](const char*, const QString&) { return ++calls == n ? err : 0; });
            const auto [e, systemError] = store();
            files::SetFaultInjector({});
            if (err == ENOSPC) {
                EXPECT_EQ(e, Error::DiskFull);
            } else {
                EXPECT_EQ(e, Error::Failed);
                EXPECT_EQ(systemError, EIO);
            }
            db.Close();
            ASSERT_EQ(db.OpenDatabase(path), Error::None);
            // Reopening may play back a journal; the file must pass the integrity check and hold
            // either the old row alone or both rows.
            EXPECT_EQ(db.CheckIntegrity(), Error::None);
            dao::Recordset rs;
            ASSERT_EQ(rs.Open(db, "EEPROM"), Error::None);
            const QStringList rows = walk(rs);
            EXPECT_TRUE(rows == QStringList{"FIAT/Punto/P1"} || rows == (QStringList{"FIAT/Punto/P1", "FIAT/Panda/P2"}))
                << rows.join(", ").toStdString();
        }
    }
}

} // namespace TAVO_TEST_FILE
} // namespace
