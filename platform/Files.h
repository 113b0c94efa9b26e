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

// Copy `source` onto `target`, replacing a file of that name: the bytes go
// into a temporary file in the target's folder, which is renamed into place
// only once complete, so a failed copy leaves the old target as it was and
// no partial file behind. A target that is the source itself (the same file
// reached another way) is left alone: 0.
int CopyFile(const QString& source, const QString& target);

// Write `bytes` as the file `path`: they go into a temporary file in the
// same folder, which is renamed into place only once complete, so a failed
// write leaves no partial file and an old file of that name as it was. With
// `replace` false an existing file is never replaced: the write fails (the
// system error EEXIST, kFileErrorOther) and the old file stays.
int WriteFile(const QString& path, const QByteArray& bytes, bool replace = true);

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
// make writes fail. Steps: "mkdir", "open", "write" (the data of a copy or
// a written file), "rename", "remove", "rmdir", "sync".
using FaultInjector = std::function<int(const char* step, const QString& path)>;
void SetFaultInjector(FaultInjector injector);

} // namespace files
