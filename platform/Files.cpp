#include "platform/Files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace files {

namespace {

FaultInjector& injector()
{
    static FaultInjector f;
    return f;
}

// The fault a test asked for at this step, or 0.
int injected(const char* step, const QString& path)
{
    return injector() ? injector()(step, path) : 0;
}

QByteArray native(const QString& path)
{
    return QFile::encodeName(path);
}

QString parentOf(const QString& path)
{
    return QFileInfo(QDir::cleanPath(path)).path();
}

} // namespace

void SetFaultInjector(FaultInjector f)
{
    injector() = std::move(f);
}

int ErrorNumber(int err, const QString& path, bool folder)
{
    switch (err) {
    case 0:
        return 0;
    case ENOENT:
        if (folder)
            return kPathNotFound;
        return QFileInfo(parentOf(path)).isDir() ? kNotFound : kPathNotFound;
    case ENOSPC:
    case EDQUOT:
        return kDiskFull;
    case EMFILE:
    case ENFILE:
        return kTooManyFiles;
    case ENODEV:
    case ENXIO:
        return kDeviceUnavailable;
    case EACCES:
    case EPERM:
    case EROFS:
        return kPermissionDenied;
    case EIO:
    case ENOMEDIUM:
        return kDiskNotReady;
    case ENAMETOOLONG:
    case ENOTDIR:
        return kPathAccess;
    default:
        return kFileErrorOther;
    }
}

int MakeFolder(const QString& path)
{
    if (const int e = injected("mkdir", path))
        return ErrorNumber(e, path, true);
    if (::mkdir(native(path).constData(), 0777) == 0)
        return 0;
    const int e = errno;
    if (e == EEXIST)
        return QFileInfo(path).isDir() ? 0 : kPathAccess;
    // The folder that should hold the new one is missing: the path is not found.
    return ErrorNumber(e, path, e == ENOENT);
}

