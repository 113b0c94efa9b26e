#include "core/Commands.h"

#include "core/Dialog.h"
#include "core/FrameCutter.h"
#include "core/Line.h"
#include "core/LineSink.h"
#include "core/Messaggio.h"
#include "core/Operations.h"
#include "core/ReadBack.h"
#include "core/Replies.h"
#include "core/Serial.h"
#include "core/SharedApp.h"
#include "core/SharedEcu.h"
#include "core/SharedLink.h"
#include "core/SharedProcs.h"
#include "core/Timers.h"
#include "core/Ui.h"
#include "core/WaitStatus.h"
#include "core/Windows.h"
#include "platform/CommControl.h"
#include "platform/System.h"

#include <QApplication>
#include <QDebug>
#include <QElapsedTimer>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <optional>
#include <utility>

SHARED_STATE(SharedApp, SharedLink, SharedEcu);

LineState& TheLine()
{
    static LineState line;
    return line;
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
    return ++TheLine().lastRun;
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
constexpr char kStx = 0x02;
constexpr char kEtx = 0x03;

QByteArray ThreeDigits(int value)
{
    return ("000" + QByteArray::number(value)).right(3);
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
constexpr int kWaitingForLineText = 894; // with the seconds it may still take

QString heldText()
{
    LineState& line = TheLine();
    const qint64 now = LineNow();
    if (ReadBackHasLine() || (ReadBackWaiting() && line.sent == 0 && !ReadBackHeldUntil(now)))
        return Txt(kCheckingText);
    const std::optional<qint64> until = line.record.HeldUntil(LineRecord::ReplyLetter(line.held), now);
    const qint64 seconds = until ? std::max<qint64>(1, (*until - now + 999) / 1000) : 1;
    return Txt(kWaitingForLineText).arg(seconds);
}

// Said once the starter's own texts are shown (they follow StartOperation),
// and only while the frame is still held.
void sayHeld()
{
    QTimer::singleShot(0, DeferredOwner(), [code = S.PendingCommand, run = TheLine().run] {
        const LineState& line = TheLine();
        if (line.stage != Stage::Held || line.run != run || S.PendingCommand != code)
            return;
        SayWait(code, heldText());
    });
}

// ---- the send path

// The pending operation's request timers stop. The command time-out is the
// read-back's while one has the line (an operation then has none on it).
void stopRequestTimers()
{
    auto& t = Timers();
    if (!ReadBackHasLine())
        t.TimeOutComandi.setEnabled(false);
    t.Attesa.setEnabled(false);
}

// The pending operation's frame goes on the line, with its command time-out
// (a copy: it may be the held frame, which goes now).
void putOnLine(QByteArray frame)
{
    LineState& line = TheLine();
    line.request = line.record.Sent(frame, S.PendingCommand, line.run, LineNow());
    line.stage = Stage::OnLine;
    line.held.clear();
    ++line.sent;
    auto& t = Timers();
    t.TimeOutComandi.setEnabled(false);
    t.TimeOutComandi.setInterval(kCommandTimeoutMs);
    t.Attesa.setEnabled(false);
    t.Attesa.setInterval(kAnswerWaitMs);
    TransmitFrame(frame);
    t.TimeOutComandi.setEnabled(true);
    t.Attesa.setEnabled(true);
}

// What may still be held waits for the next window end that frees it: the
// late-reply timer is armed for it. While the line owes a reply and nothing
// waits, it is armed for the last such window, after which nothing is owed.
void armLateReplyWait()
{
    LineState& line = TheLine();
    const qint64 now = LineNow();
    std::optional<qint64> due;
    if (line.stage == Stage::Held && !ReadBackHasLine())
        due = line.record.HeldUntil(LineRecord::ReplyLetter(line.held), now);
    if (!due && !ReadBackHasLine())
        due = ReadBackHeldUntil(now);
    if (!due && line.record.Owes(now))
        for (const LineRecord::Request& r : line.record.Requests())
            if (!r.answered)
                due = std::max(due.value_or(r.WindowEnd()), r.WindowEnd());
    AppTimer& wait = Timers().Assestamento;
    if (!due) {
        line.armedFor = -1;
        wait.setEnabled(false);
        return;
    }
    if (line.armedFor == *due && wait.enabled())
        return;
    line.armedFor = *due;
    wait.setEnabled(false);
    wait.setInterval(static_cast<int>(std::max<qint64>(1, *due - now)));
    wait.setEnabled(true);
}

// The operation's end, whatever ended it: nothing of it waits any more.
void clearStage()
{
    LineState& line = TheLine();
    line.stage = Stage::None;
    line.request = 0;
    line.held.clear();
    line.end = {};
    Timers().Quiete.setEnabled(false);
}

} // namespace

void EndStage()
{
    stopRequestTimers();
    EndWait();
    clearStage();
}

void PumpLine()
{
    LineState& line = TheLine();
    const qint64 now = LineNow();
    line.record.Expire(now);
    // A read-back of writes in doubt goes first, while no operation is
    // under way; one that waits for its letter lets the operation go.
    const bool underWay = line.stage == Stage::OnLine || line.stage == Stage::Ending ||
                          (line.stage == Stage::Held && line.sent > 0);
    if (!underWay && !ReadBackHasLine())
        StartReadBack();
    if (line.stage == Stage::Held && !ReadBackHasLine()) {
        const bool readBackFirst = ReadBackWaiting() && line.sent == 0 && !ReadBackHeldUntil(now);
        if (!readBackFirst && !line.record.HeldUntil(LineRecord::ReplyLetter(line.held), now)) {
            // It goes out: its windows now say that its answer is waited
            // for, until it comes.
            if (!!WaitShown())
                SayWait(S.PendingCommand, Txt(kWaitingForAnswerText));
            putOnLine(line.held);
        } else if (!!WaitShown()) {
            SayWait(S.PendingCommand, heldText());
        }
    }
    armLateReplyWait();
}

QByteArray CommandFrame(char letter, int address, int count, const QByteArray& hexData)
{
    QByteArray frame;
    frame += kStx;
    frame += letter;
    frame += ThreeDigits(address);
    frame += ThreeDigits(count);
    frame += hexData.toUpper();
    frame += kEtx;
    return frame;
}

int CommandField(const QByteArray& frame, int at)
{
    if (at < 0 || frame.size() < at + 3)
        return -1;
    int value = 0;
    for (int i = at; i < at + 3; ++i) {
        const char c = frame.at(i);
        if (c < '0' || c > '9')
            return -1;
        value = value * 10 + (c - '0');
    }
    return value;
}

QByteArray QueueHead(const QByteArray& queue)
{
    const qsizetype etx = queue.indexOf(kEtx);
    return etx < 0 ? queue : queue.left(etx + 1);
}

bool StartOperation(int code, const QByteArray& frames, bool frameSequence)
{
    const Operation* row = FindOperation(code);
    if (!row) {
        qWarning("StartOperation: code %d has no row in the operation table", code);
        return false;
    }
    LineState& line = TheLine();
    auto& t = Timers();
    // An operation still pending is taken over (the stepper reset during a
    // refresh): its request stays in the record, and its reply is taken for
    // it when it comes.
    clearStage();
    stopRequestTimers();
    EndWait();
    NoteStartStatus(code);
    // The programming's identification write goes on with the blocks' count.
    const bool continues = code == PendProgramIdent && S.PendingCommand == PendProgram;
    if (!continues)
        line.accepted = 0;
    line.run = NewRun();
    line.sent = 0;
    S.CommandQueue = frames;
    if (frameSequence) {
        S.SequenceStep = -1;
        S.SequenceStep2 = -1;
    }
    if (!row->keepsDataTimeout)
        t.TimeOutDati.setEnabled(false);
    S.PendingCommand = code;
    SetBusyCursor(true);
    if (row->discardsInput)
        DiscardInput();
    // The first frame goes now, or waits (see SendStep).
    line.stage = Stage::Held;
    line.held = QueueHead(S.CommandQueue);
    PumpLine();
    if (line.stage == Stage::Held)
        sayHeld();
    return true;
}

void SendStep(const QByteArray& frame)
{
    LineState& line = TheLine();
    line.stage = Stage::Held;
    line.held = frame;
    PumpLine();
    if (line.stage == Stage::Held)
        SayWait(S.PendingCommand, heldText());
}

bool FirstFrameHeld()
{
    const LineState& line = TheLine();
    return S.PendingCommand != PendIdle && line.stage == Stage::Held && line.sent == 0;
}

bool LineOwesReply()
{
    return TheLine().record.Owes(LineNow());
}

void OnLateReplyWait()
{
    LineState& line = TheLine();
    Timers().Assestamento.setEnabled(false);
    // The window it was armed for has ended, whatever the clock says (tests
    // tick the timer by hand); the request on the line ends by its own
    // command time-out, which always comes first.
    const quint64 onLine = ReadBackHasLine()                                             ? ReadBackRequest()
                           : S.PendingCommand != PendIdle && line.stage == Stage::OnLine ? line.request
                                                                                         : 0;
    line.record.Expire(std::max(LineNow(), line.armedFor), onLine);
    line.armedFor = -1;
    PumpLine();
}

void OnAnswerWait()
{
    Timers().Attesa.setEnabled(false);
    const LineState& line = TheLine();
    if (line.stage == Stage::OnLine && S.PendingCommand != PendIdle)
        SayWait(S.PendingCommand, Txt(kWaitingForAnswerText));
}

void AnswerWaitOver()
{
    Timers().Attesa.setEnabled(false);
    EndWait();
}

void ResetCommandEngine()
{
    TheLine() = {};
    ResetWaitStatus();
    ResetReadBack();
}

bool GiveUpHeldOperation()
{
    const int code = S.PendingCommand;
    const Operation* found = FindOperation(code);
    if (!FirstFrameHeld() || !found || found->runsByItself)
        return false;
    const Operation row = *found;
    const bool write = isWriteFrame(TheLine().held);
    stopRequestTimers();
    SetBusyCursor(false);
    EndWait();
    clearStage();
    S.PendingCommand = PendIdle;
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

// The pending operation ends without a usable reply to its request on the
// line (`cause`: none came, or its replies were out of step); that request
// stays in the record, awaiting its reply. A single write says that it may
// or may not have been written; a write of several frames that it may be
// only partly done. The frame of a single write or of a store of values is
// read back, so that its window shows what the ECU holds (a cut block of the
// memory's is told to be programmed again: its read would change nothing).
// An operation whose frame was still held sent nothing of it.
void failUnanswered(WriteCut cause)
{
    stopRequestTimers();
    SetBusyCursor(false);
    LineState& line = TheLine();
    const int code = S.PendingCommand;
    const LineRecord::Request* found = line.stage == Stage::OnLine ? line.record.Find(line.request) : nullptr;
    const std::optional<LineRecord::Request> request = found ? std::optional(*found) : std::nullopt;
    const bool write = request && request->IsWrite();
    EndWait();
    const Operation* row = FindOperation(code);
    int text = row ? row->failText : 0;
    if (row && write && row->unsureWriteText)
        text = cause == WriteCut::OutOfStep ? (row->outOfStepText ? row->outOfStepText : kOutOfStepWriteText)
                                            : row->unsureWriteText;
    if (row && write && (row->unsureWriteText || row->partWrite == PartWrite::Values) &&
        line.record.DoubtOne(request->id, LineNow()))
        QueueReadBack({*request}, DoubtCause::NoAnswer);
    FailAsItsRowSays(code, text);
    if (line.sent > 0)
        TellCutWrite(code, cause);
    clearStage();
    S.PendingCommand = PendIdle;
    PumpLine();
}
} // namespace

void OnCommandTimeout()
{
    if (ReadBackHasLine()) {
        ReadBackTimedOut();
        PumpLine();
        return;
    }
    if (TheLine().stage == Stage::Ending)
        return; // every reply came: its end waits for the quiet line
    failUnanswered(WriteCut::NoAnswer);
}

void FailOutOfStep()
{
    failUnanswered(WriteCut::OutOfStep);
}

void FailAnsweredOperation()
{
    stopRequestTimers();
    SetBusyCursor(false);
    const int code = S.PendingCommand;
    EndWait();
    clearStage();
    const Operation* row = FindOperation(code);
    FailAsItsRowSays(code, row ? row->failText : 0);
    S.PendingCommand = PendIdle;
    PumpLine();
}

void NoteStrayReply(const QByteArray& frame)
{
    if (frame.size() < 2)
        return;
    const char letter = frame.at(1);
    LineState& line = TheLine();
    const qint64 now = LineNow();
    const std::vector<LineRecord::Request> doubted = line.record.Doubt(letter, now);
    // A read of the pending operation answered with that letter may have
    // taken another request's reply: its data is not proved the ECU's.
    const bool underWay = S.PendingCommand != PendIdle && (line.stage == Stage::OnLine || line.stage == Stage::Ending);
    const bool readsOfLetter = (letter == 'l' || letter == 'r') && line.record.Answered(line.run, letter);
    if (!doubted.empty()) {
        // Each window whose write is in doubt says so until the read-back
        // has settled it (the one still under way says it at its end).
        std::vector<int> told;
        for (const LineRecord::Request& r : doubted) {
            if (std::find(told.begin(), told.end(), r.code) != told.end() || (r.run == line.run && underWay))
                continue;
            told.push_back(r.code);
            if (TavoDialog* owner = OwnerOf(r.code); owner && !WindowGoing(owner))
                owner->OperationInDoubt(r.code, kCheckingText);
        }
        QueueReadBack(doubted, DoubtCause::LaterReply);
    }
    if (underWay && readsOfLetter) {
        FailOutOfStep();
        return;
    }
    PumpLine();
}

void EndOnQuietLine(std::function<void()> end)
{
    stopRequestTimers();
    LineState& line = TheLine();
    EndWait();
    line.stage = Stage::Ending;
    line.end = std::move(end);
    AppTimer& quiet = Timers().Quiete;
    quiet.setEnabled(false);
    quiet.setInterval(kQuietLineMs);
    quiet.setEnabled(true);
}

bool AwaitingQuietLine()
{
    return S.PendingCommand != PendIdle && TheLine().stage == Stage::Ending;
}

void OnQuietLine()
{
    Timers().Quiete.setEnabled(false);
    LineState& line = TheLine();
    if (!AwaitingQuietLine()) {
        line.end = {};
        return;
    }
    const std::function<void()> end = std::exchange(line.end, {});
    if (end)
        end();
    else
        EndOperation(false);
    PumpLine();
}

void OnLinkLost()
{
    // The operation on the line ends through its window, as at its
    // time-out, before the windows close; one that sent nothing yet is
    // given up.
    // What waited to be read back is told unknown: the ECU is read afresh.
    AbortReadBack();
    const int code = S.PendingCommand;
    LineState& line = TheLine();
    if (!(FirstFrameHeld() && GiveUpHeldOperation())) {
        EndWait();
        if (const Operation* row = FindOperation(code)) {
            stopRequestTimers();
            SetBusyCursor(false);
            FailAsItsRowSays(code, row->failText);
            if (line.sent > 0)
                TellCutWrite(code, WriteCut::LinkLost);
        }
    }
    clearStage();
    stopRequestTimers();
    Timers().TimeOutDati.setEnabled(false);
    S.PendingCommand = PendIdle;
    // A reply the ECU still owed is no longer waited for (one that came
    // after all is a stray); the writes it answered stay watched till their
    // windows end, so that a later reply still puts them in doubt (the
    // identification write resets the link on its success).
    AbortReadBack();
    line.record.ForgetAwaiting();
    line.armedFor = -1;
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
    // What waited to be read back cannot be now: the ECU runs its procedure.
    AbortReadBack();
    const int code = S.PendingCommand;
    if (code == PendIdle) {
        S.CommandQueue.clear();
        PumpLine();
        return;
    }
    SetBusyCursor(false);
    EndWait();
    if (line.sent > 0)
        TellCutWrite(code, WriteCut::SelfCalibration);
    clearStage();
    S.PendingCommand = PendIdle;
    S.CommandQueue.clear();
    PumpLine();
}

void DiscardInput()
{
    Telefono().setInBufferCount(0);
}
