#include "core/Windows.h"
#include "core/Commands.h"
#include "core/Dialog.h"
#include "core/SharedLink.h"
#include "platform/System.h"
#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QEvent>
#include <optional>

SHARED_STATE(SharedLink);

namespace {
struct Entry {
    QPointer<QWidget> window;
    QString name;
    // Unloaded (the window's "tavoUnloaded" property, set once by
    // UnloadWindow): kept here too, as the live display looks its window up
    // several times a tick and a property found by its name costs a search
    // of the window's every property.
    bool unloaded = false;
};
std::vector<Entry>& registry()
{
    static std::vector<Entry> entries;
    return entries;
}
void prune()
{
    auto& r = registry();
    std::erase_if(r, [](const Entry& e) { return e.window.isNull(); });
}
} // namespace

void RegisterWindow(QWidget* window, const QString& name)
{
    prune();
    window->setObjectName(name);
    registry().push_back({window, name});
}

std::vector<QWidget*> OpenWindows()
{
    prune();
    std::vector<QWidget*> out;
    for (auto& e : registry())
        if (e.window && !e.unloaded)
            out.push_back(e.window);
    return out;
}

QWidget* FindWindowByName(const QString& name)
{
    const QString wanted = name.trimmed();
    for (QWidget* w : OpenWindows())
        if (w->objectName().trimmed().compare(wanted, Qt::CaseInsensitive) == 0)
            return w;
    return nullptr;
}

namespace {

// The modal loops that run, outermost first: each dialog with the window on
// whose behalf it runs.
struct ModalRun {
    QPointer<QDialog> dialog;
    QPointer<QWidget> owner;
};
std::vector<ModalRun>& modalRuns()
{
    static std::vector<ModalRun> runs;
    return runs;
}

// Unloaded windows whose deletion waits until no more than `depth` modal
// loops run.
struct HeldWindow {
    QPointer<QWidget> window;
    size_t depth;
};
std::vector<HeldWindow>& heldWindows()
{
    static std::vector<HeldWindow> held;
    return held;
}

bool& ending()
{
    static bool flag = false;
    return flag;
}

bool& loopRuns()
{
    static bool flag = false;
    return flag;
}

bool unloaded(const QWidget* window)
{
    return window->property("tavoUnloaded").toBool();
}

bool registered(const QWidget* window)
{
    for (const Entry& e : registry())
        if (e.window == window)
            return true;
    return false;
}

// The outermost modal loop that is `window`'s own or runs on its behalf.
std::optional<size_t> firstRunOf(const QWidget* window)
{
    const auto& runs = modalRuns();
    for (size_t i = 0; i < runs.size(); ++i) {
        const ModalRun& run = runs[i];
        if (run.dialog == window || (run.owner && run.owner->window() == window))
            return i;
    }
    return std::nullopt;
}

// Ends the modal loops from `from` up, innermost first, as cancelled: a
// registered window is unloaded, any other dialog rejected.
void endRunsFrom(size_t from, const QWidget* except)
{
    for (size_t i = modalRuns().size(); i-- > from;) {
        if (i >= modalRuns().size())
            continue; // ending one closed others above it
        QPointer<QDialog> dialog = modalRuns()[i].dialog;
        if (!dialog || dialog == except)
            continue;
        if (registered(dialog)) {
            UnloadWindow(dialog);
            continue;
        }
        // A dialog's own nested questions (a file dialog's overwrite
        // question, a printer's properties) are answered as cancelled first.
        for (QDialog* inner : dialog->findChildren<QDialog*>())
            if (inner->isVisible())
                inner->done(QDialog::Rejected);
        if (dialog && dialog->isVisible())
            dialog->done(QDialog::Rejected);
    }
}

void releaseHeldWindows()
{
    const size_t depth = modalRuns().size();
    auto& held = heldWindows();
    std::vector<QPointer<QWidget>> free;
    std::erase_if(held, [&](const HeldWindow& h) {
        if (h.window && h.depth < depth)
            return false;
        free.push_back(h.window);
        return true;
    });
    for (const QPointer<QWidget>& w : free)
        if (w)
            w->deleteLater();
}

} // namespace

