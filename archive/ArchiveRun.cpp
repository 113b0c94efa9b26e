#include "archive/ArchiveRun.h"

#include "core/Dialog.h"
#include "platform/System.h"

bool WindowGone(const QWidget* window)
{
    return !window || window->property("tavoUnloaded").toBool();
}

void EndRun(TavoDialog* window, int textId)
{
    SetBusyCursor(false);
    Beep();
    if (WindowGone(window))
        return;
    window->Say(textId);
    window->setEnabled(true);
}
