/*
 * Holds the two read-out windows that show the values stored by the self-calibration procedures.
 * Each constructor builds its panel with the shared window look, status line and exit button,
 * disables the window, and starts an operation with a queue of read frames. Each 'l' reply of that
 * operation goes through showStep to ShowReadStep with its position in the queue. After the last
 * reply, readDone ends the operation and enables the window again. If the window has gone,
 * showStep ends the operation and stops the sequence.
 */
#include "settings/CalibrationReadouts.h"

#include "core/Commands.h"
#include "core/PendingCodes.h"
#include "core/Replies.h"
#include "core/Sequence.h"
#include "core/SharedProcs.h"
#include "core/Vb.h"
#include "core/Widgets.h"
#include "core/Windows.h"
#include "settings/CalibrationTexts.h"

#include <QLabel>
#include <QPushButton>

namespace {

// Byte `index` of a read payload (two hex digits a byte); `count` bytes
// from there, the first the high one.
int bytesAt(const QByteArray& payload, int index, int count = 1)
{
    // Worked example: for payload "01A3", bytesAt(p, 0, 2) gives 0x01 * 256 + 0xA3 = 419. A pair
    // of digits that is not hex, or lies past the payload's end (mid gives an empty array), counts
    // as 0.
    int value = 0;
    for (int i = 0; i < count; ++i) {
        bool ok = false;
        const int b = payload.mid(2 * (index + i), 2).toInt(&ok, 16);
        value = value * 256 + (ok ? b : 0);
    }
    return value;
}

// A number as the read-outs show it: "#0", right-aligned in 8.
QString number(double value)
{
    return vb::RightAlign(vb::FormatInt(value), 8);
}

// A code given to its text procedure as its decimal value.
QString code(int value)
{
    return QString::number(value);
}

void windowLook(TavoDialog* w, int caption, int width, int height)
{
    // A title bar without system buttons, the close box refused and a modal, fixed size: Esci or
    // Escape is the only way out.
    w->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    w->SetCloseBox(TavoDialog::CloseBox::Never);
    w->setModal(true);
    w->setWindowTitle(Txt(caption));
    w->setFixedSize(Tw(width), Tw(height));
    w->setAutoFillBackground(true);
    QPalette p = w->palette();
    p.setColor(QPalette::Window, Qt::white);
    w->setPalette(p);
}

QPushButton* exitButton(TavoDialog* w, int left, int top)
{
    auto* b = new QPushButton(w);
    b->setObjectName("Esci");
    b->setToolTip(QStringLiteral("ESC"));
    b->setAutoDefault(false);
    SetButtonFaces(b, 103, 104);
    Place(b, left, top, 1095, 375);
    w->MapKey(Qt::Key_Escape, b);
    return b;
}

void statusLine(TavoDialog* w, int left, int top, int width)
{
    // Segnalazione exists only after this call, so it must precede the Place and font changes.
    w->CreateStatusLabel();
    Place(w->Segnalazione, left, top, width, 375);
    QFont bold = w->Segnalazione->font();
    bold.setBold(true);
    w->Segnalazione->setFont(bold);
}

template <class W> SequenceStep showStep(int index, const QByteArray& frame)
{
    W* w = FindWindow<W>();
    if (!w) {
        EndOperation(true); // nothing left to show, nothing more to ask
        // Stop keeps later replies of the queue from reaching a window that no longer exists.
        return SequenceStep::Stop;
    }
    w->ShowReadStep(index, ReplyPayload(frame));
    return SequenceStep::Next;
}

template <class W> void readDone()
{
    // The operation ends before the window is enabled, so the buttons come back only once no read
    // is pending.
    EndOperation(true);
    if (W* w = FindWindow<W>())
        w->setEnabled(true);
}

} // namespace

// ---------------------------------------------------------------- queues

QByteArray FirstAcquisitionReadQueue()
{
    // Frame order is step order: the i-th reply reaches ShowReadStep as step i. Each frame's last
    // number (3, 2, 4, 1) equals the bytes its step reads.
    return CommandFrame('L', 17, 3) + CommandFrame('L', 50, 2) + CommandFrame('L', 32, 4) + CommandFrame('L', 4, 1);
}

QByteArray ManualSettingReadQueue()
{
    // The last numbers here (1, 1, 2, 1, 2, 2) likewise match the bytes that
    // ManTarOff::ShowReadStep reads at steps 0 to 5.
    return CommandFrame('L', 113, 1) + CommandFrame('L', 118, 1) + CommandFrame('L', 58, 2) + CommandFrame('L', 2, 1)
           + CommandFrame('L', 6, 2) + CommandFrame('L', 16, 2);
}

// ---------------------------------------------------------------- AutoTarOff

