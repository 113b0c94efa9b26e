// Deleting an archived vehicle without its window: the row, its file and
// the folders it leaves empty, and what is reported when a part fails.
#include "archive/ArchiveDelete.h"
#include "core/Archives.h"
#include "platform/Files.h"
#include "support/RefuseRows.h"
#include "support/TestEnv.h"

#include "archive/ArchiveData.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cerrno>

namespace {
namespace TAVO_TEST_FILE {

using namespace archivetest;

namespace {

Row card(const char* make, const char* model, const char* file)
{
    return Row{{"MARCA", make}, {"MODELLO", model}, {"FILE", file}};
}

// The archive of one kind with its rows and files, open as a delete window
// holds it.
class ArchiveDelete : public ::testing::Test {
protected:
    void open(int kind)
    {
        kind_ = kind;
        ASSERT_EQ(db.OpenDatabase(archive()), dao::Error::None);
        ASSERT_EQ(rs.Open(db, table()), dao::Error::None);
    }
    void TearDown() override
    {
        rs.Close();
        db.Close();
    }
    QString archive() const { return env.path(kind_ == 2 ? "ARCHIVI/ARCHDATI.MDB" : "ARCHIVI/ARCHIVIO.MDB"); }
    QString table() const { return kind_ == 2 ? "DATI" : "EEPROM"; }
    QStringList files()
    {
        QStringList out;
        for (const Row& r : ReadRows(db, table()))
            out << r["MARCA"].toString() + "/" + r["MODELLO"].toString() + "/" + r["FILE"].toString();
        return out;
    }
    DeleteResult remove(const QString& make, const QString& model, const QString& file)
    {
        return DeleteArchivedVehicle(db, rs, env.folder(), kind_, make, model, file);
    }

    TestEnv env;
    dao::Database db;
    dao::Recordset rs;
    int kind_ = 1;
};

} // namespace

TEST_F(ArchiveDelete, TheVehiclesRowFileAndEmptiedFoldersGo)
{
    AddRows(env.path("ARCHIVI/ARCHIVIO.MDB"), "EEPROM",
            {card("FIAT", "Punto", "P1"), card("FIAT", "Panda", "P2"), card("FORD", "Ka", "P1")});
    WriteBytes(env.path("ARCHIVI/EEPROM/FIAT/Punto/P1.TVO"), Image(1));
    WriteBytes(env.path("ARCHIVI/EEPROM/FIAT/Panda/P2.TVO"), Image(2));
    WriteBytes(env.path("ARCHIVI/EEPROM/FORD/Ka/P1.TVO"), Image(3));
    open(1);

    // The same FILE of another vehicle stays, and so does the make folder
    // that still holds a model.
    DeleteResult r = remove("FIAT", "Punto", "P1");
    EXPECT_EQ(r.outcome, DeleteOutcome::Deleted);
    EXPECT_EQ(r.fileError, 0);
    EXPECT_EQ(files(), (QStringList{"FIAT/Panda/P2", "FORD/Ka/P1"}));
    EXPECT_FALSE(QFileInfo::exists(env.path("ARCHIVI/EEPROM/FIAT/Punto")));
    EXPECT_TRUE(QFileInfo::exists(env.path("ARCHIVI/EEPROM/FIAT/Panda/P2.TVO")));
    EXPECT_EQ(ReadBytes(env.path("ARCHIVI/EEPROM/FORD/Ka/P1.TVO")), Image(3));

    // The make's last model: both folders go, the kind's folder stays.
    r = remove("FIAT", "Panda", "P2");
    EXPECT_EQ(r.outcome, DeleteOutcome::Deleted);
    EXPECT_FALSE(QFileInfo::exists(env.path("ARCHIVI/EEPROM/FIAT")));
    EXPECT_TRUE(QFileInfo(env.path("ARCHIVI/EEPROM")).isDir());

    // A file that is not there is no error: the row goes all the same.
    QFile::remove(env.path("ARCHIVI/EEPROM/FORD/Ka/P1.TVO"));
    r = remove("FORD", "Ka", "P1");
    EXPECT_EQ(r.outcome, DeleteOutcome::Deleted);
    EXPECT_EQ(r.fileError, 0);
    EXPECT_TRUE(files().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(env.path("ARCHIVI/EEPROM/FORD")));
}

TEST_F(ArchiveDelete, ARowThatIsNotThereChangesNothing)
{
    AddRows(env.path("ARCHIVI/ARCHIVIO.MDB"), "EEPROM", {card("FIAT", "Punto", "P1"), card("FIAT", "Punto", "P3")});
    WriteBytes(env.path("ARCHIVI/EEPROM/FIAT/Punto/P1.TVO"), Image(1));
    open(1);
    const struct {
        const char *make, *model, *file;
    } cases[] = {{"FIAT", "Punto", "P2"}, {"FIAT", "Panda", "P1"}, {"FORD", "Punto", "P1"}, {"FIAT", "Punto", ""},
                 // The row goes only as it is stored: blanks and letter case count.
                 {" FIAT ", "Punto", "P1"}, {"fiat", "PUNTO", "p1"}, {"FIAT", "Punto", "P1 "}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.make) + "/" + c.model + "/" + c.file);
        EXPECT_EQ(remove(c.make, c.model, c.file).outcome, DeleteOutcome::NotFound);
        EXPECT_EQ(files(), (QStringList{"FIAT/Punto/P1", "FIAT/Punto/P3"}));
        EXPECT_EQ(ReadBytes(env.path("ARCHIVI/EEPROM/FIAT/Punto/P1.TVO")), Image(1));
    }
}

