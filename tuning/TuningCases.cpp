// The tuning window's reply cases and its opener.
#include "tuning/MessaP.h"

#include "core/Commands.h"
#include "core/Dialog.h"
#include "core/PendingCodes.h"
#include "core/Replies.h"
#include "core/Sequence.h"
#include "core/SharedApp.h"
#include "core/SharedLink.h"
#include "core/SharedProcs.h"
#include "core/Ui.h"
#include "core/Windows.h"

SHARED_STATE(SharedApp, SharedLink);

namespace {

// A reply for the window: handed to it, or, when the window has gone, the
// operation ends there (nothing left to show, nothing more to ask).
SequenceStep toWindow(const std::function<void(MessaP*)>& show)
{
    MessaP* w = FindWindow<MessaP>();
    if (!w) {
        EndOperation(true);
        return SequenceStep::Stop;
    }
    show(w);
    return SequenceStep::Next;
}

void readDone()
{
    if (MessaP* w = FindWindow<MessaP>())
        w->EndOfRead();
    else
        EndOperation(true);
}

// A write acknowledgement: anything but "ok" ends the sequence as its
// time-out would ("Writing: interrupted!"); a good one marks its record.
Sequence writeAcks(int code, char letter)
{
    return {.step = [code, letter](int index, const QByteArray& f) {
                if (!IsGoodAck(f)) {
                    FailAnsweredOperation();
                    return SequenceStep::Stop;
                }
                return toWindow([&](MessaP* w) { w->WriteAcknowledged(code, letter, index); });
            },
            .done = [code] {
                if (MessaP* w = FindWindow<MessaP>())
                    w->WriteSequenceEnded(code);
                else
                    EndOperation(true);
            },
            .secondCursor = letter == 'i'};
}

// The stepper position read inside a write sequence: counted by neither
// cursor; its derived writes join the queue before the next frame goes.
void stepperRead(int code, const QByteArray& frame)
{
    if (QueueHead(S.CommandQueue).isEmpty())
        return;
    MessaP* w = FindWindow<MessaP>();
    if (w)
        w->StepperPositionRead(code, frame);
    if (QueueStep())
        return;
    EndOnQuietLine([code] {
        if (MessaP* window = FindWindow<MessaP>())
            window->WriteSequenceEnded(code);
        else
            EndOperation(true);
    });
}

} // namespace

void RegisterTuningCases()
{
    // The page read: the 'l' replies count on SequenceStep, the 'r' replies
    // on SequenceStep2; either may be the last.
    RegisterSequence(PendTuneLoad, 'l',
                     {.step = [](int s, const QByteArray& f) {
                          return toWindow([&](MessaP* w) { w->ShowEepromStep(s, f); });
                      },
                      .done = readDone});
    RegisterSequence(PendTuneLoad, 'r',
                     {.step = [](int n, const QByteArray& f) {
                          return toWindow([&](MessaP* w) { w->ShowRamStep(n, f); });
                      },
                      .done = readDone,
                      .secondCursor = true});

    // The refresh: the window stays enabled; its end only clears the code.
    RegisterSequence(PendTuneRefresh, 'r',
                     {.step = [](int n, const QByteArray& f) {
                          return toWindow([&](MessaP* w) { w->ShowRefreshStep('r', n, f); });
                      },
                      .done = [] { EndOperation(true); },
                      .secondCursor = true});
    RegisterSequence(PendTuneRefresh, 'l',
                     {.step = [](int n, const QByteArray& f) {
                          return toWindow([&](MessaP* w) { w->ShowRefreshStep('l', n, f); });
                      },
                      .done = [] { EndOperation(true); }});

    // The write sequences: apply (running or stored values), store, restore.
    for (int code : {PendTuneApply, PendTuneApplyInitial, PendTuneStore, PendTuneRestore}) {
        RegisterSequence(code, 'w', writeAcks(code, 'w'));
        RegisterReplyCase(code, 'r', [code](const QByteArray& f) { stepperRead(code, f); });
    }
    RegisterSequence(PendTuneStore, 'i', writeAcks(PendTuneStore, 'i'));

    // The stepper reset: one write.
    RegisterFinalReply(PendTuneStepperReset, 'w', [](const QByteArray& f) {
        if (!IsGoodAck(f)) {
            FailAnsweredOperation();
            return;
        }
        if (MessaP* w = FindWindow<MessaP>())
            w->StepperResetDone();
        else
            EndOperation(true);
    });
}

void OpenTuningWindow(int menuIndex, const QString& itemText)
{
    // Items 0..5 are pages 0..5, item 6 the separator, items 7..9 pages 6..8
    // (ZED only); the NOLT edition has no tuning.
    if (menuIndex < 0 || menuIndex > 9 || menuIndex == 6)
        return;
    if (S.EditionText == QLatin1String("NOLT") || (menuIndex >= 7 && !S.EditionZed))
        return;
    if (LightEcuRefused())
        return;
    S.TuningPage = menuIndex <= 5 ? menuIndex : menuIndex - 1;
    OpenModal(new MessaP(), StripAmpersand(itemText));
}
