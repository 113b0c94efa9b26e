#include "live/PlotBox.h"
#include "core/Widgets.h"

#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>
#include <algorithm>
#include <climits>
#include <cmath>

namespace {

// Cuts the segment to the rectangle (Liang-Barsky); false when nothing of it
// lies inside. Keeps far-off points (a value well outside the axis range)
// from turning into long pixel walks.
bool clipSegment(double& x0, double& y0, double& x1, double& y1, double xmin, double ymin, double xmax, double ymax)
{
    const double dx = x1 - x0, dy = y1 - y0;
    double t0 = 0, t1 = 1;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {x0 - xmin, xmax - x0, y0 - ymin, ymax - y0};
    for (int i = 0; i < 4; ++i) {
        if (p[i] == 0) {
            if (q[i] < 0)
                return false;
            continue;
        }
        const double t = q[i] / p[i];
        if (p[i] < 0)
            t0 = std::max(t0, t);
        else
            t1 = std::min(t1, t);
        if (t0 > t1)
            return false;
    }
    const double ax = x0 + t0 * dx, ay = y0 + t0 * dy;
    x1 = x0 + t1 * dx;
    y1 = y0 + t1 * dy;
    x0 = ax;
    y0 = ay;
    return true;
}

// Coordinates far outside any picture are clamped before they become
// integers: a wild value from the line must never overflow the conversion.
constexpr double kFarAway = 1e9;

int pixelOf(double v)
{
    if (!std::isfinite(v))
        return 0;
    return static_cast<int>(std::floor(std::clamp(v, -kFarAway, kFarAway)));
}

QPointF clampedPoint(const QPointF& p)
{
    auto c = [](double v) { return std::isfinite(v) ? std::clamp(v, -kFarAway, kFarAway) : 0.0; };
    return {c(p.x()), c(p.y())};
}

// Walks the pixels of a one-pixel line from a to b (pixel coordinates, each
// point in the pixel that contains it), calling plot(x, y) for those inside
// `bounds`. Returns the rectangle of the pixels touched (may be empty).
template <typename Plot>
QRect rasterLine(QPointF a, QPointF b, const QRect& bounds, Plot plot)
{
    double x0 = a.x(), y0 = a.y(), x1 = b.x(), y1 = b.y();
    if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1))
        return {};
    if (!clipSegment(x0, y0, x1, y1, bounds.left() - 1.0, bounds.top() - 1.0, bounds.right() + 2.0,
                     bounds.bottom() + 2.0))
        return {};
    int ix = pixelOf(x0), iy = pixelOf(y0);
    const int ex = pixelOf(x1), ey = pixelOf(y1);
    const int dx = std::abs(ex - ix), sx = ix < ex ? 1 : -1;
    const int dy = -std::abs(ey - iy), sy = iy < ey ? 1 : -1;
    int err = dx + dy;
    int minX = INT32_MAX, minY = INT32_MAX, maxX = INT32_MIN, maxY = INT32_MIN;
    for (;;) {
        if (bounds.contains(ix, iy)) {
            plot(ix, iy);
            minX = std::min(minX, ix);
            maxX = std::max(maxX, ix);
            minY = std::min(minY, iy);
            maxY = std::max(maxY, iy);
        }
        if (ix == ex && iy == ey)
            break;
        const int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            ix += sx;
        }
        if (e2 <= dx) {
            err += dx;
            iy += sy;
        }
    }
    if (minX > maxX)
        return {};
    return QRect(QPoint(minX, minY), QPoint(maxX, maxY));
}

} // namespace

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
    syncSize();
}

int PlotBox::PixelWidth() const
{
    return std::max(1, width());
}

int PlotBox::PixelHeight() const
{
    return std::max(1, height());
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
    ScaleWidth = ToTwips(PixelWidth());
    ScaleHeight = ToTwips(PixelHeight());
}

// In twips the scale is the box's size, whether or not the box has had its
// resize event yet (a hidden box gets it only when shown).
double PlotBox::scaleWidth() const
{
    return twips_ ? ToTwips(PixelWidth()) : ScaleWidth;
}

double PlotBox::scaleHeight() const
{
    return twips_ ? ToTwips(PixelHeight()) : ScaleHeight;
}

QPointF PlotBox::ToPixels(double x, double y) const
{
    const double w = PixelWidth(), h = PixelHeight();
    const double sw = scaleWidth(), sh = scaleHeight();
    const double px = sw != 0 ? (x - ScaleLeft) * w / sw : 0;
    const double py = sh != 0 ? (y - ScaleTop) * h / sh : 0;
    return {px, py};
}

void PlotBox::SetBackColor(const QColor& c)
{
    BackColor = c;
    Cls();
}

