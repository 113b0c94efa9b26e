#include "platform/Files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QRandomGenerator>
#include <QStorageInfo>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace files {

namespace {

QStringList listEntries(const QString& folder, QDir::Filters kind);

// All of `data` onto `fd`, through interrupted and short writes; 0 or the
// error number (the fault injector is the caller's to ask).
int writeWhole(int fd, const char* data, size_t n)
{
    size_t done = 0;
    while (done < n) {
        const ssize_t w = ::write(fd, data + done, n - done);
        if (w < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (w == 0)
            return EIO;
        done += static_cast<size_t>(w);
    }
    return 0;
}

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

// What ends the name of a whole file waiting for its card.
constexpr char kWholeSuffix[] = ".~whole";

QByteArray native(const QString& path)
{
    return QFile::encodeName(path);
}

QString parentOf(const QString& path)
{
    return QFileInfo(QDir::cleanPath(path)).path();
}

// The name a file is written under until it is complete (IsTemporaryName).
QByteArray temporaryTemplate(const QString& target)
{
    const QFileInfo t(target);
    return native(t.path() + "/." + t.fileName() + ".~XXXXXX");
}

// Files made here get the usual permissions, not mkstemp's private ones.
void setUsualMode(int fd)
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
}

TemporaryList& temporaryList()
{
    static TemporaryList f;
    return f;
}

// What opens a list of temporary files this module wrote: this mark and
// the folder the list was written in. A file without it is no list of ours
// and nothing in it is followed.
constexpr char kListMark[] = "#TAVO temporary files in ";

// The folder a list lies in.
QString listFolder(const QString& list)
{
    return QDir::cleanPath(QFileInfo(list).absolutePath());
}

// Whether `line` is a path as this module writes one into a list: absolute,
// already in its clean form (no "." or ".." part, no doubled or trailing
// slash), and read back as the same bytes. Anything else was not written
// here and is never followed.
bool isListedForm(const QByteArray& line)
{
    const QString path = QFile::decodeName(line);
    return !line.isEmpty() && line.startsWith('/') && QFile::encodeName(path) == line
        && QDir::cleanPath(path) == path && path != "/";
}

// The paths a list of temporary files holds now. The list is only ever
// appended to, a line at a time: "+" and the path of a file listed, "-"
// and the path of one gone; a line cut short by a stop (no line end) is no
// line. A list written in another folder than the one it lies in now (the
// program's folder moved or copied) has its paths under that folder taken
// under this one.
QList<QByteArray> listedNames(const QString& list)
{
    QFile f(list);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QList<QByteArray> lines = f.readAll().split('\n');
    lines.removeLast(); // what follows the last line end: nothing, or a cut line
    if (lines.isEmpty() || !lines.first().startsWith(kListMark))
        return {};
    const QByteArray written = lines.first().mid(qsizetype(qstrlen(kListMark)));
    if (!isListedForm(written))
        return {};
    const QByteArray here = QFile::encodeName(listFolder(list));
    QList<QByteArray> names;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray& line = lines[i];
        if (line.isEmpty() || (line[0] != '+' && line[0] != '-'))
            continue;
        QByteArray path = line.mid(1);
        if (!isListedForm(path))
            continue;
        if (written != here && path.startsWith(written + '/'))
            path = here + path.mid(written.size());
        names.removeAll(path);
        if (line[0] == '+')
            names << path;
    }
    return names;
}

// Append lines to the list, made with its first line when missing, written
// through to the disk. A list that no longer names anything is removed.
void appendToList(const QString& list, const QByteArray& lines, bool empty)
{
    if (empty) {
        ::unlink(native(list).constData());
        return;
    }
    if (injected("write", list))
        return;
    const int fd = ::open(native(list).constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0)
        return;
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        ::close(fd);
        return;
    }
    QByteArray out = lines;
    if (st.st_size == 0)
        out.prepend(kListMark + QFile::encodeName(listFolder(list)) + '\n');
    // A line that did not go in whole is taken out again, and a list made
    // for it goes.
    if (writeWhole(fd, out.constData(), size_t(out.size())) != 0) {
        if (st.st_size == 0)
            ::unlink(native(list).constData());
        else
            (void)::ftruncate(fd, st.st_size);
    } else {
        (void)::fdatasync(fd);
    }
    ::close(fd);
}

// The list that must name a temporary file made in `folder`, or "".
QString listFor(const QString& folder)
{
    if (!temporaryList())
        return {};
    return temporaryList()(folder);
}

