#include "core/Commands.h"

#include "core/Dialog.h"
#include "core/FrameCutter.h"
#include "core/LineSink.h"
#include "core/Messaggio.h"
#include "core/Operations.h"
#include "core/Replies.h"
#include "core/Serial.h"
#include "core/SharedApp.h"
#include "core/SharedEcu.h"
#include "core/SharedLink.h"
#include "core/SharedProcs.h"
#include "core/Timers.h"
#include "core/Ui.h"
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

#include <utility>

SHARED_STATE(SharedApp, SharedLink, SharedEcu);

namespace {
constexpr char kStx = 0x02;
constexpr char kEtx = 0x03;

QByteArray ThreeDigits(int value)
{
    return ("000" + QByteArray::number(value)).right(3);
}

// The one way a frame reaches the line: the serial control's output when the
// port is open (with the port closed nothing is sent and the operation runs
// into its time-out), or the test sink.
void Transmit(const QByteArray& frame)
{
    if (const auto& sink = CurrentLineSink()) {
        sink(frame);
        return;
    }
    CommControl& port = Telefono();
    if (port.PortOpen())
        port.Output(frame);
}

void RestoreDataTimeout(DataTimeoutAfter rule)
{
    Timers().TimeOutDati.setEnabled(rule == DataTimeoutAfter::On || S.LiveDataSeen);
}

// The operation whose answer has come, and its end, while the line must
// stay quiet before that end runs: for kQuietLineMs (Quiete), or until the
// request's command time-out (TimeOutComandi).
struct QuietHold {
    int code = PendIdle;
    bool untilRequestTimeout = false;
    std::function<void()> end;
};
// It holds only while its operation is the pending one: whatever ends that
// operation otherwise (a link loss, a self-calibration, the program's
// reset) leaves it void.
QuietHold& quietHold()
{
    static QuietHold hold;
    return hold;
}

void dropQuietHold()
{
    quietHold() = {};
    Timers().Quiete.setEnabled(false);
}

// The status lines that say what the operation waits for (its first frame
// held for the line to settle, its answer held until its request's
// time-out): the owner's, and that of a window of its open over it (the
// cell editor over its viewer), each with what it is to say once the wait
// is over: what the starter said when it started the operation, or
// nothing, never a text left from before.
constexpr int kWaitingForLineText = 857;
constexpr int kWaitingForAnswerText = 882;
struct HeldStatus {
    QPointer<TavoDialog> window;
    QString after;
};
std::vector<HeldStatus>& heldStatus()
{
    static std::vector<HeldStatus> held;
    return held;
}

// The owner's status as the operation starts, to tell afterwards whether
// its starter said something of it.
struct StartStatus {
    QPointer<TavoDialog> window;
    int said = 0;
    QString text;
};
StartStatus& startStatus()
{
    static StartStatus start;
    return start;
}

TavoDialog* ownerOf(int code)
{
    const Operation* row = FindOperation(code);
    return row ? FindDialog(row->owner) : nullptr;
}

// The window of the owner's open over it that the technician looks at.
TavoDialog* windowOverOwner(TavoDialog* owner)
{
    QWidget* active = QApplication::activeModalWidget() ? QApplication::activeModalWidget() : QApplication::activeWindow();
    auto* top = qobject_cast<TavoDialog*>(active);
    if (!top || top == owner || !owner || WindowGoing(top))
        return nullptr;
    for (QWidget* p = top->parentWidget(); p; p = p->parentWidget())
        if (p == owner)
            return top;
    return nullptr;
}

// The owner (and the window over it) says `text` while the wait lasts.
// What each is to say after it is what the starter said (a wait already
// on show keeps what it had).
void sayWaitStatus(int code, int text)
{
    TavoDialog* owner = ownerOf(code);
    if (!owner || !owner->Segnalazione || WindowGoing(owner))
        return;
    if (heldStatus().empty()) {
        const StartStatus start = std::exchange(startStatus(), {});
        const QString now = owner->Segnalazione->text();
        const bool spoke = start.window != owner || owner->SaidCount() != start.said || now != start.text;
        heldStatus().push_back({owner, spoke ? now : QString()});
        if (TavoDialog* over = windowOverOwner(owner); over && over->Segnalazione)
            heldStatus().push_back({over, QString()});
    }
    for (const HeldStatus& h : heldStatus())
        if (h.window && h.window->Segnalazione && !WindowGoing(h.window))
            h.window->Say(text);
}

// Said once the starter's own texts are shown (they follow StartOperation),
// and only while the frame is still held.
void showHeldStatus()
{
    QTimer::singleShot(0, DeferredOwner(), [code = S.PendingCommand] {
        if (!S.FirstFrameHeld || S.PendingCommand != code)
            return;
        sayWaitStatus(code, kWaitingForLineText);
    });
}

// The wait is over (the frame goes out and its answer has come, or the
// operation ends): each window says what the operation's start said,
// unless it has said something else meanwhile.
void endHeldStatus()
{
    startStatus() = {};
    const std::vector<HeldStatus> held = std::exchange(heldStatus(), {});
    for (const HeldStatus& h : held) {
        if (!h.window || !h.window->Segnalazione)
            continue;
        const QString shown = h.window->Segnalazione->text();
        if (shown == Txt(kWaitingForLineText) || shown == Txt(kWaitingForAnswerText))
            h.window->SayText(h.after);
    }
}

// ---- the last operation that ended on an answer
//
// Replies carry no address: an answer taken as final is put in doubt by a
// reply that comes after it while no request waits for one, or that finds
// the next operation's replies out of step, as long as it may still be the
// answer to that operation's last request (it comes within the request's
// command time-out and the late-reply wait).
qint64 lineNow()
{
    if (TestClock::Running())
        return TestClock::Now();
    static QElapsedTimer clock;
    if (!clock.isValid())
        clock.start();
    return clock.elapsed();
}

qint64& lastRequestAt()
{
    static qint64 at = 0;
    return at;
}

struct AnsweredOperation {
    int code = PendIdle;
    qint64 requestAt = 0;
    char replyLetter = 0; // the letter of its request's reply
    std::function<void()> undo;
};
AnsweredOperation& lastAnswered()
{
    static AnsweredOperation answered;
    return answered;
}

// The reply to the frame on the line may still come: the next operation's
// first frame waits for it, or for the line to be free of replies for longer
// than a late reply can be.
void markLineUnsure()
{
    auto& t = Timers();
    S.LineUnsure = true;
    S.LineOwesReply = true;
    S.LineSettled = false;
    t.Assestamento.setEnabled(false);
    t.Assestamento.setInterval(kLateReplyMs);
    t.Assestamento.setEnabled(true);
}

bool isWriteFrame(const QByteArray& frame)
{
    return frame.size() > 1 && (frame.at(1) == 'I' || frame.at(1) == 'W');
}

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

// The last operation that ended on an answer is put in doubt, when the reply
// just seen may have been that answer's request's own: what its case made of
// the answer is undone (a value shown or filed as written is no longer), and
// the technician is told that it may or may not be written, on its window's
// status line and in a box, as the result he saw has changed. Once only.
// `letter`: the reply's, when it is known (0: any reply).
void doubtLastAnswer(char letter = 0)
{
    if (letter && letter != lastAnswered().replyLetter)
        return; // it cannot answer that request (and a later one may)
    AnsweredOperation answered = std::exchange(lastAnswered(), {});
    if (answered.code == PendIdle || lineNow() - answered.requestAt > kCommandTimeoutMs + kLateReplyMs)
        return;
    const Operation* found = FindOperation(answered.code);
    if (!found || !found->unsureWriteText)
        return; // only a single write's result can be in doubt
    const int code = answered.code;
    const int text = found->outOfStepText ? found->outOfStepText : kOutOfStepWriteText;
    const char* ownerName = found->owner;
    if (answered.undo)
        answered.undo();
    TavoDialog* owner = FindDialog(ownerName);
    if (owner && !WindowGoing(owner))
        owner->OperationInDoubt(code, text);
    if (S.MainClosing)
        return;
    // The box beeps as it shows (Tell): once for the status line and the box.
    QTimer::singleShot(0, DeferredOwner(), [message = Txt(text)] {
        if (!S.MainClosing)
            Tell(message, Icon::Exclamation);
    });
}
} // namespace

