// The archive runs on real media: folders the technician picks whatever
// their names, a backup set whose medium goes away during a restore, a
// restore killed at any file step, rows too long for the archive among good
// ones, write-protected media, the medium written through at the end of a
// backup, and a volume list that follows what is mounted.
#include "app/Startup.h"
#include "archive/AggSchemi.h"
#include "archive/BackupSet.h"
#include "archive/FolderPicker.h"
#include "archive/Openers.h"
#include "archive/Ripri.h"
#include "archive/RipriP.h"
#include "archive/Salvat.h"
#include "core/Archives.h"
#include "core/Messaggio.h"
#include "core/Paths.h"
#include "core/SharedApp.h"
#include "core/SharedArchive.h"
#include "core/Timers.h"
#include "core/Windows.h"
#include "platform/Files.h"
#include "support/TestEnv.h"
#include "core/FileSteps.h"

#include "archive/ArchiveFixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {
namespace TAVO_TEST_FILE {

SHARED_STATE(SharedApp, SharedArchive);

using namespace archivetest;

namespace {

Row vehicle(const QString& make, const QString& model, const QString& file)
{
    return {{"MARCA", make}, {"MODELLO", model}, {"FILE", file}, {"ANNO", "2004"}, {"TIPOEE", "0"}};
}

// Where a key typed into window `w` goes: its focused control, if any.
QWidget* keyTarget(QWidget* w)
{
    QWidget* focus = QApplication::focusWidget();
    return focus && w->isAncestorOf(focus) ? focus : w;
}

void showActive(QWidget* w)
{
    w->show();
    QApplication::setActiveWindow(w);
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
}

// Choose the place `root` in a drive list with the arrow keys, as the
// technician does.
void pickPlace(DriveList* drives, const QString& root)
{
    drives->setFocus();
    ASSERT_TRUE(WaitFor([&] { return drives->hasFocus(); }, 2000));
    const int target = drives->findData(QDir::cleanPath(root));
    ASSERT_GE(target, 0) << root.toStdString();
    QTest::keyClick(drives, Qt::Key_Home);
    for (int i = 0; i < drives->count() && drives->currentIndex() < target; ++i)
        QTest::keyClick(drives, Qt::Key_Down);
    ASSERT_EQ(drives->Drive(), QDir::cleanPath(root));
}

// Open the subfolder `name` of the folder list's folder: arrow keys to its
// entry, then Enter.
void openSubfolder(FolderList* folders, const QString& name)
{
    folders->setFocus();
    ASSERT_TRUE(WaitFor([&] { return folders->hasFocus(); }, 2000));
    const QString wanted = folders->Path() + "/" + name;
    int target = -1;
    for (int i = 0; i < folders->count(); ++i)
        if (folders->item(i)->data(Qt::UserRole).toString() == wanted)
            target = i;
    ASSERT_GE(target, 0) << "no entry for " << wanted.toStdString();
    QTest::keyClick(folders, Qt::Key_Home);
    while (folders->currentRow() < target)
        QTest::keyClick(folders, Qt::Key_Down);
    QTest::keyClick(folders, Qt::Key_Return);
    ASSERT_EQ(folders->Path(), wanted);
}

// Makes files and folders impossible to change, as on a write-protected
// medium, for as long as it lives. Root ignores permissions, so it sets the
// file system's immutable flag instead.
class WriteProtect {
public:
    explicit WriteProtect(const QStringList& paths) : paths_(paths)
    {
        for (const QString& p : paths_)
            set(p, true);
    }
    ~WriteProtect()
    {
        for (const QString& p : paths_)
            set(p, false);
    }
    // The protection holds (a file system without the flag cannot do it).
    static bool Holds(const QString& file)
    {
        const int fd = ::open(QFile::encodeName(file).constData(), O_RDWR);
        if (fd >= 0)
            ::close(fd);
        return fd < 0;
    }

private:
    static void set(const QString& path, bool on)
    {
        const QByteArray native = QFile::encodeName(path);
        if (::geteuid() != 0) {
            const bool dir = QFileInfo(path).isDir();
            ::chmod(native.constData(), on ? (dir ? 0555 : 0444) : (dir ? 0755 : 0644));
            return;
        }
        const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK);
        if (fd < 0)
            return;
        int flags = 0;
        if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
            flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
            ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
        }
        ::close(fd);
    }
    QStringList paths_;
};

