#include "core/Commands.h"

#include "core/FrameCutter.h"
#include "core/LineSink.h"
#include "core/Serial.h"
#include "core/Shared.h"
#include "core/Tavo.h"
#include "core/Timers.h"
#include "core/Windows.h"
#include "ecu/Ident.h"
#include "live/Live.h"
#include "platform/CommControl.h"
#include "platform/System.h"

#include <QTimer>
#include <QVariant>

namespace {
constexpr char kStx = 0x02;
constexpr char kEtx = 0x03;

QByteArray ThreeDigits(int value)
{
    return ("000" + QByteArray::number(value)).right(3);
}

// ---- what the time-out does to the windows that wait. The windows are
// found by their registered names and their controls by object name, so the
// table works for every window that exists and skips those that do not.

void Say(QWidget* window, int textId)
{
    if (QObject* label = FindControl(window, "Segnalazione"))
        label->setProperty("text", Txt(textId));
}

void SetControl(QWidget* window, const QString& name, const char* property, bool value)
{
    if (QObject* control = FindControl(window, name))
        control->setProperty(property, value);
}

void EnableWindow(QWidget* window)
{
    if (window)
        window->setEnabled(true);
}

// A window's refresh timer: a QTimer child, or any control with an
// "enabled" property standing for it.
void StopTimer(QWidget* window, const QString& name)
{
    QObject* control = FindControl(window, name);
    if (auto* timer = qobject_cast<QTimer*>(control))
        timer->stop();
    else if (control)
        control->setProperty("enabled", false);
}

void DataTimeoutRestored()
{
    Timers().TimeOutDati.setEnabled(S.LiveDataSeen);
}

void DataTimeoutOn()
{
    Timers().TimeOutDati.setEnabled(true);
}

// Text in a window, the window enabled, the data time-out restored: the
// common row of the table.
void Interrupted(const char* windowName, int textId)
{
    Beep();
    QWidget* w = FindWindowByName(windowName);
    Say(w, textId);
    EnableWindow(w);
    DataTimeoutRestored();
}

void ViewerReadInterrupted(const char* viewer, int textId)
{
    Beep();
    QWidget* w = FindWindowByName(viewer);
    Say(w, textId);
    for (const char* control : {"MenuP(0)", "CartellaEE", "TipoVis"})
        SetControl(w, control, "enabled", true);
    DataTimeoutRestored();
}

void EditorWriteInterrupted(const char* viewer)
{
    Beep();
    Say(FindWindowByName(viewer), 232);
    UnloadWindow(FindWindowByName("ModDati"));
    DataTimeoutRestored();
}

void TuningWindowInterrupted(int textId, bool enable)
{
    Beep();
    if (enable)
        DataTimeoutOn();
    QWidget* w = FindWindowByName("MessaP");
    if (textId)
        Say(w, textId);
    if (enable) {
        if (textId)
            SetControl(w, "Esci", "enabled", true);
        else
            SetControl(w, QStringLiteral("MP1(%1)").arg(S.TuningPage), "enabled", true);
        EnableWindow(w);
    }
    StopTimer(w, "LeggoTPS");
    if (!enable)
        DataTimeoutRestored();
}

void SettingsWindowInterrupted(int textId)
{
    Beep();
    QWidget* w = FindWindowByName("Imposta");
    if (textId) {
        Say(w, textId);
        SetControl(w, "Esci", "enabled", true);
    }
    EnableWindow(w);
    DataTimeoutRestored();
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

void StartOperation(int code, const QByteArray& frames, bool frameSequence)
{
    auto& t = Timers();
    S.CommandQueue = frames;
    if (frameSequence) {
        S.SequenceStep = -1;
        S.SequenceStep2 = -1;
    }
    if (code != PendViewerEepromWrite && code != PendViewerRamWrite && code != PendViewerRamRead)
        t.TimeOutDati.setEnabled(false);
    S.PendingCommand = code;
    SetBusyCursor(true);
    t.TimeOutComandi.setInterval(kCommandTimeoutMs);
    if (code == PendViewerEepromRead || code == PendViewerRamRead || code == PendInitialRead)
        DiscardInput();
    PutOnLine(QueueHead(S.CommandQueue));
    t.TimeOutComandi.setEnabled(true);
}

void OnCommandTimeout()
{
    Timers().TimeOutComandi.setEnabled(false);
    SetBusyCursor(false);

    switch (S.PendingCommand) {
    case PendViewerEepromRead:
        ViewerReadInterrupted("LeggoEEPROM", 238);
        break;
    case PendViewerEepromWrite:
        EditorWriteInterrupted("LeggoEEPROM");
        break;
    case PendViewerRamRead:
        ViewerReadInterrupted("LeggoRAM", 572);
        break;
    case PendViewerRamWrite:
        EditorWriteInterrupted("LeggoRAM");
        break;
    case PendInitialRead:
        S.InitialReadoutDue = false;
        if (S.SpecialMode == -1) {
            Beep();
            QWidget* w = FindWindowByName("LeggoIn");
            Say(w, 230);
            SetControl(w, "Esci", "enabled", true);
            SetControl(w, "Esci", "visible", true);
            DataTimeoutRestored();
        }
        break;
    case PendTuneLoad:
        TuningWindowInterrupted(231, true);
        break;
    case PendSetLoad:
        SettingsWindowInterrupted(231);
        break;
    case PendTpsMin:
        SettingsWindowInterrupted(317);
        break;
    case PendFaultRead:
        Interrupted("Anomalie", 231);
        break;
    case PendFaultClear:
        Interrupted("Anomalie", 232);
        break;
    case PendArchiveRead:
        Interrupted("Infile", 233);
        break;
    case PendProgram:
    case PendProgramIdent:
        Interrupted("Programma", 234);
        break;
    case PendInitialise: {
        Beep();
        QWidget* w = FindWindowByName("InEEPROM");
        Say(w, 235);
        SetControl(w, "TastoSI", "enabled", false);
        EnableWindow(w);
        DataTimeoutRestored();
        break;
    }
    case PendTuneApply:
    case PendTuneApplyInitial:
    case PendTuneStepperReset:
    case PendTuneStore:
    case PendTuneRestore:
        TuningWindowInterrupted(0, true);
        break;
    case PendSetStore:
    case PendSetReset:
    case PendSetDefault:
        SettingsWindowInterrupted(0);
        break;
    case PendTuneRefresh:
        TuningWindowInterrupted(231, false);
        break;
    case PendIdentRead: {
        Beep();
        QWidget* w = FindWindowByName("Ident");
        EnableWindow(w);
        Say(w, 231);
        DataTimeoutRestored();
        break;
    }
    case PendIdentWrite:
        // The ECU may hold part of the new code: the window tells of the
        // failure and the link is reset so that the ECU is read again.
        Beep();
        EnableWindow(FindWindowByName("Ident"));
        DataTimeoutRestored();
        IdentWriteFailed();
        break;
    case PendFirstAcqRead:
        Interrupted("AutoTarOff", 236);
        break;
    case PendManualRead:
        Interrupted("ManTarOff", 237);
        break;
    default:
        break;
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
    if (Tavo* w = MainWindow())
        w->setEnabled(true);
    CloseSideWindows();
    ResetGraphs();
    UpdateRxIndicator(2);
}

void PutOnLine(const QByteArray& frame)
{
    if (const auto& sink = CurrentLineSink()) {
        sink(frame);
        return;
    }
    CommControl& port = Telefono();
    if (port.PortOpen())
        port.Output(frame);
}

void DiscardInput()
{
    Telefono().setInBufferCount(0);
}
