#include "ecu/LeggoIn.h"

#include "core/Shared.h"
#include "core/Tavo.h"
#include "core/Timers.h"
#include "core/Widgets.h"
#include "core/Windows.h"
#include "ecu/BlockTransfer.h"
#include "ecu/Decoder.h"
#include "platform/System.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
void enableMainWindow(bool enabled)
{
    if (Tavo* main = MainWindow())
        main->setEnabled(enabled);
}
} // namespace

// No parent: a child of the main window would be disabled with it.
LeggoIn::LeggoIn(QWidget* parent) : QDialog(parent)
{
    RegisterWindow(this, "LeggoIn");
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setModal(false);
    setWindowTitle(Txt(320));

    Segnalazione = new QLabel(this);
    Segnalazione->setObjectName("Segnalazione");
    Segnalazione->setTextFormat(Qt::PlainText);
    Segnalazione->setAlignment(Qt::AlignCenter);
    QPalette pal = Segnalazione->palette();
    pal.setColor(QPalette::WindowText, Qt::red);
    Segnalazione->setPalette(pal);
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

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Segnalazione);
    layout->addWidget(Esci, 0, Qt::AlignHCenter);

    if (Tavo* main = MainWindow()) {
        adjustSize();
        move(main->geometry().center() - rect().center());
    }
    enableMainWindow(false);
}

LeggoIn::~LeggoIn()
{
    // A window unloaded when a new readout started is deleted later: the
    // new readout's window keeps the main window disabled.
    for (QWidget* w : OpenWindows())
        if (w != this && qobject_cast<LeggoIn*>(w))
            return;
    enableMainWindow(true);
}

void LeggoIn::Esci_Click()
{
    enableMainWindow(true);
    UnloadWindow(this);
}

void LeggoIn::closeEvent(QCloseEvent* event)
{
    // No close box: while the readout runs the window stays and the main
    // window stays disabled; afterwards a close from outside is an unload.
    if (S.PendingCommand == PendInitialRead) {
        event->ignore();
        return;
    }
    enableMainWindow(true);
    event->accept();
    UnloadWindow(this);
}

void LeggoIn::keyPressEvent(QKeyEvent* event)
{
    // Esc acts as the OK button once a failure has shown it; before that it
    // must not hide the window while the main window waits disabled.
    if (event->key() == Qt::Key_Escape) {
        if (Esci->isVisible() && Esci->isEnabled())
            Esci_Click();
        return;
    }
    QDialog::keyPressEvent(event);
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
        enableMainWindow(true); // nothing left to wait on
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
    // The engine deletes the old image and writes the new one under the
    // same name the decoder reads.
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
    return hooks;
}

void EndInitialReadout()
{
    SetBusyCursor(false);
    S.PendingCommand = PendIdle;
    S.InitialReadoutDue = false;
    Timers().TimeOutComandi.setEnabled(false);

    const bool decoded = DecodeEepromImage();
    LeggoIn* w = FindWindow<LeggoIn>();

    // The family decides first: a light ECU is refused even when its image
    // could not be decoded completely. From now on the frame cutter drops
    // its frames.
    if (S.EcuFamily == 1 && !S.EditionZed) {
        showFailure(w, 354);
        return;
    }
    if (!decoded) {
        showFailure(w, 238);
        return;
    }
    enableMainWindow(true);
    Timers().TimeOutDati.setEnabled(true);
    if (w)
        UnloadWindow(w);
}
