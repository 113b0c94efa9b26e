#include "core/Dialog.h"
#include "core/Widgets.h"

#include "core/Commands.h"
#include "core/Look.h"
#include "core/Operations.h"
#include "core/SharedLink.h"
#include "core/SharedProcs.h"
#include "core/Ui.h"
#include "core/Windows.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QPointer>
#include <QTimer>
#include <cstring>

SHARED_STATE(SharedLink);

namespace {

// Enter on a focused command button presses it, as Space does. The
// windows' buttons are not auto-default, so that Enter in a box never
// presses one, and Qt then leaves Enter on the button itself unanswered.
// Only a key sent to the button counts: an Enter that a box lets through
// after moving the focus onto a button is not the button's.
bool pressFocusedButton(QWidget* receiver, const QKeyEvent* key)
{
    if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
        return false;
    auto* button = qobject_cast<QPushButton*>(receiver);
    if (!button || button->autoDefault() || button->isDefault() || !button->isVisible() || !button->isEnabled())
        return false;
    if (!key->isAutoRepeat())
        button->click();
    return true;
}

bool plainKey(const QKeyEvent* event)
{
    return !(event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier));
}

// The window owns the pending operation, or is open over its owner.
bool actsForPendingOperation(const QWidget* window)
{
    const Operation* row = FindOperation(S.PendingCommand);
    if (!row)
        return false;
    for (const QWidget* w = window; w; w = w->parentWidget())
        if (const auto* dialog = qobject_cast<const TavoDialog*>(w); dialog && std::strcmp(dialog->WindowName(), row->owner) == 0)
            return true;
    return false;
}

bool givesUpHeldOperation(const TavoDialog* dialog, const QKeyEvent* key)
{
    if (key->key() != Qt::Key_Escape || !plainKey(key) || key->isAutoRepeat() || !FirstFrameHeld())
        return false;
    return actsForPendingOperation(dialog) && GiveUpHeldOperation();
}

// Key preview: keys go to the window on the base before its controls, as the
// windows' key handlers expect. One application filter serves every window.
class KeyPreview : public QObject {
public:
    bool eventFilter(QObject* receiver, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        auto* widget = qobject_cast<QWidget*>(receiver);
        if (!widget)
            return false;
        auto* dialog = qobject_cast<TavoDialog*>(widget->window());
        if (!dialog)
            return false;
        // Esc gives up an operation whose first frame still waits for the
        // line, in its window or one of its windows open over it, enabled
        // or not: nothing has gone out yet.
        if (givesUpHeldOperation(dialog, static_cast<QKeyEvent*>(event)))
            return true;
        if (!dialog->isEnabled())
            return false;
        // A key travels up from the control it was sent to towards its
        // window when the control leaves it: preview it once, where it starts.
        QWidget* focus = QApplication::focusWidget();
        if (widget != focus && focus && widget->isAncestorOf(focus))
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        if (key == lastEvent_ && lastReceiver_ && widget != lastReceiver_ && widget->isAncestorOf(lastReceiver_)
            && key->key() == lastKey_)
            return false;
        const bool taken = dialog->PreviewKey(key) || pressFocusedButton(widget, key);
        // Noted once its action has run: keys typed in a window the action
        // opened (a dialog, a question) must not make this key's way up to
        // its window look like a new key, which would act a second time.
        lastEvent_ = key;
        lastReceiver_ = widget;
        lastKey_ = key->key();
        return taken;
    }

private:
    const QKeyEvent* lastEvent_ = nullptr;
    QPointer<QWidget> lastReceiver_;
    int lastKey_ = 0;
};

void installKeyPreview()
{
    static KeyPreview* preview = nullptr;
    if (preview || !qApp)
        return;
    preview = new KeyPreview();
    qApp->installEventFilter(preview);
}


} // namespace

TavoDialog::TavoDialog(const char* name, QWidget* parent) : QDialog(parent), name_(name)
{
    RegisterWindow(this, QString::fromLatin1(name));
    installKeyPreview();
    // Greyed while it works, or a part of it disabled, what it shows still
    // reads.
    look::ReadableWhenDisabled(this);
}

