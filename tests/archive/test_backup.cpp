// The total backup: what the backup set holds, a second backup over the
// first, the destinations refused, and runs that fail part way.
#include "archive/FolderPicker.h"
#include "archive/Salvat.h"
#include "core/Archives.h"
#include "core/Messaggio.h"
#include "core/SharedApp.h"
#include "core/SharedArchive.h"
#include "core/Timers.h"
#include "core/Ui.h"
#include "core/Windows.h"
#include "platform/Files.h"
#include "support/TestEnv.h"

#include "archive/ArchiveFixture.h"

#include <QApplication>
#include <QDirIterator>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <cerrno>
#include <sqlite3.h>

namespace {
namespace TAVO_TEST_FILE {

SHARED_STATE(SharedApp, SharedArchive);

using namespace archivetest;

namespace {

// Adds to ArchiveRunTest a destination folder of its own for each test, so every backup below
// starts at an empty place and nothing of one test's set is seen by the next.
class Backup : public ArchiveRunTest {
protected:
    // The path is joined with a plain "/" and never cleaned: dest("ARCHIVI/DBDATI.MDB") gives
    // out.path() + "/ARCHIVI/DBDATI.MDB", and dest("a/../b") keeps its ".." when it is typed into
    // the window.
    QString dest(const QString& rel = {}) const { return rel.isEmpty() ? out.path() : out.path() + "/" + rel; }

    // Run a backup of `kind` to `destination` in a fresh window; its text.
    QString run(int kind, const QString& destination) { return RunBackup(kind, destination); }

