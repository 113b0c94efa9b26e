// Writes cut off while the ECU may hold part of them: what the technician is
// told, over the operation's window at once or once the main window is back.
#include "core/Commands.h"

#include "core/Dialog.h"
#include "core/Line.h"
#include "core/Messaggio.h"
#include "core/Operations.h"
#include "core/SharedApp.h"
#include "core/SharedLink.h"
#include "core/SharedProcs.h"
#include "core/Ui.h"
#include "core/Windows.h"

#include <QApplication>
#include <QPointer>
#include <QTimer>

#include <utility>

SHARED_STATE(SharedApp, SharedLink);

namespace {
// A cut write to tell once the main window is back; one already waiting is
// kept, never replaced.
void queueCutWriteNotice(const QString& text)
{
    QString& waiting = S.CutWriteNotice;
    if (waiting.isEmpty())
        waiting = text;
    else if (!waiting.contains(text))
        waiting += QStringLiteral("\n\n") + text;
}
} // namespace

QString CutWriteText(int code, WriteCut cause)
{
    const Operation* row = FindOperation(code);
    if (!row)
        return {};
    // Nothing was written while no write frame was accepted and none is on
    // the line (a store cut at its first read, say).
    const PendingOperation& p = Pending();
    const LineRecord::Request* onLine = p.stage == Stage::OnLine ? TheLine().record.Find(p.request) : nullptr;
    if (p.accepted == 0 && !(onLine && onLine->IsWrite()))
        return {};
    if (row->partWrite == PartWrite::None) {
        if (cause != WriteCut::SelfCalibration || !row->cutSingleWriteText)
            return {};
        return Txt(kCutSelfCalibrationText) + QLatin1Char('\n') + Txt(row->cutSingleWriteText);
    }
    const bool memory = row->partWrite == PartWrite::Memory;
    if (cause == WriteCut::LinkLost)
        return Txt(memory ? kPartlyWrittenText : kPartlyStoredText);
    int why = kCutOutOfStepText;
    switch (cause) {
    case WriteCut::Refused: why = kCutRefusedText; break;
    case WriteCut::NoAnswer: why = kCutNoAnswerText; break;
    case WriteCut::OutOfStep: why = kCutOutOfStepText; break;
    case WriteCut::Unusable: why = kCutUnusableText; break;
    case WriteCut::SelfCalibration: why = kCutSelfCalibrationText; break;
    case WriteCut::LinkLost: break;
    }
    return Txt(why) + QLatin1Char('\n') + Txt(memory ? 855 : 856);
}

void TellCutWrite(int code, WriteCut cause)
{
    const QString text = CutWriteText(code, cause);
    if (text.isEmpty())
        return;
    const Operation* row = FindOperation(code);
    TavoDialog* owner = row ? FindDialog(row->owner) : nullptr;
    if (cause == WriteCut::LinkLost || cause == WriteCut::SelfCalibration || !owner || WindowGoing(owner)) {
        // Its window is closing: told once the main window is back.
        queueCutWriteNotice(text);
        return;
    }
    // Told over its window at once (the failure itself beeped), out of the
    // reply handler or the tick, so that the line is served while the box
    // shows. A link loss that closes the window closes the box too: then it
    // is told again once the main window is back.
    QTimer::singleShot(0, DeferredOwner(), [text, window = QPointer<TavoDialog>(owner)] {
        if (S.MainClosing)
            return;
        if (window && !WindowGoing(window))
            Ask(text, Buttons::Ok, Icon::Exclamation);
        if (!window || WindowGoing(window))
            queueCutWriteNotice(text);
    });
}

void ShowCutWriteNotice()
{
    if (S.CutWriteNotice.isEmpty() || S.MainClosing || QApplication::activeModalWidget())
        return;
    const QWidget* main = MainWindowWidget();
    if (!main || !main->isVisible() || !main->isEnabled())
        return;
    const QString notice = std::exchange(S.CutWriteNotice, QString());
    // The box stands until the technician's OK, whatever closes the windows
    // meanwhile (a self-calibration's end, the readout that follows, a link
    // reset); nothing waits on it, so the line is served while it shows.
    // Should it go unread, it is told again.
    TellLasting(notice, Icon::Exclamation, [notice] {
        if (!S.MainClosing)
            queueCutWriteNotice(notice);
    });
}
