#include "core/Windows.h"
#include "core/Dialog.h"
#include <QCoreApplication>
#include <QDialog>
#include <QEvent>

namespace {
struct Entry {
    QPointer<QWidget> window;
    QString name;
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
        if (e.window && !e.window->property("tavoUnloaded").toBool())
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

QObject* FindControl(QWidget* window, const QString& name)
{
    if (!window)
        return nullptr;
    return window->findChild<QObject*>(name);
}

void UnloadWindow(QWidget* window)
{
    if (!window || window->property("tavoUnloaded").toBool())
        return;
    window->setProperty("tavoUnloaded", true);
    if (auto* own = qobject_cast<TavoDialog*>(window))
        own->Unloading();
    if (auto* dlg = qobject_cast<QDialog*>(window)) {
        if (dlg->isVisible())
            dlg->done(QDialog::Rejected);
    }
    window->hide();
    window->deleteLater();
}

void CloseWindowsExceptMain()
{
    // Two walks, as closing one window may open or close another.
    for (int pass = 0; pass < 2; ++pass) {
        for (QWidget* w : OpenWindows()) {
            const QString n = w->objectName().trimmed().toUpper();
            if (n != "TAVO" && n != "GRAFICI")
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
    delete deferredOwner().data();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    registry().clear();
}
