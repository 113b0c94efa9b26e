#include "ecu/LeggoIn.h"

#include "core/Replies.h"
#include "core/SharedApp.h"
#include "core/SharedEcu.h"
#include "core/SharedLink.h"
#include "core/SharedProcs.h"
#include "core/Ui.h"
#include "core/Timers.h"
#include "core/Widgets.h"
#include "core/Windows.h"
#include "ecu/BlockTransfer.h"
#include "ecu/Decoder.h"
#include "platform/Files.h"
#include "platform/System.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <utility>

SHARED_STATE(SharedApp, SharedLink, SharedEcu);

// No parent: a child of the main window would be disabled with it.
LeggoIn::LeggoIn(QWidget* parent) : TavoDialog(Name, parent)
{
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setModal(false);
    setWindowTitle(Txt(320));

    CreateStatusLabel();
    QFont bold = Segnalazione->font();
    bold.setBold(true);
    Segnalazione->setFont(bold);
    Segnalazione->setMinimumWidth(Tw(5400));
    Segnalazione->setWordWrap(true);

    Esci = new QPushButton(QStringLiteral("OK"), this);
    Esci->setObjectName("Esci");
    Esci->setVisible(false);
    Esci->setEnabled(false);
    connect(Esci, &QPushButton::clicked, this, [this] { Esci_Click(); });
    // Esc acts as the OK button once a failure has shown it; before that it
    // must not hide the window while the main window waits disabled.
    MapKey(Qt::Key_Escape, [this] {
        if (Esci->isVisible() && Esci->isEnabled())
            Esci_Click();
        return true;
    });

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Segnalazione);
    layout->addWidget(Esci, 0, Qt::AlignHCenter);

    if (QWidget* main = MainWindowWidget()) {
        adjustSize();
        move(main->geometry().center() - rect().center());
    }
    EnableMainWindow(false);
}

LeggoIn::~LeggoIn()
{
    // A window unloaded when a new readout started is deleted later: the
    // new readout's window keeps the main window disabled.
    for (QWidget* w : OpenWindows())
        if (w != this && qobject_cast<LeggoIn*>(w))
            return;
    EnableMainWindow(true);
}

void LeggoIn::Esci_Click()
{
    EnableMainWindow(true);
    UnloadWindow(this);
}

void LeggoIn::CloseRequested()
{
    // No close box while the readout runs (the base refuses it then): the
    // main window stays disabled; afterwards a close from outside is an unload.
    EnableMainWindow(true);
    UnloadWindow(this);
}

void LeggoIn::OperationInterrupted(int, int textId)
{
    // The image file a failed write stopped at, with the cause, on the
    // next line.
    if (const int error = std::exchange(ScratchError, 0))
        SayText(Txt(textId) + "\n"
                + TextWithFittedPath(Segnalazione, "%1", BlockReadImagePath(PendInitialRead), error));
    else
        Say(textId);
    Esci->setEnabled(true);
    Esci->setVisible(true);
}

// ---------------------------------------------------------------- the readout

namespace {
QString progressText(int address)
{
    return Txt(321) + QString::number(address) + ")";
}

// A failure stays on screen until its OK button.
void showFailure(LeggoIn* w, int textId)
{
    Beep();
    if (!w) {
        EnableMainWindow(true); // nothing left to wait on
        return;
    }
    w->Segnalazione->setText(Txt(textId));
    w->Esci->setEnabled(true);
    w->Esci->setVisible(true);
}
} // namespace

void StartInitialReadout()
{
    auto* progress = new LeggoIn();
    progress->show();
    progress->Segnalazione->setText(progressText(0));
    // The engine writes the new image whole under the name the decoder
    // reads, once its last block has come.
    StartBlockRead(PendInitialRead, InitialReadoutHooks());
}

BlockTransferHooks InitialReadoutHooks()
{
    BlockTransferHooks hooks;
    hooks.progress = [](int address) {
        if (LeggoIn* w = FindWindow<LeggoIn>())
            w->Segnalazione->setText(progressText(address));
    };
    hooks.complete = [] { EndInitialReadout(); };
    hooks.writeFailed = [](int fileError) {
        if (LeggoIn* w = FindWindow<LeggoIn>())
            w->ScratchError = fileError;
    };
    return hooks;
}

void EndInitialReadout()
{
    // Ended through the engine as every operation is; the data time-out is
    // set below, as the readout's outcome decides.
    EndOperation(false);
    S.InitialReadoutDue = false;

    const bool decoded = DecodeEepromImage();
    LeggoIn* w = FindWindow<LeggoIn>();

    // The family decides first: a light ECU is refused even when its image
    // could not be decoded completely. From now on the frame cutter drops
    // its frames.
    if (S.EcuFamily == 1 && !S.EditionZed) {
        // The data time-out still watches the line, so that unplugging this
        // ECU resets the link and the next ECU is read.
        Timers().TimeOutDati.setEnabled(true);
        showFailure(w, 354);
        return;
    }
    if (!decoded) {
        showFailure(w, 238);
        return;
    }
    EnableMainWindow(true);
    Timers().TimeOutDati.setEnabled(true);
    if (w)
        UnloadWindow(w);
}
