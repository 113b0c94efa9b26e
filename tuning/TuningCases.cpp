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

// Names of the RAM cells the writes set beside the parameters.
constexpr int kWorkingThresholdText = 921; // a working threshold: a parameter's value in force now
constexpr int kStepperPositionText = 922;  // the cut-off position the stepper reset gives
constexpr int kLowestPositionText = 923;   // the idle window's ends around it
constexpr int kHighestPositionText = 924;

// The faces of the window's writing buttons: how the notice's advice names
// them.
constexpr int kApplyFace = 133, kApplyStoredFace = 135, kStoreFace = 137, kQuitFace = 103, kApplyResetFace = 141;

// The page the writes were made on: the window's, or the one it had.
int pageOf(const MessaP* window)
{
    return window ? window->Page() : S.TuningPage;
}

// The caption of parameter `var` as page `page` names it.
QString captionOf(int page, const TuneVar* var)
{
    for (const PageRecord& r : PageRecords(S.EcuParams, page, S.EcuVariant))
        if (r.var == var)
            return RecordCaption(r);
    return {};
}

// The RAM cells beside the parameters a write of page `page` may set, each
// with its name: the working thresholds (a parameter's value again) and the
// stepper positions its stepper read gives (named after the parameter they
// come from).
std::vector<std::pair<int, QString>> workingCells(int page)
{
    const WorkingCells cells = EcuWorkingCells(S.EcuParams);
    ParamSet& p = S.EcuParams;
    const auto named = [page](int text, const TuneVar& var) { return Txt(text).arg(captionOf(page, &var)); };
    switch (page) {
    case 0:
        return {{cells.lean, named(kWorkingThresholdText, p.LambdaVars[0])},
                {cells.rich, named(kWorkingThresholdText, p.LambdaVars[1])}};
    case 1: return {{cells.cutOffReset, named(kStepperPositionText, p.CutOffVars[1])}};
    case 2:
        return {{cells.lean, named(kWorkingThresholdText, p.IdleVars[1])},
                {cells.rich, named(kWorkingThresholdText, p.IdleVars[2])},
                {cells.idleLow, named(kLowestPositionText, p.IdleVars[4])},
                {cells.idleHigh, named(kHighestPositionText, p.IdleVars[4])}};
    case 3:
        return {{cells.lean, named(kWorkingThresholdText, p.FullLoadVars[4])},
                {cells.rich, named(kWorkingThresholdText, p.FullLoadVars[5])}};
    default: return {};
    }
}

// A write's cells as the notice names them: the parameter as the page
// names it; a working threshold or a stepper position by the parameter it
// comes from; a cell of nothing the page shows by its memory and address.
QString writeName(char memory, int address, const PageRecord* r, int page)
{
    const bool ram = memory == 'W';
    if (r)
        return Txt(ram ? kRunningValueText : kStoredValueText).arg(RecordCaption(*r));
    if (ram)
        for (const auto& [cell, name] : workingCells(page))
            if (cell == address)
                return name;
    return CellsName(memory, address);
}

// The button that wrote a write: pressed again, it writes again what the
// ECU does not hold (a restore is Quit's question, answered Yes).
int faceOf(int code)
{
    switch (code) {
    case PendTuneApplyInitial: return kApplyStoredFace;
    case PendTuneRestore: return kQuitFace;
    case PendTuneStore: return kStoreFace;
    case PendTuneStepperReset: return kApplyResetFace;
    default: return kApplyFace;
    }
}

// A write of values the technician enters (apply, store, stepper reset):
// a parameter not as written is entered again before its button is
// pressed. The stored values applied or restored, and a working threshold
// or stepper position, which the window computes, need the button alone.
Again againFor(const Settlement& settlement)
{
    if (settlement.code == PendTuneApplyInitial || settlement.code == PendTuneRestore)
        return Again::Press;
    const bool entered = std::any_of(settlement.writes.begin(), settlement.writes.end(), [](const WriteReadBack& w) {
        return w.Known() && !w.Same() && !RecordsWritten(S.EcuParams, S.EcuVariant, w.memory, w.address, w.count).empty();
    });
    return entered ? Again::Enter : Again::Press;
}

// What the notice says of one write read back: what the ECU holds against
// what was written, as the page shows values.
NoticeLine settleLine(const WriteReadBack& w, const PageRecord* r, int page)
{
    ShownDigits shown;
    if (r)
        shown = [r, &w](const QByteArray& digits) { return ShownText(*r, w.memory, RawOfPayload(*r->var, digits)); };
    else
        shown = [](const QByteArray& digits) { return QString::number(HeldNumber(digits)); };
    const QString name = writeName(w.memory, w.address, r, page);
    return HeldValueLine(w, name, shown, r && !r->listTexts.isEmpty(), Txt(kCouldNotBeReadText).arg(name));
}

