#include "core/WaitStatus.h"

#include "core/Dialog.h"
#include "core/Operations.h"
#include "core/Windows.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>

#include <utility>
#include <vector>

namespace {
// A status line that says what the operation waits for, and what it is to
// say once the wait is over.
struct HeldStatus {
    QPointer<TavoDialog> window;
    QString after;
};
struct WaitStatus {
    std::vector<HeldStatus> held;
    QString said; // the wait text on show
    // The owner's status as the operation started, to tell afterwards
    // whether its starter said something of it.
    QPointer<TavoDialog> startWindow;
    int startSaid = 0;
    QString startText;
};
WaitStatus& waitStatus()
{
    static WaitStatus status;
    return status;
}

} // namespace

TavoDialog* OwnerOf(int code)
{
    const Operation* row = FindOperation(code);
    return row ? FindDialog(row->owner) : nullptr;
}

namespace {
// The window of the owner's open over it that the technician looks at.
TavoDialog* windowOverOwner(TavoDialog* owner)
{
    QWidget* active = QApplication::activeModalWidget() ? QApplication::activeModalWidget() : QApplication::activeWindow();
    auto* top = qobject_cast<TavoDialog*>(active);
    if (!top || top == owner || !owner || WindowGoing(top))
        return nullptr;
    for (QWidget* p = top->parentWidget(); p; p = p->parentWidget())
        if (p == owner)
            return top;
    return nullptr;
}

} // namespace

// The owner (and the window over it) says `text` while the wait lasts. What
// each is to say after it is what the starter said (a wait already on show
// keeps what it had).
void SayWait(int code, const QString& text)
{
    TavoDialog* owner = OwnerOf(code);
    if (!owner || !owner->Segnalazione || WindowGoing(owner))
        return;
    WaitStatus& status = waitStatus();
    if (status.held.empty()) {
        const QString now = owner->Segnalazione->text();
        const bool spoke = status.startWindow != owner || owner->SaidCount() != status.startSaid || now != status.startText;
        status.startWindow = nullptr;
        status.held.push_back({owner, spoke ? now : QString()});
        if (TavoDialog* over = windowOverOwner(owner); over && over->Segnalazione)
            status.held.push_back({over, QString()});
    }
    status.said = text;
    for (const HeldStatus& h : status.held)
        if (h.window && h.window->Segnalazione && !WindowGoing(h.window))
            h.window->SayText(text);
}

// The wait is over (its answer has come, or the operation ends): each window
// says what the operation's start said, unless it has said something else
// meanwhile.
void EndWait()
{
    WaitStatus& status = waitStatus();
    status.startWindow = nullptr;
    const std::vector<HeldStatus> held = std::exchange(status.held, {});
    const QString said = std::exchange(status.said, QString());
    for (const HeldStatus& h : held) {
        if (!h.window || !h.window->Segnalazione)
            continue;
        if (h.window->Segnalazione->text() == said)
            h.window->SayText(h.after);
    }
}


void NoteStartStatus(int code)
{
    WaitStatus& status = waitStatus();
    status.startWindow = nullptr;
    if (TavoDialog* owner = OwnerOf(code); owner && owner->Segnalazione) {
        status.startWindow = owner;
        status.startSaid = owner->SaidCount();
        status.startText = owner->Segnalazione->text();
    }
}

bool WaitShown()
{
    return !waitStatus().held.empty();
}

void ResetWaitStatus()
{
    waitStatus() = {};
}
