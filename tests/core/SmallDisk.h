// A small disk of a test's own, to fill up: a tmpfs mounted on a folder,
// which the test fills so that only a given number of bytes is left, as a
// stick or a disk that fills up leaves it. Mounting needs the right to
// (CI runs as root); where it is refused the folder stays an ordinary one
// and the disk fills through the file-size limit instead: then no file may
// grow past the bytes left, and a write that reaches the limit fails with
// EFBIG rather than ENOSPC (the program names no full disk for it).
#pragma once
#include "support/FileSizeLimit.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <sys/mount.h>
#include <unistd.h>

class SmallDisk {
public:
    explicit SmallDisk(const QString& folder, int kib = 512) : folder_(folder)
    {
        QDir().mkpath(folder);
        const QByteArray options = "size=" + QByteArray::number(kib) + "k,mode=0755";
        mounted_ = ::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                           options.constData()) == 0;
    }
    ~SmallDisk()
    {
        Empty();
        if (mounted_)
            ::umount2(QFile::encodeName(folder_).constData(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    // A real full disk: the system answers ENOSPC.
    bool Mounted() const { return mounted_; }

    // Only `bytes` (whole pages of 4 KiB on the tmpfs) left for any file.
    void Leave(qint64 bytes)
    {
        Empty();
        if (!mounted_) {
            limit_ = std::make_unique<FileSizeLimit>(bytes);
            return;
        }
        const QByteArray filler = QFile::encodeName(folder_ + "/.filler");
        const int fd = ::open(filler.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0)
            return;
        const QByteArray block(65536, 'f');
        off_t size = 0;
        for (;;) {
            const ssize_t n = ::write(fd, block.constData(), static_cast<size_t>(block.size()));
            if (n <= 0)
                break;
            size += n;
        }
        (void)::ftruncate(fd, size > bytes ? size - bytes : 0);
        ::close(fd);
    }

    // Room again.
    void Empty()
    {
        limit_.reset();
        ::unlink(QFile::encodeName(folder_ + "/.filler").constData());
    }

    // The name of the filler, which the disk holds besides the test's files.
    static QString FillerName() { return QStringLiteral(".filler"); }

private:
    QString folder_;
    bool mounted_ = false;
    std::unique_ptr<FileSizeLimit> limit_;
};
