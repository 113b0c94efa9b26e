/*
 * A frame that draws its one line of text itself: setText repaints only its contents when the text
 * differs, and the size hints ignore the text, asking for about 20 average characters in width and
 * one line in height.
 */
#include "core/TextLine.h"

#include <QPainter>

TextLine::TextLine(QWidget* parent) : QFrame(parent)
{
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
}

void TextLine::setText(const QString& text)
{
    if (text == text_)
        return;
    text_ = text;
    update(contentsRect());
}

QRect TextLine::textRect() const
{
    // Indented as a framed label indents its text: half an 'x'.
    const int indent = frameWidth() ? fontMetrics().horizontalAdvance(QChar('x')) / 2 : 0;
    return contentsRect().adjusted(indent, 0, -indent, 0);
}

QSize TextLine::sizeHint() const
{
    return {fontMetrics().averageCharWidth() * 20 + 2 * frameWidth(), fontMetrics().height() + 2 * frameWidth()};
}

QSize TextLine::minimumSizeHint() const
{
    // A zero minimum width lets layouts shrink it to nothing.
    return {0, sizeHint().height()};
}

void TextLine::paintEvent(QPaintEvent* event)
{
    QFrame::paintEvent(event);
    QPainter p(this);
    p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, foregroundRole()));
    p.drawText(textRect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text_);
}
