// A tab control whose tabs stand in several rows of a fixed count, so that
// every tab is on show and one click away (the toolkit's tab bar keeps one
// row and scrolls). Its interface follows the toolkit's tab widget where the
// windows use it: pages added in order, the current index and its change,
// tabs enabled, hidden and captioned by index.
//
// Each row holds `tabsPerRow` tabs of equal width; hidden tabs take no
// place. A caption too wide for its tab wraps onto further lines, and every
// row grows to the tallest caption, so a caption is never cut. The strip
// takes the focus on a click and moves between tabs with the arrow keys.
#pragma once
#include <QString>
#include <QWidget>
#include <vector>

class QStackedWidget;
class TabRows;

class TabRowsBar : public QWidget {
    Q_OBJECT
public:
    explicit TabRowsBar(TabRows* owner);
    QSize sizeHint() const override;
    // Where tab `index` stands in the strip; empty when it is hidden.
    QRect tabRect(int index) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    TabRows* owner_;
};

class TabRows : public QWidget {
    Q_OBJECT
public:
    explicit TabRows(QWidget* parent = nullptr, int tabsPerRow = 5);

    void setTabsPerRow(int n);
    int tabsPerRow() const { return perRow_; }

    // The page becomes the last tab; the first tab added becomes current.
    int addTab(QWidget* page, const QString& text);
    int count() const { return static_cast<int>(tabs_.size()); }
    QWidget* widget(int index) const;
    int indexOf(const QWidget* page) const;

    int currentIndex() const { return current_; }
    QWidget* currentWidget() const { return widget(current_); }
    // Shows the tab's page and tells currentChanged; any existing tab can be
    // made current from code, a disabled or hidden one included.
    void setCurrentIndex(int index);

    QString tabText(int index) const;
    void setTabText(int index, const QString& text);
    bool isTabEnabled(int index) const;
    void setTabEnabled(int index, bool enabled);
    bool isTabVisible(int index) const;
    // A hidden tab takes no place in the rows; when it was current, the next
    // shown tab becomes current.
    void setTabVisible(int index, bool visible);

    // The strip of tabs (focus proxy of the control).
    TabRowsBar* tabBar() const { return bar_; }
    // Where tab `index` stands in the strip (its coordinates); empty when
    // the tab is hidden.
    QRect tabRect(int index) const;
    // The tab at a point of the strip, or -1.
    int tabAt(const QPoint& pos) const;
    int rowCount() const;
    // The strip's height for the current captions, font and width.
    int barHeight() const;

signals:
    void currentChanged(int index);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    friend class TabRowsBar;
    struct Tab {
        QWidget* page = nullptr;
        QString text;
        bool enabled = true;
        bool visible = true;
    };
    void relayout();
    // The shown tab `step` places before or after `from`, enabled ones only;
    // -1 when there is none.
    int neighbour(int from, int step) const;

    std::vector<Tab> tabs_;
    std::vector<QRect> rects_;
    TabRowsBar* bar_ = nullptr;
    QStackedWidget* stack_ = nullptr;
    int perRow_ = 5;
    int current_ = -1;
};
