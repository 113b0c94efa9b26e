// Files and folders as the archive maintenance works on them: folders made
// and removed one level at a time, a file copied whole or not at all, a file
// removed, folders and files listed, mounted volumes. Each operation answers
// with the run-time file error number its messages are chosen by:
//
//    0  done                          68  device unavailable (ENODEV, ENXIO)
//   53  file not found (ENOENT)       70  permission denied (EACCES, EPERM, EROFS)
//   61  disk full (ENOSPC, EDQUOT)    71  disk not ready (EIO, ENOMEDIUM)
//   67  too many files (EMFILE,       75  path or file access error
//       ENFILE)                           (ENAMETOOLONG, ENOTDIR)
//   76  path not found (ENOENT when   kFileErrorOther  anything else
//       the folder is missing)
#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

namespace files {

constexpr int kNotFound = 53;
constexpr int kDiskFull = 61;
constexpr int kTooManyFiles = 67;
constexpr int kDeviceUnavailable = 68;
constexpr int kPermissionDenied = 70;
constexpr int kDiskNotReady = 71;
constexpr int kPathAccess = 75;
constexpr int kPathNotFound = 76;
constexpr int kFileErrorOther = 999;

// The error number of the system error `err` met on `path`. ENOENT is 53
// when the folder that should hold `path` exists, 76 when it does not (or
// when `path` is itself a folder being reached).
int ErrorNumber(int err, const QString& path, bool folder = false);

// Make one folder; 0 when it exists afterwards (also when it was there).
int MakeFolder(const QString& path);

// Open `path` for reading and close it again.
int CheckReadable(const QString& path);

// Every file this module puts in place under a name (CopyFile, WriteFile,
// PendingFile) is written whole into a temporary file in the target's
// folder, every write checked, synced to the disk, renamed onto the name,
// and then the folder's entries are synced too, so that the new name
// survives a power cut (RenameFile syncs its folder the same way). A
// failure up to the rename leaves the old file byte for byte and no
// temporary file behind. Once renamed the new file stands under the name,
// whole, and is what every later read finds. A failed sync of the folder
// after the rename does not undo it, only the new name's surviving a power
// cut is then unsure: the settings and the program's other files count
// such a file as stored (the call answers 0, FolderSync::Unsure); the
// files of the archive and its backups, which the technician is told are
// stored and may carry away, tell it as a failed write
// (FolderSync::Required: its error number, the file under its name all
// the same).
enum class FolderSync { Unsure, Required };

// Copy `source` onto `target`, replacing a file of that name, as above. A
// target that is the source itself (the same file reached another way) is
// left alone: 0.
int CopyFile(const QString& source, const QString& target, FolderSync sync = FolderSync::Unsure);

// Write `bytes` as the file `path`, as above. With `replace` false an
// existing file is never replaced: the write fails (the system error
// EEXIST, kFileErrorOther) and the old file stays.
int WriteFile(const QString& path, const QByteArray& bytes, bool replace = true);

// Whether the existing file `path` may be replaced by a write: 0, or
// kPathAccess when it is no regular file, kPermissionDenied when it is
// read-only: without any write permission it counts as read-only even for a
// privileged user, like the read-only attribute, and it is not replaced
// behind its owner's back. A missing file: 0.
int CheckReplaceable(const QString& path);

// A file written whole beside its target and put in place only later: the
// bytes go into a temporary file in the target's folder now, Commit renames
// it into place, Discard (or the destructor) removes it. Until Commit the
// target, old or missing, stays exactly as it was.
class PendingFile {
public:
    PendingFile() = default;
    ~PendingFile();
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    // Write `bytes` beside `target`: 0 or the error number (nothing is left
    // behind on a failure).
    int Write(const QString& target, const QByteArray& bytes);
    // Put the written file in place, replacing a file of the target's name
    // when `replace` is set (otherwise an existing one makes it fail with
    // kFileErrorOther and stays). 0 or the error number; a file that could
    // not be put in place stays written until Discard, Leave or the
    // destructor.
    int Commit(bool replace = true);
    void Discard();
    bool Written() const { return !temp_.isEmpty(); }