void NoteOperationAnswered(int code)
{
    // A single write is remembered. A read leaves the write remembered
    // before it: its replies' letters cannot answer that write (one that
    // came during the read failed it). Any other write forgets it.
    const Operation* row = FindOperation(code);
    const QByteArray head = QueueHead(S.CommandQueue);
    const bool writes = !row || row->unsureWriteText || row->partWrite != PartWrite::None || isWriteFrame(head);
    if (row && row->unsureWriteText && isWriteFrame(head))
        lastAnswered() = {code, lastRequestAt(), char(head.at(1) + ('a' - 'A')), {}};
    else if (writes)
        lastAnswered() = {};
}

void SetAnswerUndo(std::function<void()> undo)
{
    if (lastAnswered().code != PendIdle)
        lastAnswered().undo = std::move(undo);
}

void ResetCommandEngine()
{
    quietHold() = {};
    heldStatus().clear();
    startStatus() = {};
    lastAnswered() = {};
    lastRequestAt() = 0;
}

QString CutWriteText(int code, WriteCut cause)
{
    const Operation* row = FindOperation(code);
    if (!row)
        return {};
    // Nothing was written while no write frame was accepted and none is on
    // the line (a store cut at its first read, say).
    if (S.WriteAcks == 0 && !isWriteFrame(QueueHead(S.CommandQueue)))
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
    auto& t = Timers();
    dropQuietHold();
    endHeldStatus();
    if (TavoDialog* owner = FindDialog(row->owner); owner && owner->Segnalazione)
        startStatus() = {owner, owner->SaidCount(), owner->Segnalazione->text()};
    // The programming's identification write goes on with the blocks' count.
    if (!(code == PendProgramIdent && S.PendingCommand == PendProgram))
        S.WriteAcks = 0;
    S.CommandQueue = frames;
    if (frameSequence) {
        S.SequenceStep = -1;
        S.SequenceStep2 = -1;
    }
    if (!row->keepsDataTimeout)
        t.TimeOutDati.setEnabled(false);
    // An operation that takes over from one still on the line (the stepper
    // reset during a refresh) will see that one's reply first.
    TakenOverOperation() = S.PendingCommand;
    S.PendingCommand = code;
    S.FirstFrameHeld = false;
    SetBusyCursor(true);
    if (S.LineUnsure) {
        // A reply of the operation that timed out may still come: nothing of
        // what waits is used, and the first frame goes out only once the
        // line has settled.
        DiscardInput();
        DiscardWaitingReplies();
        if (!S.LineSettled) {
            S.FirstFrameHeld = true;
            if (!t.Assestamento.enabled()) {
                t.Assestamento.setInterval(kLateReplyMs);
                t.Assestamento.setEnabled(true);
            }
            // A line that never settles ends as a reply that never comes.
            t.TimeOutComandi.setEnabled(false);
            t.TimeOutComandi.setInterval(kLateReplyMs + kCommandTimeoutMs);
            t.TimeOutComandi.setEnabled(true);
            showHeldStatus();
            return true;
        }
        S.LineUnsure = false;
    } else if (row->discardsInput) {
        DiscardInput();
    }
    SendStep(QueueHead(S.CommandQueue));
    return true;
}

