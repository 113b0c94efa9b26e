/*
 * Confirms and runs an EEPROM initialisation from a modal window. The first button only arms the
 * confirmation, trading places with the confirm button, which disables the window and starts the
 * block write. The hooks built for that write look the window up each time they fire and pass it
 * progress addresses, completion, refusal and a later settlement. Completion, refusal and
 * interruption all end in endWrite, which says a result text and gives the window back to the
 * technician.
 */
#include "ecu/InEEPROM.h"

#include "core/Look.h"
#include "core/Replies.h"
#include "core/SharedProcs.h"
#include "core/Widgets.h"
#include "core/Windows.h"
#include "ecu/BlockTransfer.h"
#include "ecu/EepromArchive.h"
#include "platform/System.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Text 457 followed by the decimal address and a closing parenthesis; TastoSI_Click shows it for
// address 0 before the first block goes out.
QString progressText(int address)
{
    return Txt(457) + QString::number(address) + ")";
}

void makeWarning(QLabel* label)
{
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    QFont bold = label->font();
    bold.setBold(true);
    label->setFont(bold);
    look::PaintWarning(label);
}

// No hook holds the window: a window closed during the write is simply skipped, and only
// completion then still ends the operation itself.
BlockTransferHooks initialiseHooks()
{
    BlockTransferHooks hooks;
    hooks.progress = [](int address) {
        if (InEEPROM* w = FindWindow<InEEPROM>())
            w->WriteProgress(address);
    };
    hooks.complete = [] {
        if (InEEPROM* w = FindWindow<InEEPROM>())
            w->WriteComplete();
        else
            EndOperation(false);
    };
    hooks.refused = [] {
        if (InEEPROM* w = FindWindow<InEEPROM>())
            w->WriteRefused();
    };
    hooks.settled = [](bool whole, bool latest) {
        // An initialising started since holds its own result.
        if (InEEPROM* w = FindWindow<InEEPROM>(); w && latest)
            w->WriteSettled(whole);
    };
    return hooks;
}

} // namespace

InEEPROM::InEEPROM(QWidget* parent) : TavoDialog(Name, parent)
{
    setModal(true);

    MessaggioSel = new QLabel(this);
    MessaggioSel->setObjectName("MessaggioSel");
    makeWarning(MessaggioSel);
    MessaggioSel->setMinimumWidth(Tw(5400));

    Inizializza = new QPushButton(this);
    Inizializza->setObjectName("Inizializza");
    Inizializza->setToolTip("F1");
    TastoSI = new QPushButton(this);
    TastoSI->setObjectName("TastoSI");
    TastoSI->setToolTip("F5");
    TastoSI->setEnabled(false);
    TastoSI->setVisible(false);
    Esci = new QPushButton(this);
    Esci->setObjectName("Esci");
    Esci->setToolTip("ESC");
    for (QPushButton* b : {Inizializza, TastoSI, Esci})
        b->setAutoDefault(false);
    connect(Inizializza, &QPushButton::clicked, this, [this] { Inizializza_Click(); });
    connect(TastoSI, &QPushButton::clicked, this, [this] { TastoSI_Click(); });
    connect(Esci, &QPushButton::clicked, this, [this] { Esci_Click(); });
    // F1 arms the confirmation whatever the first button shows: after an
    // initialisation it is the only way to arm it again.
    MapKey(Qt::Key_F1, [this] {
        Inizializza_Click();
        return true;
    });
    MapKey(Qt::Key_F5, TastoSI);
    MapKey(Qt::Key_Escape, Esci);

    CreateStatusLabel();
    makeWarning(Segnalazione);
    // Room on one line for the link's longest wait, a late reply's with its
    // seconds, in the bold of the warnings.
    const QFontMetrics bold(Segnalazione->font());
    Segnalazione->setMinimumWidth(bold.horizontalAdvance(Txt(894).arg(15)) + bold.averageCharWidth());

    auto* buttons = new QHBoxLayout();
    buttons->addStretch();
    buttons->addWidget(Inizializza); // TastoSI takes its place
    buttons->addWidget(TastoSI);
    buttons->addWidget(Esci);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(MessaggioSel);
    layout->addWidget(Segnalazione);
    layout->addLayout(buttons);

    // Load.
    MessaggioSel->setText(Txt(323));
    SetButtonFaces(Inizializza, 115, 116);
    SetButtonFaces(TastoSI, 119, 120);
    SetButtonFaces(Esci, 103, 104);
}

void InEEPROM::Inizializza_Click()
{
    MessaggioSel->setText(Txt(324));
    // Inizializza is hidden and disabled here, and nothing shown brings it back.
    TastoSI->setEnabled(true);
    TastoSI->setVisible(true);
    Inizializza->setEnabled(false);
    Inizializza->setVisible(false);
}

// The window stays disabled until one of the ending paths reaches endWrite.
void InEEPROM::TastoSI_Click()
{
    SayText(progressText(0));
    setEnabled(false);
    StartInitialise(initialiseHooks());
}

void InEEPROM::WriteProgress(int address)
{
    SayText(progressText(address));
}

// After any ending TastoSI is disabled but left visible, and Inizializza stays hidden, so F1 alone
// can arm a new confirmation.
void InEEPROM::endWrite(int textId)
{
    Say(textId);
    TastoSI->setEnabled(false);
    setEnabled(true);
}

// Only completion calls EndOperation here; WriteRefused and OperationInterrupted leave it alone.
void InEEPROM::WriteComplete()
{
    EndOperation(false);
    Beep();
    endWrite(458);
}

void InEEPROM::WriteRefused()
{
    endWrite(459);
}

// `whole` picks 458, the completion text, or 459, the refusal text, for the status line alone; the
// buttons are left as they are.
void InEEPROM::WriteSettled(bool whole)
{
    // An initialising started since says its own texts.
    if (Going() || OwnOperationPending())
        return;
    Say(whole ? 458 : 459);
}

// The first argument is not used; the status line shows the text the interruption supplies.
void InEEPROM::OperationInterrupted(int, int textId)
{
    endWrite(textId);
}

void InEEPROM::Esci_Click()
{
    UnloadWindow(this);
}

// Each call builds a new window, so it always opens unarmed, showing text 323 and the Inizializza
// button.
void OpenInitialising(const QString& caption)
{
    OpenModal(new InEEPROM(), caption);
}