    // The file that goes with an archive card: written (WriteForCard) or
    // copied (CopyForCard) whole beside its target, then given the name
    // WholePendingName(target), which tells that it is complete (listed,
    // SetTemporaryList). The card is stored next, with a record of the
    // waiting file in the card's own transaction, and only then does
    // Commit put the file in place (archive/CardFiles.h). A run stopped in
    // between leaves it under that name for the next start to settle from
    // that record: put in place when the card was stored, removed as a
    // listed file when it was not. 0 or the error number (nothing is left
    // behind on a failure, a folder that cannot be written through after
    // the whole file took its name included).
    int WriteForCard(const QString& target, const QByteArray& bytes);
    int CopyForCard(const QString& source, const QString& target);
    // Put such a file in place, replacing the target, as Commit does, with
    // FolderSync::Required: 0, or the error number with `inPlace` telling
    // whether the file stands under the target's name all the same (its
    // folder could not be written through after the rename).
    int CommitForCard(bool& inPlace);
    // Forget the written file without removing it: when whether its card
    // was stored cannot be known, the next start settles it.
    void Leave();

private:
    int markWhole();
    int commit(bool replace, FolderSync sync, bool& inPlace);
    QString target_;
    QByteArray temp_;
    QString list_; // the list that names temp_ (SetTemporaryList), or ""
};

// Append `bytes` to the file `path`, made when missing: all of them or
// none. A write that fails part-way is cut back, so the file ends where it
// ended before (a file this call made is removed again).
int AppendFile(const QString& path, const QByteArray& bytes);

// Rename `from` to `to` (one folder): an existing `to` is replaced when
// `replace` is set, otherwise it makes the rename fail (kFileErrorOther).
int RenameFile(const QString& from, const QString& to, bool replace);

// Give the file `source` the second name `target` (which must not exist):
// a hard link where the file system has them, otherwise a complete copy
// made under a temporary name. The original is not touched.
int KeepAs(const QString& source, const QString& target);

// True when `a` and `b` are the same file, or hold the same bytes.
bool SameContent(const QString& a, const QString& b);
// True when `a` and `b` are the same file (two names of it, or one name
// reached in two letter cases where the file system ignores case).
bool SameFile(const QString& a, const QString& b);

// What a window read of a file, kept so that it writes the file back only
// over what it read: the path and the bytes it held (nothing when there was
// no file there; `error` the file error number when it could not be read).
struct LoadedFile {
    QString path;
    bool present = false;
    QByteArray bytes;
    int error = 0;
    // Both read, and the same: the same bytes, or no file in either.
    bool SameAs(const LoadedFile& other) const
    {
        return error == 0 && other.error == 0 && present == other.present && bytes == other.bytes;
    }
};
// The file `path` as it stands now, read whole.
LoadedFile NoteLoadedFile(const QString& path);

// Whether a file can be made in `folder` (a probe is made and removed).
bool FolderWritable(const QString& folder);

// The names of the temporary files this module writes while a file is not
// complete yet: "." + the target's name + ".~" + six letters or digits.
bool IsTemporaryName(const QString& fileName);

// The name of a complete file that waits for its archive card
// (PendingFile::WriteForCard): "." + the target's name + ".~whole", in the
// target's folder.
QString WholePendingName(const QString& target);
// The target's file name when `fileName` is such a name, else empty.
QString WholePendingTarget(const QString& fileName);

// A run stopped while it wrote a file leaves the temporary file beside the
// target. The start removes only what the program made and listed itself,
// never a file found by its name's look: with a list set, the list file
// that `listFor` gives for a temporary file's folder ("" for none) names
// that file, by its full path, from before the file is made until it is
// gone (renamed into place or removed); a whole file that waits for its
// card (WholePendingName) stays listed until it is put in place or
// removed, also when it is left (PendingFile::Leave). A list left with no
// name is removed. A list that cannot be written does not stop the write.
// The list opens with a line of its own that names the folder it was
// written in; a file without it is no list, and only lines of the form
// written here (a full, clean path: no "." or ".." part, no doubled slash)
// are ever followed.
using TemporaryList = std::function<QString(const QString& folder)>;
void SetTemporaryList(TemporaryList listFor);

// At start, before anything is written: remove the temporary files the list
// file `list` names that a stopped run left (only files of a name this
// module writes under, IsTemporaryName or WholePendingName, and no links or
// folders), except those `keep` holds on to (a whole file whose card is
// stored and that could not be put in place yet); keep in the list those
// and the ones whose folder cannot be reached now (a stick not plugged in),
// for a later start; no list is left when none is kept. A list that lies
// in another folder than the one it was written in (the program's folder
// copied or moved) has its names under that folder taken under this one.
// The list that keeps names is written whole beside itself, under a name
// of its own that it never names (ListReplacementName), and renamed into
// place: a stop during the rewrite leaves the old list as it was, and the
// next start drops the part-written replacement. The number removed.
int RemoveListedTemporaryFiles(const QString& list, const std::function<bool(const QString&)>& keep = {});
// The name the list `list` is rewritten under before it takes its place:
// "." + the list's name + ".~new", beside it.
QString ListReplacementName(const QString& list);

// A file the program makes under its own name that a stopped run would
// leave (a restore's working copy of a backup database): listed before it
// is made, taken out of the list once it is gone again, in the list the
// file's folder has (SetTemporaryList). The start removes it only when
// listed (IsListedFile). RemoveListedTemporaryFiles does not follow such a
// name.
void ListMadeFile(const QString& path, bool listed);
bool IsListedFile(const QString& list, const QString& path);

// What stands under the name `path` itself, a link not followed: nothing,
// a regular file, a folder, or anything else (a link, a device); Unknown
// when it cannot be looked at (a folder on the way that cannot be read).
enum class Entry { None, File, Folder, Other, Unknown };
Entry EntryAt(const QString& path);

// Remove a file; remove an empty folder.
int RemoveFile(const QString& path);
int RemoveFolder(const QString& path);

// The entries of `folder` in the order the system lists them: folders
// (ListSubfolders) or regular files (ListPlainFiles), never hidden ones
// (a name starting with a dot), never symbolic links. An empty list when
// the folder cannot be read.
QStringList ListSubfolders(const QString& folder);
QStringList ListPlainFiles(const QString& folder);

// The same file or folder reached by two paths (links resolved; a path
// whose last parts do not exist yet is resolved as far as it exists).
QString ResolvedPath(const QString& path);

// A mounted volume that is ready to be read: its root folder, the name
// shown for it, the device it comes from ("/dev/sdb1", a share, "tmpfs")
// and its file system type ("vfat", "ext4", "fuse.gvfsd-fuse").
struct Volume {
    QString root;
    QString name;
    QString device;
    QString type;
};
std::vector<Volume> MountedVolumes();
// The root of the volume that holds `path`.
QString VolumeRoot(const QString& path);

// Write to the disk what the file system still holds in memory for the
// folder `folder` (its entries: files renamed or made in it) and for the
// volume it lies on, so that the medium can be removed afterwards.
int SyncFolder(const QString& folder);

// Test seam: a fault for an operation on a path, given as the system error
// it should fail with (0: none). CI runs as root, where permissions cannot
// make writes fail. Steps: "mkdir", "open", "write" (the data of a copy, a
// written or an appended file; the probe of FolderWritable), "fsync" (a
// complete temporary file, before its rename), "rename", "dirsync" (the
// folder a file was renamed into, after the rename), "link" (KeepAs),
// "remove", "rmdir", "sync" (SyncFolder).
// The database layer (platform/Dao.h) asks the same seam about the calls
// that change a database or its rollback journal: "db-open" (a file made),
// "db-write", "db-truncate", "db-sync", "db-remove".
using FaultInjector = std::function<int(const char* step, const QString& path)>;
void SetFaultInjector(FaultInjector injector);
// The fault set for `step` on `path`, 0 when none (asked by the database
// layer for its own calls).
int InjectedFault(const char* step, const QString& path);

} // namespace files