// A frame of a write that never went out carries what the ECU was last
// known to hold in each parameter it sets (read, acknowledged or read
// back, and not shown unknown): leaving it unsent changed nothing. A
// working threshold or a stepper position is no parameter's: it counts as
// not written.
bool unsentHeld(const QByteArray& frame)
{
    const WriteReadBack w = WriteOfFrame(frame);
    const std::vector<PagedRecord> written = RecordsWritten(S.EcuParams, S.EcuVariant, w.memory, w.address, w.count);
    MessaP* window = FindWindow<MessaP>();
    const qint64 value = HeldNumber(w.written);
    return !written.empty() && std::all_of(written.begin(), written.end(), [&](const PagedRecord& p) {
        const PageRecord* live = window ? window->RecordOf(p.record.var) : nullptr;
        if (live && (w.memory == 'W' ? live->runningUnknown : live->storedUnknown))
            return false;
        const int32_t raw = w.memory == 'W' ? p.record.var->CurrentRaw : p.record.var->InitialRaw;
        return raw >= 0 && raw == value;
    });
}

// A tuning write in doubt, read back from the ECU: the parameter set takes
// what the ECU holds as the page read takes it, and the window, if its page
// shows the parameter, shows it; a value that could not be read is shown as
// unknown there, and the set keeps what the last reply or read showed. The
// notice names the values that matter (not as written, not read, not
// written) and one line for the rest. The window's status line says the
// settlement's outcome only while it still belongs to this write, and only
// when there is something to say: a write found complete ends as one that
// went through.
QString settleWrites(const Settlement& settlement)
{
    MessaP* window = FindWindow<MessaP>();
    if (window && WindowGoing(window))
        window = nullptr;
    const int page = pageOf(window);
    std::vector<NoticeLine> lines;
    for (const WriteReadBack& w : settlement.writes) {
        const std::vector<PagedRecord> written = recordsWritten(window, w.memory, w.address, w.count);
        for (const PagedRecord& p : written) {
            PageRecord* onPage = window && p.page == window->Page() ? window->RecordOf(p.record.var) : nullptr;
            // A later write of the parameter, held while the ECU was read
            // back, shows what it writes in the running column itself (its
            // acknowledgement takes what the control shows). A stored value
            // read is shown all the same: that write sets the stored column
            // only once its own stored value is acknowledged, and it may
            // stop before that.
            const bool runningShown = w.memory == 'W' || (onPage && onPage->conversion == Conversion::ControlMode);
            if (onPage && runningShown && window->PendingWriteCovers(onPage->var))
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
        lines.push_back(settleLine(w, written.empty() ? nullptr : &written.front().record, page));
    }
    // The frames that never went out, named as above; then the stepper
    // positions its stepper read, which never went out either, would have
    // given.
    for (const QByteArray& frame : settlement.unsent) {
        const WriteReadBack w = WriteOfFrame(frame);
        const std::vector<PagedRecord> written = recordsWritten(window, w.memory, w.address, w.count);
        lines.push_back(UnsentNoticeLine(
            settlement, frame, writeName(w.memory, w.address, written.empty() ? nullptr : &written.front().record, page)));
    }
    // The stepper positions the write would have added once its stepper
    // read was answered were never written: it was cut before that reply.
    if (settlement.cutShort)
        for (const auto& [cell, name] : workingCells(page))
            if (cell == S.CutOffResetRamAddr || cell == S.IdleStepLowRamAddr || cell == S.IdleStepHighRamAddr)
                lines.push_back({UnsentLine(name)});
    // The values acknowledged or refused beside those read back (answered
    // before the fault, or a store's frames of the other memory) hold what
    // the page shows: the rest counts them, so that every value of the
    // write is told.
    const size_t beside = settlement.acknowledged.size() + settlement.refused.size();
    for (size_t k = 0; k < beside; ++k)
        lines.push_back({QString(), false});
    QString text = NoticeLines(lines);
    const QString advice = AdviceLine(settlement, againFor(settlement), faceOf(settlement.code));
    if (!advice.isEmpty())
        text += QLatin1Char('\n') + advice;
    if (!settlement.AllKnown())
        text += QLatin1Char('\n') + Txt(kUnknownValueText);
    // (An operation of its own under way: its texts follow.)
    if (window && settlement.latest && !window->OwnOperationPending()) {
        switch (settlement.Outcome()) {
        case SettleOutcome::NotRead: window->Say(kUnknownValueText); break;
        case SettleOutcome::NotAllWritten: window->Say(kNotAllWrittenText); break;
        case SettleOutcome::Differs: window->Say(kReadBackText); break;
        case SettleOutcome::Done:
            // Whole, as a write that went through leaves it: nothing to
            // say (the frames a refusal or a missing answer cut off carried
            // what the ECU holds, and no stepper position was left unwritten).
            // A restore stays open, as after applying the stored values: the
            // read that found it done may yet be voided, and Quit leaves
            // with no question once the page runs the stored values.
            window->SayText(QString());
            window->WriteEndsAsDone(settlement.code == PendTuneRestore ? PendTuneApplyInitial : settlement.code);
            break;
        case SettleOutcome::AsTold: break;
        }
    }
    return text;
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
        RegisterSettleCase(code, settleWrites, {.unsentHeld = unsentHeld, .oneValue = code == PendTuneStepperReset});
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
