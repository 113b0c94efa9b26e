// The file and folder procedures of the archive maintenance.
#include "app/Startup.h"
#include "archive/ArchiveDelete.h"
#include "archive/CardFiles.h"
#include "archive/FileTools.h"
#include "core/SharedProcs.h"
#include "archive/Salvat.h"
#include "core/Archives.h"
#include "core/Messaggio.h"
#include "core/SharedApp.h"
#include "platform/Files.h"
#include "platform/System.h"
#include "support/TestEnv.h"
#include "support/WindowFit.h"

#include "archive/ArchiveData.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

#include <cerrno>
#include <memory>

namespace {
namespace TAVO_TEST_FILE {

SHARED_STATE(SharedApp);

using namespace archivetest;

namespace {

// Answers boxes with `answers` in turn (Cancel once they run out), noting
// each box's text and flags.
struct Boxes {
    QStringList texts;
    QList<int> flags;
    QList<int> answers;
    void install()
    {
        SetMessageAnswerer([this](const QString& text, int f, const QString&) {
            texts << text;
            flags << f;
            return answers.isEmpty() ? AnswerCancel : answers.takeFirst();
        });
    }
};

} // namespace

TEST(MakePath, MakesEveryMissingLevelOnly)
{
    TestEnv env;
    const QString base = env.folder();
    struct Case {
        QString path;
        bool result;
        QStringList made;    // folders that exist afterwards
        QStringList notMade; // and those that must not
    } cases[] = {
        {base + "/A/B/C/", true, {"A", "A/B", "A/B/C"}, {}},
        {base + "/A/B/C/", true, {"A/B/C"}, {}},
        {"  " + base + "/D/E/file.TVO  ", true, {"D", "D/E"}, {"D/E/file.TVO"}},
        {base + "/F", true, {}, {"F"}},
        {"/", true, {}, {}},
        {"", true, {}, {}},
        {"   ", true, {}, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MakePath(c.path), c.result) << c.path.toStdString();
        for (const QString& m : c.made)
            EXPECT_TRUE(QFileInfo(base + "/" + m).isDir()) << m.toStdString();
        for (const QString& m : c.notMade)
            EXPECT_FALSE(QFileInfo::exists(base + "/" + m)) << m.toStdString();
    }
}

TEST(MakePath, AFailedLevelAnswersFalseAndKeepsTheLevelsMade)
{
    TestEnv env;
    files::SetFaultInjector([](const char* step, const QString& path) {
        return qstrcmp(step, "mkdir") == 0 && path.endsWith("/B") ? EACCES : 0;
    });
    int error = 0;
    EXPECT_FALSE(MakePath(env.path("A/B/C/"), &error));
    EXPECT_EQ(error, 70);
    EXPECT_TRUE(QFileInfo(env.path("A")).isDir());
    EXPECT_FALSE(QFileInfo::exists(env.path("A/B")));
    // A plain file where a folder should be.
    WriteBytes(env.path("X"), "x");
    EXPECT_FALSE(MakePath(env.path("X/Y/"), &error));
    EXPECT_EQ(error, 75);
}

TEST(CopyWithFolders, MissingSourcesAndReplacedTargets)
{
    TestEnv env;
    Boxes boxes;
    boxes.install();
    QDir(env.folder()).mkpath("src");

    // Missing from an existing folder: nothing made, nothing asked.
    EXPECT_TRUE(CopyWithFolders(env.path("src/none.PDF"), env.path("dst/x/none.PDF")));
    EXPECT_FALSE(QFileInfo::exists(env.path("dst")));
    EXPECT_TRUE(boxes.texts.isEmpty());

    // A source whose folder is missing: path not found, Cancel answers false.
    EXPECT_FALSE(CopyWithFolders(env.path("nofolder/x.PDF"), env.path("dst/x.PDF")));
    EXPECT_EQ(boxes.texts, QStringList{"Impossible to find the file : verify the disk"});
    EXPECT_EQ(boxes.flags, QList<int>{21});

    // A target that exists is replaced without a question.
    WriteBytes(env.path("src/a.PDF"), "new");
    WriteBytes(env.path("dst/x/y/a.PDF"), "old");
    EXPECT_TRUE(CopyWithFolders(env.path("src/a.PDF"), env.path("dst/x/y/a.PDF")));
    EXPECT_EQ(ReadBytes(env.path("dst/x/y/a.PDF")), "new");
    EXPECT_TRUE(CopyWithFolders(env.path("src/a.PDF"), env.path("made/on/the/way/a.PDF")));
    EXPECT_EQ(ReadBytes(env.path("made/on/the/way/a.PDF")), "new");
    EXPECT_EQ(boxes.texts.size(), 1);
}

TEST(CopyWithFolders, FullDiskAsksRetryOrCancel)
{
    TestEnv env;
    WriteBytes(env.path("src/a.PDF"), "schematic");
    WriteBytes(env.path("dst/sub/a.PDF"), "old");
    Boxes boxes;
    boxes.install();
    int full = 2; // the disk is full for two attempts
    files::SetFaultInjector([&full](const char* step, const QString&) {
        return qstrcmp(step, "write") == 0 && full > 0 ? (--full, ENOSPC) : 0;
    });

    boxes.answers = {AnswerRetry, AnswerRetry};
    SetBusyCursor(true);
    EXPECT_TRUE(CopyWithFolders(env.path("src/a.PDF"), env.path("dst/sub/a.PDF")));
    // The file not copied, and the full disk (the path fitted to the box).
    ASSERT_EQ(boxes.texts.size(), 2);
    for (const QString& text : boxes.texts)
        expectNamesFile(BoxRoom(), text, "This file could not be copied:", env.path("dst/sub/a.PDF"), files::kDiskFull);
    EXPECT_EQ(ReadBytes(env.path("dst/sub/a.PDF")), "schematic");
    EXPECT_TRUE(BusyCursorShown()) << "the hourglass comes back after each box";

    // Cancel: false; the folders made stay, the old target too.
    boxes.texts.clear();
    WriteBytes(env.path("dst/sub/a.PDF"), "old");
    full = 1;
    EXPECT_FALSE(CopyWithFolders(env.path("src/a.PDF"), env.path("dst/sub/a.PDF")));
    EXPECT_EQ(ReadBytes(env.path("dst/sub/a.PDF")), "old");
    full = 1;
    EXPECT_FALSE(CopyWithFolders(env.path("src/a.PDF"), env.path("new/level/a.PDF")));
    EXPECT_TRUE(QFileInfo(env.path("new/level")).isDir());
    EXPECT_FALSE(QFileInfo::exists(env.path("new/level/a.PDF")));
    SetBusyCursor(false);
}

TEST(CopyWithFolders, FolderThatCannotBeMadeAsksWithText479)
{
    TestEnv env;
    WriteBytes(env.path("src/a.PDF"), "x");
    Boxes boxes;
    boxes.install();
    int refusals = 1;
    files::SetFaultInjector([&refusals](const char* step, const QString&) {
        return qstrcmp(step, "mkdir") == 0 && refusals > 0 ? (--refusals, EACCES) : 0;
    });
    boxes.answers = {AnswerRetry};
    EXPECT_TRUE(CopyWithFolders(env.path("src/a.PDF"), env.path("dst/a.PDF")));
    ASSERT_EQ(boxes.texts.size(), 1);
    expectNamesFile(BoxRoom(), boxes.texts[0], "Error in the destination directory creation!", env.path("dst"),
                    files::kPermissionDenied);
    EXPECT_EQ(boxes.flags, QList<int>{21});
    refusals = 1;
    EXPECT_FALSE(CopyWithFolders(env.path("src/a.PDF"), env.path("dst2/a.PDF")));
}

TEST(CopyWithFolders, ErrorTextsByNumber)
{
    TestEnv env;
    const struct {
        int number;
        const char* box;
    } cases[] = {
        {61, "Full disk : replace the disk"},
        {67, "Too many files on the disk : replace the disk"},
        {68, "Unavailable peripheral unit : verify the disk"},
        {70, "Refused permission : verify the disk"},
        {71, "Unready disk : verify the disk"},
        {75, "Path/file access error : verify the disk"},
        {76, "Impossible to find the file : verify the disk"},
        {files::kFileErrorOther, "Error in the file copy : verify the disk"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FileErrorMessage(c.number), c.box) << c.number;
    for (int n : {61, 67, 68, 70, 71, 75})
        EXPECT_EQ(RunErrorText(n, 476), FileErrorText(n));
    for (int n : {53, 76, files::kFileErrorOther})
        EXPECT_EQ(RunErrorText(n, 495), 495);
}

TEST(RemoveEmptyFolder, RemovesOnlyAnEmptyFolder)
{
    TestEnv env;
    WriteBytes(env.path("full/file"), "x");
    QDir(env.folder()).mkpath("empty");
    RemoveEmptyFolder(env.path("full"));
    RemoveEmptyFolder(env.path("empty"));
    RemoveEmptyFolder(env.path("missing"));
    EXPECT_TRUE(QFileInfo(env.path("full/file")).exists());
    EXPECT_FALSE(QFileInfo::exists(env.path("empty")));
}

TEST(ListFoldersAndFiles, OneFullPathALineAndNoFileWhenNothingFound)
{
    TestEnv env;
    const QString root = env.path("SCHEMI");
    QDir(root).mkpath("FIAT");
    QDir(root).mkpath(".cache");
    WriteBytes(root + "/loose.PDF", "x");
    ListFolders(root);
    EXPECT_EQ(ReadBytes(env.path("ELENCO.TXT")), (root + "/FIAT\r\n").toLatin1());

    WriteBytes(root + "/FIAT/a.PDF", "x");
    WriteBytes(root + "/FIAT/b.pdf", "x");
    WriteBytes(root + "/FIAT/c.TXT", "x");
    WriteBytes(root + "/FIAT/.d.PDF", "x");
    ListFiles(root + "/FIAT", "PDF");
    QStringList lines = QString::fromLatin1(ReadBytes(env.path("ELENCO1.TXT"))).split("\r\n");
    EXPECT_EQ(lines.takeLast(), "") << "every line ends with CR LF";
    lines.sort();
    EXPECT_EQ(lines, (QStringList{root + "/FIAT/a.PDF", root + "/FIAT/b.pdf"}));

    // Nothing found: the lists of the earlier calls go too.
    QDir(env.folder()).mkpath("bare");
    ListFolders(env.path("bare"));
    ListFiles(env.path("bare"), "PDF");
    EXPECT_FALSE(QFileInfo::exists(env.path("ELENCO.TXT")));
    EXPECT_FALSE(QFileInfo::exists(env.path("ELENCO1.TXT")));
    ListFolders(env.path("missing"));
    EXPECT_FALSE(QFileInfo::exists(env.path("ELENCO.TXT")));
}

TEST(BackupDestination, ProgramFolderAndUnsafeNamesRefused)
{
    TestEnv env;
    QDir(env.folder()).mkpath("ARCHIVI/EEPROM");
    QDir(env.folder()).mkpath("other");
    ASSERT_TRUE(QFile::link(env.folder(), env.path("other/link")));
    const QString app = env.folder();
    const struct {
        QString typed;
        QString dest; // empty: refused
    } cases[] = {
        {"", ""},
        {"   ", ""},
        {app, ""},
        {app + "/", ""},
        {"  " + app + "  ", ""},
        {env.path("other/link"), ""},
        {env.path("other/link/"), ""},
        {app + "/ARCHIVI", ""},
        {app + "/ARCHIVI/EEPROM", ""},
        {app + "/ARCHIVI/NEW/DEEPER", ""},
        {env.path("other/../"), ""},
        {"relative/path", ""},
        {env.path("other/ bad"), ""},
        {env.path("other/x.") , ""},
        {env.path("other"), env.path("other")},
        {env.path("other/"), env.path("other")},
        {env.path("other\\new"), env.path("other/new")},
        {app + "/BACKUP", app + "/BACKUP"},
        {"/", "/"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BackupDestination(c.typed), c.dest) << c.typed.toStdString();
}

namespace {

// The values of the card of this vehicle, "ANNO|NOTE", or "" when there is
// none.
QString cardOf(const QString& archive, const char* table, const QString& file)
{
    for (const Row& r : ReadRows(archive, table))
        if (r.value("FILE").toString() == file)
            return r.value("ANNO").toString() + "|" + r.value("NOTE").toString();
    return {};
}

// A card stored with its file whose file could not be put in place, and
// then not even the card put back (a disk gone read-only): the archive
// keeps the change for the next start. `edit`: over the vehicle's card.
CardFileResult storeStuck(const QString& archive, const char* table, const QString& make, const QString& model,
                          const QString& file, const QString& year, const QString& target, const QByteArray& bytes)
{
    dao::Database db;
    EXPECT_EQ(db.OpenDatabase(archive), dao::Error::None);
    dao::Recordset rs;
    EXPECT_EQ(rs.Open(db, table), dao::Error::None);
    EXPECT_EQ(rs.SetIndex("PER_FILE"), dao::Error::None);
    const bool edit = SeekFile(rs, file);
    CardWithFile change(db, rs, table);
    EXPECT_EQ(change.WriteFile(target, bytes), 0);
    auto renamed = std::make_shared<bool>(false);
    files::SetFaultInjector([target, renamed](const char* step, const QString& path) {
        if (qstrcmp(step, "rename") == 0 && path == target)
            return *renamed = true, EROFS;
        return *renamed && qstrcmp(step, "db-write") == 0 ? EROFS : 0;
    });
    const CardFileResult r = change.Store(
        {{"MARCA", make}, {"MODELLO", model}, {"ANNO", year}, {"NOTE", "new"}, {"FILE", file}}, edit);
    files::SetFaultInjector({});
    return r;
}

} // namespace

// What a stopped run left in the program folder, as the next start settles
// it from what the archives recorded: a stored card's waiting file takes its
// place (also over the vehicle's older file), a change whose files are both
// gone puts the card back as it was; a whole file no card recorded goes as
// a listed file; a file that only looks like one is left; an archive that
// cannot be read leaves its waiting files for a later start; a restore's
// working copies go only when a restore of this program left them.
TEST(TidyProgramFolder, WaitingFilesFollowWhatTheArchiveRecorded)
{
    TestEnv env;
    ASSERT_TRUE(EnsureEepromArchive(S.AppFolder, "ARCHIVIO.MDB"));
    ASSERT_TRUE(EnsureDataArchive(S.AppFolder, "ARCHDATI.MDB"));
    const QString eepromDb = env.path("ARCHIVI/ARCHIVIO.MDB");
    const QString dataDb = env.path("ARCHIVI/ARCHDATI.MDB");
    AddRows(eepromDb, "EEPROM",
            {Row{{"MARCA", "FIAT"}, {"MODELLO", "Uno"}, {"FILE", "P2"}, {"ANNO", "2004"}, {"NOTE", "old"}},
             Row{{"MARCA", "FIAT"}, {"MODELLO", "Uno"}, {"FILE", "P4"}, {"ANNO", "2005"}, {"NOTE", "old"}}});
    const QString uno = env.path("ARCHIVI/EEPROM/FIAT/Uno/");
    WriteBytes(uno + "P2.TVO", Image(2));
    WriteBytes(uno + "P4.TVO", Image(4));

    // Changes the archive keeps: a card added, one over the vehicle's card,
    // one whose files are both gone, one in the data archive.
    EXPECT_EQ(storeStuck(eepromDb, "EEPROM", "FIAT", "Uno", "P1", "2011", uno + "P1.TVO", Image(1)).outcome,
              CardFileOutcome::FileAtStart);
    EXPECT_EQ(storeStuck(eepromDb, "EEPROM", "FIAT", "Uno", "P2", "2011", uno + "P2.TVO", Image(3)).outcome,
              CardFileOutcome::FileAtStart);
    EXPECT_EQ(storeStuck(eepromDb, "EEPROM", "FIAT", "Uno", "P4", "2011", uno + "P4.TVO", Image(5)).outcome,
              CardFileOutcome::FileAtStart);
    ASSERT_TRUE(QFile::remove(uno + ".P4.TVO.~whole"));
    ASSERT_TRUE(QFile::remove(uno + "P4.TVO"));
    const QString panda = env.path("ARCHIVI/DIR_DATI/Fiat/Panda/");
    ASSERT_TRUE(QDir().mkpath(panda));
    EXPECT_EQ(storeStuck(dataDb, "DATI", "Fiat", "Panda", "AB12", "2011", panda + "AB12.DAT", "recording").outcome,
              CardFileOutcome::FileAtStart);
    EXPECT_EQ(cardOf(eepromDb, "EEPROM", "P2"), "2011|new") << "the new card beside the older image";
    EXPECT_EQ(ReadBytes(uno + "P2.TVO"), Image(2));
    // A whole file whose card was never stored, and one of the technician's.
    {
        files::PendingFile left;
        ASSERT_EQ(left.WriteForCard(uno + "P3.TVO", Image(6)), 0);
        left.Leave();
    }
    WriteBytes(uno + ".P5.TVO.~whole", Image(7));
    // The restore's working copy it left, and a file of that name of the
    // technician's.
    files::ListMadeFile(env.path("DBEEPROM.MDB"), true);
    WriteBytes(env.path("DBEEPROM.MDB"), "working copy");
    WriteBytes(env.path("DBEEPROM.MDB-journal"), "its journal");
    WriteBytes(env.path("DBDATI.MDB"), "the technician's");

    // An archive another program holds: its waiting files wait.
    {
        dao::Database holder;
        ASSERT_EQ(holder.OpenDatabase(eepromDb), dao::Error::None);
        TidyProgramFolder(env.folder());
    }
    EXPECT_EQ(ReadBytes(uno + ".P1.TVO.~whole"), Image(1));
    EXPECT_EQ(ReadBytes(uno + ".P3.TVO.~whole"), Image(6));
    EXPECT_EQ(ReadBytes(panda + "AB12.DAT"), "recording");

    TidyProgramFolder(env.folder());
    EXPECT_EQ(ReadBytes(uno + "P1.TVO"), Image(1));
    EXPECT_EQ(ReadBytes(uno + "P2.TVO"), Image(3)) << "the new card's image";
    EXPECT_EQ(cardOf(eepromDb, "EEPROM", "P1"), "2011|new");
    EXPECT_EQ(cardOf(eepromDb, "EEPROM", "P2"), "2011|new");
    EXPECT_EQ(cardOf(eepromDb, "EEPROM", "P4"), "2005|old") << "no file of the change: the card as it was";
    EXPECT_EQ(QDir(uno).entryList(QDir::Files | QDir::Hidden, QDir::Name),
              (QStringList{".P5.TVO.~whole", "P1.TVO", "P2.TVO"}));
    EXPECT_EQ(QDir(panda).entryList(QDir::Files | QDir::Hidden), QStringList{"AB12.DAT"});
    EXPECT_EQ(QDir(env.folder()).entryList({"DB*"}, QDir::Files | QDir::Hidden), QStringList{"DBDATI.MDB"});
    for (const auto& [db, table] : {std::pair{eepromDb, "EEPROM"}, {dataDb, "DATI"}})
        EXPECT_TRUE(ReadRows(db, CardFileTable).empty()) << "every change settled";

    // A damaged archive is left as it is for its repair, with its waiting
    // files.
    EXPECT_EQ(storeStuck(dataDb, "DATI", "Fiat", "Panda", "AB13", "2011", panda + "AB13.DAT", "recording").outcome,
              CardFileOutcome::FileAtStart);
    const QByteArray damaged(5000, '\x01');
    WriteBytes(dataDb, damaged);
    TidyProgramFolder(env.folder());
    EXPECT_EQ(ReadBytes(dataDb), damaged);
    EXPECT_EQ(ReadBytes(panda + ".AB13.DAT.~whole"), "recording");
}

namespace {

// A card as a row of the journal records it: its fields in order, Null kept.
QString journalCard(const std::vector<std::pair<const char*, QVariant>>& card)
{
    QJsonArray out;
    for (const auto& [field, value] : card)
        out.append(QJsonArray{QString::fromLatin1(field),
                              value.isValid() ? QJsonValue(value.toString()) : QJsonValue(QJsonValue::Null)});
    return QString::fromUtf8(QJsonDocument(out).toJson(QJsonDocument::Compact));
}

// A row of the journal of `archive`, as a damaged archive or one copied
// from elsewhere may hold it.
void addJournalRow(const QString& archive, const QString& place, const QVariant& fresh, const QVariant& old = {})
{
    dao::Database db;
    ASSERT_EQ(db.OpenDatabase(archive), dao::Error::None);
    dao::Recordset j;
    ASSERT_EQ(j.Open(db, CardFileTable), dao::Error::None);
    ASSERT_EQ(j.AddNew(), dao::Error::None);
    for (const auto& [field, value] : {std::pair<const char*, QVariant>{"DOVE", place}, {"NUOVA", fresh}, {"VECCHIA", old}})
        ASSERT_EQ(j.SetValue(field, value), dao::Error::None);
    ASSERT_EQ(j.Update(), dao::Error::None);
}

// Every file under `folder` (links not followed) with its bytes, but the
// archive that the start writes its journal's changes into.
std::map<QString, QByteArray> filesUnder(const QString& folder)
{
    std::map<QString, QByteArray> out;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (!path.contains("ARCHIVIO.MDB"))
            out[QDir(folder).relativeFilePath(path)] = ReadBytes(path);
    }
    return out;
}

} // namespace

// Rows the program never writes (a damaged archive, one copied from
// elsewhere hold them): a row naming an archive's database, one whose
// folder is a link leading out of the archive, one whose file is not its
// card's, one naming the card's file in another letter case (a file of that
// spelling is another card's, or no card's, where the file system tells
// them apart). Each is dropped at start with nothing followed: no file
// renamed, removed or put back, the card kept as it stands.
TEST(TidyProgramFolder, ARowIsFollowedOnlyToItsOwnCardsFile)
{
    const std::vector<std::pair<const char*, QVariant>> card = {
        {"MARCA", "FIAT"}, {"MODELLO", "Uno"}, {"ANNO", "2004"}, {"NOTE", "old"}, {"FILE", "P1"}};
    struct Case {
        const char* what;
        const char* place;
        bool linked;   // EEPROM/FIAT a link to a folder outside the archive
        bool waiting;  // a whole file waiting beside the file the row names
        bool deletion; // the row records the card's deletion: no card stands
    } cases[] = {
        {"a row naming the recording archive", "ARCHDATI.MDB", false, true, false},
        {"a row through a folder linked outside", "EEPROM/FIAT/Uno/P1.TVO", true, true, false},
        // Neither file there: followed, it would put the card back.
        {"a row whose file is not its card's", "EEPROM/FIAT/Uno/P9.TVO", false, false, false},
        {"a store naming its folders in another letter case", "EEPROM/fiat/uno/P1.TVO", false, true, false},
        {"a store naming its extension in another letter case", "EEPROM/FIAT/Uno/P1.tvo", false, true, false},
        {"a deletion naming its folders in another letter case", "EEPROM/fiat/uno/P1.TVO", false, false, true},
        {"a deletion naming its extension in another letter case", "EEPROM/FIAT/Uno/P1.tvo", false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestEnv env;
        ASSERT_TRUE(EnsureEepromArchive(S.AppFolder, "ARCHIVIO.MDB"));
        ASSERT_TRUE(EnsureDataArchive(S.AppFolder, "ARCHDATI.MDB"));
        const QString eepromDb = env.path("ARCHIVI/ARCHIVIO.MDB");
        if (!c.deletion)
            AddRows(eepromDb, "EEPROM",
                    {Row{{"MARCA", "FIAT"}, {"MODELLO", "Uno"}, {"ANNO", "2004"}, {"NOTE", "old"}, {"FILE", "P1"}}});
        if (c.linked) {
            WriteBytes(env.path("outside/Uno/P1.TVO"), "the technician's own file");
            QDir().mkpath(env.path("ARCHIVI/EEPROM"));
            ASSERT_TRUE(QFile::link(env.path("outside"), env.path("ARCHIVI/EEPROM/FIAT")));
        } else {
            WriteBytes(env.path("ARCHIVI/EEPROM/FIAT/Uno/P1.TVO"), Image(1));
        }
        // The file of the spelling the row names, where it is not the card's own.
        const QString named = env.path(QString("ARCHIVI/") + c.place);
        if (!c.linked && !QFileInfo::exists(named) && QString(c.place).endsWith("P1.TVO", Qt::CaseInsensitive))
            WriteBytes(named, Image(3));
        if (c.waiting)
            WriteBytes(files::WholePendingName(named), Image(2));
        if (c.deletion)
            addJournalRow(eepromDb, c.place, QVariant(), journalCard(card));
        else
            addJournalRow(eepromDb, c.place, journalCard(card));
        const auto before = filesUnder(env.folder());

        TidyProgramFolder(env.folder());
        EXPECT_EQ(filesUnder(env.folder()), before) << "no file touched";
        EXPECT_EQ(cardOf(eepromDb, "EEPROM", "P1"), c.deletion ? "" : "2004|old");
        EXPECT_TRUE(ReadRows(eepromDb, CardFileTable).empty()) << "the row dropped";
        EXPECT_EQ(dao::CheckDatabaseFile(env.path("ARCHIVI/ARCHDATI.MDB")), dao::Error::None);
    }
}

// A save whose file waits for the next start, and the card changed since
// (or gone) by the time it comes: the waiting file is no longer the card's
// and goes with its row; the file in place stays as it is.
TEST(TidyProgramFolder, AWaitingFileGoesWhenItsCardHasChangedSince)
{
    TestEnv env;
    ASSERT_TRUE(EnsureEepromArchive(S.AppFolder, "ARCHIVIO.MDB"));
    const QString eepromDb = env.path("ARCHIVI/ARCHIVIO.MDB");
    AddRows(eepromDb, "EEPROM", {Row{{"MARCA", "FIAT"}, {"MODELLO", "Uno"}, {"FILE", "P2"}, {"ANNO", "2004"}, {"NOTE", "old"}}});
    const QString uno = env.path("ARCHIVI/EEPROM/FIAT/Uno/");
    WriteBytes(uno + "P2.TVO", Image(2));
    ASSERT_EQ(storeStuck(eepromDb, "EEPROM", "FIAT", "Uno", "P2", "2011", uno + "P2.TVO", Image(3)).outcome,
              CardFileOutcome::FileAtStart);
    ASSERT_EQ(storeStuck(eepromDb, "EEPROM", "FIAT", "Uno", "P1", "2011", uno + "P1.TVO", Image(1)).outcome,
              CardFileOutcome::FileAtStart);
    {
        dao::Database db;
        ASSERT_EQ(db.OpenDatabase(eepromDb), dao::Error::None);
        dao::Recordset rs;
        ASSERT_EQ(rs.Open(db, "EEPROM"), dao::Error::None);
        ASSERT_EQ(rs.SetIndex("PER_FILE"), dao::Error::None);
        ASSERT_TRUE(SeekFile(rs, "P2"));
        ASSERT_EQ(rs.Edit(), dao::Error::None);
        ASSERT_EQ(rs.SetValue("NOTE", QString("changed since")), dao::Error::None);
        ASSERT_EQ(rs.Update(), dao::Error::None);
        ASSERT_TRUE(SeekFile(rs, "P1"));
        ASSERT_EQ(rs.Delete(), dao::Error::None);
    }
    TidyProgramFolder(env.folder());
    EXPECT_EQ(ReadBytes(uno + "P2.TVO"), Image(2)) << "the file in place stays";
    EXPECT_EQ(cardOf(eepromDb, "EEPROM", "P2"), "2011|changed since");
    EXPECT_EQ(cardOf(eepromDb, "EEPROM", "P1"), "");
    EXPECT_EQ(QDir(uno).entryList(QDir::Files | QDir::Hidden), QStringList{"P2.TVO"});
    EXPECT_TRUE(ReadRows(eepromDb, CardFileTable).empty());
}

// A card whose new file the start cannot put in place is told, with the
// file and the cause: the card stands beside its older file (here none)
// until a later start, which puts it in place and tells nothing.
TEST(TidyProgramFolder, AFileTheStartCannotPutInPlaceIsTold)
{
    TestEnv env;
    ASSERT_TRUE(EnsureEepromArchive(S.AppFolder, "ARCHIVIO.MDB"));
    const QString eepromDb = env.path("ARCHIVI/ARCHIVIO.MDB");
    const QString uno = env.path("ARCHIVI/EEPROM/FIAT/Uno/");
    ASSERT_TRUE(QDir().mkpath(uno));
    ASSERT_EQ(storeStuck(eepromDb, "EEPROM", "FIAT", "Uno", "P1", "2011", uno + "P1.TVO", Image(1)).outcome,
              CardFileOutcome::FileAtStart);
    Boxes boxes;
    boxes.install();
    files::SetFaultInjector([&](const char* step, const QString& path) {
        return qstrcmp(step, "rename") == 0 && path == uno + "P1.TVO" ? EACCES : 0;
    });
    TidyProgramFolder(env.folder());
    files::SetFaultInjector({});
    ASSERT_EQ(boxes.texts.size(), 1);
    expectNamesFile(BoxRoom(), boxes.texts[0], Txt(914) + "\nFIAT Uno P1", uno + "P1.TVO", files::kPermissionDenied);
    EXPECT_EQ(ReadBytes(uno + ".P1.TVO.~whole"), Image(1)) << "it waits for a later start";

    boxes.texts.clear();
    TidyProgramFolder(env.folder());
    EXPECT_TRUE(boxes.texts.isEmpty());
    EXPECT_EQ(ReadBytes(uno + "P1.TVO"), Image(1));
    EXPECT_EQ(cardOf(eepromDb, "EEPROM", "P1"), "2011|new");
    EXPECT_TRUE(ReadRows(eepromDb, CardFileTable).empty());
}

// A deleted card whose file the start cannot remove is told too; a later
// start removes it with the folders it leaves empty.
TEST(TidyProgramFolder, ADeletedCardsFileTheStartCannotRemoveIsTold)
{
    TestEnv env;
    ASSERT_TRUE(EnsureEepromArchive(S.AppFolder, "ARCHIVIO.MDB"));
    const QString eepromDb = env.path("ARCHIVI/ARCHIVIO.MDB");
    AddRows(eepromDb, "EEPROM", {Row{{"MARCA", "FIAT"}, {"MODELLO", "Panda"}, {"FILE", "P3"}}});
    const QString panda = env.path("ARCHIVI/EEPROM/FIAT/Panda/P3.TVO");
    WriteBytes(panda, Image(3));
    // A delete whose file could not be removed, nor its card put back.
    {
        dao::Database db;
        ASSERT_EQ(db.OpenDatabase(eepromDb), dao::Error::None);
        dao::Recordset rs;
        ASSERT_EQ(rs.Open(db, "EEPROM"), dao::Error::None);
        auto removed = std::make_shared<bool>(false);
        files::SetFaultInjector([panda, removed](const char* step, const QString& path) {
            if (qstrcmp(step, "remove") == 0 && path == panda)
                return *removed = true, EROFS;
            return *removed && qstrcmp(step, "db-write") == 0 ? EROFS : 0;
        });
        const DeleteResult r = DeleteArchivedVehicle(db, rs, env.folder(), 1, "FIAT", "Panda", "P3");
        files::SetFaultInjector({});
        ASSERT_EQ(r.outcome, DeleteOutcome::FileAtStart);
    }
    Boxes boxes;
    boxes.install();
    files::SetFaultInjector([&](const char* step, const QString& path) {
        return qstrcmp(step, "remove") == 0 && path == panda ? EACCES : 0;
    });
    TidyProgramFolder(env.folder());
    files::SetFaultInjector({});
    ASSERT_EQ(boxes.texts.size(), 1);
    expectNamesFile(BoxRoom(), boxes.texts[0], Txt(915) + "\nFIAT Panda P3", panda, files::kPermissionDenied);
    EXPECT_EQ(ReadBytes(panda), Image(3));

    boxes.texts.clear();
    TidyProgramFolder(env.folder());
    EXPECT_TRUE(boxes.texts.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(env.path("ARCHIVI/EEPROM/FIAT"))) << "the file and its emptied folders gone";
    EXPECT_EQ(cardOf(eepromDb, "EEPROM", "P3"), "");
    EXPECT_TRUE(ReadRows(eepromDb, CardFileTable).empty());
}

} // namespace TAVO_TEST_FILE
} // namespace
