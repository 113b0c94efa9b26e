#include "archive/ArchiveRun.h"

#include "archive/FileTools.h"
#include "core/Dialog.h"
#include "core/SharedProcs.h"
#include "platform/Files.h"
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

void EndRunFailed(TavoDialog* window, int fileError, int otherText)
{
    if (fileError != files::kDiskFull) {
        EndRun(window, RunErrorText(fileError, otherText));
        return;
    }
    SetBusyCursor(false);
    Beep();
    if (WindowGone(window))
        return;
    window->SayText(StatusWithFullDisk(otherText, fileError));
    window->setEnabled(true);
}

void EndRunCounted(TavoDialog* window, int fullText, int textId, int count)
{
    if (count == 0) {
        EndRun(window, fullText);
        return;
    }
    SetBusyCursor(false);
    Beep();
    if (WindowGone(window))
        return;
    window->SayText(Txt(textId) + QString::number(count));
    window->setEnabled(true);
}