class Media : public ArchiveRunTest {
protected:
    void TearDown() override
    {
        files::SetFaultInjector({});
        SetPlaceSource({});
    }
    QString set(const QString& rel = {}) const { return rel.isEmpty() ? medium.path() : medium.path() + "/" + rel; }

    // A program folder of its own, made with empty archives.
    void useProgramFolder(const QString& folder)
    {
        QDir().mkpath(folder);
        S.AppFolder = folder;
        ASSERT_TRUE(EnsureEepromArchive(S.AppFolder, "ARCHIVIO.MDB"));
        ASSERT_TRUE(EnsureDataArchive(S.AppFolder, "ARCHDATI.MDB"));
    }

    // A total restore of `kind` from `source`; its end text.
    QString restore(int kind, const QString& source)
    {
        S.ArchiveKind = kind;
        Ripri w;
        EXPECT_TRUE(w.Directory->SetPath(source));
        w.Ripristina->click();
        ExpectRunEnded(w);
        return w.Segnalazione->text();
    }
    QString backup(int kind, const QString& destination) { return RunBackup(kind, destination); }

    QTemporaryDir medium;
};

// Each local row of the EEPROM archive has its image, as the backup set
// holds it; the FILEs of the rows.
QStringList expectEveryRowHasItsImage(const QString& program, const QString& set)
{
    QStringList files;
    for (const Row& r : ReadRows(program + "/ARCHIVI/ARCHIVIO.MDB", "EEPROM")) {
        const QString rel = "ARCHIVI/EEPROM/" + r["MARCA"].toString() + "/" + r["MODELLO"].toString() + "/"
                          + r["FILE"].toString() + ".TVO";
        EXPECT_EQ(ReadBytes(program + "/" + rel), ReadBytes(set + "/" + rel)) << rel.toStdString();
        files << r["FILE"].toString();
    }
    return files;
}

} // namespace

