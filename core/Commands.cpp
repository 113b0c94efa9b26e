#include "core/Commands.h"

#include "core/Dialog.h"
#include "core/Doubts.h"
#include "core/FrameCutter.h"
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

#include <QElapsedTimer>
#include <QLabel>
#include <QTimer>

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

qint64 LineNow()
{
    if (TestClock::Running())
        return TestClock::Now();
    static QElapsedTimer clock;
    if (!clock.isValid())
        clock.start();
    return clock.elapsed();
}

quint64 NewRun()
{
    return TheLine().record.NewRun();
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

// Where the read-back stands, and whether it has the line: a read on the
// line, or the quiet line awaited after its reads.
ReadBack::Stage readBackStage()
{
    return TheLine().readBack.Now(TheLine().record, LineNow());
}

bool readBackHasLine()
{
    const ReadBack::Stage stage = readBackStage();
    return stage == ReadBack::Stage::Reading || stage == ReadBack::Stage::Proving || stage == ReadBack::Stage::Voided;
}

// The letter the waiting read-back's next read is held for (0: it is not
// held, or none waits).
char readBackHeldLetter(qint64 now)
{
    const char letter = readBackHasLine() ? 0 : TheLine().readBack.NextLetter();
    return letter && TheLine().record.Awaits(letter, now) ? letter : 0;
}

void RestoreDataTimeout(DataTimeoutAfter rule)
{
    Timers().TimeOutDati.setEnabled(rule == DataTimeoutAfter::On || S.LiveDataSeen);
}

bool isWriteFrame(const QByteArray& frame)
{
    return frame.size() > 1 && (frame.at(1) == 'I' || frame.at(1) == 'W');
}

constexpr int kWaitingForAnswerText = 882;
// A held frame's wait, with the seconds it may still take: for a late reply
// of its letter, or for a read-back of writes in doubt that has the line;
// the readout's, which the technician cannot give up, and every other's,
// which Esc gives up.
constexpr int kWaitingForLineText = 894;
constexpr int kWaitingGiveUpText = 945;
constexpr int kReadBackWaitText = 958;
constexpr int kReadBackGiveUpText = 959;

// The technician may still give the pending operation up: nothing of it went
// out, and it is not one the program runs by itself.
bool mayGiveUp()
{
    const PendingOperation& p = Pending();
    const Operation* row = FindOperation(p.code);
    return p.code != PendIdle && p.stage == Stage::Held && p.sent == 0 && row && !row->runsByItself;
}

// The most a read-back of writes in doubt that has the line (or goes
// first) may still keep it: its read's command time-out and the quiet line
// after its reply; all of that from now for a read still to go.
qint64 readBackEnd(qint64 now)
{
    for (const LineRecord::Request& r : TheLine().record.Requests())
        if (r.code == PendReadBack && !r.answered && !r.overdue && r.WindowEnd() > now)
            return r.sentAt + kCommandTimeoutMs + kQuietLineMs;
    return now + (readBackHasLine() ? kQuietLineMs : kCommandTimeoutMs + kQuietLineMs);
}

// What the held frame's windows say: what it waits for (a late reply of its
// letter, or the read-back that has the line) and the seconds it may still
// wait, counted down; and that Esc gives it up, when it does.
QString heldText()
{
    const PendingOperation& p = Pending();
    const qint64 now = LineNow();
    const bool readBack = readBackHasLine() || (ReadBackWaiting() && p.sent == 0 && !readBackHeldLetter(now));
    qint64 until = TheLine().record.HeldUntil(LineRecord::ReplyLetter(p.held), now).value_or(now);
    if (readBack)
        until = std::max(until, readBackEnd(now));
    const qint64 seconds = std::max<qint64>(1, (until - now + 999) / 1000);
    const bool giveUp = mayGiveUp();
    if (readBack)
        return Txt(giveUp ? kReadBackGiveUpText : kReadBackWaitText).arg(seconds);
    return Txt(giveUp ? kWaitingGiveUpText : kWaitingForLineText).arg(seconds);
}

// The held frame's windows say what it waits for; the seconds are said
// again at each one that passes.
void sayHeld()
{
    SayWait(Pending().code, heldText());
    AppTimer& countdown = Timers().Conteggio;
    if (!countdown.enabled()) {
        countdown.setInterval(1000);
        countdown.setEnabled(true);
    }
}

// Said once the starter's own texts are shown (they follow StartOperation),
// and only while the frame is still held.
void sayHeldLater()
{
    QTimer::singleShot(0, DeferredOwner(), [code = Pending().code, run = Pending().run] {
        const PendingOperation& p = Pending();
        if (p.stage != Stage::Held || p.run != run || p.code != code)
            return;
        sayHeld();
    });
}

// ---- the send path

// The pending operation's request timers stop. The command time-out is the
// read-back's while one has the line (an operation then has none on it).
void stopRequestTimers()
{
    auto& t = Timers();
    if (!readBackHasLine())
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

// The letter of what waits for the line: the pending operation's held
// frame, or the read-back's next read; 0 when nothing waits for a letter.
char heldLetter(qint64 now)
{
    const PendingOperation& p = Pending();
    if (readBackHasLine())
        return 0;
    if (p.code != PendIdle && p.stage == Stage::Held) {
        const char letter = LineRecord::ReplyLetter(p.held);
        if (TheLine().record.Awaits(letter, now))
            return letter;
    }
    return readBackHeldLetter(now);
}

// True while a probe awaits its answer within its command time-out.
bool probeOnTime(qint64 now)
{
    const auto& requests = TheLine().record.Requests();
    return std::any_of(requests.begin(), requests.end(), [now](const LineRecord::Request& r) {
        return r.IsProbe() && !r.answered && !r.overdue && r.WindowEnd() > now;
    });
}

// What is held waits for a reply that is overdue: the ECU answers in order,
// so the answer to a later request proves that reply lost. With nothing of
// the program's within its command time-out on the line, a harmless read
// goes out for that purpose (none while the ECU runs a procedure of its
// own), of a letter that no request awaits but earlier probes past their
// time-out, and never of the held letter: its reply could not free it. One
// that goes unanswered is overdue at its own time-out (kProbeTimeoutMs), and
// the next goes then: an ECU silent for a while meets one at most that long
// after it answers again.
void probeForOverdue(qint64 now)
{
    LineState& line = TheLine();
    AppTimer& timeout = Timers().Sonda;
    if (!probeOnTime(now))
        timeout.setEnabled(false);
    const char held = heldLetter(now);
    // (A request within its time-out, the probe's among them: its answer,
    // or its time-out, will tell.)
    if (!held || !line.record.Overdue(held, now) || line.record.OnTime(now) || S.SpecialMode != -1)
        return;
    for (char letter : {'r', 'l'}) {
        if (letter == held || !line.record.FreeForProbe(letter, now))
            continue;
        const QByteArray frame = letter == 'r' ? CommandFrame('R', kProbeRamAddress, 1) : CommandFrame('L', 0, 1);
        line.record.Sent(frame, PendProbe, NewRun(), now);
        TransmitFrame(frame);
        timeout.setEnabled(false);
        timeout.setInterval(kProbeTimeoutMs);
        timeout.setEnabled(true);
        return;
    }
}

// What may still be held waits for the next window end that frees it: the
// late-reply timer is armed for it. While the line owes a reply and nothing
// waits, it is armed for the last such window, after which nothing is owed.
void armLateReplyWait(qint64 now)
{
    LineState& line = TheLine();
    std::optional<qint64> due;
    if (const char held = heldLetter(now))
        due = line.record.HeldUntil(held, now);
    if (!due)
        for (const LineRecord::Request& r : line.record.Requests())
            if (!r.answered && r.WindowEnd() > now)
                due = std::max(due.value_or(r.WindowEnd()), r.WindowEnd());
    AppTimer& wait = Timers().Assestamento;
    wait.setEnabled(false);
    if (!due)
        return;
    wait.setInterval(static_cast<int>(std::max<qint64>(1, *due - now)));
    wait.setEnabled(true);
}

} // namespace

void ClearPending()
{
    stopRequestTimers();
    EndWait();
    Pending() = {};
    // (The quiet line a read-back awaits is the read-back's.)
    const ReadBack::Stage stage = readBackStage();
    if (stage != ReadBack::Stage::Proving && stage != ReadBack::Stage::Voided)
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
        if (const std::optional<QByteArray> read = line.readBack.Start(line.record, now)) {
            AppTimer& timeout = Timers().TimeOutComandi;
            timeout.setEnabled(false);
            timeout.setInterval(kCommandTimeoutMs);
            TransmitFrame(*read);
            timeout.setEnabled(true);
        }
    }
    if (p.code != PendIdle && p.stage == Stage::Held && !readBackHasLine()) {
        const bool readBackFirst = ReadBackWaiting() && p.sent == 0 && !readBackHeldLetter(now);
        if (!readBackFirst && !line.record.Awaits(LineRecord::ReplyLetter(p.held), now)) {
            // It goes out: its windows now say that its answer is waited
            // for, until it comes.
            if (WaitShown())
                SayWait(p.code, Txt(kWaitingForAnswerText));
            putOnLine(p.held);
        } else if (WaitShown()) {
            sayHeld();
        }
    }
    probeForOverdue(now);
    armLateReplyWait(now);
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
        sayHeldLater();
    return true;
}

