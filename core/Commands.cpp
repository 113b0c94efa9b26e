#include "core/Commands.h"

#include "core/Dialog.h"
#include "core/Doubts.h"
#include "core/FrameCutter.h"
#include "core/Held.h"
#include "core/Line.h"
#include "core/LineSink.h"
#include "core/Operations.h"
#include "core/Serial.h"
#include "core/SharedApp.h"
#include "core/SharedEcu.h"
#include "core/SharedLink.h"
#include "core/SharedProcs.h"
#include "core/SharedSelfCal.h"
#include "core/Timers.h"
#include "core/Ui.h"
#include "core/WaitStatus.h"
#include "core/Windows.h"
#include "platform/CommControl.h"
#include "platform/System.h"


#include <algorithm>
#include <optional>
#include <utility>

SHARED_STATE(SharedApp, SharedLink, SharedEcu, SharedSelfCal);

LineState& TheLine()
{
    static LineState line;
    return line;
}

PendingOperation& Pending()
{
    return LinkData.Pending;
}

bool OperationUnderWay()
{
    const PendingOperation& p = Pending();
    return p.code != PendIdle &&
           (p.stage == Stage::OnLine || p.stage == Stage::Ending || (p.stage == Stage::Held && p.sent > 0));
}

quint64 NewRun()
{
    return TheLine().record.NewRun();
}

quint64 LastRunOf(int code)
{
    const Operation* row = FindOperation(code);
    const auto at = row ? TheLine().lastRunOf.find(row->owner) : TheLine().lastRunOf.end();
    return at == TheLine().lastRunOf.end() ? 0 : at->second;
}

bool LatestRunOf(int code, quint64 run)
{
    const Operation* row = FindOperation(code);
    if (!row)
        return true;
    const auto at = TheLine().lastRunOf.find(row->owner);
    return at == TheLine().lastRunOf.end() || at->second == run;
}

void TransmitFrame(const QByteArray& frame)
{
    if (const auto& sink = CurrentLineSink()) {
        sink(frame);
        return;
    }
    CommControl& port = Telefono();
    if (port.PortOpen())
        port.Output(frame);
}

namespace {
constexpr char kEtx = 0x03;

void RestoreDataTimeout(DataTimeoutAfter rule)
{
    Timers().TimeOutDati.setEnabled(rule == DataTimeoutAfter::On || S.LiveDataSeen);
}

bool isWriteFrame(const QByteArray& frame)
{
    return frame.size() > 1 && (frame.at(1) == 'I' || frame.at(1) == 'W');
}

// What a request's windows say while its answer is waited for.
constexpr int kWaitingForAnswerText = 882;

// ---- the send path

// The pending operation's request timers stop (the read-back's are its own).
void stopRequestTimers()
{
    auto& t = Timers();
    t.TimeOutComandi.setEnabled(false);
    t.Attesa.setEnabled(false);
    t.Conteggio.setEnabled(false);
}

// The pending operation's frame goes on the line, with its command time-out
// (a copy: it may be the held frame, which goes now).
void putOnLine(QByteArray frame)
{
    PendingOperation& p = Pending();
    p.request = TheLine().record.Sent(frame, p.code, p.run, LineNow());
    p.stage = Stage::OnLine;
    p.held.clear();
    ++p.sent;
    auto& t = Timers();
    t.Conteggio.setEnabled(false);
    t.TimeOutComandi.setEnabled(false);
    t.TimeOutComandi.setInterval(kCommandTimeoutMs);
    t.Attesa.setEnabled(false);
    t.Attesa.setInterval(kAnswerWaitMs);
    TransmitFrame(frame);
    t.TimeOutComandi.setEnabled(true);
    t.Attesa.setEnabled(true);
}

} // namespace

void ClearPending()
{
    stopRequestTimers();
    EndWait();
    Pending() = {};
    Timers().Quiete.setEnabled(false);
}