AutoTarOff::AutoTarOff(QWidget* parent) : TavoDialog(Name, parent)
{
    windowLook(this, 240, 5505, 4485);
    AcquiredValueBoxes boxes;
    BuildAcquiredValueBoxes(this, {{{120, 120, 2775, 1455}, {3000, 120, 2415, 1455}, {120, 1680, 2775, 1455},
                                    {3000, 1680, 2415, 1455}}},
                            boxes);
    // The panel's widgets are owned by their Qt parents; only the pointers are copied into the
    // members.
    BoxTar = boxes.BoxTar;
    LabTarati = boxes.LabTarati;
    TPSTar = boxes.TPSTar;
    GiriTar = boxes.GiriTar;
    LambdaTar = boxes.LambdaTar;
    MotorinoTar = boxes.MotorinoTar;
    statusLine(this, 120, 3360, 5295);
    Esci = exitButton(this, 2160, 3960);
    connect(Esci, &QPushButton::clicked, this, [this] { Esci_Click(); });

    // Stays disabled until readDone, so the exit cannot be pressed while replies are still
    // expected.
    setEnabled(false);
    StartOperation(PendFirstAcqRead, FirstAcquisitionReadQueue(), true);
}

void AutoTarOff::ShowReadStep(int step, const QByteArray& p)
{
    // The T.P.S. values are shown as stored, whatever their direction.
    switch (step) {
    case 0:
        // Byte 0 is a code: a stored 0x01 gives code "1", which TextNormalInverted turns into its
        // text.
        TPSTar[2]->setText(TextNormalInverted(code(bytesAt(p, 0))));
        TPSTar[0]->setText(number(bytesAt(p, 1)));
        TPSTar[1]->setText(number(bytesAt(p, 2)));
        break;
    case 1:
        // Two bytes, high first, form one number.
        GiriTar[0]->setText(number(bytesAt(p, 0, 2)));
        break;
    case 2:
        LambdaTar[2]->setText(TextLambdaRange(code(bytesAt(p, 0))));
        LambdaTar[3]->setText(TextLambdaType(code(bytesAt(p, 1))));
        LambdaTar[0]->setText(number(bytesAt(p, 2)));
        LambdaTar[1]->setText(number(bytesAt(p, 3)));
        break;
    case 3:
        MotorinoTar[0]->setText(number(bytesAt(p, 0)));
        break;
    default:
        break;
    }
}

void AutoTarOff::Esci_Click()
{
    UnloadWindow(this);
}

// ---------------------------------------------------------------- ManTarOff

ManTarOff::ManTarOff(QWidget* parent) : TavoDialog(Name, parent)
{
    windowLook(this, 286, 4935, 6990);
    ManualValueBox box;
    BuildManualValueBox(this, 120, 120, Qt::white, Qt::black, box);
    BoxTa = box.BoxTa;
    LabTarati = box.LabTarati;
    DatiTar = box.DatiTar;
    statusLine(this, 120, 5880, 4695);
    Esci = exitButton(this, 1920, 6480);
    connect(Esci, &QPushButton::clicked, this, [this] { Esci_Click(); });

    setEnabled(false);
    StartOperation(PendManualRead, ManualSettingReadQueue(), true);
}

void ManTarOff::ShowReadStep(int step, const QByteArray& p)
{
    switch (step) {
    case 0:
    case 1:
        DatiTar[step]->setText(number(bytesAt(p, 0)));
        break;
    case 2:
        DatiTar[2]->setText(number(bytesAt(p, 0, 2)));
        break;
    case 3:
        DatiTar[3]->setText(TextRelay(code(bytesAt(p, 0))));
        break;
    case 4:
        // The stored two-byte value is divided by 120 before display, e.g. 600 shows as 5.
        DatiTar[4]->setText(number(bytesAt(p, 0, 2) / 120.0));
        break;
    case 5:
        DatiTar[5]->setText(TextAnalogOnOff(code(bytesAt(p, 0))));
        // One reply fills two labels: byte 0 gives the T.P.S. kind and byte 1 gives its direction.
        DatiTar[6]->setText(TextNormalInverted(code(bytesAt(p, 1))));
        break;
    default:
        break;
    }
}

void ManTarOff::Esci_Click()
{
    UnloadWindow(this);
}

// ---------------------------------------------------------------- openers and replies

void OpenCalibrationReadout(int index)
{
    // Any index other than 0 or 1 opens nothing.
    TavoDialog* w = nullptr;
    if (index == 0)
        w = new AutoTarOff();
    else if (index == 1)
        w = new ManTarOff();
    if (w)
        OpenModal(w, w->windowTitle());
}

void RegisterReadoutCases()
{
    // Each pending code is tied to replies with letter 'l' and to the window type its template
    // instances look up.
    RegisterSequence(PendFirstAcqRead, 'l', {.step = showStep<AutoTarOff>, .done = readDone<AutoTarOff>});
    RegisterSequence(PendManualRead, 'l', {.step = showStep<ManTarOff>, .done = readDone<ManTarOff>});
}
