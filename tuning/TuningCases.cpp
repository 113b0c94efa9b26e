// The tuning window's reply cases, the settling of its writes in doubt,
// and its opener.
#include "tuning/MessaP.h"

#include "core/Commands.h"
#include "core/Dialog.h"
#include "core/PendingCodes.h"
#include "core/ReadBack.h"
#include "core/Replies.h"
#include "core/Sequence.h"
#include "core/SharedApp.h"
#include "core/SharedEcu.h"
#include "core/SharedLink.h"
#include "core/SharedProcs.h"
#include "core/Ui.h"
#include "core/Windows.h"

#include <QStringList>

#include <algorithm>

SHARED_STATE(SharedApp, SharedLink, SharedEcu);

using namespace tuning;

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


// Texts of a tuning write in doubt, read back.
constexpr int kRunningValueText = 935; // the parameter's running value (RAM)
constexpr int kStoredValueText = 936;  // its stored value (EEPROM)
constexpr int kHeldAsWrittenText = 937;
constexpr int kHeldNotWrittenText = 938;
constexpr int kNotReadText = 904;

// What the notice says of one write read back: the parameter as the page
// names it (a cell of no parameter, a working threshold or a stepper
// window, by its memory and address), and what the ECU holds against what
// was written, as the page shows values.
QString settleLine(const WriteReadBack& w, const PageRecord* r)
{
    const bool ram = w.memory == 'W';
    QString name;
    std::function<QString(const QByteArray&)> shown;
    if (r) {
        name = Txt(ram ? kRunningValueText : kStoredValueText).arg(RecordCaption(*r));
        shown = [r, &w](const QByteArray& digits) { return ShownText(*r, w.memory, RawOfPayload(*r->var, digits)); };
    } else {
        name = Txt(ram ? 899 : 898).arg(w.address);
        shown = [](const QByteArray& digits) { return QString::number(HeldNumber(digits)); };
    }
    if (!w.Known())
        return Txt(kNotReadText).arg(name);
    if (w.Same())
        return Txt(kHeldAsWrittenText).arg(name, shown(*w.held));
    return Txt(kHeldNotWrittenText).arg(name, shown(*w.held), shown(w.written));
}

// A tuning write in doubt, read back from the ECU: the parameter set takes
// what the ECU holds as the page read takes it, and the window, if its page
// shows the parameter, shows it; a value that could not be read is shown as
// unknown there, and the set keeps what the last reply or read showed.
QString settleWrites(const Settlement& settlement)
{
    MessaP* window = FindWindow<MessaP>();
    if (window && WindowGoing(window))
        window = nullptr;
    QStringList lines;
    bool shown = false, known = true, parameters = false;
    for (const WriteReadBack& w : settlement.writes) {
        known = known && w.Known();
        std::vector<PagedRecord> written = RecordsWritten(S.EcuParams, S.EcuVariant, w.memory, w.address, w.count);
        // Named as the open page names it.
        if (window)
            std::stable_partition(written.begin(), written.end(),
                                  [page = window->Page()](const PagedRecord& p) { return p.page == page; });
        for (PagedRecord& p : written) {
            parameters = true;
            PageRecord* onPage = window && p.page == window->Page() ? window->RecordOf(p.record.var) : nullptr;
            if (onPage) {
                window->ShowReadBack(*onPage, w.memory, w.held);
                shown = true;
            } else if (w.Known()) {
                if (w.memory == 'W')
                    TakeRamValue(p.record, *w.held);
                else
                    TakeEepromValue(p.record, *w.held);
            }
        }
        lines << settleLine(w, written.empty() ? nullptr : &written.front().record);
    }
    // The window says so, unless it has an operation of its own under way
    // (its texts follow), or the writes were of another page.
    if (window && (shown || !parameters) && !window->OwnOperationPending())
        window->Say(known ? kReadBackText : kNotReadBackText);
    return lines.join(u'\n');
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

    // Every write of the window whose answer a later reply put in doubt, or
    // that got no usable answer, settled by what the ECU was read to hold.
    for (int code : {PendTuneApply, PendTuneApplyInitial, PendTuneStepperReset, PendTuneStore, PendTuneRestore})
        RegisterSettleCase(code, settleWrites);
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