void OnLineSettled()
{
    auto& t = Timers();
    t.Assestamento.setEnabled(false);
    S.LineSettled = true;
    // No reply came for as long as a late reply can be (a reply coming
    // meanwhile shortens the wait to kLineSettleMs): none is owed any more
    // (a reply later still cannot be told from the next answer).
    if (t.Assestamento.interval() == kLateReplyMs)
        S.LineOwesReply = false;
    if (!S.FirstFrameHeld)
        return;
    S.FirstFrameHeld = false;
    if (S.PendingCommand == PendIdle) {
        // The operation ended meanwhile (link loss, self-calibration).
        endHeldStatus();
        return;
    }
    // Its first frame goes out: the windows now say that its answer is
    // waited for, until it is final.
    sayWaitStatus(S.PendingCommand, kWaitingForAnswerText);
    S.LineUnsure = false;
    DiscardInput();
    DiscardWaitingReplies();
    t.TimeOutComandi.setEnabled(false);
    SendStep(QueueHead(S.CommandQueue)); // starts the command time-out
}

void NoteStrayReply(char letter)
{
    // A reply no request waits for may be the last answered operation's own
    // (its answer was line noise or an earlier request's reply): its result
    // is in doubt. Whatever it was, the line is out of step: the next answer
    // waits for its request's time-out, and the next first frame until the
    // line has been free of replies a little while.
    doubtLastAnswer(letter);
    auto& t = Timers();
    S.LineUnsure = true;
    S.LineOwesReply = true;
    S.LineSettled = false;
    t.Assestamento.setEnabled(false);
    t.Assestamento.setInterval(kLineSettleMs);
    t.Assestamento.setEnabled(true);
}