    // A QTemporaryDir removes its folder and all it holds when the fixture is destroyed, so a
    // failed test leaves no set behind.
    QTemporaryDir out;
};

} // namespace

TEST_F(Backup, TheSetHoldsEveryRowAsStoredAndTheFilesByteForByte)
{
    // Six cards: the first four have both MARCA and MODELLO, some with blanks kept as stored, and
    // the last two each lack one of them; only the first four are expected in the set.
    const std::vector<Row> rows = {
        {{"MARCA", "FIAT"}, {"MODELLO", "Punto"}, {"ANNO", "2004"}, {"SIGLA_MOTORE", "188A4"},
         {"TIPO_CENTR", "x"}, {"RIDUTTORE", "r"}, {"MISCELATORE", "m"}, {"NOTE", " note with blanks "},
         {"FILE", "P1"}, {"TIPOEE", "1"}},
        {{"MARCA", " Lancia "}, {"MODELLO", "Y  "}, {"FILE", "P2        "}},
        {{"MARCA", "FORD"}, {"MODELLO", "Ka"}, {"FILE", "NOFILE"}},
        {{"MARCA", "OPEL"}, {"MODELLO", "Corsa"}},
        {{"MODELLO", "Orphan"}, {"FILE", "P3"}},
        {{"MARCA", "Orphan"}, {"FILE", "P4"}},
    };
    AddRows(eeprom(), "EEPROM", rows);
    // The image of " Lancia "/"Y  "/"P2        " is written at its trimmed spelling, Lancia/Y/P2,
    // and that is where the backup must read it and write its copy.
    WriteBytes(env.path("ARCHIVI/EEPROM/FIAT/Punto/P1.TVO"), Image(1));
    WriteBytes(env.path("ARCHIVI/EEPROM/Lancia/Y/P2.TVO"), Image(2));
    WriteBytes(env.path("ARCHIVI/EEPROM/Orphan/P4.TVO"), Image(4));
    // The other kind's backup at the destination is left as it is.
    WriteBytes(dest("ARCHIVI/DBDATI.MDB"), "earlier data backup");
    WriteBytes(dest("ARCHIVI/DIR_DATI/A/B/R.DAT"), "earlier recording");

    // Kind 1 backs up the EEPROM archive alone, so DBDATI.MDB and DIR_DATI, written above, must
    // come through untouched.
    EXPECT_EQ(run(1, dest()), "Successful saving!");
    EXPECT_TRUE(boxes.isEmpty());

    // Four rows, not six: the two cards without MARCA or MODELLO are left out of the set's
    // database.
    const auto saved = ReadRows(dest("ARCHIVI/DBEEPROM.MDB"), "EEPROM");
    ASSERT_EQ(saved.size(), 4u);
    // The first four input rows in input order; the checks that follow pair each with its place in
    // the saved order.
    std::vector<Row> expected(rows.begin(), rows.begin() + 4);
    // PER_FILE order: Null FILE first, then NOFILE, P1, P2.
    EXPECT_EQ(Stored(saved[0]), expected[3]);
    EXPECT_EQ(Stored(saved[1]), expected[2]);
    EXPECT_EQ(Stored(saved[2]), expected[0]);
    EXPECT_EQ(Stored(saved[3]), expected[1]);

    EXPECT_EQ(ReadBytes(dest("ARCHIVI/EEPROM/FIAT/Punto/P1.TVO")), Image(1));
    EXPECT_EQ(ReadBytes(dest("ARCHIVI/EEPROM/Lancia/Y/P2.TVO")), Image(2));
    EXPECT_TRUE(QFileInfo(dest("ARCHIVI/EEPROM/FORD/Ka")).isDir()) << "folders even without a local file";
    EXPECT_TRUE(QFileInfo(dest("ARCHIVI/EEPROM/OPEL/Corsa")).isDir()) << "a row without FILE keeps its folders";
    // P4.TVO exists locally, but its card has no MODELLO, so neither its image nor its folder
    // reaches the set.
    EXPECT_FALSE(QFileInfo::exists(dest("ARCHIVI/EEPROM/Orphan")));
    EXPECT_EQ(ReadBytes(dest("ARCHIVI/DBDATI.MDB")), "earlier data backup");
    EXPECT_EQ(ReadBytes(dest("ARCHIVI/DIR_DATI/A/B/R.DAT")), "earlier recording");
    EXPECT_FALSE(Tree(dest("ARCHIVI")).join(' ').contains(".TMP"));
}

// Cards that differ only in letter case, A FIAT/PANDA/X1, B Fiat/Panda/X1
// and C FIAT/PANDA/x1: each is backed up with its own image, read at its
// own spelling; C, whose own image is missing, goes without one, never
// with A's.
TEST_F(Backup, LookAlikeCardsAreBackedUpEachWithItsOwnImage)
{
    const std::vector<Row> rows = {
        {{"MARCA", "FIAT"}, {"MODELLO", "PANDA"}, {"FILE", "X1"}, {"ANNO", "2001"}},
        {{"MARCA", "Fiat"}, {"MODELLO", "Panda"}, {"FILE", "X1"}, {"ANNO", "2002"}},
        {{"MARCA", "FIAT"}, {"MODELLO", "PANDA"}, {"FILE", "x1"}, {"ANNO", "2003"}},
    };
    AddRows(eeprom(), "EEPROM", rows);
    WriteBytes(env.path("ARCHIVI/EEPROM/FIAT/PANDA/X1.TVO"), CardImage(rows[0]));
    WriteBytes(env.path("ARCHIVI/EEPROM/Fiat/Panda/X1.TVO"), CardImage(rows[1]));
    EXPECT_EQ(run(1, dest()), "Successful saving!");
    EXPECT_EQ(CardsAndImages(dest(), "DBEEPROM.MDB"),
              (QStringList{"FIAT/PANDA/X1/2001: its image", "FIAT/PANDA/x1/2003: no image",
                           "Fiat/Panda/X1/2002: its image"}));
}

TEST_F(Backup, ASecondBackupReplacesTheDatabaseAndKeepsStaleFiles)
{
    AddRows(eeprom(), "EEPROM",
            {{{"MARCA", "FIAT"}, {"MODELLO", "Punto"}, {"FILE", "P1"}},
             {{"MARCA", "FIAT"}, {"MODELLO", "Panda"}, {"FILE", "P2"}}});
    WriteBytes(env.path("ARCHIVI/EEPROM/FIAT/Punto/P1.TVO"), Image(1));
    WriteBytes(env.path("ARCHIVI/EEPROM/FIAT/Panda/P2.TVO"), Image(2));
    // The trailing "/" names the same set as dest() in the second run, so the second run lands
    // over the first.
    EXPECT_EQ(run(1, dest() + "/"), "Successful saving!");

    // The local archive changes: P2 goes, P1's image changes.
    {
        // MoveNext from the first record lands on the second row added, FIAT Panda P2, which
        // Delete removes; the block ends the handles' lifetime before the next run opens the
        // archive.
        dao::Database db;
        ASSERT_EQ(db.OpenDatabase(eeprom()), dao::Error::None);
        dao::Recordset rs;
        ASSERT_EQ(rs.Open(db, "EEPROM"), dao::Error::None);
        ASSERT_EQ(rs.MoveNext(), dao::Error::None);
        ASSERT_EQ(rs.Delete(), dao::Error::None);
    }
    WriteBytes(env.path("ARCHIVI/EEPROM/FIAT/Punto/P1.TVO"), Image(9));
    EXPECT_EQ(run(1, dest()), "Successful saving!");

    const auto saved = ReadRows(dest("ARCHIVI/DBEEPROM.MDB"), "EEPROM");
    // One row, not two: the set's database is replaced by the local archive as it now stands, not
    // merged with the earlier one.
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0]["FILE"], "P1");
    EXPECT_EQ(ReadBytes(dest("ARCHIVI/EEPROM/FIAT/Punto/P1.TVO")), Image(9));
    EXPECT_EQ(ReadBytes(dest("ARCHIVI/EEPROM/FIAT/Panda/P2.TVO")), Image(2)) << "the tree is never cleared";
}

