// The file layer: error numbers, whole-or-nothing copies, listings.
#include "core/FileSteps.h"
#include "platform/Files.h"
#include "support/FileSizeLimit.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <cerrno>

namespace {
namespace TAVO_TEST_FILE {

namespace {

// Makes the parent folders first, so a test can name a nested path in one call, then writes the
// bytes, replacing any earlier content.
void write(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// A file that cannot be opened reads as "<missing>", which equals no content a test expects;
// listed() checks for this marker to treat an absent list as empty.
QByteArray read(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Hidden entries are included because temporary and pending names begin with a dot, and the list
// is sorted by name so it can be compared with a literal list. "." and ".." are left out.
QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

// For ENOENT the path decides the number: "x.TVO" sits in the existing test folder and gives 53,
// while "NO/x.TVO" lies in a folder that does not exist and gives 76. Every other error number
// maps the same way whatever the path.
TEST(Files, SystemErrorsMapToFileErrorNumbers)
{
    TestEnv env;
    const QString inExisting = env.path("x.TVO");
    const QString inMissing = env.path("NO/x.TVO");
    const struct {
        int err;
        QString path;
        int number;
    } cases[] = {
        {0, inExisting, 0},
        {ENOENT, inExisting, 53},   {ENOENT, inMissing, 76},
        {ENOSPC, inExisting, 61},   {EDQUOT, inExisting, 61},
        {EMFILE, inExisting, 67},   {ENFILE, inExisting, 67},
        {ENODEV, inExisting, 68},   {ENXIO, inExisting, 68},
        {EACCES, inExisting, 70},   {EPERM, inExisting, 70},  {EROFS, inExisting, 70},
        {EIO, inExisting, 71},      {ENOMEDIUM, inExisting, 71},
        {ENAMETOOLONG, inExisting, 75}, {ENOTDIR, inExisting, 75},
        {EBUSY, inExisting, files::kFileErrorOther},
    };
    // Each row streams its errno, so a failing expectation shows which row broke.
    for (const auto& c : cases)
        EXPECT_EQ(files::ErrorNumber(c.err, c.path), c.number) << c.err;
    // The third argument marks the path as a folder, so ENOENT gives 76 even though the path's
    // parent exists.
    EXPECT_EQ(files::ErrorNumber(ENOENT, inExisting, true), 76) << "a folder not found is a path not found";
}

TEST(Files, CopyReplacesTheTargetWholeAndLeavesNoTemporaryFile)
{
    TestEnv env;
    write(env.path("a/src.TVO"), "new bytes");
    write(env.path("b/dst.TVO"), "old");
    // The target already exists and is replaced. The listing on the next lines then shows that
    // nothing else, such as a temporary copy, stays beside it.
    EXPECT_EQ(files::CopyFile(env.path("a/src.TVO"), env.path("b/dst.TVO")), 0);
    EXPECT_EQ(read(env.path("b/dst.TVO")), "new bytes");
    EXPECT_EQ(entries(env.path("b")), QStringList{"dst.TVO"});

    // A missing source file in an existing folder gives 53. A missing source folder or a missing
    // target folder gives 76, and none of these failures touches the earlier good target.
    EXPECT_EQ(files::CopyFile(env.path("a/none.TVO"), env.path("b/dst.TVO")), 53);
    EXPECT_EQ(files::CopyFile(env.path("nofolder/x.TVO"), env.path("b/dst.TVO")), 76);
    EXPECT_EQ(files::CopyFile(env.path("a/src.TVO"), env.path("nofolder/dst.TVO")), 76);
    EXPECT_EQ(read(env.path("b/dst.TVO")), "new bytes");
}

TEST(Files, FailedCopyKeepsTheOldTarget)
{
    TestEnv env;
    write(env.path("src.DAT"), QByteArray(200000, 'n'));
    write(env.path("out/dst.DAT"), "old recording");
    // Each pass fails exactly one named step with ENOSPC, which gives 61. The target must still
    // hold its old bytes, with no partial file left in its folder.
    for (const char* step : {"open", "write", "fsync", "rename"}) {
        // The injector gets each step's name and path. It returns an errno to fail that step, or 0
        // to let it run. The step is captured by value because the lambda outlives the loop
        // variable.
        files::SetFaultInjector([step](const char* s, const QString&) { return qstrcmp(s, step) == 0 ? ENOSPC : 0; });
        EXPECT_EQ(files::CopyFile(env.path("src.DAT"), env.path("out/dst.DAT")), 61) << step;
        EXPECT_EQ(read(env.path("out/dst.DAT")), "old recording") << step;
        EXPECT_EQ(entries(env.path("out")), QStringList{"dst.DAT"}) << step << ": no partial file left";
    }
    // A disk that fills after the first block.
    int writes = 0;
    // The first two write steps pass and every later one fails. Since the test expects 61, the
    // 200000-byte source must need more than two writes, so the fault lands after some bytes are
    // already on disk.
    files::SetFaultInjector([&writes](const char* s, const QString&) {
        return qstrcmp(s, "write") == 0 && ++writes > 2 ? ENOSPC : 0;
    });
    EXPECT_EQ(files::CopyFile(env.path("src.DAT"), env.path("out/dst.DAT")), 61);
    EXPECT_EQ(read(env.path("out/dst.DAT")), "old recording");
    EXPECT_EQ(entries(env.path("out")), QStringList{"dst.DAT"});
    // The injector is global state; clearing it keeps the faults from reaching later calls and
    // later tests.
    files::SetFaultInjector({});
}

TEST(Files, WrittenFileIsWholeOrAbsentAndNeverReplacesWhenAskedNot)
{
    TestEnv env;
    write(env.path("out/old.TVO"), "old");
    EXPECT_EQ(files::WriteFile(env.path("out/old.TVO"), "new"), 0);
    EXPECT_EQ(read(env.path("out/old.TVO")), "new");
    EXPECT_EQ(files::WriteFile(env.path("out/old.TVO"), "other", false), files::kFileErrorOther);
    EXPECT_EQ(read(env.path("out/old.TVO")), "new");
    EXPECT_EQ(files::WriteFile(env.path("out/fresh.TVO"), "fresh", false), 0);
    EXPECT_EQ(read(env.path("out/fresh.TVO")), "fresh");

    for (const char* step : {"write", "fsync", "rename"}) {
        files::SetFaultInjector([step](const char* s, const QString&) { return qstrcmp(s, step) == 0 ? ENOSPC : 0; });
        EXPECT_EQ(files::WriteFile(env.path("out/old.TVO"), "lost"), 61) << step;
        EXPECT_EQ(files::WriteFile(env.path("out/none.TVO"), "lost", false), 61) << step;
    }
    files::SetFaultInjector({});
    EXPECT_EQ(read(env.path("out/old.TVO")), "new");
    EXPECT_EQ(entries(env.path("out")), QStringList({"fresh.TVO", "old.TVO"})) << "no partial file left";
}

TEST(Files, APlacedFileIsOnTheDiskBeforeItsRenameAndItsNameAfter)
{
    TestEnv env;
    // An empty list provider keeps list bookkeeping out of the recorded steps, so only the file
    // layer's own steps appear.
    files::SetTemporaryList({}); // the file layer's own steps, no list kept
    write(env.path("src.DAT"), "source");
    write(env.path("out/old.INI"), "old");
    QStringList steps;
    files::SetFaultInjector([&steps](const char* s, const QString& path) {
        // Each step is recorded as its name plus the last part of the path it was given.
        steps << QString(s) + " " + QFileInfo(path).fileName();
        return 0;
    });
    EXPECT_EQ(files::WriteFile(env.path("out/old.INI"), "new"), 0);
    // Writes and fsync report the target's name, not the temporary one. The data is synced before
    // the rename, and the folder "out" is synced after it, so the file is on disk before it takes
    // its name.
    EXPECT_EQ(steps, QStringList({"write old.INI", "write old.INI", "fsync old.INI", "rename old.INI", "dirsync out"}));
    steps.clear();
    EXPECT_EQ(files::CopyFile(env.path("src.DAT"), env.path("out/copy.DAT")), 0);
    // A copy first opens the source. Its later steps then match those of a write to the target.
    EXPECT_EQ(steps, QStringList({"open src.DAT", "write copy.DAT", "write copy.DAT", "fsync copy.DAT",
                                  "rename copy.DAT", "dirsync out"}));

}

// A folder that cannot be written through after the rename: the new file
// stands under its name, whole, and is what is read from then on, so every
// call that put it there answers done.
TEST(Files, AFileInPlaceIsStoredWhenItsFolderCannotBeSynced)
{
    TestEnv env;
    write(env.path("src.DAT"), "source");
    write(env.path("out/old.INI"), "old");
    write(env.path("out/moved.TMP"), "moved");
    // Only the folder sync fails, with EIO. Every kind of placement on the following lines must
    // still answer 0, since the rename has already happened.
    files::SetFaultInjector([](const char* s, const QString&) { return qstrcmp(s, "dirsync") == 0 ? EIO : 0; });
    EXPECT_EQ(files::WriteFile(env.path("out/old.INI"), "newer"), 0);
    EXPECT_EQ(files::WriteFile(env.path("out/fresh.INI"), "fresh", false), 0);
    EXPECT_EQ(files::CopyFile(env.path("src.DAT"), env.path("out/copy.DAT")), 0);
    // A rename that, with false, must not replace an existing target; moved.DAT does not exist
    // yet.
    EXPECT_EQ(files::RenameFile(env.path("out/moved.TMP"), env.path("out/moved.DAT"), false), 0);
    // The two-phase form, where Write prepares the file beside its target and Commit puts it in
    // place.
    files::PendingFile pending;
    ASSERT_EQ(pending.Write(env.path("out/pending.INI"), "pending"), 0);
    EXPECT_EQ(pending.Commit(), 0);
    files::SetFaultInjector({});
    EXPECT_EQ(read(env.path("out/old.INI")), "newer");
    EXPECT_EQ(read(env.path("out/fresh.INI")), "fresh");
    EXPECT_EQ(read(env.path("out/copy.DAT")), "source");
    EXPECT_EQ(read(env.path("out/moved.DAT")), "moved");
    EXPECT_EQ(read(env.path("out/pending.INI")), "pending");
    EXPECT_EQ(entries(env.path("out")),
              QStringList({"copy.DAT", "fresh.INI", "moved.DAT", "old.INI", "pending.INI"}));
}

// The files of the archive and its backups tell a folder that cannot be
// written through as a failed write: a card's whole file that has just
// taken its name goes again, leaving nothing; a file put in place stands
// there all the same, and the call says both.
TEST(Files, AnArchiveFileTellsAFolderThatCannotBeSyncedAsAFailedWrite)
{
    TestEnv env;
    files::SetTemporaryList({});
    write(env.path("src.DAT"), "source");
    write(env.path("out/AB12.TVO"), "old image");
    const QString target = env.path("out/AB12.TVO");
    // Installs an injector that fails only "dirsync" with EIO. It is called again below because
    // the injector is cleared in between.
    const auto folderFails = [] {
        files::SetFaultInjector([](const char* s, const QString&) { return qstrcmp(s, "dirsync") == 0 ? EIO : 0; });
    };
    folderFails();
    EXPECT_EQ(files::CopyFile(env.path("src.DAT"), env.path("out/copy.DAT"), files::FolderSync::Required),
              files::kDiskNotReady);
    files::PendingFile refused;
    EXPECT_EQ(refused.WriteForCard(target, "refused image"), files::kDiskNotReady);
    EXPECT_FALSE(refused.Written());
    files::SetFaultInjector({});
    EXPECT_EQ(entries(env.path("out")), QStringList({"AB12.TVO", "copy.DAT"})) << "no whole file left";

    files::PendingFile card;
    // Written while nothing fails; the fault is installed only for the commit.
    ASSERT_EQ(card.WriteForCard(target, "new image"), 0);
    folderFails();
    bool inPlace = false;
    EXPECT_EQ(card.CommitForCard(inPlace), files::kDiskNotReady);
    EXPECT_TRUE(inPlace);
    files::SetFaultInjector({});
    EXPECT_EQ(read(env.path("out/copy.DAT")), "source");
    EXPECT_EQ(read(target), "new image");
    EXPECT_EQ(entries(env.path("out")), QStringList({"AB12.TVO", "copy.DAT"}));
}

TEST(Files, AFileIsNeverCopiedOntoItself)
{
    TestEnv env;
    write(env.path("real/x.TVO"), "image");
    // "alias" is a symbolic link to "real", so "alias/x.TVO" is the same file under another path.
    ASSERT_TRUE(QFile::link(env.path("real"), env.path("alias")));
    // Copying a file onto itself, through a link or by its own path, answers 0 and leaves the
    // bytes and the folder as they were.
    EXPECT_EQ(files::CopyFile(env.path("real/x.TVO"), env.path("alias/x.TVO")), 0);
    EXPECT_EQ(files::CopyFile(env.path("real/x.TVO"), env.path("real/x.TVO")), 0);
    EXPECT_EQ(read(env.path("real/x.TVO")), "image");
    EXPECT_EQ(entries(env.path("real")), QStringList{"x.TVO"});
}

TEST(Files, FoldersMadeAndRemoved)
{
    TestEnv env;
    EXPECT_EQ(files::MakeFolder(env.path("A")), 0);
    EXPECT_EQ(files::MakeFolder(env.path("A")), 0) << "an existing folder is fine";
    // The parent X is missing, so this gives 76. A file where a folder or parent is expected gives
    // 75.
    EXPECT_EQ(files::MakeFolder(env.path("X/Y")), 76);
    write(env.path("F"), "x");
    EXPECT_EQ(files::MakeFolder(env.path("F")), 75) << "a file in the way";
    EXPECT_EQ(files::MakeFolder(env.path("F/G")), 75);
    // A mkdir refused with EROFS gives 70, the same as the EROFS row of the mapping table.
    files::SetFaultInjector([](const char* s, const QString&) { return qstrcmp(s, "mkdir") == 0 ? EROFS : 0; });
    EXPECT_EQ(files::MakeFolder(env.path("B")), 70);
    files::SetFaultInjector({});

    write(env.path("A/file"), "x");
    // A folder that still holds a file is not removed. Only a nonzero result is required, not a
    // particular number.
    EXPECT_NE(files::RemoveFolder(env.path("A")), 0);
    EXPECT_EQ(files::RemoveFile(env.path("A/file")), 0);
    // A second removal of the same file finds nothing and gives 53.
    EXPECT_EQ(files::RemoveFile(env.path("A/file")), 53);
    EXPECT_EQ(files::RemoveFolder(env.path("A")), 0);
    EXPECT_FALSE(QFileInfo::exists(env.path("A")));
}

TEST(Files, ListingsLeaveOutHiddenEntriesAndLinks)
{
    TestEnv env;
    QDir(env.folder()).mkpath("root/One");
    QDir(env.folder()).mkpath("root/two");
    QDir(env.folder()).mkpath("root/.hidden");
    write(env.path("root/a.PDF"), "x");
    write(env.path("root/.b.PDF"), "x");
    // One link points to a folder and one to a file. Neither may appear in a listing, and neither
    // may dot-named entry.
    ASSERT_TRUE(QFile::link(env.path("root/One"), env.path("root/linked")));
    ASSERT_TRUE(QFile::link(env.path("root/a.PDF"), env.path("root/c.PDF")));
    QStringList folders = files::ListSubfolders(env.path("root"));
    // Sorted before comparing, since no order of ListSubfolders is relied on.
    folders.sort();
    EXPECT_EQ(folders, (QStringList{"One", "two"}));
    EXPECT_EQ(files::ListPlainFiles(env.path("root")), QStringList{"a.PDF"});
    // A folder that does not exist lists as empty rather than failing.
    EXPECT_TRUE(files::ListSubfolders(env.path("missing")).isEmpty());
}

TEST(Files, ResolvedPathFollowsLinksAndKeepsMissingParts)
{
    TestEnv env;
    QDir(env.folder()).mkpath("real");
    ASSERT_TRUE(QFile::link(env.path("real"), env.path("alias")));
    // canonicalFilePath resolves the link in the test folder itself, so the expected value has
    // every link followed.
    const QString real = QFileInfo(env.path("real")).canonicalFilePath();
    EXPECT_EQ(files::ResolvedPath(env.path("alias")), real);
    // A trailing slash is dropped, so "alias/" resolves to the same path as "alias".
    EXPECT_EQ(files::ResolvedPath(env.path("alias/")), real);
    // Only the existing prefix is resolved. Parts that do not exist, "new/deeper", are appended
    // unchanged to the real path.
    EXPECT_EQ(files::ResolvedPath(env.path("alias/new/deeper")), real + "/new/deeper");
    // ".." is folded away before the link is followed, giving the real path again.
    EXPECT_EQ(files::ResolvedPath(env.path("real/../alias")), real);
}

TEST(Files, VolumesIncludeTheProgramFoldersVolume)
{
    TestEnv env;
    const QString root = files::VolumeRoot(env.folder());
    EXPECT_FALSE(root.isEmpty());
    // The root must be a prefix of the folder; "/" is accepted as well.
    EXPECT_TRUE(env.folder().startsWith(root) || root == "/");
    // Each reported volume root must be an existing folder.
    for (const files::Volume& v : files::MountedVolumes())
        EXPECT_TRUE(QFileInfo(v.root).isDir()) << v.root.toStdString();
}

TEST(Files, AppendedBytesGoInWholeOrNotAtAll)
{
    TestEnv env;
    const QString path = env.path("rec/X.DAT");
    QDir().mkpath(env.path("rec"));
    EXPECT_EQ(files::AppendFile(path, "line 1\r\n"), 0);
    EXPECT_EQ(files::AppendFile(path, "line 2\r\n"), 0);

    // The file may grow by 5 bytes only: the system writes those and then
    // refuses the rest, as a disk that fills part-way does.
    {
        // The limit lasts only inside these braces. The system takes 5 bytes of the 15-byte line
        // and then refuses the rest, so the append must fail and take back the bytes it did write.
        FileSizeLimit limit(QFileInfo(path).size() + 5);
        EXPECT_NE(files::AppendFile(path, "line 3 is cut\r\n"), 0);
    }
    EXPECT_EQ(read(path), "line 1\r\nline 2\r\n");

    // Every write fails with ENOSPC, which gives 61. This holds both for an existing file and for
    // one the append itself creates.
    files::SetFaultInjector([](const char* s, const QString&) { return qstrcmp(s, "write") == 0 ? ENOSPC : 0; });
    EXPECT_EQ(files::AppendFile(path, "lost\r\n"), 61);
    EXPECT_EQ(files::AppendFile(env.path("rec/NEW.DAT"), "lost\r\n"), 61);
    files::SetFaultInjector({});
    EXPECT_EQ(read(path), "line 1\r\nline 2\r\n");
    EXPECT_FALSE(QFileInfo::exists(env.path("rec/NEW.DAT"))) << "a file made by a failed append is removed";
    // The folder "none" does not exist, so the append gives 76.
    EXPECT_EQ(files::AppendFile(env.path("none/X.DAT"), "x"), 76);
}

TEST(Files, PendingFileStaysBesideItsTargetUntilCommitted)
{
    TestEnv env;
    const QString target = env.path("out/AB12.TVO");
    write(target, "old image");
    {
        files::PendingFile fresh;
        // After Write only a temporary file stands beside the target. The target keeps its old
        // bytes until Commit.
        ASSERT_EQ(fresh.Write(target, "new image"), 0);
        EXPECT_EQ(read(target), "old image");
        const QStringList names = entries(env.path("out"));
        ASSERT_EQ(names.size(), 2);
        // Two entries are asserted above, and the first in name order is the temporary one,
        // checked against the temporary name pattern.
        EXPECT_TRUE(files::IsTemporaryName(names[0])) << names[0].toStdString();
        // Dropped: the old image as it was, nothing beside it.
    }
    // The PendingFile left the scope without Commit, and its temporary file went with it.
    EXPECT_EQ(read(target), "old image");
    EXPECT_EQ(entries(env.path("out")), QStringList{"AB12.TVO"});

    files::PendingFile fresh;
    ASSERT_EQ(fresh.Write(target, "new image"), 0);
    files::SetFaultInjector([](const char* s, const QString&) { return qstrcmp(s, "rename") == 0 ? EACCES : 0; });
    // The rename fails with EACCES, which gives 70. The pending file stays, and Written() stays
    // true, so the caller can retry or discard.
    EXPECT_EQ(fresh.Commit(), 70);
    files::SetFaultInjector({});
    EXPECT_EQ(read(target), "old image");
    EXPECT_TRUE(fresh.Written()) << "a file not put in place stays for the caller";
    // Discard removes the kept temporary file. The same object can then Write and Commit again.
    fresh.Discard();
    EXPECT_EQ(entries(env.path("out")), QStringList{"AB12.TVO"});
    ASSERT_EQ(fresh.Write(target, "new image"), 0);
    EXPECT_EQ(fresh.Commit(), 0);
    EXPECT_EQ(read(target), "new image");
    EXPECT_EQ(entries(env.path("out")), QStringList{"AB12.TVO"});
}

// A file that goes with an archive card waits whole under a name of its
// own, which the removal of temporary files leaves alone, until it is put
// in place; one left (its card unsure) stays for the next start.
TEST(Files, AFileForACardWaitsWholeUnderItsOwnName)
{
    TestEnv env;
    const QString target = env.path("out/AB12.TVO");
    write(target, "old image");
    write(env.path("in/K1.TVO"), "backup image");
    // The waiting name is a dot, the target's file name, then ".~whole", in the target's own
    // folder.
    EXPECT_EQ(files::WholePendingName(target), env.path("out/.AB12.TVO.~whole"));
    for (const bool copy : {false, true}) {
        SCOPED_TRACE(copy ? "copied" : "written");
        files::PendingFile fresh;
        // Both the written form and the copied form leave the same dot-named whole file, holding
        // the new bytes, while the target stays old.
        ASSERT_EQ(copy ? fresh.CopyForCard(env.path("in/K1.TVO"), target) : fresh.WriteForCard(target, "new image"), 0);
        EXPECT_EQ(entries(env.path("out")), (QStringList{".AB12.TVO.~whole", "AB12.TVO"}));
        EXPECT_EQ(read(env.path("out/.AB12.TVO.~whole")), copy ? "backup image" : "new image");
        EXPECT_EQ(read(target), "old image");
        fresh.Leave();
    }
    EXPECT_EQ(entries(env.path("out")), (QStringList{".AB12.TVO.~whole", "AB12.TVO"})) << "left for the next start";
    {
        files::PendingFile fresh;
        // A whole file left by an earlier run under the same name does not block a new one; it is
        // overwritten.
        ASSERT_EQ(fresh.WriteForCard(target, "new image"), 0) << "one left before is replaced";
        // A plain Commit also moves the card's whole file onto the target, leaving nothing beside
        // it.
        ASSERT_EQ(fresh.Commit(), 0);
    }
    EXPECT_EQ(read(target), "new image");
    EXPECT_EQ(entries(env.path("out")), QStringList{"AB12.TVO"});

    // A failure on the way leaves nothing.
    for (const char* step : {"write", "fsync", "rename"}) {
        SCOPED_TRACE(step);
        files::SetFaultInjector([step](const char* s, const QString&) { return qstrcmp(s, step) == 0 ? ENOSPC : 0; });
        files::PendingFile fresh;
        // Each failed step gives kDiskFull, and the object does not count as written. The listing
        // then shows no whole file was left.
        EXPECT_EQ(fresh.WriteForCard(target, "newer image"), files::kDiskFull);
        files::SetFaultInjector({});
        EXPECT_FALSE(fresh.Written());
        EXPECT_EQ(entries(env.path("out")), QStringList{"AB12.TVO"});
    }

    const struct {
        const char* name;
        const char* target;
    } names[] = {{".AB12.TVO.~whole", "AB12.TVO"}, {".AB12.TVO.~a1B2c3", ""}, {"AB12.TVO.~whole", ""},
                 {"..~whole", ""}, {".~whole", ""}, {".x.~whole", "x"}};
    // A target is given only for a leading dot, a non-empty name, then ".~whole". A missing dot,
    // an empty middle, or a random suffix instead of "~whole" gives an empty result; ".x.~whole"
    // gives "x".
    for (const auto& n : names)
        EXPECT_EQ(files::WholePendingTarget(n.name), n.target) << n.name;
}

TEST(Files, TemporaryFilesOfAStoppedRunAreRecognised)
{
    const struct {
        const char* name;
        bool temporary;
    } names[] = {
        {".AB12.TVO.~a1B2c3", true}, {".ARCHIVIO.MDB.~Zz09yy", true}, {".x.~abcdef", true},
        {"AB12.TVO", false},         {".AB12.TVO", false},           {"AB12.TVO.~a1B2c3", false},
        {".AB12.TVO.~a1B2c", false}, {".AB12.TVO.a1B2c3", false},    {".AB12.TVO.~a1-2c3", false},
        {".ninja_log", false},       {"ARCHIVIO.BAD", false},
    };
    // The true rows are a leading dot, a name, ".~", then six letters or digits of mixed case.
    // Five characters, a hyphen among them, no "~", or no leading dot all fail.
    for (const auto& n : names)
        EXPECT_EQ(files::IsTemporaryName(n.name), n.temporary) << n.name;
}

namespace {

// Every temporary file in `folder`.
QStringList temporaryFiles(const QString& folder)
{
    // Filters the hidden-inclusive listing through the same pattern the clean-up uses.
    QStringList found;
    for (const QString& name : entries(folder))
        if (files::IsTemporaryName(name))
            found << name;
    return found;
}

// The names a list of temporary files holds now: its lines after the
// first add ("+") or take out ("-") a name given by its full path.
QStringList listed(const QString& list)
{
    // An absent list counts as naming nothing.
    const QByteArray text = read(list);
    if (text == "<missing>")
        return {};
    QStringList names;
    const QStringList lines = QString::fromUtf8(text).split('\n', Qt::SkipEmptyParts);
    // Starts at 1 because the first line is a header, as written by listNaming.
    for (qsizetype i = 1; i < lines.size(); ++i) {
        // Only lines whose path begins with "/" are followed, so a relative name is ignored
        // whether added or taken out.
        if (lines[i].mid(1, 1) != "/")
            continue; // no full path: never followed
        // Removing first keeps each name at most once, and the last line for a name decides. For
        // example, "+/s/a" then "-/s/a" leaves nothing, and "+/s/a" twice leaves one "/s/a".
        names.removeAll(lines[i].mid(1));
        if (lines[i].startsWith('+'))
            names << lines[i].mid(1);
    }
    return names;
}

// A list as the program writes it, in `folder`, naming `names`.
QByteArray listNaming(const QString& folder, const QStringList& names)
{
    // The header names the folder, and each name is added with "+" and never taken out.
    QByteArray text = "#TAVO temporary files in " + folder.toUtf8() + "\n";
    for (const QString& name : names)
        text += "+" + name.toUtf8() + "\n";
    return text;
}

} // namespace

// Outside the folders the start sweeps, a temporary file is in the list
// from before it is made until it is gone: a copy killed at each of its
// steps leaves only temporary files the list names, which the list's
// clean-up removes, and a write that ends leaves no list.
TEST(Files, TemporaryFilesOutsideTheSweptFoldersAreListedUntilGone)
{
    TestEnv env;
    const QString list = env.path("LIST");
    const QString stick = env.path("stick");
    // Only the "stick" folder gets a list; returning an empty QString for any other folder means
    // no list is kept there.
    files::SetTemporaryList([&](const QString& folder) { return folder == stick ? list : QString(); });
    write(env.path("src.DAT"), "new bytes");
    write(stick + "/copy.DAT", "old bytes");
    // Each pass runs the whole copy with a stop at one more file step than the last, until the
    // copy finishes untouched. The bound of 30 ends the loop if it never does.
    for (int step = 1;; ++step) {
        SCOPED_TRACE(step);
        ASSERT_LT(step, 30);
        const StepRun run = RunStoppedAtFileStep(step, [&] { files::CopyFile(env.path("src.DAT"), stick + "/copy.DAT"); });
        ASSERT_NE(run, StepRun::Failed);
        const QStringList names = listed(list);
        // Every temporary file in the folder must already be listed at the moment of the stop, so
        // none can escape the clean-up.
        for (const QString& name : temporaryFiles(stick))
            EXPECT_TRUE(names.contains(stick + "/" + name)) << name.toStdString();
        // The clean-up must remove both the listed temporary files and, once they are gone, the
        // list file itself.
        files::RemoveListedTemporaryFiles(list);
        EXPECT_EQ(temporaryFiles(stick), QStringList());
        EXPECT_FALSE(QFileInfo::exists(list));
        const QByteArray now = read(stick + "/copy.DAT");
        // The target must be entirely old or entirely new, never a mix.
        EXPECT_TRUE(now == "old bytes" || now == "new bytes") << now.constData();
        if (run == StepRun::Finished)
            break;
    }

    // Written, copied, failing at each point, pending and dropped: no list
    // and no temporary file stays.
    EXPECT_EQ(files::WriteFile(stick + "/w.DAT", "w"), 0);
    for (const char* step : {"write", "fsync", "rename"}) {
        files::SetFaultInjector([step](const char* s, const QString&) { return qstrcmp(s, step) == 0 ? ENOSPC : 0; });
        // Both the write and the copy give kDiskFull at each failing step, and neither leaves a
        // list behind.
        EXPECT_EQ(files::WriteFile(stick + "/w.DAT", "lost"), files::kDiskFull) << step;
        EXPECT_EQ(files::CopyFile(env.path("src.DAT"), stick + "/w.DAT"), files::kDiskFull) << step;
        files::SetFaultInjector({});
    }
    {
        files::PendingFile pending;
        ASSERT_EQ(pending.Write(stick + "/p.DAT", "p"), 0);
        // While the pending file exists, the list names exactly that one temporary file. Dropping
        // it removes both the file and the list.
        EXPECT_EQ(listed(list).size(), 1);
    }
    EXPECT_FALSE(QFileInfo::exists(list));
    EXPECT_EQ(temporaryFiles(stick), QStringList());
    EXPECT_EQ(read(stick + "/w.DAT"), "w");
}

// At start, the list's clean-up removes the temporary files it names and
// nothing else; a name whose folder cannot be reached now (a stick not
// plugged in) stays listed for a later start.
TEST(Files, ListedTemporaryFilesAreRemovedAndNothingElse)
{
    TestEnv env;
    const QString list = env.path("LIST");
    const QString stick = env.path("stick");
    const QString away = env.path("away");
    // Only this entry is both a real plain file and a listed temporary name.
    write(stick + "/.A.TVO.~Ab12Cd", "left by a stopped run");
    write(stick + "/NOTES.TXT", "the technician's");
    QDir().mkpath(stick + "/.D.TVO.~Ab12Cd");
    ASSERT_TRUE(QFile::link(stick + "/NOTES.TXT", stick + "/.L.TVO.~Ab12Cd"));
    const QStringList names = {
        stick + "/.A.TVO.~Ab12Cd",  // removed
        stick + "/.B.TVO.~Ab12Cd",  // gone already
        stick + "/NOTES.TXT",       // no temporary file's name
        stick + "/.D.TVO.~Ab12Cd",  // a folder
        stick + "/.L.TVO.~Ab12Cd",  // a link
        ".R.TVO.~Ab12Cd",           // no full path
        away + "/.C.TVO.~Ab12Cd",   // its folder away
    };
    // The header names the test folder; the clean-up goes by the listed full paths alone.
    write(list, listNaming(env.folder(), names));
    // The result counts removed files: only .A, since everything else is gone already, not a
    // temporary name, a folder, a link, relative or unreachable.
    EXPECT_EQ(files::RemoveListedTemporaryFiles(list), 1);
    EXPECT_EQ(entries(stick), QStringList({".D.TVO.~Ab12Cd", ".L.TVO.~Ab12Cd", "NOTES.TXT"}));
    EXPECT_EQ(read(stick + "/NOTES.TXT"), "the technician's");
    // Every name except the unreachable one has left the list; that one is kept for a later start.
    EXPECT_EQ(listed(list), QStringList{away + "/.C.TVO.~Ab12Cd"});

    write(away + "/.C.TVO.~Ab12Cd", "left on the stick");
    // Once its folder exists, the last name is removed, and the now-empty list file is deleted
    // too.
    EXPECT_EQ(files::RemoveListedTemporaryFiles(list), 1);
    EXPECT_EQ(entries(away), QStringList());
    EXPECT_FALSE(QFileInfo::exists(list));
}

// The list is written anew at start with only the names it keeps: a stop at
// any file step of that rewrite, or in the middle of its write, leaves a list
// that still names them all, and the next start goes on from it, leaving
// nothing of the stopped rewrite.
TEST(Files, AStopDuringTheListsRewriteKeepsEveryName)
{
    TestEnv env;
    const QString list = env.path("LIST");
    const QString left = env.path("stick/.A.TVO.~Ab12Cd");   // removed
    const QString away = env.path("away/.C.TVO.~Ab12Cd");    // its folder away: kept
    const QString waiting = env.path("stick/.W.TVO.~whole"); // kept by the caller
    const QStringList kept = {away, waiting};
    // Restores the starting state before each run, since a rewrite removes the file named by left.
    auto prepare = [&] {
        write(left, "left by a stopped run");
        write(waiting, "a whole file waiting for its card");
        write(list, listNaming(env.folder(), {left, away, waiting}));
    };
    // The predicate marks the waiting whole file as kept by the caller, so the rewrite leaves it
    // on disk and in the list.
    auto rewrite = [&] { files::RemoveListedTemporaryFiles(list, [&](const QString& path) { return path == waiting; }); };
    prepare();
    // Records how many file steps one full rewrite takes. It is called after prepare() because
    // recording runs the rewrite for real.
    const size_t steps = RecordFileSteps(rewrite).size();
    ASSERT_GT(steps, 0u);
    // Killed before each step, then in the middle of the list's write.
    for (size_t stop = 1; stop <= steps + 1; ++stop) {
        SCOPED_TRACE(stop > steps ? std::string("killed in the write") : "killed before step " + std::to_string(stop));
        prepare();
        // The last pass kills the run inside a write instead of before a step, using a stop value
        // of 16.
        const StepRun run = stop > steps ? RunKilledInAWrite(16, rewrite) : RunStoppedAtFileStep(int(stop), rewrite);
        EXPECT_EQ(run, StepRun::Killed);
        const QStringList names = listed(list);
        // The list as the stopped run left it must still name both kept paths; the failure message
        // prints the whole list.
        for (const QString& name : kept)
            EXPECT_TRUE(names.contains(name)) << name.toStdString() << " forgotten: " << read(list).constData();
        rewrite();
        EXPECT_EQ(listed(list), kept);
        EXPECT_EQ(entries(env.folder()), (QStringList{"LIST", "stick"}));
        EXPECT_EQ(entries(env.path("stick")), QStringList{".W.TVO.~whole"});
    }
}

TEST(Files, AKeptFileHoldsTheOriginalBytes)
{
    TestEnv env;
    write(env.path("A.MDB"), "original");
    // KeepAs gives the second name the same bytes, and it refuses when that name already exists.
    EXPECT_EQ(files::KeepAs(env.path("A.MDB"), env.path("A.BAD")), 0);
    EXPECT_TRUE(files::SameContent(env.path("A.MDB"), env.path("A.BAD")));
    EXPECT_NE(files::KeepAs(env.path("A.MDB"), env.path("A.BAD")), 0) << "an existing name is never replaced";
    write(env.path("B.MDB"), "original");
    write(env.path("C.MDB"), "originaL");
    EXPECT_TRUE(files::SameContent(env.path("A.MDB"), env.path("B.MDB")));
    EXPECT_FALSE(files::SameContent(env.path("A.MDB"), env.path("C.MDB")));
    // A missing file never counts as the same content.
    EXPECT_FALSE(files::SameContent(env.path("A.MDB"), env.path("none")));

    // A disk without links (a memory stick) gets a whole copy instead.
    files::SetFaultInjector([](const char* s, const QString&) { return qstrcmp(s, "link") == 0 ? EPERM : 0; });
    EXPECT_EQ(files::KeepAs(env.path("A.MDB"), env.path("A.BAD2")), 0);
    files::SetFaultInjector({});
    EXPECT_EQ(read(env.path("A.BAD2")), "original");
    write(env.path("A.MDB"), "changed");
    // The source was rewritten after the copy was made. A.BAD2 keeping the original bytes shows it
    // is a separate file.
    EXPECT_EQ(read(env.path("A.BAD2")), "original") << "a copy, not a second name";
}

} // namespace TAVO_TEST_FILE
} // namespace
