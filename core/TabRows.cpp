/*
 * TabRows keeps the tabs' records and a parallel vector of their rectangles in strip coordinates.
 * relayout recomputes those rectangles, the strip's height and the placing of the strip and of the
 * page stack below it whenever captions, visibility, tabs per row, width or font change.
 * TabRowsBar is the strip: it paints from the owner's rectangles and turns clicks and arrow keys
 * into setCurrentIndex through tabAt and neighbour. The current index is -1 until a tab is added.
 */
#include "core/TabRows.h"

#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QStackedWidget>
#include <QStyle>
#include <QStyleOptionFocusRect>

#include <algorithm>

namespace {

constexpr int kPadX = 4;  // blank left and right of a caption
constexpr int kPadY = 3;  // blank above and below it
// The same flags measure captions in barHeight and draw them in paintEvent, so the measured height
// fits the wrapped text.
constexpr int kTextFlags = Qt::AlignCenter | Qt::TextWordWrap;

} // namespace

// ---------------------------------------------------------------- the strip

TabRowsBar::TabRowsBar(TabRows* owner) : QWidget(owner), owner_(owner)
{
    setObjectName("TabRowsBar");
    setFocusPolicy(Qt::TabFocus);
    setAttribute(Qt::WA_MouseNoMask);
}

QSize TabRowsBar::sizeHint() const
{
    return {owner_->width(), owner_->barHeight()};
}

QRect TabRowsBar::tabRect(int index) const
{
    return owner_->tabRect(index);
}

void TabRowsBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QPalette pal = palette();
    for (int i = 0; i < owner_->count(); ++i) {
        const QRect r = owner_->tabRect(i);
        if (r.isEmpty())
            continue;
        const bool current = i == owner_->currentIndex();
        // Grey when either the tab or the whole strip is disabled.
        const bool enabled = owner_->isTabEnabled(i) && isEnabled();
        // A one-pixel outline covers one pixel past its rectangle, so the box is made one
        // narrower; only a tab that is not current also loses its bottom row.
        const QRect box = r.adjusted(0, 0, -1, current ? 0 : -1);
        p.fillRect(box, current ? pal.color(QPalette::Base) : pal.color(QPalette::Button));
        p.setPen(pal.color(QPalette::Dark));
        p.drawRect(box);
        if (current) {
            // The current tab opens onto its page.
            p.setPen(pal.color(QPalette::Base));
            p.drawLine(box.bottomLeft() + QPoint(1, 0), box.bottomRight() - QPoint(1, 0));
        }
        p.setPen(enabled ? pal.color(QPalette::Active, QPalette::ButtonText)
                         : pal.color(QPalette::Disabled, QPalette::ButtonText));
        const QRect text = r.adjusted(kPadX, kPadY, -kPadX, -kPadY);
        p.drawText(text, kTextFlags, owner_->tabText(i));
        if (current && hasFocus()) {
            QStyleOptionFocusRect focus;
            focus.initFrom(this);
            focus.rect = r.adjusted(2, 2, -3, -2);
            style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &p, this);
        }
    }
}

void TabRowsBar::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    const int index = owner_->tabAt(event->position().toPoint());
    // A click off every tab gives -1, and the mouse never selects a disabled tab.
    if (index >= 0 && owner_->isTabEnabled(index))
        owner_->setCurrentIndex(index);
}

