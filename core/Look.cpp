#include "core/Look.h"

#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenuBar>
#include <QPalette>
#include <QVariant>
#include <QWidget>

#include <initializer_list>

namespace look {

namespace {

constexpr char kLocked[] = "Locked";

// Keeps the user's hands off locked controls that have no read-only mode of
// their own.
class LockFilter : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (!watched->property(kLocked).toBool())
            return false;
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
            return true;
        case QEvent::KeyPress: {
            const int key = static_cast<QKeyEvent*>(event)->key();
            const bool passes = key == Qt::Key_Tab || key == Qt::Key_Backtab || key == Qt::Key_Return
                                || key == Qt::Key_Enter || key == Qt::Key_Escape
                                || (key >= Qt::Key_F1 && key <= Qt::Key_F12 && key != Qt::Key_F4);
            return !passes;
        }
        default:
            return false;
        }
    }
};

LockFilter* lockFilter()
{
    static LockFilter* filter = new LockFilter();
    return filter;
}

// `c` for `roles` while the control is enabled, and for a label's roles
// (Window, WindowText) when it is disabled too. Disabled, a box or a list
// (Base and Text, Button and ButtonText) takes no input: it is drawn in the
// read-only look, black with green text, whatever colours it was given.
void paintRoles(QWidget* w, std::initializer_list<QPalette::ColorRole> roles, const QColor& c)
{
    QPalette pal = w->palette();
    for (auto role : roles) {
        pal.setColor(QPalette::Active, role, c);
        pal.setColor(QPalette::Inactive, role, c);
        if (role == QPalette::Window || role == QPalette::WindowText)
            pal.setColor(QPalette::Disabled, role, c);
    }
    pal.setColor(QPalette::Disabled, QPalette::Base, Black);
    pal.setColor(QPalette::Disabled, QPalette::Button, Black);
    pal.setColor(QPalette::Disabled, QPalette::Text, Green);
    pal.setColor(QPalette::Disabled, QPalette::ButtonText, Green);
    w->setPalette(pal);
}

} // namespace

void SetBackColor(QWidget* w, const QColor& c)
{
    if (!w)
        return;
    // A box draws its ground with Base, a list with Button, a label with
    // Window.
    paintRoles(w, {QPalette::Base, QPalette::Window, QPalette::Button}, c);
    w->setAutoFillBackground(true);
    w->setProperty("BackColor", c);
}

void PaintWarning(QWidget* w)
{
    if (!w)
        return;
    QPalette pal = w->palette();
    pal.setColor(QPalette::WindowText, WarningRed); // every state
    w->setPalette(pal);
}

QColor BackColor(const QWidget* w)
{
    if (!w)
        return {};
    const QVariant v = w->property("BackColor");
    return v.isValid() ? v.value<QColor>() : w->palette().color(QPalette::Active, QPalette::Base);
}

void SetForeColor(QWidget* w, const QColor& c)
{
    if (!w)
        return;
    paintRoles(w, {QPalette::Text, QPalette::WindowText, QPalette::ButtonText}, c);
    w->setProperty("ForeColor", c);
}

QColor ForeColor(const QWidget* w)
{
    if (!w)
        return {};
    const QVariant v = w->property("ForeColor");
    return v.isValid() ? v.value<QColor>() : w->palette().color(QPalette::Active, QPalette::Text);
}

void SetLocked(QWidget* w, bool locked)
{
    if (!w)
        return;
    if (auto* edit = qobject_cast<QLineEdit*>(w)) {
        edit->setReadOnly(locked);
        return;
    }
    w->setProperty(kLocked, locked);
    // Installed again it runs first, before the window's own key filters.
    w->removeEventFilter(lockFilter());
    w->installEventFilter(lockFilter());
}

bool IsLocked(const QWidget* w)
{
    if (!w)
        return false;
    if (auto* edit = qobject_cast<const QLineEdit*>(w))
        return edit->isReadOnly();
    return w->property(kLocked).toBool();
}

void PaintColours(QWidget* w, bool editable)
{
    SetBackColor(w, editable ? White : Black);
    SetForeColor(w, editable ? Black : Green);
}

namespace {

constexpr char kReadable[] = "ReadableWhenDisabled";

// A drop-down list draws its choice as a button's caption: disabled, in the
// read-only look too (a push button keeps the style's greyed look, which
// tells that it cannot be pressed).
void readableList(QComboBox* list)
{
    QPalette own = list->palette();
    own.setColor(QPalette::Disabled, QPalette::Button, Black);
    own.setColor(QPalette::Disabled, QPalette::ButtonText, Green);
    list->setPalette(own);
}

// A menu bar draws its titles as buttons' captions.
void readableTitles(QMenuBar* bar)
{
    QPalette own = bar->palette();
    own.setColor(QPalette::Disabled, QPalette::ButtonText, GreyedText);
    bar->setPalette(own);
}

// Lists and menu bars take their look where they are made ready to be
// shown, when their window has the readable disabled look: those made after
// it was given too.
bool inReadableWindow(const QWidget* w)
{
    for (; w; w = w->isWindow() ? nullptr : w->parentWidget())
        if (w->property(kReadable).toBool())
            return true;
    return false;
}

void giveOwnLook(QWidget* w)
{
    if (auto* list = qobject_cast<QComboBox*>(w))
        readableList(list);
    else if (auto* bar = qobject_cast<QMenuBar*>(w))
        readableTitles(bar);
}

class ReadableFilter : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Polish && watched->isWidgetType()) {
            auto* w = static_cast<QWidget*>(watched);
            if ((qobject_cast<QComboBox*>(w) || qobject_cast<QMenuBar*>(w)) && inReadableWindow(w))
                giveOwnLook(w);
        }
        return false;
    }
};

} // namespace

void ReadableWhenDisabled(QWidget* window)
{
    if (!window)
        return;
    static ReadableFilter* filter = nullptr;
    if (!filter && qApp) {
        filter = new ReadableFilter();
        qApp->installEventFilter(filter);
    }
    window->setProperty(kReadable, true);
    QPalette pal = window->palette();
    pal.setColor(QPalette::Disabled, QPalette::Base, Black);
    pal.setColor(QPalette::Disabled, QPalette::Text, Green);
    pal.setColor(QPalette::Disabled, QPalette::WindowText, pal.color(QPalette::Active, QPalette::WindowText));
    // A list's chosen line in the read-only look turned over, green with
    // black text (the style's own marks it white on mid grey).
    pal.setColor(QPalette::Disabled, QPalette::Highlight, Green);
    pal.setColor(QPalette::Disabled, QPalette::HighlightedText, Black);
    window->setPalette(pal);
    for (QWidget* w : window->findChildren<QWidget*>())
        if (w->testAttribute(Qt::WA_WState_Polished) && inReadableWindow(w))
            giveOwnLook(w);
}

void PaintEditable(QWidget* w, bool editable)
{
    PaintColours(w, editable);
    SetLocked(w, !editable);
}

} // namespace look
