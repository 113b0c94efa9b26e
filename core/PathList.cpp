#include "core/PathList.h"

#include "core/Widgets.h"

#include <QAbstractItemView>
#include <QDir>
#include <QStyleOptionComboBox>
#include <QStylePainter>

PathList::PathList(QWidget* parent) : QComboBox(parent)
{
    setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    view()->setTextElideMode(Qt::ElideMiddle);
}

QString PathList::ShownText() const
{
    QStyleOptionComboBox opt;
    initStyleOption(&opt);
    const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, this);
    const int width = field.width() - 2;
    const QString fitted = FittedPath(fontMetrics(), currentText(), width);
    if (fontMetrics().horizontalAdvance(fitted) <= width)
        return fitted;
    // A last name too long for the field gives way in its middle too.
    return fontMetrics().elidedText(QDir::toNativeSeparators(currentText()), Qt::ElideMiddle, width);
}

void PathList::paintEvent(QPaintEvent* /*event*/)
{
    // As the list draws itself, with its choice fitted.
    QStylePainter painter(this);
    painter.setPen(palette().color(QPalette::Text));
    QStyleOptionComboBox opt;
    initStyleOption(&opt);
    painter.drawComplexControl(QStyle::CC_ComboBox, opt);
    opt.currentText = ShownText();
    painter.drawControl(QStyle::CE_ComboBoxLabel, opt);
}