QLabel* TavoDialog::CreateStatusLabel()
{
    if (Segnalazione)
        return Segnalazione;
    Segnalazione = new QLabel(this);
    Segnalazione->setObjectName("Segnalazione");
    Segnalazione->setTextFormat(Qt::PlainText);
    Segnalazione->setAlignment(Qt::AlignCenter);
    look::PaintWarning(Segnalazione);
    return Segnalazione;
}

void TavoDialog::Say(int textId)
{
    SayText(Txt(textId));
}

void TavoDialog::SayText(const QString& text)
{
    ++said_;
    if (Segnalazione)
        Segnalazione->setText(text);
}

void TavoDialog::MapKey(int key, QAbstractButton* button, bool passOn)
{
    keys_.push_back({key, button, passOn, {}});
}

void TavoDialog::MapKey(int key, std::function<bool()> action)
{
    keys_.push_back({key, nullptr, false, std::move(action)});
}

QPushButton* TavoDialog::KeyButton(const char* objectName, int key, const char* keyName,
                                   std::function<void()> click)
{
    auto* button = new QPushButton(this);
    button->setObjectName(objectName);
    button->setToolTip(keyName);
    connect(button, &QPushButton::clicked, this, [click = std::move(click)] { click(); });
    MapKey(key, button);
    return button;
}

bool TavoDialog::OwnOperationPending() const
{
    const Operation* row = FindOperation(S.PendingCommand);
    return row && std::strcmp(row->owner, name_) == 0;
}

void TavoDialog::OperationInterrupted(int /*code*/, int textId)
{
    if (textId)
        Say(textId);
    setEnabled(true);
}

void TavoDialog::OperationInDoubt(int /*code*/, int textId)
{
    if (!OwnOperationPending())
        Say(textId);
}

bool TavoDialog::RunModal(QDialog* child, int* result)
{
    const int r = ExecModal(child, this);
    if (result)
        *result = r;
    return !Going();
}

bool TavoDialog::Going() const
{
    return WindowGoing(this);
}

void TavoDialog::Defer(std::function<void()> action)
{
    QTimer::singleShot(0, this, std::move(action));
}

bool TavoDialog::PreviewKey(QKeyEvent* event)
{
    for (const KeyRule& rule : keys_) {
        if (rule.key != event->key())
            continue;
        if (!plainKey(event))
            return !rule.passOn; // with Shift, Ctrl or Alt a window key does nothing
        if (rule.action)
            return rule.action();
        if (rule.button && rule.button->isEnabled())
            rule.button->click();
        return !rule.passOn;
    }
    return false;
}

void TavoDialog::CloseRequested()
{
    UnloadWindow(this);
}

void TavoDialog::showEvent(QShowEvent* event)
{
    // Texts are fitted to their controls once the window has its final
    // geometry and captions.
    if (!event->spontaneous())
        FitTexts(this);
    QDialog::showEvent(event);
}

void TavoDialog::closeEvent(QCloseEvent* event)
{
    event->ignore();
    // An operation whose first frame still waits for the line is given up,
    // as Esc gives it up: also by a window whose close box closes nothing
    // by itself (it stays open, saying that nothing was written).
    if (FirstFrameHeld() && actsForPendingOperation(this))
        GiveUpHeldOperation();
    if (closeBox_ == CloseBox::Never)
        return;
    if (OwnOperationPending())
        return;
    CloseRequested();
}

void TavoDialog::keyPressEvent(QKeyEvent* event)
{
    // Esc reaches the window only when no rule took it: it does not close.
    if (event->key() == Qt::Key_Escape)
        return;
    QDialog::keyPressEvent(event);
}

void TavoDialog::reject()
{
}

TavoDialog* FindDialog(const char* name)
{
    return qobject_cast<TavoDialog*>(FindWindowByName(QString::fromLatin1(name)));
}

void OpenModal(TavoDialog* window, const QString& caption)
{
    QPointer<TavoDialog> w = window;
    w->setWindowTitle(caption);
    ExecModal(w);
    if (w)
        UnloadWindow(w);
    ActivateMainWindow();
}