void PumpLine()
{
    LineState& line = TheLine();
    PendingOperation& p = Pending();
    const qint64 now = LineNow();
    line.record.Expire(now);
    // A read-back of writes in doubt goes first, while no operation is
    // under way and no self-calibration runs, with its command time-out;
    // one that waits for its letter lets the operation go.
    if (!OperationUnderWay() && S.SpecialMode == -1) {
        ReadBack::Steps overtaken;
        if (const std::optional<QByteArray> read = line.readBack.Start(line.record, now, overtaken)) {
            AppTimer& timeout = Timers().Rilettura;
            timeout.setEnabled(false);
            timeout.setInterval(kCommandTimeoutMs);
            TransmitFrame(*read);
            timeout.setEnabled(true);
        }
        ActOn(overtaken);
    }
    // (The read-back's stage, once: what goes below is none of its.)
    const ReadBack::Stage stage = line.readBack.Now(line.record, now);
    if (p.code != PendIdle && p.stage == Stage::Held && !ReadBack::HasLine(stage)) {
        if (!ReadBackFirst(stage, now) && !line.record.Awaits(LineRecord::ReplyLetter(p.held), now)) {
            // It goes out: its windows now say that its answer is waited
            // for, until it comes.
            if (WaitShown())
                SayWait(p.code, Txt(kWaitingForAnswerText));
            putOnLine(p.held);
        } else if (WaitShown()) {
            SayHeld();
        }
    }
    ProbeForOverdue(stage, now);
    ArmLateReplyWait(stage, now);
}

bool StartOperation(int code, const QByteArray& frames, bool frameSequence)
{
    const Operation* row = FindOperation(code);
    if (!row) {
        qWarning("StartOperation: code %d has no row in the operation table", code);
        return false;
    }
    auto& t = Timers();
    // An operation still pending is taken over (the stepper reset during a
    // refresh): its request stays in the record, and its reply is taken for
    // it when it comes. The programming's identification write goes on
    // counting the blocks accepted.
    const bool continues = code == PendProgramIdent && S.PendingCommand == PendProgram;
    const int accepted = continues ? Pending().accepted : 0;
    ClearPending();
    NoteStartStatus(code);
    PendingOperation& p = Pending();
    p.code = code;
    p.run = NewRun();
    p.accepted = accepted;
    if (!row->background)
        TheLine().lastRunOf[row->owner] = p.run;
    S.CommandQueue = frames;
    if (frameSequence) {
        S.SequenceStep = -1;
        S.SequenceStep2 = -1;
    }
    if (!row->keepsDataTimeout)
        t.TimeOutDati.setEnabled(false);
    SetBusyCursor(true);
    if (row->discardsInput)
        DiscardInput();
    // The first frame goes now, or waits (see SendStep).
    p.stage = Stage::Held;
    p.held = QueueHead(S.CommandQueue);
    PumpLine();
    if (Pending().stage == Stage::Held)
        SayHeldLater();
    return true;
}

void SendStep(const QByteArray& frame)
{
    PendingOperation& p = Pending();
    p.stage = Stage::Held;
    p.held = frame;
    PumpLine();
    if (Pending().stage == Stage::Held)
        SayHeld();
}

bool FirstFrameHeld()
{
    const PendingOperation& p = Pending();
    return p.code != PendIdle && p.stage == Stage::Held && p.sent == 0;
}

bool LineOwesReply()
{
    return TheLine().record.Owes(LineNow());
}

void OnLateReplyWait()
{
    // The window it was armed for has ended: PumpLine lets what ended leave
    // the record, and what it held go.
    Timers().Assestamento.setEnabled(false);
    PumpLine();
}

bool ReadBackWaiting()
{
    return ReadBackStage() != ReadBack::Stage::Idle;
}

std::optional<qint64> WritesInDoubtFor(int code)
{
    const qint64 now = LineNow();
    const std::optional<qint64> until = TheLine().readBack.OpenUntil(code, TheLine().record, now);
    if (!until)
        return std::nullopt;
    return *until - now;
}

bool WritesReadBack(int code)
{
    return TheLine().readBack.ReadsCode(code);
}

