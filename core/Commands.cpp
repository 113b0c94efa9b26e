#include "core/Commands.h"

#include "core/Dialog.h"
#include "core/FrameCutter.h"
#include "core/LineSink.h"
#include "core/Operations.h"
#include "core/Serial.h"
#include "core/Shared.h"
#include "core/Timers.h"
#include "core/Ui.h"
#include "platform/CommControl.h"
#include "platform/System.h"

#include <QDebug>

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
    SendStep(QueueHead(S.CommandQueue));
    return true;
}

void SendStep(const QByteArray& frame)
{
    Timers().TimeOutComandi.setInterval(kCommandTimeoutMs);
    Transmit(frame);
    Timers().TimeOutComandi.setEnabled(true);
}

void OnCommandTimeout()
{
    Timers().TimeOutComandi.setEnabled(false);
    SetBusyCursor(false);

    const int code = S.PendingCommand;
    if (const Operation* found = FindOperation(code)) {
        const Operation row = *found; // the steps below may replace the table's rows
        if (!row.before || row.before()) {
            if (row.failBeeps)
                Beep();
            if (TavoDialog* owner = FindDialog(row.owner))
                owner->OperationInterrupted(code, row.failText);
            RestoreDataTimeout(row.dataTimeout);
            if (row.after)
                row.after();
        }
    }
    S.PendingCommand = PendIdle;
}

void OnLinkLost()
{
    Timers().TimeOutDati.setEnabled(false);
    S.PendingCommand = PendIdle;
    S.LiveDataSeen = false;
    S.RxBuffer.clear();
    S.InitialReadoutDue = true;
    S.EcuVariant = -1;
    S.EcuIdCode.clear();
    // A refused light-family ECU is forgotten too: the next ECU is read.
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

void DiscardInput()
{
    Telefono().setInBufferCount(0);
}