TEST_F(Backup, BothArchivesAndTheDataOnlyAfterAGoodEepromPass)
{
    AddRows(eeprom(), "EEPROM", {{{"MARCA", "FIAT"}, {"MODELLO", "Punto"}, {"FILE", "P1"}}});
    AddRows(data(), "DATI", {{{"MARCA", "FIAT"}, {"MODELLO", "Punto"}, {"FILE", "R1"}}});
    WriteBytes(env.path("ARCHIVI/EEPROM/FIAT/Punto/P1.TVO"), Image(1));
    WriteBytes(env.path("ARCHIVI/DIR_DATI/FIAT/Punto/R1.DAT"), "recording");
    // Kind 3 backs up both archives; "new/level" does not exist yet, so the run must make every
    // folder on the way.
    EXPECT_EQ(run(3, dest("new/level")), "Successful saving!");
    EXPECT_EQ(ReadRows(dest("new/level/ARCHIVI/DBEEPROM.MDB"), "EEPROM").size(), 1u);
    EXPECT_EQ(ReadRows(dest("new/level/ARCHIVI/DBDATI.MDB"), "DATI").size(), 1u);
    EXPECT_EQ(ReadBytes(dest("new/level/ARCHIVI/DIR_DATI/FIAT/Punto/R1.DAT")), "recording");

    // A failed EEPROM pass: no data pass.
    files::SetFaultInjector([](const char* step, const QString& path) {
        // Only writes of images fail, so the EEPROM pass stops at its first image while the data
        // pass, had it run, would meet no fault.
        return qstrcmp(step, "write") == 0 && path.endsWith(".TVO") ? ENOSPC : 0;
    });
    ExpectNamesFile(run(3, dest("other")), "Interrupted saving!", dest("other/ARCHIVI/EEPROM/FIAT/Punto/P1.TVO"), files::kDiskFull);
    EXPECT_TRUE(EndWhole);
    EXPECT_FALSE(QFileInfo::exists(dest("other/ARCHIVI/DBDATI.MDB")));
    EXPECT_FALSE(QFileInfo::exists(dest("other/ARCHIVI/DIR_DATI")));
    // The same injector is still in place, but a data-only run writes no .TVO file and so
    // succeeds; this shows that the failure above was the EEPROM pass alone.
    EXPECT_EQ(run(2, dest("other")), "Successful saving!");
    EXPECT_TRUE(QFileInfo::exists(dest("other/ARCHIVI/DBDATI.MDB")));
}

TEST_F(Backup, TheProgramFolderIsRefusedAsDestination)
{
    AddRows(eeprom(), "EEPROM", {{{"MARCA", "FIAT"}, {"MODELLO", "Punto"}, {"FILE", "P1"}}});
    // A link under the destination that points at the program folder; it must be refused like the
    // folder itself.
    ASSERT_TRUE(QFile::link(env.folder(), dest("link")));
    const QStringList before = Tree(env.folder());
    // Empty, blank, the program folder with and without a slash, the link, folders inside the
    // program's ARCHIVI, and a path under the temporary destination written with a ".." segment.
    for (const QString& typed : {QString(), QString("   "), env.folder(), env.folder() + "/", dest("link"),
                                 env.path("ARCHIVI"), env.path("ARCHIVI/EEPROM/x"), dest("a/../b")}) {
        S.ArchiveKind = 1;
        // A fresh window each time, so no focus or text left over from one refused attempt can
        // hide the next.
        Salvat w;
        w.show();
        QApplication::setActiveWindow(&w);
        w.NomeFileS->setPlainText(typed);
        w.Salva->click();
        Settle();
        // A refusal moves the focus to the folder list and shows no text or box; the unchanged
        // tree checked after the loop shows that nothing was written.
        EXPECT_EQ(QApplication::focusWidget(), w.Directory) << typed.toStdString();
        EXPECT_EQ(w.Segnalazione->text(), "") << typed.toStdString();
        EXPECT_TRUE(Timers().TimeOutDati.enabled());
    }
    EXPECT_EQ(Tree(env.folder()), before);
    EXPECT_TRUE(boxes.isEmpty());
}