void SendStep(const QByteArray& frame)
{
    PendingOperation& p = Pending();
    p.stage = Stage::Held;
    p.held = frame;
    PumpLine();
    if (Pending().stage == Stage::Held)
        sayHeld();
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
    return readBackStage() != ReadBack::Stage::Idle;
}

void OnAnswerWait()
{
    Timers().Attesa.setEnabled(false);
    const PendingOperation& p = Pending();
    if (p.stage == Stage::OnLine && p.code != PendIdle)
        SayWait(p.code, Txt(kWaitingForAnswerText));
}

void OnHoldCountdown()
{
    const PendingOperation& p = Pending();
    if (p.code == PendIdle || p.stage != Stage::Held || !WaitShown()) {
        Timers().Conteggio.setEnabled(false);
        return;
    }
    SayWait(p.code, heldText());
}

void OnProbeTimeout()
{
    Timers().Sonda.setEnabled(false);
    // The one probe within its time-out, whatever the clock says (tests
    // tick the timer by hand).
    LineRecord& record = TheLine().record;
    std::vector<quint64> late;
    for (const LineRecord::Request& r : record.Requests())
        if (r.IsProbe() && !r.answered && !r.overdue)
            late.push_back(r.id);
    for (quint64 id : late)
        record.TimedOut(id);
    PumpLine();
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
// one on).
std::vector<QByteArray> unsentFrames()
{
    std::vector<QByteArray> frames;
    QByteArray queue = S.CommandQueue;
    if (Pending().stage != Stage::Held) {
        const qsizetype head = queue.indexOf(kEtx);
        if (head < 0)
            return frames;
        queue.remove(0, head + 1);
    }
    for (qsizetype etx; (etx = queue.indexOf(kEtx)) >= 0; queue.remove(0, etx + 1)) {
        const QByteArray frame = queue.left(etx + 1);
        if (isWriteFrame(frame))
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
    const bool readBack =
        request && readBackUnanswered(request->id, cause == WriteCut::OutOfStep ? DoubtCause::OutOfStep : DoubtCause::NoAnswer);
    if (readBack) {
        // Its failure says that the ECU is read back: nothing before it
        // comes back once settled.
        LineState::Checking& c = TheLine().checking[code];
        c.window = OwnerOf(code);
        c.before.clear();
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
    if (readBackStage() == ReadBack::Stage::Reading) {
        LineState& line = TheLine();
        Timers().TimeOutComandi.setEnabled(false);
        ActOn(line.readBack.TimedOut(line.record, LineNow()));
        PumpLine();
        return;
    }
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
    const std::vector<QByteArray> frames = unsentFrames();
    if (!frames.empty())
        TheLine().record.Cut(p.run, frames);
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
    const ReadBack::Stage stage = readBackStage();
    return (S.PendingCommand != PendIdle && Pending().stage == Stage::Ending) || stage == ReadBack::Stage::Proving ||
           stage == ReadBack::Stage::Voided;
}

void OnQuietLine()
{
    Timers().Quiete.setEnabled(false);
    const ReadBack::Stage stage = readBackStage();
    if (stage == ReadBack::Stage::Proving || stage == ReadBack::Stage::Voided) {
        LineState& line = TheLine();
        ActOn(line.readBack.Quiet(line.record, LineNow()));
        PumpLine();
        return;
    }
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