bool ReadBackSaysOnStatusLine(int code)
{
    const auto at = TheLine().checking.find(code);
    if (at == TheLine().checking.end())
        return false;
    const auto* w = qobject_cast<const TavoDialog*>(at->second.window.data());
    if (!w || !w->Segnalazione)
        return false;
    const QString now = w->Segnalazione->text();
    return now == Txt(kCheckingText) || now == at->second.said;
}

void OnAnswerWait()
{
    Timers().Attesa.setEnabled(false);
    const PendingOperation& p = Pending();
    if (p.stage == Stage::OnLine && p.code != PendIdle)
        SayWait(p.code, Txt(kWaitingForAnswerText));
}

void AnswerWaitOver()
{
    Timers().Attesa.setEnabled(false);
    EndWait();
}

void ResetCommandEngine()
{
    TheLine() = {};
    Pending() = {};
    ResetWaitStatus();
}

bool GiveUpHeldOperation()
{
    const int code = S.PendingCommand;
    const Operation* found = FindOperation(code);
    if (!FirstFrameHeld() || !found || found->runsByItself)
        return false;
    const Operation row = *found;
    const bool write = isWriteFrame(Pending().held);
    SetBusyCursor(false);
    ClearPending();
    S.CommandQueue.clear();
    if (TavoDialog* owner = FindDialog(row.owner))
        owner->OperationInterrupted(code, write ? kGivenUpWriteText : kGivenUpReadText);
    RestoreDataTimeout(row.dataTimeout);
    PumpLine();
    return true;
}

namespace {
// The pending operation fails as its row says: beep, its window told (its
// failure steps, with `text`), the data time-out set.
void FailAsItsRowSays(int code, int text)
{
    const Operation* found = FindOperation(code);
    if (!found)
        return;
    const Operation row = *found; // the steps below may replace the table's rows
    if (row.before && !row.before())
        return;
    if (row.failBeeps)
        Beep();
    if (TavoDialog* owner = FindDialog(row.owner))
        owner->OperationInterrupted(code, text);
    RestoreDataTimeout(row.dataTimeout);
    if (row.after)
        row.after(text);
}

// The write frames of the pending operation that never went out: those
// queued after the one on the line (or, while the next is held, from that
// one on). `readCut`: a read of it, on the line or still to go, was never
// answered.
std::vector<QByteArray> unsentFrames(bool* readCut)
{
    std::vector<QByteArray> frames;
    *readCut = false;
    // (The queue's head is the frame on the line, unless it is held.)
    bool onLine = Pending().stage != Stage::Held;
    QByteArray queue = S.CommandQueue;
    for (qsizetype etx; (etx = queue.indexOf(kEtx)) >= 0; queue.remove(0, etx + 1), onLine = false) {
        const QByteArray frame = queue.left(etx + 1);
        if (!isWriteFrame(frame))
            *readCut = true;
        else if (!onLine)
            frames.push_back(frame);
    }
    return frames;
}

// The write `id` on the line is read back when its answer is missing or
// out of step (ReadBackWhenUnanswered), once the line allows, with the
// frames of its operation that never went out after it (noted first): true
// when it will be (it was not in doubt already).
bool readBackUnanswered(quint64 id, DoubtCause cause)
{
    LineState& line = TheLine();
    const LineRecord::Request* found = line.record.Find(id);
    if (!found || !ReadBackWhenUnanswered(*found) || !line.record.DoubtOne(id, LineNow()))
        return false;
    found = line.record.Find(id);
    ActOn(line.readBack.Doubted({*found}, cause));
    return true;
}

// The pending operation ends without a usable reply to its request on the
// line (`cause`: none came, or its replies were out of step); that request
// stays in the record, awaiting its reply. A write that is read back has no
// verdict of its own: its windows say that the ECU is read back, and the
// read-back's notice, headed with the cause, is the one verdict. Any other
// says that it may or may not have been written (a single write), or that
// it may be only partly done (a write of several frames). An operation
// whose frame was still held sent nothing of it.
void failUnanswered(WriteCut cause)
{
    SetBusyCursor(false);
    const PendingOperation& p = Pending();
    const int code = p.code;
    const LineRecord::Request* found = p.stage == Stage::OnLine ? TheLine().record.Find(p.request) : nullptr;
    const std::optional<LineRecord::Request> request = found ? std::optional(*found) : std::nullopt;
    stopRequestTimers();
    EndWait();
    if (request)
        TheLine().record.TimedOut(request->id);
    const Operation* row = FindOperation(code);
    int text = row ? row->failText : 0;
    NoteUnsentFrames();
    bool readBack =
        request && readBackUnanswered(request->id, cause == WriteCut::OutOfStep ? DoubtCause::OutOfStep : DoubtCause::NoAnswer);
    // A write of the memory's blocks whose replies came out of step: the
    // reply waiting behind its own will be a stray, evidence against every
    // answered write of its letter. They are read back now, this one with
    // them, headed as out of step: one verdict, which says what the memory
    // holds, and no box of the cut write beside it.
    if (!readBack && request && request->IsWrite() && cause == WriteCut::OutOfStep && row
        && row->partWrite == PartWrite::Memory) {
        LineRecord& record = TheLine().record;
        const qint64 now = LineNow();
        std::vector<LineRecord::Request> doubted = record.Doubt(request->letter, now);
        if (!doubted.empty() && record.DoubtOne(request->id, now))
            doubted.push_back(*record.Find(request->id));
        if (!doubted.empty()) {
            ActOn(TheLine().readBack.Doubted(doubted, DoubtCause::OutOfStep));
            readBack = true;
        }
    }
    if (readBack) {
        // Its failure says that the ECU is read back: nothing before it
        // comes back once settled.
        LineState::Checking& c = TheLine().checking[code];
        c.window = OwnerOf(code);
        c.before.clear();
        c.run = LastRunOf(code);
        text = kCheckingText;
    }
    if (!readBack && row && request && request->IsWrite() && row->unsureWriteText)
        text = cause == WriteCut::OutOfStep ? (row->outOfStepText ? row->outOfStepText : kOutOfStepWriteText)
                                            : row->unsureWriteText;
    FailAsItsRowSays(code, text);
    if (Pending().sent > 0 && !readBack)
        TellCutWrite(code, cause);
    ClearPending();
    PumpLine();
}
} // namespace

