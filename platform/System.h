// Small services of the operating system that the program relies on.
#pragma once
#include <QString>
#include <functional>
#include <optional>

class QDialog;
class QWidget;

// The folder the program works in: its own folder (where the executable
// lies) when a file can be made there, otherwise `fallback` (created).
// Neither ends with a separator.
struct ProgramFolders {
    QString own;  // the executable's folder
    QString used; // own, or the fallback when own cannot be written
    bool elsewhere() const { return used != own; }
};
ProgramFolders ChooseProgramFolder(const QString& own, const QString& fallback);

// The choice for this program: the folder named by the environment variable
// TAVO_FOLDER when it is set (created: a run from the source tree keeps the
// technician's data outside the build folder), otherwise its own folder or
// ~/.local/share/tavo.
ProgramFolders ProgramFolderChoice();
QString ProgramFolder();

// Qt keeps its runtime files in the folder XDG_RUNTIME_DIR names, which a
// desktop session sets. Where it is not set (a bare X server, su, a
// container), Qt would use <temp folder>/runtime-<user> and warn at every
// start; called before the application object is made, this asks Qt for
// that folder, which Qt makes or accepts only while it is the user's own
// private folder (a real folder, not a link, owned by the user, access bits
// 0700), and names it in XDG_RUNTIME_DIR. The folder it named; empty when
// XDG_RUNTIME_DIR was set already or Qt refused the folder (Qt's own
// warning then says why).
QString EnsureRuntimeFolder();

// Whether a window that asks to be maximised will be: false on an X server
// where no window manager runs that maximises windows (a bare X server, as
// under Xvfb), as its root window tells; true elsewhere (a desktop, Wayland,
// Windows, the offscreen platform). `window` is the top-level window about
// to be shown (its screen's root window is asked).
bool WindowManagerMaximises(QWidget* window);

// The build edition text (version comments), as built in; tests may set it.
QString BuildEditionText();
void SetBuildEditionText(const QString& text);
void ClearBuildEditionText();

// The program's version information as built in: the version numbers, the
// file description and the company name.
struct VersionInfo {
    int Major = 0, Minor = 0, Revision = 0;
    QString FileDescription;
    QString CompanyName;
};
VersionInfo ProgramVersionInfo();

// True when another instance of the program holds the lock in `folder`.
// The first caller keeps the lock for the rest of the run.
bool AnotherInstanceRunning(const QString& folder);
void ReleaseInstanceLock();

void Beep();
// How many beeps have sounded since start (for tests).
int BeepCount();

// Hourglass or arrow: an absolute state, not a stack.
void SetBusyCursor(bool busy);
bool BusyCursorShown();

// Every modal dialog of the program is run here: its windows, boxes, file
// and print dialogs (through ExecModal) and the platform's own message box.
// The dialog watcher, when one is set (tests), sees each dialog first and
// either answers in its place (the result, the dialog not shown) or lets it
// run (nullopt). The dialog's result.
using DialogWatcher = std::function<std::optional<int>(QDialog& dialog)>;
void SetDialogWatcher(DialogWatcher watcher);
int RunDialog(QDialog& dialog);

// The platform's own message box with an OK button (used before the main
// window exists and for the serial-port error).
// `detail`, when given, is shown under the text.
void PlatformMessage(const QString& text, const QString& title, const QString& detail = {});

// Find `name` inside `folder` regardless of letter case: the existing entry's
// path when one matches, otherwise folder/name.
QString ResolveCaseInsensitive(const QString& folder, const QString& name);
