// Registry of the program's open windows. Windows find each other through it,
// and closing the side windows walks it.
#pragma once
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <vector>

class QDialog;

// Record a window under its name (the name its code is known by, e.g. "Ident").
void RegisterWindow(QWidget* window, const QString& name);

// The open windows in the order they were opened.
std::vector<QWidget*> OpenWindows();

// The first open window of type T, or nullptr.
template <class T> T* FindWindow()
{
    for (QWidget* w : OpenWindows())
        if (T* t = qobject_cast<T*>(w))
            return t;
    return nullptr;
}

// The first open window registered under `name` (case ignored), or nullptr.
// Lets the core reach windows of other subsystems without knowing their types.
QWidget* FindWindowByName(const QString& name);

// Close a window the way the program unloads one. Whatever waits modal on
// the window's behalf (a file or print dialog, a box, a window opened from
// it) is ended first, innermost first, as cancelled; then a window on the
// dialog base runs its unload (TavoDialog::Unloading), a modal dialog whose
// exec() runs is ended with done() (its caller sees a rejected dialog), and
// the window is hidden. It is deleted only once every modal loop that runs
// above it has returned, never inside its own event: the code that resumes
// after a modal call still has its window and stops (WindowGoing).
void UnloadWindow(QWidget* window);

// True when `window` is gone or going: unloaded, deleted, or the program is
// ending. Code that resumes after a modal call stops then.
bool WindowGoing(const QWidget* window);

// Every modal dialog or box of the program runs here: `dialog` shown modal
// on behalf of `owner` (the window whose code waits on it; nullptr: the
// innermost modal window). While it runs, closing the owner ends it as
// rejected. It is not shown at all, and answers rejected, while its owner
// is going or the program is ending. It is run by RunDialog
// (platform/System.h), whose dialog watcher may answer in its place. Its
// result; Rejected when it was ended under its owner or deleted meanwhile.
int ExecModal(QDialog* dialog, QWidget* owner = nullptr);

// The program's event loop: runs until EndProgram ends it; its exit code.
int RunProgramLoop();

// Quitting: from here on no modal dialog or box opens; every window but the
// main window and the live-data window is unloaded (whatever waits on them
// ended as cancelled, no question asked), and the program's loop, when it
// runs, ends together with every loop nested in it.
void EndProgram();
bool ProgramEnding();

// Every window but the main window and the live-data window closed.
void CloseWindowsExceptMain();
// The same, but a window `kept` answers true for stays open, and so does
// whatever runs modal on its behalf (a box, a file or print dialog, a
// window opened from it).
void CloseWindowsExceptMain(const std::function<bool(const QWidget*)>& kept);

// The owner of deferred calls that belong to no window (a box told after a
// reply handler, say): the program's reset deletes it, and with it every
// such call still waiting.
QObject* DeferredOwner();

// The program's reset: every window unloaded and deleted, the registry and
// the deferred calls cleared, the program no longer ending.
void ResetWindows();