// `temp` added to or taken out of `list` (when one is given). A list that
// cannot be written does not stop the write it serves. Added: false when
// the list named it already (a file an earlier run left under that name).
bool listTemporary(const QString& list, const QByteArray& temp, bool add)
{
    if (list.isEmpty() || !isListedForm(temp))
        return false;
    QList<QByteArray> names = listedNames(list);
    const bool listed = names.contains(temp);
    if (add == listed)
        return false;
    if (add)
        names << temp;
    else
        names.removeAll(temp);
    appendToList(list, (add ? "+" : "-") + temp + '\n', names.isEmpty());
    return true;
}

// Six letters or digits, as mkstemp chooses them.
QByteArray randomLetters()
{
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QByteArray out(6, '0');
    for (char& c : out)
        c = letters[QRandomGenerator::system()->bounded(int(sizeof letters) - 1)];
    return out;
}

// A new temporary file beside `target` (its name in `temp`), with the usual
// permissions: its descriptor, or -1 with errno set. Where the program keeps
// a list for the target's folder (SetTemporaryList, its path in `list`),
// the file gets a name of its own, listed before the file is made.
int openTemporary(const QString& target, QByteArray& temp, QString& list)
{
    temp.clear();
    list.clear();
    if (const int e = injected("write", target)) {
        errno = e;
        return -1;
    }
    list = listFor(parentOf(target));
    if (list.isEmpty()) {
        temp = temporaryTemplate(target);
        const int fd = ::mkstemp(temp.data());
        if (fd < 0)
            temp.clear();
        else
            setUsualMode(fd);
        return fd;
    }
    QByteArray stem = temporaryTemplate(target);
    stem.chop(6);
    for (int tries = 0; tries < 100; ++tries) {
        const QByteArray name = stem + randomLetters();
        const bool added = listTemporary(list, name, true);
        const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            setUsualMode(fd);
            temp = name;
            return fd;
        }
        const int e = errno;
        // A file already there under this name keeps its place in the list.
        if (added)
            listTemporary(list, name, false);
        if (e != EEXIST) {
            errno = e;
            return -1;
        }
    }
    errno = EEXIST;
    return -1;
}

// The temporary file `temp` is gone (renamed into place, or removed with
// `remove`): it leaves its list.
void temporaryGone(QByteArray& temp, QString& list, bool remove)
{
    if (temp.isEmpty())
        return;
    if (remove)
        ::unlink(temp.constData());
    listTemporary(list, temp, false);
    temp.clear();
    list.clear();
}

} // namespace

void SetFaultInjector(FaultInjector f)
{
    injector() = std::move(f);
}