bool GiveUpHeldOperation()
{
    const int code = S.PendingCommand;
    const Operation* found = FindOperation(code);
    if (!S.FirstFrameHeld || !found || found->runsByItself)
        return false;
    const Operation row = *found;
    const bool write = isWriteFrame(QueueHead(S.CommandQueue));
    Timers().TimeOutComandi.setEnabled(false);
    SetBusyCursor(false);
    S.FirstFrameHeld = false;
    endHeldStatus();
    dropQuietHold();
    // Nothing went out: the line goes on settling for the next operation.
    S.PendingCommand = PendIdle;
    S.CommandQueue.clear();
    if (TavoDialog* owner = FindDialog(row.owner))
        owner->OperationInterrupted(code, write ? kGivenUpWriteText : kGivenUpReadText);
    RestoreDataTimeout(row.dataTimeout);
    return true;
}

void SendStep(const QByteArray& frame)
{
    lastRequestAt() = lineNow();
    Timers().TimeOutComandi.setInterval(kCommandTimeoutMs);
    Transmit(frame);
    Timers().TimeOutComandi.setEnabled(true);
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

// The pending operation ends without a usable reply to the frame on the line
// (`cause`: none came, or one out of step): that frame's reply may still
// come, so the line is unsure; a write says that it may or may not have
// been written, a write of several frames that it may be only partly done.
// An operation whose first frame was still held sent nothing.
void failUnanswered(WriteCut cause)
{
    Timers().TimeOutComandi.setEnabled(false);
    SetBusyCursor(false);

    const int code = S.PendingCommand;
    const bool held = S.FirstFrameHeld;
    S.FirstFrameHeld = false;
    endHeldStatus();
    dropQuietHold();
    const Operation* row = FindOperation(code);
    if (!held) {
        // Replies out of step: the one left over may be the answer the last
        // operation took. Either way that operation is no longer the last.
        if (cause == WriteCut::OutOfStep)
            doubtLastAnswer();
        lastAnswered() = {};
    }
    if (row && !held)
        markLineUnsure();
    int text = row ? row->failText : 0;
    if (row && !held && row->unsureWriteText && isWriteFrame(QueueHead(S.CommandQueue)))
        text = cause == WriteCut::OutOfStep ? (row->outOfStepText ? row->outOfStepText : kOutOfStepWriteText)
                                            : row->unsureWriteText;
    FailAsItsRowSays(code, text);
    if (!held)
        TellCutWrite(code, cause);
    S.PendingCommand = PendIdle;
}
} // namespace

namespace {
// The held answer's wait is over: it ends its operation (`end`), unless a
// reply came in the last moment and still waits to be cut. An answer that
// became final only at its request's whole command time-out
// (`wholeTimeout`) does not prove that the request's own reply came: the
// line goes on owing it, and the next operation's first frame waits for it
// as after a time-out. (The next frames of the same operation do not: its
// end, once the line stays quiet after its last reply, finds them out of
// step should they be.)
void endHeldAnswer(bool wholeTimeout)
{
    if (ReplyWaiting(S.RxBuffer)) {
        FailOutOfStep();
        return;
    }
    const int code = S.PendingCommand;
    endHeldStatus();
    const std::function<void()> end = std::move(quietHold().end);
    quietHold() = {};
    if (end)
        end();
    else
        EndOperation(false);
    if (!wholeTimeout)
        return;
    if (S.PendingCommand == PendIdle)
        markLineUnsure();
    else if (S.PendingCommand == code)
        S.LineOwesReply = false;
    else
        S.LineOwesReply = true; // an operation its end started has its frame out: its answers wait
}
} // namespace

void AnswerWaitOver()
{
    endHeldStatus();
}