// Cards that differ only in letter case each have their own file (this
// file system tells their folders apart): the card asked for by its exact
// words goes with its own file, whichever of the two was stored first; the
// other stays with its file.
TEST_F(ArchiveDelete, OfCardsDifferingInLetterCaseTheOneAskedForGoesWithItsOwnFile)
{
    const QStringList spellings[] = {{"FIAT/PANDA", "Fiat/Panda"}, {"Fiat/Panda", "FIAT/PANDA"}};
    for (const QStringList& cards : spellings) {
        SCOPED_TRACE(cards.join(" then ").toStdString());
        rs.Close();
        db.Close();
        dao::RemoveDatabaseFile(env.path("ARCHIVI/ARCHIVIO.MDB"));
        QDir(env.path("ARCHIVI/EEPROM")).removeRecursively();
        std::vector<Row> rows;
        for (int i = 0; i < 2; ++i) {
            const QStringList names = cards[i].split('/');
            rows.push_back(card(qPrintable(names[0]), qPrintable(names[1]), "X1"));
            WriteBytes(env.path("ARCHIVI/EEPROM/" + cards[i] + "/X1.TVO"), Image(i));
        }
        AddRows(env.path("ARCHIVI/ARCHIVIO.MDB"), "EEPROM", rows);
        open(1);
        const QStringList asked = cards[1].split('/');
        EXPECT_EQ(remove(asked[0], asked[1], "X1").outcome, DeleteOutcome::Deleted);
        EXPECT_EQ(files(), QStringList{cards[0] + "/X1"});
        EXPECT_FALSE(QFileInfo::exists(env.path("ARCHIVI/EEPROM/" + cards[1])));
        EXPECT_EQ(ReadBytes(env.path("ARCHIVI/EEPROM/" + cards[0] + "/X1.TVO")), Image(0));
    }
}

// A file is the card's own only at the spelling the card gives: a card whose
// folders or file name stand only in another letter case goes alone, and
// that file stays as it is.
TEST_F(ArchiveDelete, AFileOfAnotherSpellingIsNotTheCardsOwn)
{
    AddRows(env.path("ARCHIVI/ARCHIVIO.MDB"), "EEPROM", {card("Fiat", "Panda", "X1"), card("FIAT", "PANDA", "X2")});
    WriteBytes(env.path("ARCHIVI/EEPROM/FIAT/PANDA/X1.TVO"), Image(1));
    WriteBytes(env.path("ARCHIVI/EEPROM/FIAT/PANDA/x2.tvo"), Image(2));
    open(1);
    EXPECT_EQ(remove("Fiat", "Panda", "X1").outcome, DeleteOutcome::Deleted);
    EXPECT_EQ(remove("FIAT", "PANDA", "X2").outcome, DeleteOutcome::Deleted);
    EXPECT_TRUE(files().isEmpty());
    EXPECT_EQ(ReadBytes(env.path("ARCHIVI/EEPROM/FIAT/PANDA/X1.TVO")), Image(1));
    EXPECT_EQ(ReadBytes(env.path("ARCHIVI/EEPROM/FIAT/PANDA/x2.tvo")), Image(2));
    EXPECT_TRUE(ReadRows(db, CardFileTable).empty()) << "nothing left pending";
}