// The kept image follows the box's size (what lies outside is lost, as a
// picture box keeps only its client area); a twips scale follows it too.
void PlotBox::syncSize()
{
    const QSize size(PixelWidth(), PixelHeight());
    if (twips_) {
        ScaleWidth = ToTwips(size.width());
        ScaleHeight = ToTwips(size.height());
    }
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

void PlotBox::markDirty(const QRect& r)
{
    const QRect area = r & image_.rect();
    if (area.isEmpty())
        return;
    // A burst of drawing (a replay) repaints the box once instead of
    // collecting hundreds of small rectangles.
    constexpr int MaxRects = 16;
    if (dirtyRects_ < MaxRects)
        update(area);
    else if (dirtyRects_ == MaxRects)
        update();
    if (dirtyRects_ <= MaxRects)
        ++dirtyRects_;
}

void PlotBox::Cls()
{
    syncSize();
    image_.fill(BackColor);
    if (!picture_.isNull()) {
        QPainter p(&image_);
        p.drawImage(0, 0, picture_);
    }
    draws_ = 0;
    printed_.clear();
    lines_.clear();
    CurrentX = 0;
    CurrentY = 0;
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
    syncSize();
    ++draws_;
    const QPointF p = ToPixels(x, y);
    if (!std::isfinite(p.x()) || !std::isfinite(p.y()) || std::fabs(p.x()) > 1e9 || std::fabs(p.y()) > 1e9)
        return;
    const int px = pixelOf(p.x()), py = pixelOf(p.y());
    if (!image_.rect().contains(px, py))
        return;
    reinterpret_cast<QRgb*>(image_.scanLine(py))[px] = c.rgb();
    markDirty(QRect(px, py, 1, 1));
}

void PlotBox::Line(double x1, double y1, double x2, double y2)
{
    Line(x1, y1, x2, y2, ForeColor);
}

void PlotBox::Line(double x1, double y1, double x2, double y2, const QColor& c)
{
    syncSize();
    ++draws_;
    if (RecordLines)
        lines_.push_back({x1, y1, x2, y2});
    const QRgb rgb = c.rgb();
    uchar* bits = image_.bits();
    const qsizetype bpl = image_.bytesPerLine();
    const QRect touched = rasterLine(ToPixels(x1, y1), ToPixels(x2, y2), image_.rect(), [&](int x, int y) {
        reinterpret_cast<QRgb*>(bits + y * bpl)[x] = rgb;
    });
    markDirty(touched);
}

void PlotBox::Print(const QString& text)
{
    syncSize();
    ++draws_;
    printed_.push_back({text, CurrentX, CurrentY});
    const QPointF at = clampedPoint(ToPixels(CurrentX, CurrentY));
    const QRectF box(at, QSizeF(fontMetrics().horizontalAdvance(text) + 2, fontMetrics().height()));
    {
        QPainter p(&image_);
        p.setFont(font());
        p.setPen(ForeColor);
        p.drawText(box, Qt::AlignLeft | Qt::AlignTop, text);
    }
    CurrentY += TextHeight(text);
    markDirty(box.toAlignedRect().adjusted(-1, -1, 1, 1));
}

double PlotBox::TextWidth(const QString& text) const
{
    return fontMetrics().horizontalAdvance(text) * scaleWidth() / PixelWidth();
}

double PlotBox::TextHeight(const QString&) const
{
    return fontMetrics().height() * scaleHeight() / PixelHeight();
}

void PlotBox::resizeEvent(QResizeEvent* event)
{
    syncSize();
    QWidget::resizeEvent(event);
}

// Lines are walked pixel by pixel so that a dotted line keeps the same dots
// however little of it is repainted: a dot lies where x + y is even.
void PlotBox::overlayLines(QImage& frame, const QPoint& origin) const
{
    const QRect bounds = frame.rect().translated(origin);
    uchar* bits = frame.bits();
    const qsizetype bpl = frame.bytesPerLine();
    auto lay = [&](const LineControl& l) {
        if (!l.Visible)
            return;
        const QRgb rgb = l.BorderColor.rgb();
        rasterLine(ToPixels(l.X1, l.Y1), ToPixels(l.X2, l.Y2), bounds, [&](int x, int y) {
            if (l.Dotted && ((x + y) & 1))
                return;
            QRgb& px = reinterpret_cast<QRgb*>(bits + (y - origin.y()) * bpl)[x - origin.x()];
            // An inverting line combines its colour with the pixels beneath
            // by exclusive or (white inverts them).
            px = l.Invert ? (px ^ (rgb & 0x00ffffffu)) : rgb;
        });
    };
    for (const LineControl& l : VGrid)
        lay(l);
    for (const LineControl& l : HGrid)
        lay(l);
    lay(Axis);
}

QImage PlotBox::Composed() const
{
    QImage frame = image_.copy();
    overlayLines(frame, QPoint(0, 0));
    return frame;
}

void PlotBox::paintEvent(QPaintEvent* event)
{
    dirtyRects_ = 0;
    QPainter w(this);
    const QRect area = event->rect();
    const QRect inside = area & image_.rect();
    if (area != inside)
        w.fillRect(area, BackColor);
    if (inside.isEmpty())
        return;
    // Only the repainted part is composed: the drawing with the lines over it.
    QImage frame = image_.copy(inside);
    overlayLines(frame, inside.topLeft());
    w.drawImage(inside.topLeft(), frame);
}
