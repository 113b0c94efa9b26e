/*
 * A modal language dialog with four exclusive toggle buttons. A pick, by click or by Alt+F1..F4,
 * only sets S.ChosenLanguage to 1..4. The choose button writes the pick to the IMPOSTAZIONI
 * section of TAVO.INI when it differs from S.LanguageIndex. Unless that write succeeded, done puts
 * S.ChosenLanguage back to S.LanguageIndex, so a change outlives the dialog only once saved.
 */
#include "core/SceltaLingua.h"

#include "core/Messaggio.h"
#include "core/Profile.h"
#include "core/SharedApp.h"
#include "core/SharedProcs.h"
#include "core/Widgets.h"
#include "core/Windows.h"
#include "platform/Resources.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>

SHARED_STATE(SharedApp);

SceltaLingua::SceltaLingua(QWidget* parent) : TavoDialog(Name, parent)
{
    SetCloseBox(CloseBox::Never);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setModal(true);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);

    group_ = new QButtonGroup(this);
    group_->setExclusive(true);
    auto* flags = new QHBoxLayout();
    const char* keys[4] = {"Alt-F1", "Alt-F2", "Alt-F3", "Alt-F4"};
    for (int i = 0; i < 4; ++i) {
        auto* b = new QToolButton(this);
        b->setObjectName(QStringLiteral("Lingua(%1)").arg(i));
        b->setCheckable(true);
        b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        b->setToolTip(QString::fromLatin1(keys[i]));
        QFont f = b->font();
        f.setBold(true);
        b->setFont(f);
        QPalette bp = b->palette();
        bp.setColor(QPalette::ButtonText, Qt::blue);
        b->setPalette(bp);
        group_->addButton(b, i);
        // i is captured by value, so each button reports its own index 0 to 3.
        connect(b, &QToolButton::clicked, this, [this, i] { Lingua_Click(i); });
        flags->addWidget(b);
        Lingua[i] = b;
    }

    Scegli = KeyButton("Scegli", Qt::Key_F1, "F1", [this] { Scegli_Click(); });
    Esci = KeyButton("Esci", Qt::Key_Escape, "ESC", [this] { Esci_Click(); });

    auto* buttons = new QHBoxLayout();
    buttons->addStretch();
    buttons->addWidget(Scegli);
    buttons->addWidget(Esci);
    auto* outer = new QVBoxLayout(this);
    outer->addLayout(flags);
    outer->addLayout(buttons);

    setTabOrder(Esci, Scegli);
    setTabOrder(Scegli, Lingua[0]);
    for (int i = 0; i < 3; ++i)
        setTabOrder(Lingua[i], Lingua[i + 1]);

    // Load.
    for (int i = 0; i < 4; ++i) {
        // Button i takes text 297 + i and pixmap 5000 + i; without a pixmap it shows its caption
        // only.
        Lingua[i]->setText(Txt(297 + i));
        const QPixmap flag = ResPixmap(5000 + i);
        if (!flag.isNull()) {
            Lingua[i]->setIcon(QIcon(flag));
            Lingua[i]->setIconSize(flag.size());
        }
    }
    SetButtonFaces(Scegli, 107, 108);
    SetButtonFaces(Esci, 103, 104);
    // Clamping keeps an out-of-range index on a button: LanguageIndex 0 selects button 0, and 7
    // selects button 3. setChecked does not emit clicked, so Lingua_Click is called here to start
    // S.ChosenLanguage at the running language.
    const int running = std::clamp(S.LanguageIndex, 1, 4) - 1;
    Lingua[running]->setChecked(true);
    Lingua_Click(running);
    Esci->setFocus();
}

void SceltaLingua::Lingua_Click(int index)
{
    S.ChosenLanguage = index + 1;
}

void SceltaLingua::Scegli_Click()
{
    // The guard lets the dialog be unloaded only if it still exists after the message Tell shows.
    QPointer<SceltaLingua> self(this);
    if (S.ChosenLanguage != S.LanguageIndex) {
        if (const int error =
                WriteProfileKeys("IMPOSTAZIONI", {{"Lingua", QString::number(S.ChosenLanguage)}}, "TAVO.INI")) {
            // The next start would find the old language: the program goes on
            // with it rather than end as if it had changed.
            S.ChosenLanguage = S.LanguageIndex;
            Tell(NotWrittenText(692, "TAVO.INI", error), Icon::Stop, 4, 171);
        } else {
            confirmed_ = true;
            Tell(296, Icon::Exclamation);
        }
    }
    if (self)
        UnloadWindow(self);
}

void SceltaLingua::Esci_Click()
{
    S.ChosenLanguage = S.LanguageIndex;
    UnloadWindow(this);
}

bool SceltaLingua::PreviewKey(QKeyEvent* event)
{
    // Only Shift, Control and Alt are compared, so Alt+Shift+F2 falls through to the base
    // handling.
    const Qt::KeyboardModifiers held =
        event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    if (held == Qt::AltModifier && event->key() >= Qt::Key_F1 && event->key() <= Qt::Key_F4) {
        // F1 to F4 are consecutive key codes: Alt+F3 gives i = 2, language 3.
        const int i = event->key() - Qt::Key_F1;
        Lingua[i]->setChecked(true);
        Lingua_Click(i);
        return true;
    }
    return TavoDialog::PreviewKey(event);
}

void SceltaLingua::done(int result)
{
    // Any ending without a successful write in Scegli_Click leaves S.ChosenLanguage equal to the
    // running language.
    if (!confirmed_)
        S.ChosenLanguage = S.LanguageIndex;
    TavoDialog::done(result);
}

void SceltaLingua::showEvent(QShowEvent* event)
{
    TavoDialog::showEvent(event);
    // Centred on its screen's available area each time it is shown, after the base class has
    // handled the event.
    if (QScreen* screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
}