void TabRowsBar::keyPressEvent(QKeyEvent* event)
{
    int step = 0;
    switch (event->key()) {
    case Qt::Key_Left:
        step = -1;
        break;
    case Qt::Key_Right:
        step = 1;
        break;
    case Qt::Key_Up:
        // Up and Down step a whole row; neighbour then looks at that one slot only.
        step = -owner_->tabsPerRow();
        break;
    case Qt::Key_Down:
        step = owner_->tabsPerRow();
        break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    const int next = owner_->neighbour(owner_->currentIndex(), step);
    if (next >= 0)
        owner_->setCurrentIndex(next);
}

// ---------------------------------------------------------------- the control

TabRows::TabRows(QWidget* parent, int tabsPerRow) : QWidget(parent), perRow_(std::max(1, tabsPerRow))
{
    // The strip and the page stack are placed by relayout, not by a layout; perRow_ is at least 1,
    // so the divisions by it are always defined.
    bar_ = new TabRowsBar(this);
    stack_ = new QStackedWidget(this);
    stack_->setObjectName("TabRowsPages");
    stack_->setFrameStyle(QFrame::Box | QFrame::Plain);
    setFocusProxy(bar_);
    setFocusPolicy(Qt::TabFocus);
}

void TabRows::setTabsPerRow(int n)
{
    perRow_ = std::max(1, n);
    relayout();
}

int TabRows::addTab(QWidget* page, const QString& text)
{
    tabs_.push_back({page, text, true, true});
    stack_->addWidget(page);
    relayout();
    const int index = count() - 1;
    // Only the first tab added becomes current; later ones leave the current index alone.
    if (current_ < 0)
        setCurrentIndex(index);
    return index;
}

QWidget* TabRows::widget(int index) const
{
    return index >= 0 && index < count() ? tabs_[index].page : nullptr;
}

int TabRows::indexOf(const QWidget* page) const
{
    for (int i = 0; i < count(); ++i)
        if (tabs_[i].page == page)
            return i;
    return -1;
}

void TabRows::setCurrentIndex(int index)
{
    if (index < 0 || index >= count() || index == current_)
        return;
    current_ = index;
    stack_->setCurrentWidget(tabs_[index].page);
    bar_->update();
    emit currentChanged(index);
}

QString TabRows::tabText(int index) const
{
    return index >= 0 && index < count() ? tabs_[index].text : QString();
}

void TabRows::setTabText(int index, const QString& text)
{
    if (index < 0 || index >= count())
        return;
    tabs_[index].text = text;
    relayout();
}

bool TabRows::isTabEnabled(int index) const
{
    return index >= 0 && index < count() && tabs_[index].enabled;
}

void TabRows::setTabEnabled(int index, bool enabled)
{
    if (index < 0 || index >= count())
        return;
    tabs_[index].enabled = enabled;
    // The page is disabled with its tab, so its controls cannot be used either.
    tabs_[index].page->setEnabled(enabled);
    bar_->update();
}

bool TabRows::isTabVisible(int index) const
{
    return index >= 0 && index < count() && tabs_[index].visible;
}

void TabRows::setTabVisible(int index, bool visible)
{
    if (index < 0 || index >= count() || tabs_[index].visible == visible)
        return;
    tabs_[index].visible = visible;
    relayout();
    // neighbour gets a hidden tab as `from`, so it gives the first shown tab, enabled or not; with
    // no tab shown, the hidden tab stays current.
    if (!visible && index == current_) {
        int next = neighbour(index, 1);
        if (next < 0)
            next = neighbour(index, -1);
        if (next >= 0)
            setCurrentIndex(next);
    }
}

QRect TabRows::tabRect(int index) const
{
    return index >= 0 && index < static_cast<int>(rects_.size()) ? rects_[index] : QRect();
}

int TabRows::tabAt(const QPoint& pos) const
{
    for (int i = 0; i < static_cast<int>(rects_.size()); ++i)
        if (rects_[i].contains(pos))
            return i;
    return -1;
}

int TabRows::rowCount() const
{
    const auto shown = std::count_if(tabs_.begin(), tabs_.end(), [](const Tab& t) { return t.visible; });
    // Rounded up: 7 shown tabs at 5 a row make (7 + 4) / 5 = 2 rows; no shown tab makes 0.
    return static_cast<int>((shown + perRow_ - 1) / perRow_);
}

int TabRows::barHeight() const
{
    const QFontMetrics fm(bar_->font());
    const int tabWidth = std::max(1, width() / perRow_);
    int rowHeight = fm.height();
    for (const Tab& t : tabs_) {
        if (!t.visible)
            continue;
        // Each caption is wrapped at its tab's width less the side padding, in an unbounded
        // height, and the tallest sets every row's height.
        const QRect need = fm.boundingRect(QRect(0, 0, tabWidth - 2 * kPadX, 10000), kTextFlags, t.text);
        rowHeight = std::max(rowHeight, need.height());
    }
    return rowCount() * (rowHeight + 2 * kPadY);
}

int TabRows::neighbour(int from, int step) const
{
    if (step == 0)
        return -1;
    // Shown tabs in strip order, so that Up and Down move a whole row.
    std::vector<int> shown;
    for (int i = 0; i < count(); ++i)
        if (tabs_[i].visible)
            shown.push_back(i);
    const auto at = std::find(shown.begin(), shown.end(), from);
    // A `from` that is hidden or -1 gives the first shown tab, enabled or not.
    if (at == shown.end())
        return shown.empty() ? -1 : shown.front();
    for (long k = (at - shown.begin()) + step; k >= 0 && k < static_cast<long>(shown.size()); k += step) {
        if (tabs_[shown[k]].enabled)
            return shown[k];
        // Left and Right skip disabled tabs; a row step checks only the tab one row away, so Down
        // from position 2 with 5 a row looks at position 7 alone and gives -1 when that tab is
        // disabled or missing.
        if (step != 1 && step != -1)
            break;
    }
    return -1;
}

void TabRows::relayout()
{
    const int h = barHeight();
    const int rows = std::max(1, rowCount());
    // rows is at least 1 to keep the division defined; with no shown tab the rows have no height.
    const int rowHeight = rowCount() ? h / rows : 0;
    const int tabWidth = width() / perRow_;
    rects_.assign(tabs_.size(), QRect());
    int slot = 0;
    for (int i = 0; i < count(); ++i) {
        if (!tabs_[i].visible)
            continue;
        const int row = slot / perRow_;
        const int column = slot % perRow_;
        // The last tab of a row takes the pixels the division leaves over.
        const int w = column == perRow_ - 1 ? width() - column * tabWidth : tabWidth;
        // With a width of 503 and 5 a row, tabs are 100 wide and the last of each row is 103.
        rects_[i] = QRect(column * tabWidth, row * rowHeight, w, rowHeight);
        ++slot;
    }
    bar_->setGeometry(0, 0, width(), h);
    stack_->setGeometry(0, h, width(), std::max(0, height() - h));
    bar_->update();
}

void TabRows::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Captions wrap at the tab width, so a resize can change the strip's height.
    relayout();
}

void TabRows::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        relayout();
}