void OnCommandTimeout()
{
    if (AwaitingRequestTimeout()) {
        // The answer's request has had its whole time: no other reply to it
        // can come now, and the line owes nothing any more.
        Timers().TimeOutComandi.setEnabled(false);
        endHeldAnswer(true);
        return;
    }
    failUnanswered(WriteCut::NoAnswer);
}

void FailOutOfStep()
{
    failUnanswered(WriteCut::OutOfStep);
}

void FailAnsweredOperation()
{
    Timers().TimeOutComandi.setEnabled(false);
    SetBusyCursor(false);
    const int code = S.PendingCommand;
    S.FirstFrameHeld = false;
    endHeldStatus();
    dropQuietHold();
    const Operation* row = FindOperation(code);
    NoteOperationAnswered(code);
    FailAsItsRowSays(code, row ? row->failText : 0);
    S.PendingCommand = PendIdle;
}

void EndOnQuietLine(std::function<void()> end)
{
    Timers().TimeOutComandi.setEnabled(false);
    if (ReplyWaiting(S.RxBuffer)) {
        FailOutOfStep();
        return;
    }
    endHeldStatus();
    quietHold() = {S.PendingCommand, false, std::move(end)};
    AppTimer& quiet = Timers().Quiete;
    quiet.setEnabled(false);
    quiet.setInterval(kQuietLineMs);
    quiet.setEnabled(true);
}

void EndAtRequestTimeout(std::function<void()> end)
{
    if (ReplyWaiting(S.RxBuffer)) {
        FailOutOfStep();
        return;
    }
    Timers().Quiete.setEnabled(false);
    quietHold() = {S.PendingCommand, true, std::move(end)};
    // Its windows say what the program waits for.
    sayWaitStatus(S.PendingCommand, kWaitingForAnswerText);
    // The request's own command time-out, started when it went out, ends
    // the wait; should it have been stopped, the wait is a whole one.
    AppTimer& timeout = Timers().TimeOutComandi;
    if (!timeout.enabled()) {
        timeout.setInterval(kCommandTimeoutMs);
        timeout.setEnabled(true);
    }
}

bool AwaitingQuietLine()
{
    return quietHold().code != PendIdle && quietHold().code == S.PendingCommand;
}

bool AwaitingRequestTimeout()
{
    return AwaitingQuietLine() && quietHold().untilRequestTimeout;
}

void OnQuietLine()
{
    Timers().Quiete.setEnabled(false);
    if (!AwaitingQuietLine() || AwaitingRequestTimeout()) {
        quietHold() = {}; // the operation ended meanwhile (link loss, self-calibration)
        return;
    }
    endHeldAnswer(false);
}

void OnLinkLost()
{
    // The operation on the line ends through its window, as at its
    // time-out, before the windows close; one whose first frame was still
    // held never sent anything, and is given up.
    const int code = S.PendingCommand;
    const bool held = S.FirstFrameHeld;
    if (!(held && GiveUpHeldOperation())) {
        S.FirstFrameHeld = false;
        endHeldStatus();
        dropQuietHold();
        if (const Operation* row = FindOperation(code)) {
            Timers().TimeOutComandi.setEnabled(false);
            SetBusyCursor(false);
            FailAsItsRowSays(code, row->failText);
            if (!held)
                TellCutWrite(code, WriteCut::LinkLost);
        }
    }
    Timers().TimeOutDati.setEnabled(false);
    S.PendingCommand = PendIdle;
    // The ECU fell silent (or its device went) and is read afresh: a reply it
    // still owed is no longer waited for. (One that came after all would
    // fail the readout with its text, as replies out of step do.)
    S.LineUnsure = false;
    S.LineSettled = false;
    S.LineOwesReply = false;
    lastAnswered() = {};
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

void AbandonForSelfCalibration()
{
    Timers().TimeOutComandi.setEnabled(false);
    const int code = S.PendingCommand;
    if (code == PendIdle) {
        S.CommandQueue.clear();
        return;
    }
    const bool held = S.FirstFrameHeld;
    SetBusyCursor(false);
    S.FirstFrameHeld = false;
    endHeldStatus();
    dropQuietHold();
    if (!held) {
        markLineUnsure();
        TellCutWrite(code, WriteCut::SelfCalibration);
    }
    S.PendingCommand = PendIdle;
    S.CommandQueue.clear();
}

void DiscardInput()
{
    Telefono().setInBufferCount(0);
}
