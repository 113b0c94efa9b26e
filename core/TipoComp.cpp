/*
 * A modal dialog offering two radio choices whose index is the computer class. The constructor
 * builds the dialog and checks the choice that matches S.ComputerClass. Each click keeps the
 * checked index in selection_. Only Salva_Click copies that index into S.ComputerClass and
 * TAVO.INI before closing, while Esci_Click closes without storing anything.
 */
#include "core/TipoComp.h"

#include "core/Messaggio.h"
#include "core/Profile.h"
#include "core/SharedApp.h"
#include "core/SharedProcs.h"
#include "core/Widgets.h"
#include "core/Windows.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QVBoxLayout>

SHARED_STATE(SharedApp);

TipoComp::TipoComp(QWidget* parent) : TavoDialog(Name, parent)
{
    // With no close box and a title bar carrying no buttons of its own, Salva (F1) and Esci (ESC)
    // are the way out.
    SetCloseBox(CloseBox::Never);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setModal(true);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);

    auto* options = new QVBoxLayout();
    for (int i = 0; i < 2; ++i) {
        Velocita[i] = new QRadioButton(this);
        Velocita[i]->setObjectName(QStringLiteral("Velocita(%1)").arg(i));
        connect(Velocita[i], &QRadioButton::clicked, this, [this, i] { Velocita_Click(i); });
        options->addWidget(Velocita[i]);
    }
    Salva = KeyButton("Salva", Qt::Key_F1, "F1", [this] { Salva_Click(); });
    Esci = KeyButton("Esci", Qt::Key_Escape, "ESC", [this] { Esci_Click(); });

    auto* buttons = new QHBoxLayout();
    buttons->addStretch();
    buttons->addWidget(Salva);
    buttons->addWidget(Esci);
    auto* outer = new QVBoxLayout(this);
    outer->addLayout(options);
    outer->addLayout(buttons);
    setTabOrder(Salva, Esci);
    setTabOrder(Esci, Velocita[0]);
    setTabOrder(Velocita[0], Velocita[1]);

    // Load.
    Velocita[0]->setText(Txt(665));
    Velocita[1]->setText(Txt(666));
    SetButtonFaces(Salva, 107, 108);
    SetButtonFaces(Esci, 103, 104);
    // Class 0 checks the first choice and any other value checks the second, so a stored class of
    // 3 shows the second checked and Salva would store 1.
    selection_ = S.ComputerClass == 0 ? 0 : 1;
    Velocita[selection_]->setChecked(true);
    Salva->setFocus();
}

void TipoComp::Velocita_Click(int index)
{
    if (Velocita[index]->isChecked())
        selection_ = index;
}

void TipoComp::Salva_Click()
{
    // The dialog may be deleted while the message is shown; the guarded pointer then turns null,
    // and the return below keeps the deleted dialog from being touched.
    QPointer<TipoComp> self(this);
    S.ComputerClass = selection_;
    if (const int error =
            WriteProfileKeys("IMPOSTAZIONI", {{"Computer", QString::number(selection_)}}, "TAVO.INI")) {
        // The class applies for this run all the same; the technician learns
        // that the next start will not find it.
        Tell(NotWrittenText(693, "TAVO.INI", error), Icon::Stop, 4, 171);
        if (!self)
            return;
    }
    Esci_Click();
}

void TipoComp::Esci_Click()
{
    UnloadWindow(this);
}

void TipoComp::showEvent(QShowEvent* event)
{
    TavoDialog::showEvent(event);
    // The dialog is centred on its screen's available area after the base show, when its own size
    // is settled.
    if (QScreen* screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
}
