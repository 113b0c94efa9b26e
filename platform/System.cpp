#include "platform/System.h"

#include "platform/Files.h"

#include <QApplication>
#include <QCoreApplication>
#include <QCursor>
#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QMessageBox>
#include <cstdio>
#include <QStandardPaths>
#include <QWidget>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#if QT_CONFIG(xcb)
#include <xcb/xcb.h>
#endif

namespace {
std::optional<QString>& editionOverride()
{
    static std::optional<QString> text;
    return text;
}
std::unique_ptr<QLockFile>& instanceLock()
{
    static std::unique_ptr<QLockFile> lock;
    return lock;
}
bool& busyState()
{
    static bool busy = false;
    return busy;
}
DialogWatcher& dialogWatcher()
{
    static DialogWatcher watcher;
    return watcher;
}
} // namespace

#if QT_CONFIG(xcb)
namespace {
// The atom of `name`, XCB_ATOM_NONE when the server has none (then no
// window holds a property of that name).
xcb_atom_t xAtom(xcb_connection_t* c, const char* name)
{
    xcb_generic_error_t* error = nullptr;
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, static_cast<uint16_t>(std::strlen(name)), name), &error);
    xcb_atom_t atom = XCB_ATOM_NONE;
    if (reply)
        atom = reply->atom;
    std::free(reply);
    std::free(error);
    return atom;
}

// The 32-bit values of `window`'s property `name` of type `type` (windows,
// atoms); none when it has no such property or is no window (the error is
// taken here, not left to Qt's event loop, which would print it).
std::vector<uint32_t> xProperty(xcb_connection_t* c, xcb_window_t window, xcb_atom_t name, xcb_atom_t type)
{
    std::vector<uint32_t> values;
    xcb_generic_error_t* error = nullptr;
    xcb_get_property_reply_t* reply =
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, name, type, 0, 1024), &error);
    std::free(error);
    if (reply && reply->format == 32 && reply->type == type) {
        const auto* first = static_cast<const uint32_t*>(xcb_get_property_value(reply));
        values.assign(first, first + xcb_get_property_value_length(reply) / 4);
    }
    std::free(reply);
    return values;
}
} // namespace
#endif

bool WindowManagerMaximises(QWidget* window)
{
#if QT_CONFIG(xcb)
    // Only Qt's X11 platform draws on an X server (the offscreen platform
    // may answer for X11 too, without a connection).
    if (!qGuiApp || QGuiApplication::platformName() != QLatin1String("xcb") || !window)
        return true;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* c = x11 ? x11->connection() : nullptr;
    if (!c)
        return true;
    xcb_generic_error_t* error = nullptr;
    xcb_query_tree_reply_t* tree =
        xcb_query_tree_reply(c, xcb_query_tree(c, static_cast<xcb_window_t>(window->winId())), &error);
    std::free(error);
    if (!tree)
        return true;
    const xcb_window_t root = tree->root;
    std::free(tree);
    // A running window manager names a window of its own on the root
    // window, which names itself alike (a name left by a manager that has
    // gone leads nowhere), and lists there the states it gives windows.
    const xcb_atom_t check = xAtom(c, "_NET_SUPPORTING_WM_CHECK");
    const xcb_atom_t supportedName = xAtom(c, "_NET_SUPPORTED");
    if (check == XCB_ATOM_NONE || supportedName == XCB_ATOM_NONE)
        return false;
    const std::vector<uint32_t> manager = xProperty(c, root, check, XCB_ATOM_WINDOW);
    if (manager.size() != 1 || xProperty(c, manager[0], check, XCB_ATOM_WINDOW) != manager)
        return false;
    const std::vector<uint32_t> supported = xProperty(c, root, supportedName, XCB_ATOM_ATOM);
    const auto gives = [&](const char* state) {
        const xcb_atom_t atom = xAtom(c, state);
        return atom != XCB_ATOM_NONE && std::find(supported.begin(), supported.end(), atom) != supported.end();
    };
    return gives("_NET_WM_STATE_MAXIMIZED_VERT") && gives("_NET_WM_STATE_MAXIMIZED_HORZ");
#else
    (void)window;
    return true;
#endif
}

ProgramFolders ChooseProgramFolder(const QString& own, const QString& fallback)
{
    ProgramFolders f;
    f.own = QDir::cleanPath(own);
    // Writable is what a file made there says, not the permission bits
    // (a read-only mount, or an administrator whom no bit stops).
    if (!own.isEmpty() && QFileInfo(own).isDir() && files::FolderWritable(own)) {
        f.used = f.own;
        return f;
    }
    QDir().mkpath(fallback);
    f.used = QDir::cleanPath(fallback);
    return f;
}