int CheckReadable(const QString& path)
{
    if (const int e = injected("open", path))
        return ErrorNumber(e, path);
    const int fd = ::open(native(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return ErrorNumber(errno, path);
    ::close(fd);
    return 0;
}

namespace {

// All of `data` onto `fd`, through interrupted and short writes; 0 or the
// error number.
int writeAll(int fd, const char* data, size_t n, const QString& path)
{
    size_t done = 0;
    while (done < n) {
        if (const int e = injected("write", path))
            return e;
        const ssize_t w = ::write(fd, data + done, n - done);
        if (w < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        done += static_cast<size_t>(w);
    }
    return 0;
}

// The file on the disk before it is closed (a rename must never put a file
// in place whose bytes are not there yet); `fd` is closed either way.
int syncAndClose(int& fd)
{
    const int synced = ::fsync(fd) != 0 && errno != EINVAL ? errno : 0;
    const int closed = ::close(fd) != 0 ? errno : 0;
    fd = -1;
    return synced ? synced : closed;
}

} // namespace

int CopyFile(const QString& source, const QString& target)
{
    if (const int e = injected("open", source))
        return ErrorNumber(e, source);
    int in = ::open(native(source).constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return ErrorNumber(errno, source);

    struct stat from {};
    struct stat to {};
    if (::fstat(in, &from) == 0 && ::stat(native(target).constData(), &to) == 0 && from.st_dev == to.st_dev
        && from.st_ino == to.st_ino) {
        ::close(in);
        return 0; // copying a file onto itself would destroy it
    }

    const QFileInfo t(target);
    QByteArray temp = native(t.path() + "/." + t.fileName() + ".XXXXXX");
    int out = -1;
    if (const int e = injected("write", target)) {
        errno = e;
    } else {
        out = ::mkstemp(temp.data());
    }
    if (out < 0) {
        const int e = errno;
        ::close(in);
        return ErrorNumber(e, target);
    }

    auto fail = [&](int e) {
        ::close(in);
        if (out >= 0)
            ::close(out);
        ::unlink(temp.constData());
        return ErrorNumber(e, target);
    };

    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(out, 0666 & ~mask);

    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return fail(errno);
        }
        if (n == 0)
            break;
        if (const int e = writeAll(out, buffer, static_cast<size_t>(n), target))
            return fail(e);
    }
    if (const int e = syncAndClose(out))
        return fail(e);
    ::close(in);
    in = -1;

    if (const int e = injected("rename", target)) {
        ::unlink(temp.constData());
        return ErrorNumber(e, target);
    }
    if (::rename(temp.constData(), native(target).constData()) != 0) {
        const int e = errno;
        ::unlink(temp.constData());
        return ErrorNumber(e, target);
    }
    return 0;
}

namespace {

// Put the complete temporary file `temp` in place of `target`: replacing an
// existing file, or only where no file of that name exists yet.
int placeFile(const QByteArray& temp, const QString& target, bool replace)
{
    const QByteArray to = native(target);
    if (replace)
        return ::rename(temp.constData(), to.constData()) == 0 ? 0 : errno;
#ifdef RENAME_NOREPLACE
    if (::renameat2(AT_FDCWD, temp.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
#endif
    // A second name for the new file fails on an existing one; file systems
    // without links get a look first.
    if (::link(temp.constData(), to.constData()) == 0) {
        ::unlink(temp.constData());
        return 0;
    }
    if (errno != EPERM && errno != EOPNOTSUPP)
        return errno;
    struct stat st {};
    if (::lstat(to.constData(), &st) == 0)
        return EEXIST;
    return ::rename(temp.constData(), to.constData()) == 0 ? 0 : errno;
}

} // namespace

int WriteFile(const QString& path, const QByteArray& bytes, bool replace)
{
    const QFileInfo t(path);
    QByteArray temp = native(t.path() + "/." + t.fileName() + ".XXXXXX");
    int out = -1;
    if (const int e = injected("write", path))
        errno = e;
    else
        out = ::mkstemp(temp.data());
    if (out < 0)
        return ErrorNumber(errno, path);

    auto fail = [&](int e) {
        if (out >= 0)
            ::close(out);
        ::unlink(temp.constData());
        return ErrorNumber(e, path);
    };

    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(out, 0666 & ~mask);

    if (const int e = writeAll(out, bytes.constData(), static_cast<size_t>(bytes.size()), path))
        return fail(e);
    if (const int e = syncAndClose(out))
        return fail(e);

    if (const int e = injected("rename", path))
        return fail(e);
    if (const int e = placeFile(temp, path, replace))
        return fail(e);
    return 0;
}

int RemoveFile(const QString& path)
{
    if (const int e = injected("remove", path))
        return ErrorNumber(e, path);
    if (::unlink(native(path).constData()) == 0)
        return 0;
    return ErrorNumber(errno, path);
}

int RemoveFolder(const QString& path)
{
    if (const int e = injected("rmdir", path))
        return ErrorNumber(e, path, true);
    if (::rmdir(native(path).constData()) == 0)
        return 0;
    return ErrorNumber(errno, path, true);
}

namespace {

QStringList listEntries(const QString& folder, QDir::Filters kind)
{
    QDir dir(folder);
    dir.setFilter(kind | QDir::NoDotAndDotDot | QDir::NoSymLinks);
    dir.setSorting(QDir::Unsorted);
    return dir.entryList();
}

} // namespace

QStringList ListSubfolders(const QString& folder)
{
    return listEntries(folder, QDir::Dirs);
}

QStringList ListPlainFiles(const QString& folder)
{
    return listEntries(folder, QDir::Files);
}

QString ResolvedPath(const QString& path)
{
    QString existing = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    QString rest;
    while (!QFileInfo::exists(existing)) {
        const QFileInfo info(existing);
        const QString up = info.path();
        rest = rest.isEmpty() ? info.fileName() : info.fileName() + "/" + rest;
        if (up == existing)
            break;
        existing = up;
    }
    QString resolved = QFileInfo(existing).canonicalFilePath();
    if (resolved.isEmpty())
        resolved = existing;
    return QDir::cleanPath(rest.isEmpty() ? resolved : resolved + "/" + rest);
}

std::vector<Volume> MountedVolumes()
{
    std::vector<Volume> out;
    for (const QStorageInfo& v : QStorageInfo::mountedVolumes()) {
        if (!v.isValid() || !v.isReady())
            continue;
        const QString root = v.rootPath();
        if (!QFileInfo(root).isReadable())
            continue;
        out.push_back({root, v.displayName(), QString::fromLocal8Bit(v.device()), QString::fromLatin1(v.fileSystemType())});
    }
    return out;
}

int SyncFolder(const QString& folder)
{
    if (const int e = injected("sync", folder))
        return ErrorNumber(e, folder, true);
    const int fd = ::open(native(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return ErrorNumber(errno, folder, true);
    int e = ::fsync(fd) != 0 && errno != EINVAL ? errno : 0;
#ifdef __linux__
    if (!e && ::syncfs(fd) != 0)
        e = errno;
#endif
    ::close(fd);
    return ErrorNumber(e, folder, true);
}

QString VolumeRoot(const QString& path)
{
    const QStorageInfo v(path);
    return v.isValid() ? v.rootPath() : QDir::rootPath();
}

} // namespace files