void UnloadWindow(QWidget* window)
{
    if (!window || unloaded(window))
        return;
    window->setProperty("tavoUnloaded", true);
    for (Entry& e : registry())
        if (e.window == window)
            e.unloaded = true;
    // Its deletion waits for every loop from its own (or the first that
    // runs for it) up; a window no loop runs for waits for them all, as its
    // code may wait under any of them.
    const std::optional<size_t> first = firstRunOf(window);
    if (first)
        endRunsFrom(*first, window);
    if (auto* own = qobject_cast<TavoDialog*>(window)) {
        // Its operation whose first frame still waits for the line is given
        // up: nothing may go out for a window that is gone.
        if (own->OwnOperationPending() && FirstFrameHeld())
            GiveUpHeldOperation();
        own->Unloading();
    }
    if (auto* dlg = qobject_cast<QDialog*>(window)) {
        if (dlg->isVisible())
            dlg->done(QDialog::Rejected);
    }
    window->hide();
    const size_t depth = first.value_or(0);
    if (modalRuns().size() > depth)
        heldWindows().push_back({window, depth});
    else
        window->deleteLater();
}

bool WindowGoing(const QWidget* window)
{
    return !window || unloaded(window) || ending();
}

int ExecModal(QDialog* dialog, QWidget* owner)
{
    QPointer<QDialog> d = dialog;
    if (!owner && !modalRuns().empty())
        owner = modalRuns().back().dialog;
    if (!d || ending() || (owner && WindowGoing(owner->window())) || unloaded(d))
        return QDialog::Rejected;
    const size_t depth = modalRuns().size();
    modalRuns().push_back({d, owner});
    const int result = RunDialog(*d);
    modalRuns().resize(std::min(modalRuns().size(), depth), ModalRun{});
    releaseHeldWindows();
    return d ? result : int(QDialog::Rejected);
}

int RunProgramLoop()
{
    loopRuns() = true;
    const int rc = QApplication::exec();
    loopRuns() = false;
    return rc;
}

void EndProgram()
{
    ending() = true;
    CloseWindowsExceptMain();
    endRunsFrom(0, nullptr);
    if (loopRuns())
        QCoreApplication::exit(0);
}

bool ProgramEnding()
{
    return ending();
}

void CloseWindowsExceptMain()
{
    CloseWindowsExceptMain({});
}

namespace {
// A window kept, or one that runs modal on behalf of a kept window.
bool keptWith(const QWidget* window, const std::function<bool(const QWidget*)>& kept, int depth = 0)
{
    if (!kept || depth > 16)
        return false;
    if (kept(window))
        return true;
    for (const ModalRun& run : modalRuns())
        if (run.dialog == window && run.owner && run.owner->window() != window)
            return keptWith(run.owner->window(), kept, depth + 1);
    return false;
}
} // namespace

void CloseWindowsExceptMain(const std::function<bool(const QWidget*)>& kept)
{
    // Two walks, as closing one window may open or close another.
    for (int pass = 0; pass < 2; ++pass) {
        for (QWidget* w : OpenWindows()) {
            const QString n = w->objectName().trimmed().toUpper();
            if (n != "TAVO" && n != "GRAFICI" && !keptWith(w, kept))
                UnloadWindow(w);
        }
    }
}

namespace {
QPointer<QObject>& deferredOwner()
{
    static QPointer<QObject> owner;
    return owner;
}
} // namespace

QObject* DeferredOwner()
{
    if (!deferredOwner())
        deferredOwner() = new QObject();
    return deferredOwner();
}

void ResetWindows()
{
    for (QWidget* w : OpenWindows())
        UnloadWindow(w);
    // A reset runs with no modal loop left to wait for.
    for (const HeldWindow& h : heldWindows())
        if (h.window)
            h.window->deleteLater();
    heldWindows().clear();
    delete deferredOwner().data();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    registry().clear();
    ending() = false;
}