ProgramFolders ProgramFolderChoice()
{
    const QString chosen = qEnvironmentVariable("TAVO_FOLDER");
    if (!chosen.isEmpty() && QDir().mkpath(chosen)) {
        ProgramFolders f;
        f.own = f.used = QDir::cleanPath(QDir(chosen).absolutePath());
        return f;
    }
    return ChooseProgramFolder(QCoreApplication::applicationDirPath(), QDir::homePath() + "/.local/share/tavo");
}

QString ProgramFolder()
{
    return ProgramFolderChoice().used;
}

QString EnsureRuntimeFolder()
{
    if (!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
        return {};
    // Qt makes and checks its fallback itself; asked for here without the
    // warning that the variable is not set. A folder it refuses stays
    // unnamed, and Qt says why when it asks again.
    const QtMessageHandler handler = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    qInstallMessageHandler(handler);
    if (!folder.isEmpty())
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(folder));
    return folder;
}

QString BuildEditionText()
{
    if (editionOverride())
        return *editionOverride();
    return QString::fromLatin1(TAVO_EDITION_TEXT);
}

void SetBuildEditionText(const QString& text) { editionOverride() = text; }
void ClearBuildEditionText() { editionOverride().reset(); }

VersionInfo ProgramVersionInfo()
{
    VersionInfo v;
    v.Major = TAVO_VERSION_MAJOR;
    v.Minor = TAVO_VERSION_MINOR;
    v.Revision = TAVO_VERSION_REVISION;
    v.FileDescription = QString::fromUtf8(TAVO_FILE_DESCRIPTION);
    v.CompanyName = QString::fromUtf8(TAVO_COMPANY_NAME);
    return v;
}

bool AnotherInstanceRunning(const QString& folder)
{
    auto& lock = instanceLock();
    if (lock)
        return false;
    auto candidate = std::make_unique<QLockFile>(folder + "/tavo.lck");
    candidate->setStaleLockTime(0);
    if (!candidate->tryLock(100)) {
        // A lock left by a process that died is stale and may be taken over.
        if (candidate->error() == QLockFile::LockFailedError && candidate->removeStaleLockFile()
            && candidate->tryLock(100)) {
            lock = std::move(candidate);
            return false;
        }
        return candidate->error() == QLockFile::LockFailedError;
    }
    lock = std::move(candidate);
    return false;
}

void ReleaseInstanceLock() { instanceLock().reset(); }

namespace {
int& beeps()
{
    static int count = 0;
    return count;
}
} // namespace

void Beep()
{
    ++beeps();
    QApplication::beep();
}

int BeepCount() { return beeps(); }

void SetBusyCursor(bool busy)
{
    if (busy == busyState())
        return;
    busyState() = busy;
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    if (busy)
        QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    else
        while (QApplication::overrideCursor())
            QApplication::restoreOverrideCursor();
}

bool BusyCursorShown() { return busyState(); }

void PlatformMessage(const QString& text, const QString& title, const QString& detail)
{
    // Also on the standard error: a program started from a terminal or a
    // script tells why it stops even where nobody sees the box.
    std::fprintf(stderr, "%s: %s\n", title.toLocal8Bit().constData(), text.toLocal8Bit().constData());
    if (!detail.isEmpty())
        std::fprintf(stderr, "%s\n", detail.toLocal8Bit().constData());
    std::fflush(stderr);
    QMessageBox box(QMessageBox::NoIcon, title, text, QMessageBox::Ok);
    box.setObjectName("PlatformMessage");
    box.setInformativeText(detail);
    RunDialog(box);
}

void SetDialogWatcher(DialogWatcher watcher)
{
    dialogWatcher() = std::move(watcher);
}

int RunDialog(QDialog& dialog)
{
    if (dialogWatcher()) {
        const DialogWatcher watcher = dialogWatcher(); // it may replace itself
        if (const std::optional<int> answer = watcher(dialog))
            return *answer;
    }
    return dialog.exec();
}

QString ResolveCaseInsensitive(const QString& folder, const QString& name)
{
    QDir dir(folder);
    const QString direct = dir.filePath(name);
    if (QFileInfo::exists(direct))
        return direct;
    const QStringList entries = dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    for (const QString& e : entries)
        if (e.compare(name, Qt::CaseInsensitive) == 0)
            return dir.filePath(e);
    return direct;
}
