/*
 * Function-local statics hold the two service tables and the kept-open names, each made on first
 * use and shared by every caller. Each wrapper calls a service only when one is installed, so
 * before the main window installs them they do nothing.
 */
#include "core/Ui.h"

#include "core/Messaggio.h"
#include "core/SharedApp.h"
#include "core/SharedEcu.h"
#include "core/Windows.h"

#include <QWidget>

SHARED_STATE(SharedApp, SharedEcu);

MainWindowServices& MainServices()
{
    static MainWindowServices services;
    return services;
}

LiveDisplayServices& LiveServices()
{
    static LiveDisplayServices services;
    return services;
}

QWidget* MainWindowWidget()
{
    return MainServices().Window ? MainServices().Window() : nullptr;
}

void EnableMainWindow(bool enabled)
{
    if (QWidget* w = MainWindowWidget())
        w->setEnabled(enabled);
}

void ActivateMainWindow()
{
    if (QWidget* w = MainWindowWidget())
        w->activateWindow();
}

void EnableMainControls(bool enabled)
{
    if (MainServices().EnableControls)
        MainServices().EnableControls(enabled);
}

namespace {
QStringList& keptOpen()
{
    static QStringList names;
    return names;
}
} // namespace

void SetWindowsKeptOpen(QStringList names)
{
    keptOpen() = std::move(names);
}

void CloseSideWindows()
{
    if (LiveServices().ResetGraphs)
        LiveServices().ResetGraphs();
    // A notice the technician has still to read stays too (TellLasting).
    CloseWindowsExceptMain([](const QWidget* w) {
        // Names are compared trimmed and without regard to case, so a window named "Editor " stays
        // when "editor" was listed.
        return IsLastingNotice(w) || keptOpen().contains(w->objectName().trimmed(), Qt::CaseInsensitive);
    });
}

bool LightEcuRefused()
{
    // Only family 1 outside the ZED edition is refused; every other case answers false and the
    // command goes on.
    if (S.EcuFamily != 1 || S.EditionZed)
        return false;
    Tell(354, Icon::Information);
    ActivateMainWindow();
    return true;
}
