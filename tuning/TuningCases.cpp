// The tuning window's reply cases, the settling of its writes in doubt,
// and its opener.
#include "tuning/MessaP.h"

#include "core/Commands.h"
#include "core/Dialog.h"
#include "core/PendingCodes.h"
#include "core/Settlement.h"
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
constexpr int kHeldNotChosenText = 983; // ... of a list: an entry is chosen again, not typed
constexpr int kCouldNotBeReadText = 942;
// A value shown as "?": how to read it (the window reads its page as it
// opens).
constexpr int kUnknownValueText = 939;
// A write that stopped before its last frame.
constexpr int kNotAllWrittenText = 980;

// The records a write of `memory` at `address` (`count` bytes) sets, the
// open page's first: named as the open page names them.
std::vector<PagedRecord> recordsWritten(MessaP* window, char memory, int address, int count)
{
    std::vector<PagedRecord> written = RecordsWritten(S.EcuParams, S.EcuVariant, memory, address, count);
    if (window)
        std::stable_partition(written.begin(), written.end(),
                              [page = window->Page()](const PagedRecord& p) { return p.page == page; });
    return written;
}

// A write's cells as the notice names them: the parameter as the page
// names it (a cell of no parameter, a working threshold or a stepper
// window, by its memory and address).
QString writeName(char memory, int address, const PageRecord* r)
{
    const bool ram = memory == 'W';
    if (r)
        return Txt(ram ? kRunningValueText : kStoredValueText).arg(RecordCaption(*r));
    return Txt(ram ? 899 : 898).arg(address);
}

// What the notice says of one write read back: what the ECU holds against
// what was written, as the page shows values.
QString settleLine(const WriteReadBack& w, const PageRecord* r)
{
    std::function<QString(const QByteArray&)> shown;
    if (r)
        shown = [r, &w](const QByteArray& digits) { return ShownText(*r, w.memory, RawOfPayload(*r->var, digits)); };
    else
        shown = [](const QByteArray& digits) { return QString::number(HeldNumber(digits)); };
    const QString name = writeName(w.memory, w.address, r);
    if (!w.Known())
        return Txt(kCouldNotBeReadText).arg(name);
    if (w.Same())
        return Txt(kHeldAsWrittenText).arg(name, shown(*w.held));
    return Txt(r && !r->listTexts.isEmpty() ? kHeldNotChosenText : kHeldNotWrittenText)
        .arg(name, shown(*w.held), shown(w.written));
}

// The ECU was read to hold a write's value as written after the window had
// told a refusal of it: the refusal was another reply (line noise, or
// another write's verdict).
bool refusalWasWrong(const Settlement& settlement)
{
    return std::any_of(settlement.writes.begin(), settlement.writes.end(),
                       [](const WriteReadBack& w) { return w.Same() && !w.reply.isEmpty() && !w.AsAnswered(); });
}

// A tuning write in doubt, read back from the ECU: the parameter set takes
// what the ECU holds as the page read takes it, and the window, if its page
// shows the parameter, shows it; a value that could not be read is shown as
// unknown there, and the set keeps what the last reply or read showed. The
// notice names each value, and the ones whose frames never went out. The
// window's status line says the outcome only while it still belongs to this
// write, and only when there is something to say: a write found complete
// ends as one that went through.
QString settleWrites(const Settlement& settlement)
{
    MessaP* window = FindWindow<MessaP>();
    if (window && WindowGoing(window))
        window = nullptr;
    QStringList lines;
    for (const WriteReadBack& w : settlement.writes) {
        const std::vector<PagedRecord> written = recordsWritten(window, w.memory, w.address, w.count);
        for (const PagedRecord& p : written) {
            PageRecord* onPage = window && p.page == window->Page() ? window->RecordOf(p.record.var) : nullptr;
            // A later write of the parameter, held while the ECU was read
            // back, shows what it writes there itself (its acknowledgement
            // takes what the control shows).
            if (onPage && window->PendingWriteCovers(onPage->var))
                onPage = nullptr;
            if (onPage) {
                window->ShowReadBack(*onPage, w.memory, w.held);
            } else if (w.Known()) {
                PageRecord record = p.record;
                if (w.memory == 'W')
                    TakeRamValue(record, *w.held);
                else
                    TakeEepromValue(record, *w.held);
            }
        }
        lines << settleLine(w, written.empty() ? nullptr : &written.front().record);
    }
    // The frames that never went out: the engine's lines, named as above.
    if (!settlement.unsent.empty())
        lines << UnsentLines(settlement.unsent, [window](const WriteReadBack& w) {
            const std::vector<PagedRecord> written = recordsWritten(window, w.memory, w.address, w.count);
            return writeName(w.memory, w.address, written.empty() ? nullptr : &written.front().record);
        });
    if (!settlement.AllKnown())
        lines << Txt(kUnknownValueText);
    // (An operation of its own under way: its texts follow.)
    if (window && settlement.latest && !window->OwnOperationPending()) {
        if (!settlement.AllKnown()) {
            window->Say(kUnknownValueText);
        } else if (!settlement.AllAsWritten()) {
            window->Say(settlement.unsent.empty() ? kReadBackText : kNotAllWrittenText);
        } else if (!window->LastFrameOfWrite(settlement.writes.back().frame)) {
            // Cut before the writes its stepper position read would have
            // added.
            if (settlement.Unanswered())
                window->Say(kNotAllWrittenText);
        } else if (settlement.Unanswered() || refusalWasWrong(settlement)) {
            // As a write that went through leaves it: nothing to say.
            window->SayText(QString());
            window->WriteEndsAsDone(settlement.code);
        }
    }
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