TEST(ChosenFolderPath, ExistingFoldersAreTakenAsTheyAreAndNewLevelsChecked)
{
    QTemporaryDir dir;
    const QString odd = dir.path() + "/smb-share:server=nas,share=backup/ two  blanks /.local";
    ASSERT_TRUE(QDir().mkpath(odd));
    const struct {
        QString text;
        QString path; // empty: refused
    } cases[] = {
        {odd, odd},
        {odd + "/", odd},
        {"  " + odd + "/NEW  ", odd + "/NEW"},
        {odd + "\\NEW\\DEEPER", odd + "/NEW/DEEPER"},
        {odd + "/.hidden", ""},
        {odd + "/new.", ""},
        {odd + "/ new", ""},
        {odd + "/a:b", ""},
        {odd + "/../x", ""},
        {odd + "/./x", ""},
        {dir.path() + "/missing:share/x", ""},
        {"relative/path", ""},
        {"", ""},
        {"/", "/"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ChosenFolderPath(c.text), c.path) << c.text.toStdString();
}

TEST_F(Media, PickedFoldersWithColonsDotsAndBlanksServeBackupRestoreAndSchematics)
{
    // The program folder is the fallback under the home folder, a hidden
    // folder among its parents.
    QTemporaryDir home;
    useProgramFolder(home.path() + "/.local/share/tavo");
    AddRows(S.AppFolder + "/ARCHIVI/ARCHIVIO.MDB", "EEPROM", {vehicle("FIAT", "Punto", "P1")});
    WriteBytes(S.AppFolder + "/ARCHIVI/EEPROM/FIAT/Punto/P1.TVO", Image(1));
    // A desktop's network share: a colon and commas, then a name with blanks.
    const QString share = "smb-share:server=nas,share=backup";
    const QString folder = set(share + "/ my backups");
    ASSERT_TRUE(QDir().mkpath(folder));
    WriteBytes(set("SCHEMI/ATTUALI/TAVO/Fiat/punto.pdf"), "punto");
    const QString program = S.AppFolder;
    SetPlaceSource([&] { return std::vector<Place>{{program, program}, {medium.path(), "STICK"}}; });

    {
        S.ArchiveKind = 1;
        Salvat w;
        showActive(&w);
        pickPlace(w.DiscoDest, medium.path());
        openSubfolder(w.Directory, share);
        openSubfolder(w.Directory, " my backups");
        EXPECT_EQ(w.NomeFileS->toPlainText(), folder);
        // A new level typed at the end.
        w.NomeFileS->setFocus();
        QTest::keyClick(w.NomeFileS, Qt::Key_End, Qt::ControlModifier);
        QTest::keyClicks(w.NomeFileS, "\\NEW");
        QTest::keyClick(keyTarget(&w), Qt::Key_F1);
        EXPECT_EQ(w.Segnalazione->text(), "Successful saving!");
    }
    EXPECT_EQ(ReadRows(folder + "/NEW/ARCHIVI/DBEEPROM.MDB", "EEPROM").size(), 1u);
    EXPECT_EQ(ReadBytes(folder + "/NEW/ARCHIVI/EEPROM/FIAT/Punto/P1.TVO"), Image(1));

    // Restored from there into an emptied archive.
    dao::RemoveDatabaseFile(program + "/ARCHIVI/ARCHIVIO.MDB");
    QDir(program + "/ARCHIVI/EEPROM").removeRecursively();
    ASSERT_TRUE(EnsureEepromArchive(program, "ARCHIVIO.MDB"));
    {
        S.ArchiveKind = 1;
        Ripri w;
        showActive(&w);
        pickPlace(w.DiscoDest, medium.path());
        openSubfolder(w.Directory, share);
        openSubfolder(w.Directory, " my backups");
        openSubfolder(w.Directory, "NEW");
        QTest::keyClick(keyTarget(&w), Qt::Key_F1);
        EXPECT_EQ(w.Segnalazione->text(), "Successful reset!");
    }
    EXPECT_EQ(expectEveryRowHasItsImage(program, folder + "/NEW"), QStringList{"P1"});

    // The schematics: into the default target under the hidden folder, then
    // into the share.
    QPointer<AggSchemi> w = OpenAggSchemi();
    showActive(w);
    EXPECT_EQ(w->NomeFileS->toPlainText(), program + "/ARCHIVI/SCHEMI");
    pickPlace(w->DiscoOr, medium.path());
    QTest::keyClick(keyTarget(w), Qt::Key_F1);
    EXPECT_EQ(w->Segnalazione->text(), "Successful diagram updating!");
    EXPECT_EQ(ReadBytes(program + "/ARCHIVI/SCHEMI/Fiat/punto.pdf"), "punto");
    pickPlace(w->DiscoDest, medium.path());
    openSubfolder(w->Directory, share);
    openSubfolder(w->Directory, " my backups");
    QTest::keyClick(keyTarget(w), Qt::Key_F1);
    EXPECT_EQ(w->Segnalazione->text(), "Successful diagram updating!");
    EXPECT_EQ(ReadBytes(folder + "/Fiat/punto.pdf"), "punto");
    w->Esci->click();
    EXPECT_TRUE(WaitFor([&] { return w.isNull(); }, 2000));
}

TEST_F(Media, ABackupSetThatGoesAwayMidRestoreEndsAsFailedWithNoRowWithoutItsImage)
{
    // In FILE order: A1 with its image, A2 saved without one, A3 with its image.
    AddRows(set("ARCHIVI/DBEEPROM.MDB"), "EEPROM",
            {vehicle("FIAT", "Punto", "A1"), vehicle("FIAT", "Panda", "A2"), vehicle("FIAT", "Uno", "A3")});
    WriteBytes(set("ARCHIVI/EEPROM/FIAT/Punto/A1.TVO"), Image(1));
    QDir().mkpath(set("ARCHIVI/EEPROM/FIAT/Panda"));
    WriteBytes(set("ARCHIVI/EEPROM/FIAT/Uno/A3.TVO"), Image(3));

    // The medium is pulled once A1's image is copied.
    files::SetFaultInjector([this](const char* step, const QString& path) {
        if (qstrcmp(step, "rename") == 0 && path.endsWith("A1.TVO"))
            QDir(set("ARCHIVI")).removeRecursively();
        return 0;
    });
    // What was restored, what not, and why (the medium named no file).
    EXPECT_EQ(restore(1, set()).toStdString(), "Interrupted reset!\nRecords restored: 1\n"
                                               "Not restored: FIAT Panda A2 and the records after it\n"
                                               "Unready disk : verify the disk");
    const auto rows = ReadRows(eeprom(), "EEPROM");
    ASSERT_EQ(rows.size(), 1u) << "A2 is not taken for a row saved without its image";
    EXPECT_EQ(rows[0]["FILE"], "A1");
    EXPECT_EQ(ReadBytes(env.path("ARCHIVI/EEPROM/FIAT/Punto/A1.TVO")), Image(1));

    // Pulled before A3's image is read: A3 is not written either.
    files::SetFaultInjector({});
    AddRows(set("ARCHIVI/DBEEPROM.MDB"), "EEPROM", {vehicle("FIAT", "Uno", "A3")});
    WriteBytes(set("ARCHIVI/EEPROM/FIAT/Uno/A3.TVO"), Image(3));
    files::SetFaultInjector([this](const char* step, const QString& path) {
        if (qstrcmp(step, "open") == 0 && path.endsWith("A3.TVO"))
            QDir(set("ARCHIVI")).removeRecursively();
        return 0;
    });
    EXPECT_EQ(restore(1, set()).toStdString(), "Interrupted reset!\nRecords restored: 0\n"
                                               "Not restored: FIAT Uno A3 and the records after it\n"
                                               "Unready disk : verify the disk");
    EXPECT_EQ(ReadRows(eeprom(), "EEPROM").size(), 1u);
    EXPECT_FALSE(QFileInfo::exists(env.path("ARCHIVI/EEPROM/FIAT/Uno/A3.TVO")));
}

TEST_F(Media, ARestoreKilledAtAnyFileStepLeavesNoCardWithoutItsImage)
{
    AddRows(set("ARCHIVI/DBEEPROM.MDB"), "EEPROM",
            {vehicle("FIAT", "Punto", "K1"), vehicle("FIAT", "Panda", "K2"), vehicle("LANCIA", "Y", "K3")});
    WriteBytes(set("ARCHIVI/EEPROM/FIAT/Punto/K1.TVO"), Image(1));
    WriteBytes(set("ARCHIVI/EEPROM/FIAT/Panda/K2.TVO"), Image(2));
    WriteBytes(set("ARCHIVI/EEPROM/LANCIA/Y/K3.TVO"), Image(3));

    // The restore runs in a child killed at its n-th file step (n = 1, 2,
    // ...; the database's own calls are not counted) until a child gets
    // through; after each, the program folder is looked at as the next
    // start leaves it.
    int killedAt = 0;
    for (int n = 1; n < 200; ++n) {
        QTemporaryDir program;
        useProgramFolder(program.path());
        const StepRun run = RunStoppedAtFileStep(n, [this] {
            RestorePass pass(1, set());
            bool ok = pass.Open().ok();
            while (ok && !S.SourceRs.Eof()) {
                ok = pass.RestoreCurrentRow().ok();
                S.SourceRs.MoveNext();
            }
            pass.Close();
            if (!ok)
                ::_exit(1);
        });
        ASSERT_NE(run, StepRun::Failed);
        TidyProgramFolder(program.path());
        const QStringList restored = expectEveryRowHasItsImage(program.path(), set());
        if (run == StepRun::Finished) {
            EXPECT_EQ(restored, (QStringList{"K1", "K2", "K3"}));
            break;
        }
        killedAt = n;
    }
    EXPECT_GE(killedAt, 6) << "a kill at every step of the three files";
    S.AppFolder = env.folder();
}

TEST_F(Media, OverLongRowsArePassedOverAndCountedWhileTheGoodOnesGoThrough)
{
    // An archive from elsewhere, with fields wider than this program's.
    auto wide = [](const QString& path) {
        dao::TableDef def = VehicleCardTable("EEPROM");
        for (dao::FieldDef& f : def.Fields)
            if (f.Type == dao::FieldType::Text)
                f.Size = 80;
        dao::RemoveDatabaseFile(path);
        QDir().mkpath(QFileInfo(path).path());
        dao::Database db;
        ASSERT_EQ(db.CreateDatabase(path), dao::Error::None);
        ASSERT_EQ(db.CreateTable(def), dao::Error::None);
    };
    wide(eeprom());
    const QString longMake = QString(51, 'M');
    AddRows(eeprom(), "EEPROM",
            {vehicle("FIAT", "Punto", "G1"), vehicle(longMake, "X", "L1"), vehicle("FIAT", "Uno", "LONGFILE123"),
             vehicle("FIAT", "Panda", "G2")});
    WriteBytes(env.path("ARCHIVI/EEPROM/FIAT/Punto/G1.TVO"), Image(1));
    WriteBytes(env.path("ARCHIVI/EEPROM/FIAT/Panda/G2.TVO"), Image(2));
    WriteBytes(env.path("ARCHIVI/EEPROM/FIAT/Uno/LONGFILE123.TVO"), Image(3));

    EXPECT_EQ(backup(1, set()), "Saving incomplete! Records not saved: 2");
    QStringList saved;
    for (const Row& r : ReadRows(set("ARCHIVI/DBEEPROM.MDB"), "EEPROM"))
        saved << r["FILE"].toString();
    saved.sort();
    EXPECT_EQ(saved, (QStringList{"G1", "G2"}));
    EXPECT_EQ(ReadBytes(set("ARCHIVI/EEPROM/FIAT/Panda/G2.TVO")), Image(2));
    EXPECT_FALSE(QFileInfo::exists(set("ARCHIVI/EEPROM/FIAT/Uno")));

    // Restoring such a set (made elsewhere) into this program's archive.
    wide(set("ARCHIVI/DBEEPROM.MDB"));
    AddRows(set("ARCHIVI/DBEEPROM.MDB"), "EEPROM",
            {vehicle("FORD", "Ka", "R1"), vehicle("FORD", longMake, "R2"), vehicle("FORD", "Fiesta", "R3")});
    WriteBytes(set("ARCHIVI/EEPROM/FORD/Ka/R1.TVO"), Image(4));
    WriteBytes(set("ARCHIVI/EEPROM/FORD/" + longMake + "/R2.TVO"), Image(5));
    WriteBytes(set("ARCHIVI/EEPROM/FORD/Fiesta/R3.TVO"), Image(6));
    QTemporaryDir program;
    useProgramFolder(program.path());
    EXPECT_EQ(restore(1, set()), "Reset incomplete! Records not restored: 1");
    EXPECT_EQ(expectEveryRowHasItsImage(program.path(), set()), (QStringList{"R1", "R3"}));
    EXPECT_FALSE(QFileInfo::exists(program.path() + "/ARCHIVI/EEPROM/FORD/" + longMake));
    S.AppFolder = env.folder();
}

TEST_F(Media, AWriteProtectedMediumListsAndRestoresAndRefusesABackupByName)
{
    AddRows(set("ARCHIVI/DBEEPROM.MDB"), "EEPROM", {vehicle("FIAT", "Punto", "P1"), vehicle("FORD", "Ka", "K1")});
    WriteBytes(set("ARCHIVI/EEPROM/FIAT/Punto/P1.TVO"), Image(1));
    WriteBytes(set("ARCHIVI/EEPROM/FORD/Ka/K1.TVO"), Image(2));
    const QByteArray before = ReadBytes(set("ARCHIVI/DBEEPROM.MDB"));
    WriteProtect protect({set("ARCHIVI/DBEEPROM.MDB"), set("ARCHIVI"), set()});
    if (!WriteProtect::Holds(set("ARCHIVI/DBEEPROM.MDB")))
        GTEST_SKIP() << "this file system cannot protect a file";

    {
        S.ArchiveKind = 1;
        RipriP w;
        showActive(&w);
        ASSERT_TRUE(w.Directory->SetPath(set()));
        QTest::mouseClick(w.TipoFS[0], Qt::LeftButton);
        EXPECT_EQ(w.Segnalazione->text(), "");
        ASSERT_EQ(w.ElencoEsi->count(), 2);
        // Tick FORD Ka with the keys, its card from the copy.
        w.ElencoEsi->setFocus();
        QTest::keyClick(w.ElencoEsi, Qt::Key_End);
        QTest::keyClick(w.ElencoEsi, Qt::Key_Space);
        EXPECT_EQ(w.ElencoEsi->item(1)->text(), "FORD Ka");
        EXPECT_EQ(w.Inf_Scheda[8]->text(), "K1");
        QTest::keyClick(keyTarget(&w), Qt::Key_F1);
        EXPECT_EQ(w.Segnalazione->text(), "Successful reset!");
    }
    EXPECT_EQ(expectEveryRowHasItsImage(env.folder(), set()), QStringList{"K1"});
    EXPECT_EQ(ReadBytes(set("ARCHIVI/DBEEPROM.MDB")), before);

    // A backup onto it: the file or folder is named with the cause.
    AddRows(eeprom(), "EEPROM", {vehicle("LANCIA", "Y", "Y1")});
    ExpectNamesFile(backup(1, set()), "Interrupted saving!", set("ARCHIVI/DBEEPROM.MDB"), files::kPermissionDenied);
    ExpectNamesFile(backup(1, set("NEW")), "Interrupted saving!", set("NEW"), files::kPermissionDenied);
}

TEST_F(Media, TheEndOfABackupWaitsForTheMediumToHoldIt)
{
    AddRows(eeprom(), "EEPROM", {vehicle("FIAT", "Punto", "P1")});
    QStringList synced;
    files::SetFaultInjector([&](const char* step, const QString& path) {
        if (qstrcmp(step, "sync") != 0)
            return 0;
        synced << QDir(path).entryList(QDir::Files).join(',');
        return synced.size() == 1 ? 0 : EIO;
    });
    EXPECT_EQ(backup(1, set()), "Successful saving!");
    EXPECT_EQ(synced, QStringList{"DBEEPROM.MDB"}) << "the folder is written through after the last rename";
    ExpectNamesFile(backup(1, set()), "Interrupted saving!", set("ARCHIVI"), files::kDiskNotReady);
}

TEST(PickablePlaces, MediaAndSharesButNoSystemMounts)
{
    const std::vector<files::Volume> mounts = {
        {"/", "/", "/dev/vda1", "ext4"},
        {"/boot/efi", "", "/dev/vda15", "vfat"},
        {"/home", "", "/dev/vda2", "ext4"},
        {"/dev/shm", "", "tmpfs", "tmpfs"},
        {"/run/user/1000", "", "tmpfs", "tmpfs"},
        {"/run/user/1000/gvfs", "", "gvfsd-fuse", "fuse.gvfsd-fuse"},
        {"/snap/core/1", "", "/dev/loop3", "squashfs"},
        {"/etc/hosts", "", "/dev/vda1", "ext4"},
        {"/srv/data", "", "/dev/vda1", "ext4"},
        {"/media/tech/STICK", "STICK", "/dev/sdb1", "vfat"},
        {"/run/media/tech/DISK", "DISK", "/dev/sdc1", "exfat"},
        {"/mnt/nas", "", "nas:/backup", "nfs4"},
        {"/data", "", "/dev/sdd1", "ext4"},
        {"/data2", "", "/dev/sdd1", "ext4"},
        {"/proc", "", "proc", "proc"},
        {"/home/tech/remote", "", "tech@host:", "fuse.sshfs"},
    };
    const auto shares = [](const QString& folder) {
        return folder == "/run/user/1000/gvfs" ? QStringList{"smb-share:server=nas,share=backup"} : QStringList{};
    };
    QStringList roots;
    for (const Place& p : PickablePlaces(mounts, "/home/tech", "/home/tech/.local/share/tavo", shares))
        roots << p.root;
    EXPECT_EQ(roots, (QStringList{"/home/tech/.local/share/tavo", "/home/tech", "/data", "/home/tech/remote",
                                  "/media/tech/STICK", "/mnt/nas", "/run/media/tech/DISK",
                                  "/run/user/1000/gvfs/smb-share:server=nas,share=backup"}));
}

TEST_F(Media, TheDriveListFollowsMediaMountedAndRemovedWhileItIsOpen)
{
    const QString program = S.AppFolder;
    std::vector<Place> places{{program, program}};
    SetPlaceSource([&] { return places; });
    S.ArchiveKind = 1;
    Salvat w;
    showActive(&w);
    ASSERT_EQ(w.DiscoDest->count(), 1);

    // A stick plugged in while the window is open.
    QDir().mkpath(set("STICK"));
    places.push_back({set("STICK"), "STICK"});
    ASSERT_TRUE(WaitFor([&] { return w.DiscoDest->findData(set("STICK")) >= 0; }, 5000));
    pickPlace(w.DiscoDest, set("STICK"));
    EXPECT_EQ(w.Directory->Path(), set("STICK"));
    EXPECT_EQ(w.NomeFileS->toPlainText(), set("STICK"));

    // Pulled out: the list and the folders go back to the program folder.
    places.pop_back();
    ASSERT_TRUE(WaitFor([&] { return w.DiscoDest->count() == 1; }, 5000));
    EXPECT_EQ(w.DiscoDest->Drive(), program);
    EXPECT_EQ(w.Directory->Path(), QDir::cleanPath(program));
    EXPECT_EQ(w.NomeFileS->toPlainText(), QDir::cleanPath(program));
}

} // namespace TAVO_TEST_FILE
} // namespace