TEST_F(Backup, AFullDiskKeepsTheEarlierBackupDatabase)
{
    AddRows(eeprom(), "EEPROM",
            {{{"MARCA", "FIAT"}, {"MODELLO", "Punto"}, {"FILE", "P1"}},
             {{"MARCA", "FIAT"}, {"MODELLO", "Panda"}, {"FILE", "P2"}}});
    WriteBytes(env.path("ARCHIVI/EEPROM/FIAT/Punto/P1.TVO"), Image(1));
    WriteBytes(env.path("ARCHIVI/EEPROM/FIAT/Panda/P2.TVO"), Image(2));
    // An earlier set: a database with one OLD card and an older P1 image, so the test can tell
    // what a failed run leaves.
    AddRows(dest("ARCHIVI/DBEEPROM.MDB"), "EEPROM", {{{"MARCA", "OLD"}, {"MODELLO", "Backup"}, {"FILE", "X"}}});
    WriteBytes(dest("ARCHIVI/EEPROM/FIAT/Punto/P1.TVO"), "older image");

    // The disk fills at the second file.
    files::SetFaultInjector([](const char* step, const QString& path) {
        // Only P2's write fails, so P1 is copied first and the run stops at the second image.
        return qstrcmp(step, "write") == 0 && path.endsWith("P2.TVO") ? ENOSPC : 0;
    });
    ExpectNamesFile(run(1, dest()), "Interrupted saving!", dest("ARCHIVI/EEPROM/FIAT/Panda/P2.TVO"), files::kDiskFull);
    EXPECT_TRUE(EndWhole);
    // The earlier database with its single OLD row is kept, so a run stopped part way never leaves
    // a half-filled database.
    const auto kept = ReadRows(dest("ARCHIVI/DBEEPROM.MDB"), "EEPROM");
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0]["MARCA"], "OLD");
    EXPECT_EQ(ReadBytes(dest("ARCHIVI/EEPROM/FIAT/Punto/P1.TVO")), Image(1)) << "files copied before stay";
    EXPECT_FALSE(QFileInfo::exists(dest("ARCHIVI/EEPROM/FIAT/Panda/P2.TVO")));
    EXPECT_FALSE(Tree(dest("ARCHIVI")).join(' ').contains(".TMP"));

    // A folder that cannot be made: named with the cause.
    QDir(dest("ARCHIVI/EEPROM/FIAT/Panda")).removeRecursively();
    files::SetFaultInjector([](const char* step, const QString& path) {
        return qstrcmp(step, "mkdir") == 0 && path.endsWith("Panda") ? ENOSPC : 0;
    });
    ExpectNamesFile(run(1, dest()), "Interrupted saving!", dest("ARCHIVI/EEPROM/FIAT/Panda"), files::kDiskFull);
    EXPECT_TRUE(EndWhole);
    files::SetFaultInjector([](const char* step, const QString& path) {
        return qstrcmp(step, "mkdir") == 0 && path.endsWith("Panda") ? EACCES : 0;
    });
    QDir(dest("ARCHIVI/EEPROM/FIAT/Panda")).removeRecursively();
    // The same mkdir failing with EACCES is reported as kPermissionDenied rather than as a full
    // disk.
    ExpectNamesFile(run(1, dest()), "Interrupted saving!", dest("ARCHIVI/EEPROM/FIAT/Panda"), files::kPermissionDenied);
    // Three failed runs in a row still leave the OLD database in place.
    EXPECT_EQ(ReadRows(dest("ARCHIVI/DBEEPROM.MDB"), "EEPROM").size(), 1u);

    // Other errors: the file the run stopped at, with the cause.
    for (const auto& [err, number] : std::vector<std::pair<int, int>>{
             {EMFILE, files::kTooManyFiles}, {ENXIO, files::kDeviceUnavailable}, {EROFS, files::kPermissionDenied},
             {EIO, files::kDiskNotReady}, {ENAMETOOLONG, files::kPathAccess}, {EBUSY, files::kFileErrorOther}}) {
        SCOPED_TRACE(err);
        // A structured binding cannot be captured directly before C++20, hence the init-capture
        // copy; every rename fails, and P1 is the first file reached, so each run is named at P1.
        files::SetFaultInjector([err = err](const char* step, const QString&) { return qstrcmp(step, "rename") == 0 ? err : 0; });
        ExpectNamesFile(run(1, dest()), "Interrupted saving!", dest("ARCHIVI/EEPROM/FIAT/Punto/P1.TVO"), number);
        EXPECT_TRUE(EndWhole);
    }
    // With no fault left, a full run replaces the OLD database: one row before it, the two local
    // cards after it.
    files::SetFaultInjector({});
    EXPECT_EQ(ReadRows(dest("ARCHIVI/DBEEPROM.MDB"), "EEPROM").size(), 1u);
    EXPECT_EQ(run(1, dest()), "Successful saving!");
    EXPECT_EQ(ReadRows(dest("ARCHIVI/DBEEPROM.MDB"), "EEPROM").size(), 2u);

    // The backup set's folder that cannot be written through to the medium
    // for a full disk: named, as the medium may not be pulled.
    files::SetFaultInjector([this](const char* step, const QString& path) {
        // Captures this for dest(); only the sync of the set's ARCHIVI folder itself fails, after
        // every file has been written.
        return qstrcmp(step, "sync") == 0 && path == dest("ARCHIVI") ? ENOSPC : 0;
    });
    ExpectNamesFile(run(1, dest()), "Interrupted saving!", dest("ARCHIVI"), files::kDiskFull);
    EXPECT_TRUE(EndWhole);
    files::SetFaultInjector({});
}