void OnCommandTimeout()
{
    if (Pending().stage == Stage::Ending)
        return; // every reply came: its end waits for the quiet line
    failUnanswered(WriteCut::NoAnswer);
}

void FailOutOfStep()
{
    failUnanswered(WriteCut::OutOfStep);
}

void NoteUnsentFrames()
{
    const PendingOperation& p = Pending();
    if (p.code == PendIdle || p.sent == 0)
        return;
    bool readCut = false;
    const std::vector<QByteArray> frames = unsentFrames(&readCut);
    if (!frames.empty() || readCut)
        TheLine().record.Cut(p.run, frames, readCut);
}

void FailAnsweredOperation()
{
    SetBusyCursor(false);
    NoteUnsentFrames();
    const int code = S.PendingCommand;
    ClearPending();
    const Operation* row = FindOperation(code);
    FailAsItsRowSays(code, row ? row->failText : 0);
    PumpLine();
}

void EndOnQuietLine(std::function<void()> end)
{
    stopRequestTimers();
    PendingOperation& p = Pending();
    EndWait();
    p.stage = Stage::Ending;
    p.end = std::move(end);
    AppTimer& quiet = Timers().Quiete;
    quiet.setEnabled(false);
    quiet.setInterval(kQuietLineMs);
    quiet.setEnabled(true);
}

bool AwaitingQuietLine()
{
    return (S.PendingCommand != PendIdle && Pending().stage == Stage::Ending) || ReadBack::AwaitsQuiet(ReadBackStage());
}

void OnReadBackTimeout()
{
    Timers().Rilettura.setEnabled(false);
    LineState& line = TheLine();
    ActOn(line.readBack.TimedOut(line.record, LineNow()));
    PumpLine();
}

