#include "ecu/LeggoIn.h"

#include "core/Shared.h"
#include "core/Tavo.h"
#include "core/Widgets.h"
#include "core/Windows.h"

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
    enableMainWindow(true);
}

void LeggoIn::Esci_Click()
{
    enableMainWindow(true);
    UnloadWindow(this);
}

void LeggoIn::closeEvent(QCloseEvent* event)
{
    // Only the OK button closes the window while it runs (no close box);
    // a close from outside is an unload.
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