TEST_F(Backup, NamesUnfitForAPathKeepTheirRowsAwayFromFiles)
{
    AddRows(eeprom(), "EEPROM",
            {{{"MARCA", ".."}, {"MODELLO", ".."}, {"FILE", "ESCAPE"}},
             {{"MARCA", "FIAT"}, {"MODELLO", "Punto"}, {"FILE", "../../ESC"}}});
    // The ".." segments put this file in the program folder, outside ARCHIVI/EEPROM, where the
    // card named ".." / ".." would point.
    WriteBytes(env.path("ARCHIVI/EEPROM/../../ESCAPE.TVO"), "x");
    EXPECT_EQ(run(1, dest("set")), "Successful saving!");
    // Both cards reach the database even though their names cannot stand in a path.
    EXPECT_EQ(ReadRows(dest("set/ARCHIVI/DBEEPROM.MDB"), "EEPROM").size(), 2u);
    // Nothing but the database is written: no folder or file for either card, so neither can reach
    // a place outside the set.
    EXPECT_EQ(Tree(dest()), (QStringList{"set", "set/ARCHIVI", "set/ARCHIVI/DBEEPROM.MDB"}));
}

// A card the backup cannot hold (one from another archive, a text longer
// than its field) is left out, counted and named; the others are saved.
TEST_F(Backup, TheCardsNotSavedAreNamed)
{
    AddRows(eeprom(), "EEPROM",
            {{{"MARCA", "FIAT"}, {"MODELLO", "Punto"}, {"FILE", "P1"}},
             {{"MARCA", "FORD"}, {"MODELLO", "Ka"}, {"FILE", "K1"}}});
    sqlite3* h = nullptr;
    ASSERT_EQ(sqlite3_open(eeprom().toUtf8().constData(), &h), SQLITE_OK);
    // A four-character year is replaced by the five-character '19999' directly through sqlite,
    // giving the text longer than its field that the comment above the test describes.
    EXPECT_EQ(sqlite3_exec(h, "UPDATE EEPROM SET ANNO = '19999' WHERE FILE = 'K1'", nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(h);
    // One card was left out, so the count 1 follows the message text.
    EXPECT_EQ(run(1, dest()), Txt(801) + "1");
    // The box names the card left out by its make, model and FILE: FORD Ka K1.
    EXPECT_EQ(boxes, QStringList{Txt(986) + "\nFORD Ka K1"});
    const auto saved = ReadRows(dest("ARCHIVI/DBEEPROM.MDB"), "EEPROM");
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0]["FILE"], "P1");
}

