#include "archive/FileTools.h"

#include "core/Messaggio.h"
#include "core/SharedProcs.h"
#include "core/Vb.h"
#include "platform/Files.h"
#include "platform/System.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

bool isRoot(const QString& path)
{
    return !path.isEmpty() && QDir(path).isRoot();
}

// One failure of CopyWithFolders put to the technician: true for Retry.
bool askRetry(const QString& text)
{
    Beep();
    SetBusyCursor(false);
    const int answer = Ask(text, Buttons::RetryCancel, Icon::Stop);
    SetBusyCursor(true);
    return answer != AnswerCancel;
}

// "The list of the diagrams to copy could not be written!", "This file could
// not be copied:"
constexpr int kListNotWrittenText = 872;
constexpr int kNotCopiedText = 873;

// Write `lines` as a list file in the program folder; no file when there is
// nothing to write. A write that fails is put to the technician as a copy's
// is: false when he cancels (no list file is then left).
bool writeList(const QString& name, const QStringList& lines)
{
    const QString path = AppPath(name);
    if (lines.isEmpty()) {
        files::RemoveFile(path);
        return true;
    }
    QByteArray bytes;
    for (const QString& line : lines) {
        // In the encoding file names have on this system, so that every
        // listed name leads back to its file.
        bytes += QFile::encodeName(line) + "\r\n";
    }
    for (;;) {
        const int e = files::WriteFile(path, bytes);
        if (e == 0)
            return true;
        if (!askRetry(NotWrittenFileText(kListNotWrittenText, path, e))) {
            files::RemoveFile(path);
            return false;
        }
    }
}

} // namespace

bool MakePath(const QString& path, int* error)
{
    if (error)
        *error = 0;
    const QString t = vb::Trim(path);
    if (t.isEmpty() || isRoot(t) || PathExists(t.chopped(1), 16))
        return true;
    for (int i = t.indexOf('/', 1); i >= 0; i = t.indexOf('/', i + 1)) {
        const QString level = t.left(i);
        if (level.endsWith('/') || PathExists(level, 16))
            continue;
        if (const int e = files::MakeFolder(level)) {
            if (error)
                *error = e;
            return false;
        }
    }
    return true;
}

bool CopyWithFolders(const QString& source, const QString& target)
{
    // The source is opened first: an unreadable source or an unavailable
    // device shows here. A source that is simply not there is no error.
    for (;;) {
        const int e = files::CheckReadable(source);
        if (e == 0 || e == files::kNotFound)
            break;
        if (!askRetry(FileErrorMessage(e)))
            return false;
    }
    if (!PathExists(source, 0))
        return true;
    for (int e = 0; !MakePath(target, &e);) {
        if (!askRetry(NotWrittenFileText(479, QFileInfo(target).path(), e)))
            return false;
    }
    for (;;) {
        const int e = files::CopyFile(source, target);
        if (e == 0 || e == files::kNotFound)
            return true;
        if (!askRetry(NotWrittenFileText(kNotCopiedText, target, e)))
            return false;
    }
}

void RemoveEmptyFolder(const QString& path)
{
    // Only an empty folder can be removed; anything else fails silently.
    files::RemoveFolder(path);
}

bool ListFolders(const QString& root)
{
    QStringList lines;
    for (const QString& name : files::ListSubfolders(root))
        lines << root + "/" + name;
    return writeList("ELENCO.TXT", lines);
}

bool ListFiles(const QString& folder, const QString& extension)
{
    QStringList lines;
    const QString suffix = "." + extension;
    for (const QString& name : files::ListPlainFiles(folder))
        if (name.endsWith(suffix, Qt::CaseInsensitive))
            lines << folder + "/" + name;
    return writeList("ELENCO1.TXT", lines);
}

int RunErrorText(int number, int otherText)
{
    switch (number) {
    case files::kDiskFull:
    case files::kTooManyFiles:
    case files::kDeviceUnavailable:
    case files::kPermissionDenied:
    case files::kDiskNotReady:
    case files::kPathAccess:
        return FileErrorText(number);
    default:
        return otherText;
    }
}

bool SameFolder(const QString& path, const QString& folder)
{
    return files::ResolvedPath(path) == files::ResolvedPath(folder);
}

bool FolderWithin(const QString& path, const QString& folder)
{
    const QString p = files::ResolvedPath(path);
    const QString f = files::ResolvedPath(folder);
    return p == f || p.startsWith(f.endsWith('/') ? f : f + "/");
}
