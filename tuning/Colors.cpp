/*
 * Sets and reads back the colours and locks of widgets. Each setter writes the palette, which is
 * what gets painted, and also records the value as a dynamic property, so the getters return
 * exactly what was set. A widget never set falls back to its palette's colour. Null widgets are
 * ignored, or read as empty or unlocked.
 */
#include "tuning/Colors.h"

#include <QLineEdit>
#include <QPalette>
#include <QVariant>
#include <QWidget>

namespace tuning {

void SetBackColor(QWidget* w, const QColor& c)
{
    if (!w)
        return;
    QPalette pal = w->palette();
    // All three colour groups take the colour, so it holds whether the window is active, inactive
    // or the widget disabled.
    for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        pal.setColor(g, QPalette::Base, c);
        pal.setColor(g, QPalette::Button, c);
        pal.setColor(g, QPalette::Window, c);
    }
    w->setPalette(pal);
    // Without this, widgets that paint no background of their own, such as labels, would not show
    // the Window colour.
    w->setAutoFillBackground(true);
    w->setProperty("BackColor", c);
}

QColor BackColor(const QWidget* w)
{
    if (!w)
        return {};
    const QVariant v = w->property("BackColor");
    return v.isValid() ? v.value<QColor>() : w->palette().color(QPalette::Base);
}

void SetForeColor(QWidget* w, const QColor& c)
{
    if (!w)
        return;
    QPalette pal = w->palette();
    for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        pal.setColor(g, QPalette::Text, c);
        pal.setColor(g, QPalette::ButtonText, c);
        pal.setColor(g, QPalette::WindowText, c);
    }
    w->setPalette(pal);
    w->setProperty("ForeColor", c);
}

QColor ForeColor(const QWidget* w)
{
    if (!w)
        return {};
    const QVariant v = w->property("ForeColor");
    return v.isValid() ? v.value<QColor>() : w->palette().color(QPalette::Text);
}

void SetLocked(QWidget* w, bool locked)
{
    if (!w)
        return;
    if (auto* box = qobject_cast<QLineEdit*>(w))
        box->setReadOnly(locked);
    w->setProperty("Locked", locked);
}

bool IsLocked(const QWidget* w)
{
    if (!w)
        return false;
    // A line edit answers from its read-only flag, so a lock set on the box directly counts too;
    // other widgets only from the property.
    if (auto* box = qobject_cast<const QLineEdit*>(w))
        return box->isReadOnly();
    return w->property("Locked").toBool();
}

void LockReadOnly(QWidget* w)
{
    SetBackColor(w, kBlack);
    SetForeColor(w, kGreen);
    SetLocked(w, true);
}

} // namespace tuning
