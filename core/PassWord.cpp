/*
 * Prompts for the service keyword in a modal dialog and stores the confirmed entry in
 * S.ServiceKeyword. The constructor builds the label, the masked six-character box and the F1 and
 * ESC buttons, and empties the keyword to six blanks before anything is typed, so leaving by ESC
 * leaves it blank. An event filter on the box refuses every character but ASCII letters and
 * digits, and turns Enter into a move to the OK button; the validator covers pasted text.
 * Confirming trims, upper-cases and pads the entry to six before the window unloads.
 */
#include "core/PassWord.h"

#include "core/Look.h"
#include "core/SharedApp.h"
#include "core/SharedProcs.h"
#include "core/Vb.h"
#include "core/Widgets.h"
#include "core/Windows.h"

#include <QFocusEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QVBoxLayout>

SHARED_STATE(SharedApp);

namespace {
bool keywordCharacter(QChar c)
{
    // Only ASCII letters and digits, matching the validator's pattern.
    return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}
} // namespace

PassWord::PassWord(QWidget* parent) : TavoDialog(Name, parent)
{
    SetCloseBox(CloseBox::Never);
    // These flags leave the title bar without a close button, so the window ends through OK or
    // ESC.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setModal(true);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);

    LabPass = new QLabel(this);
    LabPass->setObjectName("LabPass");
    LabPass->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    look::PaintWarning(LabPass);
    QFont bold = LabPass->font();
    bold.setBold(true);
    LabPass->setFont(bold);

    PassW = new QLineEdit(this);
    PassW->setObjectName("PassW");
    PassW->setEchoMode(QLineEdit::Password);
    PassW->setMaxLength(6);
    // What typing lets through, pasting too.
    PassW->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9A-Za-z]{0,6}"), PassW));
    PassW->installEventFilter(this);

    TastoOK = KeyButton("TastoOK", Qt::Key_F1, "F1", [this] { TastoOK_Click(); });
    Esci = KeyButton("Esci", Qt::Key_Escape, "ESC", [this] { Esci_Click(); });

    auto* row = new QHBoxLayout();
    row->addWidget(LabPass);
    row->addWidget(PassW);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch();
    buttons->addWidget(TastoOK);
    buttons->addWidget(Esci);
    auto* outer = new QVBoxLayout(this);
    outer->addLayout(row);
    outer->addLayout(buttons);
    setTabOrder(PassW, TastoOK);
    setTabOrder(TastoOK, Esci);

    // Load.
    setWindowTitle(Txt(506));
    LabPass->setText(Txt(507));
    SetButtonFaces(TastoOK, 125, 125);
    SetButtonFaces(Esci, 103, 104);
    // Emptied on load, so any way out but OK leaves six blanks.
    S.ServiceKeyword = QString(6, u' ');
    PassW->setFocus();
}

void PassWord::TastoOK_Click()
{
    // Example: " ab12" is trimmed and upper-cased to "AB12", then padded to "AB12  ".
    S.ServiceKeyword = vb::FixedLength(vb::Trim(PassW->text()).toUpper(), 6);
    UnloadWindow(this);
}

void PassWord::Esci_Click()
{
    UnloadWindow(this);
}

bool PassWord::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != PassW)
        return TavoDialog::eventFilter(watched, event);
    if (event->type() == QEvent::FocusIn) {
        PassW->setText(vb::Trim(PassW->text()));
        return false;
    }
    if (event->type() != QEvent::KeyPress)
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    // Enter only moves the focus to OK; the keyword is taken when OK is pressed.
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
        TastoOK->setFocus(Qt::TabFocusReason);
        return true;
    }
    if (key->key() == Qt::Key_Backspace || key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab)
        return false;
    const QString text = key->text();
    if (text.isEmpty())
        return false; // moving the cursor, deleting: not characters
    // One non-keyword character in the key's text eats the whole key.
    for (QChar c : text)
        if (!keywordCharacter(c))
            return true;
    return false;
}

void PassWord::showEvent(QShowEvent* event)
{
    TavoDialog::showEvent(event);
    // Centred after the base class has shown it, on the screen's area left free for windows.
    if (QScreen* screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
}

void AskServiceKeyword()
{
    // Made without a parent and handed to OpenModal with its own title.
    auto* w = new PassWord();
    OpenModal(w, w->windowTitle());
}
