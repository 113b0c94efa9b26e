#include "live/PlotBox.h"
#include "core/Widgets.h"

#include <QPainter>
#include <QResizeEvent>
#include <cmath>

QImage PictureClip::Clip() const
{
    if (Picture.isNull() || ClipWidth <= 0 || ClipHeight <= 0)
        return {};
    return Picture.copy(ClipX, ClipY, ClipWidth, ClipHeight);
}

PlotBox::PlotBox(QWidget* parent, const QColor& back) : QWidget(parent), BackColor(back)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    SetTwipsScale();
    ensureImage();
}

void PlotBox::SetScale(double left, double top, double width, double height)
{
    twips_ = false;
    ScaleLeft = left;
    ScaleTop = top;
    ScaleWidth = width;
    ScaleHeight = height;
}

void PlotBox::SetTwipsScale()
{
    twips_ = true;
    ScaleLeft = 0;
    ScaleTop = 0;
    ScaleWidth = ToTwips(std::max(1, width()));
    ScaleHeight = ToTwips(std::max(1, height()));
}

QPointF PlotBox::ToPixels(double x, double y) const
{
    const double w = image_.width(), h = image_.height();
    const double px = ScaleWidth != 0 ? (x - ScaleLeft) * w / ScaleWidth : 0;
    const double py = ScaleHeight != 0 ? (y - ScaleTop) * h / ScaleHeight : 0;
    return {px, py};
}

void PlotBox::SetBackColor(const QColor& c)
{
    BackColor = c;
    Cls();
}

void PlotBox::ensureImage()
{
    const QSize size(std::max(1, width()), std::max(1, height()));
    if (image_.size() == size)
        return;
    QImage next(size, QImage::Format_RGB32);
    next.fill(BackColor);
    if (!image_.isNull()) {
        QPainter p(&next);
        p.drawImage(0, 0, image_);
    }
    image_ = next;
}

void PlotBox::Cls()
{
    ensureImage();
    image_.fill(BackColor);
    if (!picture_.isNull()) {
        QPainter p(&image_);
        p.drawImage(0, 0, picture_);
    }
    draws_ = 0;
    CurrentX = ScaleLeft;
    CurrentY = ScaleTop;
    update();
}

void PlotBox::SetPicture(const QImage& picture)
{
    picture_ = picture;
    Cls();
}

void PlotBox::PSet(double x, double y)
{
    PSet(x, y, ForeColor);
}

void PlotBox::PSet(double x, double y, const QColor& c)
{
    ensureImage();
    const QPointF p = ToPixels(x, y);
    const int px = static_cast<int>(std::floor(p.x())), py = static_cast<int>(std::floor(p.y()));
    if (px >= 0 && py >= 0 && px < image_.width() && py < image_.height())
        image_.setPixelColor(px, py, c);
    ++draws_;
    update();
}

void PlotBox::Line(double x1, double y1, double x2, double y2)
{
    Line(x1, y1, x2, y2, ForeColor);
}

void PlotBox::Line(double x1, double y1, double x2, double y2, const QColor& c)
{
    ensureImage();
    QPainter p(&image_);
    p.setPen(QPen(c, 1));
    p.drawLine(ToPixels(x1, y1), ToPixels(x2, y2));
    ++draws_;
    update();
}

void PlotBox::Print(const QString& text)
{
    ensureImage();
    QPainter p(&image_);
    p.setFont(font());
    p.setPen(ForeColor);
    const QPointF at = ToPixels(CurrentX, CurrentY);
    p.drawText(QRectF(at, QSizeF(fontMetrics().horizontalAdvance(text) + 2, fontMetrics().height())),
               Qt::AlignLeft | Qt::AlignTop, text);
    CurrentY += TextHeight(text);
    ++draws_;
    update();
}

double PlotBox::TextWidth(const QString& text) const
{
    const double pixels = fontMetrics().horizontalAdvance(text);
    return image_.width() > 0 ? pixels * ScaleWidth / image_.width() : 0;
}

double PlotBox::TextHeight(const QString&) const
{
    const double pixels = fontMetrics().height();
    return image_.height() > 0 ? pixels * ScaleHeight / image_.height() : 0;
}

void PlotBox::resizeEvent(QResizeEvent* event)
{
    ensureImage();
    if (twips_)
        SetTwipsScale();
    QWidget::resizeEvent(event);
}

void PlotBox::drawLineControl(QPainter& p, const LineControl& l) const
{
    if (!l.Visible)
        return;
    // An inverting line combines its colour with the pixels beneath by
    // exclusive or (white inverts them).
    QPen pen(l.BorderColor, 1);
    if (l.Dotted)
        pen.setStyle(Qt::DotLine);
    p.setPen(pen);
    p.setCompositionMode(l.Invert ? QPainter::RasterOp_SourceXorDestination : QPainter::CompositionMode_SourceOver);
    p.drawLine(ToPixels(l.X1, l.Y1), ToPixels(l.X2, l.Y2));
}

void PlotBox::paintEvent(QPaintEvent*)
{
    // The lines lie over the drawing; inverting lines need a raster image.
    QImage frame = image_;
    {
        QPainter p(&frame);
        for (const LineControl& l : VGrid)
            drawLineControl(p, l);
        for (const LineControl& l : HGrid)
            drawLineControl(p, l);
        drawLineControl(p, Axis);
    }
    QPainter w(this);
    w.drawImage(0, 0, frame);
}
