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
#include "core/Timers.h"
#include "core/Ui.h"
#include "core/Windows.h"
#include "platform/CommControl.h"
#include "platform/System.h"

#include <QApplication>
#include <QDebug>
#include <QTimer>
#include <QWidget>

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

// The operation whose last reply has come, and its end, while the line must
// stay quiet before that end runs.
struct QuietHold {
    int code = PendIdle;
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

// What the technician must hear of a write that was cut off.
int CutOffWriteNotice(int code)
{
    switch (code) {
    case PendProgram:
    case PendProgramIdent:
    case PendInitialise:
        return kPartlyWrittenText;
    case PendTuneStore:
    case PendSetStore:
    case PendSetReset:
    case PendSetDefault:
        return kPartlyStoredText;
    default:
        return 0;
    }
}

// The writes that put the same values into the ECU.
int WriteKind(int code)
{
    if (code == PendProgramIdent)
        return PendProgram;
    if (code == PendSetReset || code == PendSetDefault)
        return PendSetStore;
    return code;
}

// The kind of the write the pending notice tells of.
int& cutWriteKind()
{
    static int kind = PendIdle;
    return kind;
}

// A write cut off (its time-out, replies out of step, a link loss) is told
// once the main window is back.
void rememberCutWrite(int code)
{
    if (const int notice = CutOffWriteNotice(code)) {
        S.LinkLossNotice = notice;
        cutWriteKind() = WriteKind(code);
    }
}
} // namespace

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
    // The write cut off before is done again, its window still open: its
    // own end tells now, and the notice of the cut no longer holds.
    if (S.LinkLossNotice && CutOffWriteNotice(code) && WriteKind(code) == cutWriteKind())
        S.LinkLossNotice = 0;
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
        // line has been free of replies for the settling time.
        DiscardInput();
        DiscardWaitingReplies();
        if (!S.LineSettled) {
            S.FirstFrameHeld = true;
            if (!t.Assestamento.enabled()) {
                t.Assestamento.setInterval(kLineSettleMs);
                t.Assestamento.setEnabled(true);
            }
            // A line that never settles ends as a reply that never comes.
            t.TimeOutComandi.setInterval(kCommandTimeoutMs);
            t.TimeOutComandi.setEnabled(true);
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
    if (!S.FirstFrameHeld)
        return;
    S.FirstFrameHeld = false;
    if (S.PendingCommand == PendIdle)
        return; // the operation ended meanwhile (link loss, self-calibration)
    S.LineUnsure = false;
    DiscardInput();
    DiscardWaitingReplies();
    SendStep(QueueHead(S.CommandQueue)); // restarts the command time-out
}

void NoteStrayReply()
{
    if (!S.LineUnsure)
        return;
    auto& t = Timers();
    S.LineSettled = false;
    t.Assestamento.setEnabled(false);
    t.Assestamento.setInterval(kLineSettleMs);
    t.Assestamento.setEnabled(true);
}

void SendStep(const QByteArray& frame)
{
    Timers().TimeOutComandi.setInterval(kCommandTimeoutMs);
    Transmit(frame);
    Timers().TimeOutComandi.setEnabled(true);
}

namespace {
// The pending operation fails as its row says: beep, its window told (its
// failure steps), the data time-out set.
void FailAsItsRowSays(int code)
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
        owner->OperationInterrupted(code, row.failText);
    RestoreDataTimeout(row.dataTimeout);
    if (row.after)
        row.after();
}
} // namespace

namespace {
// The pending operation fails as at its time-out; with `cutOff`, a write it
// ends is told as one the line cut off.
void failPending(bool cutOff)
{
    Timers().TimeOutComandi.setEnabled(false);
    SetBusyCursor(false);

    const int code = S.PendingCommand;
    S.FirstFrameHeld = false;
    dropQuietHold();
    if (FindOperation(code)) {
        // A reply may still come for the frame that got none.
        S.LineUnsure = true;
        NoteStrayReply();
    }
    FailAsItsRowSays(code);
    // A write that got no usable answer may have reached the ECU in part: it
    // is told as a write a link loss cut off, once the main window is back.
    if (cutOff)
        rememberCutWrite(code);
    S.PendingCommand = PendIdle;
}
} // namespace

void OnCommandTimeout()
{
    failPending(true);
}

void FailAnsweredOperation()
{
    failPending(false);
}

void EndOnQuietLine(std::function<void()> end)
{
    Timers().TimeOutComandi.setEnabled(false);
    if (ReplyWaiting(S.RxBuffer)) {
        FailOutOfStep();
        return;
    }
    quietHold() = {S.PendingCommand, std::move(end)};
    AppTimer& quiet = Timers().Quiete;
    quiet.setEnabled(false);
    quiet.setInterval(kQuietLineMs);
    quiet.setEnabled(true);
}

bool AwaitingQuietLine()
{
    return quietHold().code != PendIdle && quietHold().code == S.PendingCommand;
}

void OnQuietLine()
{
    Timers().Quiete.setEnabled(false);
    if (!AwaitingQuietLine()) {
        quietHold() = {}; // the operation ended meanwhile (link loss, self-calibration)
        return;
    }
    // A reply that came in the last moment still waits to be cut.
    if (ReplyWaiting(S.RxBuffer)) {
        FailOutOfStep();
        return;
    }
    const std::function<void()> end = std::move(quietHold().end);
    quietHold() = {};
    if (end)
        end();
    else
        EndOperation(false);
}

void FailOutOfStep()
{
    OnCommandTimeout();
}

void OnLinkLost()
{
    // The operation on the line ends through its window, as at its
    // time-out, before the windows close.
    const int code = S.PendingCommand;
    S.FirstFrameHeld = false;
    dropQuietHold();
    if (FindOperation(code)) {
        Timers().TimeOutComandi.setEnabled(false);
        SetBusyCursor(false);
        FailAsItsRowSays(code);
        rememberCutWrite(code);
    }
    Timers().TimeOutDati.setEnabled(false);
    S.PendingCommand = PendIdle;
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

void ShowLinkLossNotice()
{
    if (!S.LinkLossNotice || S.MainClosing || QApplication::activeModalWidget())
        return;
    const QWidget* main = MainWindowWidget();
    if (!main || !main->isVisible() || !main->isEnabled())
        return;
    const int notice = S.LinkLossNotice;
    S.LinkLossNotice = 0;
    // Told out of the tick, so that the line is served while the box shows.
    QTimer::singleShot(0, DeferredOwner(), [notice] {
        if (!S.MainClosing)
            Tell(notice, Icon::Exclamation);
    });
}

void DiscardInput()
{
    Telefono().setInBufferCount(0);
}
