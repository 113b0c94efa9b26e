// The base of the program's windows.
//
// A window on this base:
// - is registered under its name constant when built, so that the engine,
//   CloseSideWindows and other windows find it (FindWindow<T>, FindDialog);
// - sees its keys before its controls do (MapKey): a mapped key without
//   Shift, Ctrl or Alt presses its button while the button is enabled; Esc
//   never closes the window by itself; Enter on a focused command button
//   presses it;
// - refuses the close box while an operation it owns is pending, or always
//   (CloseBox::Never); the program's own closes (UnloadWindow) go through;
// - gives up its operation whose first frame still waits for the line
//   (GiveUpHeldOperation, core/Commands.h) at Esc, at its close box or when
//   it is unloaded: nothing is sent;
// - shows its results in the status label Segnalazione (CreateStatusLabel);
// - is told by the engine when one of its operations fails
//   (OperationInterrupted), which replaces reaching into its controls;
// - stays readable while it is greyed (look::ReadableWhenDisabled): its
//   captions keep their colour, its boxes and lists take the read-only look.
#pragma once
#include <QDialog>
#include <functional>
#include <vector>

class QAbstractButton;
class QLabel;
class QPushButton;

class TavoDialog : public QDialog {
    Q_OBJECT
public:
    TavoDialog(const char* name, QWidget* parent = nullptr);

    // The status label: in the warnings' red (look::WarningRed), centred,
    // plain text. Created by the window (CreateStatusLabel) where its layout
    // wants it; nullptr until then.
    QLabel* Segnalazione = nullptr;
    QLabel* CreateStatusLabel();
    void Say(int textId);
    void SayText(const QString& text);
    // How many times the window has said something (Say, SayText).
    int SaidCount() const { return said_; }

    // What a key does: pressed without Shift, Ctrl or Alt it clicks `button`
    // when the button is enabled (visible or not); with Shift, Ctrl or Alt
    // it does nothing. Either way the key stops there, unless `passOn`: then
    // it still reaches the focused control afterwards.
    void MapKey(int key, QAbstractButton* button, bool passOn = false);
    // A key handled by a function instead (same modifier rule); answering
    // true consumes it.
    void MapKey(int key, std::function<bool()> action);

    // A push button named `objectName` that `key` presses (MapKey), its
    // tooltip naming the key (`keyName`), running `click` when clicked.
    QPushButton* KeyButton(const char* objectName, int key, const char* keyName,
                           std::function<void()> click);

    enum class CloseBox { WhenIdle, Never };
    void SetCloseBox(CloseBox rule) { closeBox_ = rule; }

    // True while the pending operation is one this window owns.
    bool OwnOperationPending() const;

    // One of the window's operations failed (its time-out, a reply it could
    // not use): the engine has beeped and will set the data time-out. The
    // default shows `textId` (when not 0) and enables the window.
    virtual void OperationInterrupted(int code, int textId);
    // One of its operations ended on an answer that a later reply put in
    // doubt: the engine has undone what its case made of the answer (the
    // box it shows next beeps). The default shows `textId` unless another operation of the
    // window is under way (its own texts follow).
    virtual void OperationInDoubt(int code, int textId);

    // A modal child of this window (a file, folder or print dialog, a box,
    // a window opened from this one), run through ExecModal on its behalf;
    // the child's result in `result`. True when this window is still open
    // afterwards; false when it is being closed meanwhile (link loss,
    // CloseSideWindows, quitting): the child was ended as cancelled, or not
    // shown, and the caller stops there. The window itself stays valid until
    // the caller has returned.
    bool RunModal(QDialog* child, int* result = nullptr);

    // True once the window is being closed: the code that resumes after a
    // box (Ask, Tell) or a modal child stops then.
    bool Going() const;

    // Run `action` on a later turn of the event loop; dropped if the window
    // goes first.
    void Defer(std::function<void()> action);

    // Key preview, called for every key meant for this window or one of its
    // controls before they see it. True: consumed.
    virtual bool PreviewKey(QKeyEvent* event);

    // The close box was pressed and the window may close: by default it is
    // unloaded.
    virtual void CloseRequested();

    // The window's unload: runs once, when the program unloads it
    // (UnloadWindow), not at its later deletion; what the window leaves
    // behind in the shared state is put right here.
    virtual void Unloading() {}

    const char* WindowName() const { return name_; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void reject() override; // Esc and the like: only through the key map

private:
    struct KeyRule {
        int key;
        QAbstractButton* button;
        bool passOn;
        std::function<bool()> action;
    };
    const char* name_;
    std::vector<KeyRule> keys_;
    CloseBox closeBox_ = CloseBox::WhenIdle;
    int said_ = 0;
};

// The open window registered under `name` when it is on the base; nullptr
// otherwise.
TavoDialog* FindDialog(const char* name);

// The usual way a window is opened from the main window: modal (through
// ExecModal), captioned, unloaded after, the main window given the focus back.
void OpenModal(TavoDialog* window, const QString& caption);