TEST_F(Backup, AnArchiveThatCannotBeOpenedEndsWith476)
{
    dao::Database holder; // another holder of the local archive
    ASSERT_EQ(holder.OpenDatabase(eeprom()), dao::Error::None);
    EXPECT_EQ(run(1, dest()), "Interrupted saving!");
    // The run stops before the set's database is made.
    EXPECT_FALSE(QFileInfo::exists(dest("ARCHIVI/DBEEPROM.MDB")));
}

TEST_F(Backup, TheDestinationKeyRule)
{
    S.ArchiveKind = 1;
    Salvat w;
    w.show();
    QApplication::setActiveWindow(&w);
    w.NomeFileS->setFocus();
    Settle();
    w.NomeFileS->clear();
    QTest::keyClicks(w.NomeFileS, "\\media\\usb-1_A b.c:*?");
    EXPECT_EQ(w.NomeFileS->toPlainText(), "/media/usb-1_A b.c");
    QTest::keyClick(w.NomeFileS, Qt::Key_Backspace);
    EXPECT_EQ(w.NomeFileS->toPlainText(), "/media/usb-1_A b.");
    // Return moves on to DiscoDest and leaves the typed text as it is.
    QTest::keyClick(w.NomeFileS, Qt::Key_Return);
    Settle();
    EXPECT_EQ(QApplication::focusWidget(), w.DiscoDest);
    EXPECT_EQ(w.NomeFileS->toPlainText(), "/media/usb-1_A b.");

    // The folder list puts its folder into the box.
    QDir(dest()).mkpath("chosen");
    // Choosing a folder in the list writes its cleaned path into the box.
    ASSERT_TRUE(w.Directory->SetPath(dest("chosen")));
    EXPECT_EQ(w.NomeFileS->toPlainText(), QDir::cleanPath(dest("chosen")));
}

TEST_F(Backup, QuittingDuringARunEndsIt)
{
    AddRows(eeprom(), "EEPROM",
            {{{"MARCA", "FIAT"}, {"MODELLO", "Punto"}, {"FILE", "P1"}},
             {{"MARCA", "FIAT"}, {"MODELLO", "Panda"}, {"FILE", "P2"}}});
    WriteBytes(env.path("ARCHIVI/EEPROM/FIAT/Punto/P1.TVO"), Image(1));
    WriteBytes(env.path("ARCHIVI/EEPROM/FIAT/Panda/P2.TVO"), Image(2));
    AddRows(dest("ARCHIVI/DBEEPROM.MDB"), "EEPROM", {{{"MARCA", "OLD"}, {"MODELLO", "Backup"}, {"FILE", "X"}}});
    // The program is quit while the first file is copied (a link loss
    // leaves the window and its run alone).
    bool closed = false;
    // Only the first rename, the one that completes P1's copy, closes the windows; later renames
    // go through without that.
    files::SetFaultInjector([&closed](const char* step, const QString&) {
        if (qstrcmp(step, "rename") == 0 && !closed) {
            closed = true;
            CloseWindowsExceptMain();
        }
        return 0;
    });
    S.ArchiveKind = 3;
    // The window deletes itself once it is closed, and the QPointer then reads null; this is what
    // WaitFor watches.
    QPointer<Salvat> w = new Salvat();
    w->NomeFileS->setPlainText(dest());
    QTest::mouseClick(w->Salva, Qt::LeftButton);
    EXPECT_TRUE(WaitFor([&] { return w.isNull(); }, 3000));
    EXPECT_TRUE(Timers().TimeOutDati.enabled());
    // Neither archive handle is left open after the window is gone.
    EXPECT_FALSE(S.ArchiveDb.IsOpen() || S.SourceDb.IsOpen());
    // The copy under way when the window closed is finished, but no later image is started.
    EXPECT_EQ(ReadBytes(dest("ARCHIVI/EEPROM/FIAT/Punto/P1.TVO")), Image(1));
    EXPECT_FALSE(QFileInfo::exists(dest("ARCHIVI/EEPROM/FIAT/Panda/P2.TVO"))) << "the run stops after the row";
    const auto kept = ReadRows(dest("ARCHIVI/DBEEPROM.MDB"), "EEPROM");
    ASSERT_EQ(kept.size(), 1u) << "a run cut short leaves the earlier backup database";
    EXPECT_EQ(kept[0]["MARCA"], "OLD");
    // The run was for both archives, yet the data pass never starts once the EEPROM pass is cut
    // short.
    EXPECT_FALSE(QFileInfo::exists(dest("ARCHIVI/DBDATI.MDB")));
}

} // namespace TAVO_TEST_FILE
} // namespace
