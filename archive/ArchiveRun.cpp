#include "archive/ArchiveRun.h"

#include "archive/CardFiles.h"

#include "archive/FileTools.h"
#include "core/Dialog.h"
#include "core/Messaggio.h"
#include "core/SharedProcs.h"
#include "core/Widgets.h"
#include "platform/Files.h"
#include "platform/System.h"

#include <QFontMetrics>
#include <QStringList>

bool WindowGone(const QWidget* window)
{
    return !window || window->property("tavoUnloaded").toBool();
}

namespace {

// The hourglass gone, a beep, and `text` in the window, enabled again,
// when it is still open.
void endRunSaying(TavoDialog* window, const QString& text)
{
    SetBusyCursor(false);
    Beep();
    if (WindowGone(window))
        return;
    window->SayText(text);
    window->setEnabled(true);
}

} // namespace

void EndRun(TavoDialog* window, int textId)
{
    endRunSaying(window, Txt(textId));
}

void EndRunFailed(TavoDialog* window, int fileError, const QString& path, int otherText)
{
    if (path.isEmpty() || WindowGone(window)) {
        endRunSaying(window, fileError == files::kDiskFull ? StatusWithFullDisk(otherText, fileError)
                                                           : Txt(RunErrorText(fileError, otherText)));
        return;
    }
    // What was not done, then the file and the cause; the path gives way in
    // its middle when its line is too short for it.
    endRunSaying(window, Txt(otherText) + "\n" + TextWithFittedPath(window->Segnalazione, "%1", path, fileError, true));
}

namespace {
// "Not restored: the records after %1"
constexpr int kRowsAfterNotRestoredText = 893;
}

void EndRestoreStopped(TavoDialog* window, int restored, const QString& vehicle, int fileError, const QString& path,
                       int heldText)
{
    // A row whose card the archive holds, or may hold, is never told as not
    // restored: the rows after it are, and what became of it follows.
    if (heldText == CardFileAtStartText)
        ++restored;
    QString text = Txt(495) + "\n" + Txt(878) + QString::number(restored) + "\n"
        + (heldText ? Txt(kRowsAfterNotRestoredText) : Txt(879)).arg(vehicle);
    if (heldText)
        text += "\n" + Txt(heldText);
    if (!path.isEmpty() && !WindowGone(window))
        text += "\n" + TextWithFittedPath(window->Segnalazione, "%1", path, fileError, true);
    else if (fileError)
        text += "\n" + FileErrorMessage(fileError);
    endRunSaying(window, text);
}

void EndRunCounted(TavoDialog* window, int fullText, int textId, int count)
{
    endRunSaying(window, count == 0 ? Txt(fullText) : Txt(textId) + QString::number(count));
}

namespace {
// "Reset incomplete! These records were not restored:"
constexpr int kNotRestoredText = 835;
// "Saving incomplete! These records were not saved:"
constexpr int kNotSavedText = 986;

// `vehicles` named after text `textId`, one a line, each fitted to the box.
void tellRowsLeft(int textId, const QStringList& vehicles)
{
    if (vehicles.isEmpty())
        return;
    const QFontMetrics metrics(MessageTextFont());
    QStringList lines{Txt(textId)};
    for (const QString& vehicle : vehicles)
        lines << metrics.elidedText(vehicle, Qt::ElideMiddle, ListedLineWidth());
    TellNotice(lines.join(u'\n'), Icon::Exclamation);
}
} // namespace

void TellNotRestored(const QStringList& vehicles)
{
    tellRowsLeft(kNotRestoredText, vehicles);
}

void TellNotSaved(const QStringList& vehicles)
{
    tellRowsLeft(kNotSavedText, vehicles);
}