void OnReadBackQuiet()
{
    Timers().Prova.setEnabled(false);
    LineState& line = TheLine();
    ActOn(line.readBack.Quiet(line.record, LineNow()));
    PumpLine();
}

void OnQuietLine()
{
    Timers().Quiete.setEnabled(false);
    PendingOperation& p = Pending();
    if (p.code == PendIdle || p.stage != Stage::Ending) {
        p.end = {};
        return;
    }
    const std::function<void()> end = std::exchange(p.end, {});
    if (end) {
        end();
    } else {
        ClearPending();
        SetBusyCursor(false);
    }
    PumpLine();
}

void OnLinkLost()
{
    // What waited to be read back is told unknown: the ECU is read afresh.
    LineState& line = TheLine();
    ActOn(line.readBack.Abort(line.record, LineNow()));
    // The operation on the line ends through its window, as at its
    // time-out, before the windows close; one that sent nothing yet is
    // given up.
    const int code = S.PendingCommand;
    if (!(FirstFrameHeld() && GiveUpHeldOperation())) {
        EndWait();
        if (const Operation* row = FindOperation(code)) {
            stopRequestTimers();
            SetBusyCursor(false);
            FailAsItsRowSays(code, row->failText);
            if (Pending().sent > 0)
                TellCutWrite(code, WriteCut::LinkLost);
        }
    }
    ClearPending();
    Timers().TimeOutComandi.setEnabled(false);
    Timers().Rilettura.setEnabled(false);
    Timers().Prova.setEnabled(false);
    Timers().TimeOutDati.setEnabled(false);
    // A reply the ECU still owed is no longer waited for (one that came
    // after all is a stray); the writes it answered stay watched till their
    // windows end, so that a later reply still puts them in doubt (the
    // identification write resets the link on its success).
    line.record.ForgetAwaiting();
    Timers().Assestamento.setEnabled(false);
    S.LiveDataSeen = false;
    S.RxBuffer.clear();
    S.InitialReadoutDue = true;
    S.EcuVariant = -1;
    S.EcuIdCode.clear();
    // A refused light-family ECU is forgotten too: its frames, which keep
    // the link alive while they come, have stopped (or its device is gone),
    // and the next ECU is read.
    S.EcuFamily = 0;
    EnableMainWindow(true);
    CloseSideWindows();
    // A self-calibration procedure whose frames stopped ends here: nothing
    // else would give the technician the menus and toolbar back.
    EnableMainControls(true);
    if (LiveServices().ResetGraphs)
        LiveServices().ResetGraphs();
    UpdateRxIndicator(2);
}

void AbandonForSelfCalibration()
{
    stopRequestTimers();
    LineState& line = TheLine();
    PendingOperation& p = Pending();
    const int code = p.code;
    // A write on the line that is read back when unanswered is read back
    // once the procedure has ended; what waited to be read back waits for
    // that too.
    NoteUnsentFrames();
    const bool readBack = code != PendIdle && p.stage == Stage::OnLine && readBackUnanswered(p.request, DoubtCause::NoAnswer);
    ActOn(line.readBack.Pause(line.record, LineNow()));
    Timers().Quiete.setEnabled(false);
    Timers().TimeOutComandi.setEnabled(false);
    Timers().Rilettura.setEnabled(false);
    Timers().Prova.setEnabled(false);
    // The ECU runs its procedure: nothing it owed is waited for any more,
    // so the readout after the procedure goes at once.
    line.record.ForgetAwaiting();
    Timers().Assestamento.setEnabled(false);
    if (code == PendIdle) {
        S.CommandQueue.clear();
        return;
    }
    SetBusyCursor(false);
    EndWait();
    if (p.sent > 0 && !readBack)
        TellCutWrite(code, WriteCut::SelfCalibration);
    ClearPending();
    S.CommandQueue.clear();
}

void DiscardInput()
{
    Telefono().setInBufferCount(0);
}
