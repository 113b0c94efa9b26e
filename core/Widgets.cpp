#include "core/Widgets.h"
#include "core/Shared.h"
#include "platform/Resources.h"
#include <QIcon>
#include <QLineEdit>
#include <QPainter>

void SetButtonFaces(QAbstractButton* button, int face, int disabledFace)
{
    if (!button)
        return;
    const int offset = (S.LanguageIndex - 1) * 1000;
    const QPixmap normal = ResPixmap(face + offset);
    const QPixmap disabled = ResPixmap(disabledFace + offset);
    if (normal.isNull())
        return;
    QIcon icon;
    icon.addPixmap(normal, QIcon::Normal);
    icon.addPixmap(normal, QIcon::Active);
    icon.addPixmap(disabled.isNull() ? normal : disabled, QIcon::Disabled);
    button->setIcon(icon);
    button->setIconSize(normal.size());
    button->setText(QString());
    button->setProperty("faceId", face);
}

void ShowTextFromStart(QLineEdit* box)
{
    if (!box)
        return;
    auto toStart = [box] {
        if (box->cursorPosition() != 0)
            box->setCursorPosition(0);
    };
    // A text set by the program leaves the box unmodified; a typed one
    // does not.
    QObject::connect(box, &QLineEdit::textChanged, box, [box, toStart] {
        if (!box->isModified())
            toStart();
    });
    // The same text set again moves the cursor to its end without a
    // change of text; only the program moves the cursor of a box that does
    // not have the focus.
    QObject::connect(box, &QLineEdit::cursorPositionChanged, box, [box, toStart] {
        if (!box->hasFocus())
            toStart();
    });
}

Lamp::Lamp(QWidget* parent, Shape shape) : QWidget(parent), shape_(shape)
{
    if (shape_ == Shape::Circle)
        setFixedSize(16, 16);
}

void Lamp::setFillColor(const QColor& c)
{
    if (c == fill_)
        return;
    fill_ = c;
    update();
}

void Lamp::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setBrush(fill_);
    if (shape_ == Shape::Rectangle) {
        p.setPen(QPen(Qt::black, 1));
        p.drawRect(rect().adjusted(0, 0, -1, -1));
        return;
    }
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::black, 2));
    p.drawEllipse(QRectF(1.5, 1.5, width() - 3, height() - 3));
}