int InjectedFault(const char* step, const QString& path)
{
    return injected(step, path);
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

int CheckReplaceable(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return 0;
    if (!info.isFile())
        return kPathAccess;
    // WriteUser is left out: it tells what the current user may do.
    const QFileDevice::Permissions anyWrite =
        QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther;
    if (!info.isWritable() || !(info.permissions() & anyWrite))
        return kPermissionDenied;
    return 0;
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
    if (const int e = injected("write", path))
        return e;
    return writeWhole(fd, data, n);
}

// The file on the disk before it is closed (a rename must never put a file
// in place whose bytes are not there yet); `fd` is closed either way. A
// disk that takes the bytes only now (a network share, delayed
// allocation) reports a full disk here.
int syncAndClose(int& fd, const QString& path)
{
    int synced = injected("fsync", path);
    if (!synced && ::fsync(fd) != 0 && errno != EINVAL)
        synced = errno;
    const int closed = ::close(fd) != 0 ? errno : 0;
    fd = -1;
    return synced ? synced : closed;
}

// The entries of `folder` on the disk, and with `wholeVolume` everything
// its file system still holds in memory; the system error, 0 when done.
int syncFolder(const QString& folder, bool wholeVolume)
{
    const int fd = ::open(native(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    int e = ::fsync(fd) != 0 && errno != EINVAL ? errno : 0;
#ifdef __linux__
    if (!e && wholeVolume && ::syncfs(fd) != 0)
        e = errno;
#else
    (void)wholeVolume;
#endif
    ::close(fd);
    return e;
}

int renameInPlace(const QByteArray& temp, const QString& target, bool replace)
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

// Put the complete temporary file `temp` in place of `target`: replacing an
// existing file, or only where no file of that name exists yet; then the
// folder's entries are written through, so that the new name survives a
// power cut (a FAT stick would otherwise lose the rename). The system
// error of the rename, 0 once the file stands under its name: a folder that
// cannot be written through does not undo the rename, and the file is read
// under its new name from then on. Its system error goes to `folderError`
// for a caller that tells it (FolderSync::Required); the others count the
// file as stored.
int placeFile(const QByteArray& temp, const QString& target, bool replace, int* folderError = nullptr)
{
    if (folderError)
        *folderError = 0;
    if (const int e = injected("rename", target))
        return e;
    if (const int e = renameInPlace(temp, target, replace))
        return e;
    const QString folder = parentOf(target);
    int synced = injected("dirsync", folder);
    if (!synced)
        synced = syncFolder(folder, false);
    if (folderError)
        *folderError = synced;
    return 0;
}

} // namespace

namespace {

// Open `source` for a copy; its descriptor, or -1 with the error number in
// `error`.
int openSource(const QString& source, int& error)
{
    error = 0;
    if (const int e = injected("open", source)) {
        error = ErrorNumber(e, source);
        return -1;
    }
    const int in = ::open(native(source).constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        error = ErrorNumber(errno, source);
    return in;
}

// The bytes of the open file `in` into a new temporary file beside
// `target` (its name in `temp`, the list that names it in `list`), synced
// and closed: 0, or the system error (no temporary file is then left).
int copyIntoTemporary(int in, const QString& target, QByteArray& temp, QString& list)
{
    int out = openTemporary(target, temp, list);
    if (out < 0)
        return errno;
    auto fail = [&](int e) {
        if (out >= 0)
            ::close(out);
        temporaryGone(temp, list, true);
        return e;
    };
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
    if (const int e = syncAndClose(out, target))
        return fail(e);
    return 0;
}

} // namespace

int CopyFile(const QString& source, const QString& target, FolderSync sync)
{
    int error = 0;
    const int in = openSource(source, error);
    if (in < 0)
        return error;

    struct stat from {};
    struct stat to {};
    if (::fstat(in, &from) == 0 && ::stat(native(target).constData(), &to) == 0 && from.st_dev == to.st_dev
        && from.st_ino == to.st_ino) {
        ::close(in);
        return 0; // copying a file onto itself would destroy it
    }

    QByteArray temp;
    QString list;
    const int copied = copyIntoTemporary(in, target, temp, list);
    ::close(in);
    if (copied)
        return ErrorNumber(copied, target);
    int folderError = 0;
    const int e = placeFile(temp, target, true, &folderError);
    temporaryGone(temp, list, e != 0);
    if (e == 0 && sync == FolderSync::Required)
        return ErrorNumber(folderError, target);
    return ErrorNumber(e, target);
}

PendingFile::~PendingFile()
{
    Discard();
}

void PendingFile::Discard()
{
    temporaryGone(temp_, list_, true);
}

int PendingFile::Write(const QString& target, const QByteArray& bytes)
{
    Discard();
    target_ = target;
    QByteArray temp;
    QString list;
    int out = openTemporary(target, temp, list);
    if (out < 0)
        return ErrorNumber(errno, target);

    auto fail = [&](int e) {
        if (out >= 0)
            ::close(out);
        temporaryGone(temp, list, true);
        return ErrorNumber(e, target);
    };
    if (const int e = writeAll(out, bytes.constData(), static_cast<size_t>(bytes.size()), target))
        return fail(e);
    if (const int e = syncAndClose(out, target))
        return fail(e);
    temp_ = temp;
    list_ = list;
    return 0;
}

int PendingFile::WriteForCard(const QString& target, const QByteArray& bytes)
{
    if (const int e = Write(target, bytes))
        return e;
    return markWhole();
}

int PendingFile::CopyForCard(const QString& source, const QString& target)
{
    Discard();
    target_ = target;
    int error = 0;
    const int in = openSource(source, error);
    if (in < 0)
        return error;
    QByteArray temp;
    QString list;
    const int copied = copyIntoTemporary(in, target, temp, list);
    ::close(in);
    if (copied)
        return ErrorNumber(copied, target);
    temp_ = temp;
    list_ = list;
    return markWhole();
}

int PendingFile::markWhole()
{
    // Under its name of a whole file, with the folder written through like
    // any file put in place: a stop after the card is stored must find it.
    const QString whole = WholePendingName(target_);
    // The whole file's name is listed before the file takes it, so that the
    // start removes a whole file whose card was never stored (its card's
    // change is recorded with the card, archive/CardFiles.h) and nothing of
    // that name that the program did not make.
    const QByteArray wholeName = native(whole);
    const bool listed = listTemporary(list_, wholeName, true);
    int folderError = 0;
    const int e = placeFile(temp_, whole, true, &folderError);
    if (e) {
        if (listed)
            listTemporary(list_, wholeName, false);
        Discard();
        return ErrorNumber(e, target_);
    }
    // Renamed, the temporary file has left its list; the whole file stays
    // listed until it is put in place or removed.
    QByteArray renamed = temp_;
    QString list = list_;
    temporaryGone(renamed, list, false);
    temp_ = wholeName;
    // A folder that cannot be written through fails the write before its
    // card is stored: the whole file goes again.
    if (folderError) {
        Discard();
        return ErrorNumber(folderError, target_);
    }
    return 0;
}

void PendingFile::Leave()
{
    temp_.clear();
    list_.clear();
}

int PendingFile::Commit(bool replace)
{
    bool inPlace = false;
    return commit(replace, FolderSync::Unsure, inPlace);
}

int PendingFile::CommitForCard(bool& inPlace)
{
    return commit(true, FolderSync::Required, inPlace);
}

int PendingFile::commit(bool replace, FolderSync sync, bool& inPlace)
{
    inPlace = false;
    if (temp_.isEmpty())
        return kFileErrorOther;
    int folderError = 0;
    const int e = placeFile(temp_, target_, replace, &folderError);
    // Renamed into place it leaves its list; a file that could not be put
    // in place stays for the caller to decide.
    if (e == 0) {
        temporaryGone(temp_, list_, false);
        inPlace = true;
        if (sync == FolderSync::Required)
            return ErrorNumber(folderError, target_);
    }
    return ErrorNumber(e, target_);
}

int WriteFile(const QString& path, const QByteArray& bytes, bool replace)
{
    PendingFile file;
    if (const int e = file.Write(path, bytes))
        return e;
    return file.Commit(replace);
}

int AppendFile(const QString& path, const QByteArray& bytes)
{
    if (const int e = injected("open", path))
        return ErrorNumber(e, path);
    const QByteArray name = native(path);
    struct stat before {};
    const bool existed = ::stat(name.constData(), &before) == 0;
    const int fd = ::open(name.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0)
        return ErrorNumber(errno, path);
    struct stat opened {};
    const off_t end = existed && ::fstat(fd, &opened) == 0 ? opened.st_size : 0;
    int e = writeAll(fd, bytes.constData(), static_cast<size_t>(bytes.size()), path);
    if (e) {
        // Whatever part of the bytes went in is taken out again.
        if (!existed)
            ::unlink(name.constData());
        else
            (void)::ftruncate(fd, end);
    }
    const int closed = ::close(fd) != 0 ? errno : 0;
    return ErrorNumber(e ? e : closed, path);
}

int RenameFile(const QString& from, const QString& to, bool replace)
{
    return ErrorNumber(placeFile(native(from), to, replace), to);
}

int KeepAs(const QString& source, const QString& target)
{
    int e = injected("link", target);
    if (!e) {
        if (::link(native(source).constData(), native(target).constData()) == 0)
            return 0;
        e = errno;
    }
    if (e != EPERM && e != EOPNOTSUPP && e != EMLINK && e != EXDEV)
        return ErrorNumber(e, e == ENOENT ? source : target);
    // A file system without links gets a copy, complete before it has the name.
    struct stat st {};
    if (::lstat(native(target).constData(), &st) == 0)
        return kFileErrorOther;
    return CopyFile(source, target);
}

bool SameFile(const QString& a, const QString& b)
{
    struct stat sa {};
    struct stat sb {};
    return ::stat(native(a).constData(), &sa) == 0 && ::stat(native(b).constData(), &sb) == 0
        && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool SameContent(const QString& a, const QString& b)
{
    struct stat sa {};
    struct stat sb {};
    if (::stat(native(a).constData(), &sa) != 0 || ::stat(native(b).constData(), &sb) != 0)
        return false;
    if (sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino)
        return true;
    if (sa.st_size != sb.st_size)
        return false;
    QFile fa(a), fb(b);
    if (!fa.open(QIODevice::ReadOnly) || !fb.open(QIODevice::ReadOnly))
        return false;
    while (!fa.atEnd()) {
        const QByteArray x = fa.read(65536);
        if (x.isEmpty() || x != fb.read(x.size()))
            return false;
    }
    return fb.atEnd();
}

LoadedFile NoteLoadedFile(const QString& path)
{
    LoadedFile loaded;
    loaded.path = path;
    const int fd = ::open(native(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        const int e = errno;
        loaded.present = e != ENOENT;
        loaded.error = loaded.present ? ErrorNumber(e, path) : 0;
        return loaded;
    }
    loaded.present = true;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n == 0)
            break;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            // A folder in the file's place is told as the writes tell it.
            loaded.error = errno == EISDIR ? kPathAccess : ErrorNumber(errno, path);
            break;
        }
        loaded.bytes.append(buffer, n);
    }
    ::close(fd);
    return loaded;
}

bool FolderWritable(const QString& folder)
{
    if (injected("write", folder))
        return false;
    QByteArray probe = temporaryTemplate(folder + "/probe");
    const int fd = ::mkstemp(probe.data());
    if (fd < 0)
        return false;
    ::close(fd);
    ::unlink(probe.constData());
    return true;
}

bool IsTemporaryName(const QString& name)
{
    const qsizetype n = name.size();
    if (n < 10 || !name.startsWith('.') || name.at(n - 8) != '.' || name.at(n - 7) != '~')
        return false;
    for (qsizetype i = n - 6; i < n; ++i) {
        const QChar c = name.at(i);
        if (!(c.isDigit() || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')))
            return false;
    }
    return true;
}

QString WholePendingName(const QString& target)
{
    const QFileInfo t(target);
    return t.path() + "/." + t.fileName() + kWholeSuffix;
}

QString WholePendingTarget(const QString& name)
{
    const qsizetype n = name.size() - 1 - qsizetype(qstrlen(kWholeSuffix));
    if (n < 1 || !name.startsWith('.') || !name.endsWith(QLatin1String(kWholeSuffix)))
        return {};
    return name.mid(1, n);
}

void SetTemporaryList(TemporaryList listFor)
{
    temporaryList() = std::move(listFor);
}

int RemoveListedTemporaryFiles(const QString& list, const std::function<bool(const QString&)>& keep)
{
    // A replacement of the list that a stop left part-written: the old list
    // beside it is whole, and is what counts.
    const QString replacement = ListReplacementName(list);
    ::unlink(native(replacement).constData());
    QList<QByteArray> kept;
    int removed = 0;
    for (const QByteArray& name : listedNames(list)) {
        const QString path = QFile::decodeName(name);
        const QFileInfo info(path);
        const QString file = info.fileName();
        if (!IsTemporaryName(file) && WholePendingTarget(file).isEmpty())
            continue; // not a name this module writes under: not followed
        if (keep && keep(path)) {
            kept << name;
            continue;
        }
        struct stat st {};
        if (::lstat(name.constData(), &st) == 0) {
            if (!S_ISREG(st.st_mode))
                continue; // no temporary file of ours
            if (::unlink(name.constData()) == 0)
                ++removed;
            else
                kept << name;
        } else if (errno != ENOENT || !QFileInfo(info.path()).isDir()) {
            kept << name; // its folder cannot be reached now
        }
    }
    // The list goes once it names nothing; otherwise it is written anew with
    // only what it keeps, so that it does not grow from run to run.
    if (kept.isEmpty()) {
        appendToList(list, {}, true);
        return removed;
    }
    QByteArray text = kListMark + QFile::encodeName(listFolder(list)) + '\n';
    for (const QByteArray& name : kept)
        text += "+" + name + '\n';
    // Written whole under its replacement's name and renamed into place, so
    // that a stop part-way leaves the old list with every name it kept. Not
    // through WriteFile: its temporary file would be listed in this very
    // list.
    const QByteArray fresh = native(replacement);
    int fd = ::open(fresh.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0)
        return removed;
    if (writeAll(fd, text.constData(), size_t(text.size()), replacement) != 0 || syncAndClose(fd, replacement) != 0
        || placeFile(fresh, list, true) != 0) {
        if (fd >= 0)
            ::close(fd);
        ::unlink(fresh.constData());
    }
    return removed;
}

QString ListReplacementName(const QString& list)
{
    const QFileInfo l(list);
    return l.path() + "/." + l.fileName() + ".~new";
}

void ListMadeFile(const QString& path, bool listed)
{
    const QString list = listFor(parentOf(path));
    listTemporary(list, native(QDir::cleanPath(QFileInfo(path).absoluteFilePath())), listed);
}

bool IsListedFile(const QString& list, const QString& path)
{
    return listedNames(list).contains(native(QDir::cleanPath(QFileInfo(path).absoluteFilePath())));
}

Entry EntryAt(const QString& path)
{
    struct stat st {};
    if (::lstat(native(path).constData(), &st) != 0)
        return errno == ENOENT || errno == ENOTDIR ? Entry::None : Entry::Unknown;
    if (S_ISREG(st.st_mode))
        return Entry::File;
    return S_ISDIR(st.st_mode) ? Entry::Folder : Entry::Other;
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
    return ErrorNumber(syncFolder(folder, true), folder, true);
}

QString VolumeRoot(const QString& path)
{
    const QStorageInfo v(path);
    return v.isValid() ? v.rootPath() : QDir::rootPath();
}

} // namespace files