// The row goes only with its file: a file that cannot be removed brings
// the row back, and the file and the cause are reported.
TEST_F(ArchiveDelete, AFileThatCannotBeRemovedKeepsItsRow)
{
    AddRows(env.path("ARCHIVI/ARCHDATI.MDB"), "DATI", {card("FIAT", "Punto", "R1")});
    WriteBytes(env.path("ARCHIVI/DIR_DATI/FIAT/Punto/R1.DAT"), "recording");
    open(2);
    files::SetFaultInjector([](const char* step, const QString&) { return qstrcmp(step, "remove") == 0 ? EACCES : 0; });
    const DeleteResult r = remove("FIAT", "Punto", "R1");
    files::SetFaultInjector({});
    EXPECT_EQ(r.outcome, DeleteOutcome::FileKept);
    EXPECT_EQ(r.fileError, files::kPermissionDenied);
    EXPECT_EQ(r.file, env.path("ARCHIVI/DIR_DATI/FIAT/Punto/R1.DAT"));
    EXPECT_EQ(files(), QStringList{"FIAT/Punto/R1"});
    EXPECT_EQ(ReadBytes(env.path("ARCHIVI/DIR_DATI/FIAT/Punto/R1.DAT")), "recording");
    EXPECT_TRUE(ReadRows(db, CardFileTable).empty()) << "nothing left pending";
}

// Two cards of one vehicle on one file, the plate of one stored with blanks
// around it (an older archive's): the card asked for as stored goes alone,
// never the other found by its trimmed name, and the file stays for the
// other. Its delete failing as it commits, and the archive then gone from
// its place, is told as not known, no file touched.
TEST_F(ArchiveDelete, OfTwoCardsOnOneFileTheOneAskedForAsStoredGoesAlone)
{
    const QString file = env.path("ARCHIVI/EEPROM/FIAT/PANDA/X1.TVO");
    const struct {
        const char* asked;
        bool failing;
        DeleteOutcome outcome;
        QStringList left;
    } cases[] = {
        {" X1 ", false, DeleteOutcome::CardAlone, {"FIAT/PANDA/X1"}},
        {"X1", false, DeleteOutcome::CardAlone, {"FIAT/PANDA/ X1 "}},
        {" X1 ", true, DeleteOutcome::RowUnknown, {"FIAT/PANDA/X1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("'") + c.asked + (c.failing ? "', failing" : "'"));
        rs.Close();
        db.Close();
        dao::RemoveDatabaseFile(archive());
        AddRows(archive(), "EEPROM", {card("FIAT", "PANDA", "X1"), card("FIAT", "PANDA", " X1 ")});
        WriteBytes(file, Image(1));
        open(1);
        if (c.failing)
            FailCommitAndTakeAway(archive());
        const DeleteResult r = remove("FIAT", "PANDA", c.asked);
        files::SetFaultInjector({});
        EXPECT_EQ(r.outcome, c.outcome);
        if (c.failing) {
            EXPECT_EQ(r.file, archive());
            EXPECT_EQ(r.fileError, files::ErrorNumber(EIO, QString()));
            rs.Close();
            db.Close();
            ASSERT_TRUE(QFile::rename(archive() + ".away", archive()));
            open(1);
            EXPECT_TRUE(files().contains("FIAT/PANDA/X1"));
        } else {
            EXPECT_EQ(r.otherCard, "FIAT PANDA X1");
            EXPECT_EQ(files(), c.left);
        }
        EXPECT_EQ(ReadBytes(file), Image(1)) << "the other card's file stays";
    }
}

TEST_F(ArchiveDelete, ARowTheArchiveRefusesKeepsItsFile)
{
    AddRows(env.path("ARCHIVI/ARCHIVIO.MDB"), "EEPROM", {card("FIAT", "Punto", "P1")});
    WriteBytes(env.path("ARCHIVI/EEPROM/FIAT/Punto/P1.TVO"), Image(1));
    RefuseRowChanges(env.path("ARCHIVI/ARCHIVIO.MDB"), "EEPROM", "DELETE");
    open(1);
    EXPECT_EQ(remove("FIAT", "Punto", "P1").outcome, DeleteOutcome::RowRefused);
    EXPECT_EQ(files(), QStringList{"FIAT/Punto/P1"});
    EXPECT_EQ(ReadBytes(env.path("ARCHIVI/EEPROM/FIAT/Punto/P1.TVO")), Image(1));
}

} // namespace TAVO_TEST_FILE
} // namespace
