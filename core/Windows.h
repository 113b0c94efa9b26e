// Registry of the program's open windows. Windows find each other through it,
// and closing the side windows walks it.
#pragma once
#include <QPointer>
#include <QString>
#include <QWidget>
#include <vector>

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

// A control of `window` by its object name (control arrays as "Name(i)"):
// a child widget, action or timer; nullptr when there is none.
QObject* FindControl(QWidget* window, const QString& name);

// Close a window the way the program unloads one: a window on the dialog
// base runs its unload (TavoDialog::Unloading) at once, a modal dialog whose
// exec() runs is ended with done() (its caller sees a rejected dialog) and
// the window is deleted later, never inside its own event.
void UnloadWindow(QWidget* window);

// Every window but the main window and the live-data window closed.
void CloseWindowsExceptMain();

// The owner of deferred calls that belong to no window (a box told after a
// reply handler, say): the program's reset deletes it, and with it every
// such call still waiting.
QObject* DeferredOwner();

// The program's reset: every window unloaded and deleted, the registry and
// the deferred calls cleared.
void ResetWindows();
