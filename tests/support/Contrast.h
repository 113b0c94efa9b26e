// How well a control's text reads in its window as drawn: the relative-
// luminance contrast of its text against its background, measured from a
// grab of the whole window (what the technician sees, whatever palette,
// style or parent decided it).
#pragma once
#include "core/TextLine.h"

#include <QAbstractItemView>
#include <QAction>
#include <QColor>
#include <QComboBox>
#include <QGroupBox>
#include <QHash>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QRect>
#include <QString>
#include <QStyle>
#include <QStyleOptionGroupBox>
#include <QTableWidget>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace contrast {

inline double Channel(int v)
{
    const double c = v / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

inline double Luminance(QRgb c)
{
    return 0.2126 * Channel(qRed(c)) + 0.7152 * Channel(qGreen(c)) + 0.0722 * Channel(qBlue(c));
}

inline double Ratio(QRgb a, QRgb b)
{
    const double la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// What a control's text looks like in its window as drawn, the window
// active as when the technician works in it: the background (the commonest
// colour inside its frame), the text (the core of the strokes, not their
// smoothed edges: the contrast that a few pixels reach at least, and the
// colour that reaches it) and how many pixels differ from the background.
struct Drawn {
    QRgb background = 0;
    QRgb text = 0;
    int inked = 0;
    double ratio = 1;
};

// `window`, active, as drawn.
inline QImage Shot(QWidget* window)
{
    window->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(window));
    return window->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// The text drawn in `area` of `control` (in the control's coordinates: a
// list's line, a grid's cell) in `shot`, its window's Shot.
inline Drawn MeasureIn(const QImage& shot, QWidget* control, const QRect& area)
{
    const QRect r = area.translated(control->mapTo(control->window(), QPoint(0, 0))).intersected(shot.rect());
    QHash<QRgb, int> count;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            ++count[shot.pixel(x, y)];
    Drawn d;
    int most = 0;
    for (auto it = count.begin(); it != count.end(); ++it)
        if (it.value() > most) {
            most = it.value();
            d.background = it.key();
        }
    // The inked colours, those that stand out most first: a small glyph's
    // core is spread over a few shades.
    std::vector<std::pair<double, QRgb>> inks;
    for (auto it = count.begin(); it != count.end(); ++it)
        if (it.key() != d.background) {
            d.inked += it.value();
            inks.push_back({Ratio(it.key(), d.background), it.key()});
        }
    std::sort(inks.begin(), inks.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    int pixels = 0;
    for (const auto& [ratio, ink] : inks) {
        pixels += count.value(ink);
        if (pixels >= 5) {
            d.ratio = ratio;
            d.text = ink;
            break;
        }
    }
    return d;
}

// The text drawn in `area` of `control`, from a shot of its window taken
// now.
inline Drawn MeasureArea(QWidget* control, const QRect& area)
{
    return MeasureIn(Shot(control->window()), control, area);
}

// `inset` pixels of the control's edge are left out (a box's frame).
inline Drawn Measure(QWidget* control, int inset = 0)
{
    return MeasureArea(control, control->rect().adjusted(inset, inset, -inset, -inset));
}

inline std::string Name(QRgb c)
{
    return QColor(c).name().toStdString();
}

// "text #rrggbb on #rrggbb", for a failure's message.
inline std::string Describe(const Drawn& d)
{
    return "text " + Name(d.text) + " on " + Name(d.background);
}

// Every text `window` shows, as drawn: each label, text line, box, list's
// choice, frame caption, menu title, and each line of a list or cell of a
// grid in sight, stands out from its background by 4.5 : 1 or better. How
// many texts were measured.
inline int ExpectTextsReadable(QWidget* window)
{
    int measured = 0;
    // One shot for all: the window does not change while it is measured.
    const QImage shot = Shot(window);
    auto expect = [&](QWidget* control, const QRect& area, const QString& what) {
        SCOPED_TRACE((control->objectName() + " " + what).toStdString());
        const Drawn d = MeasureIn(shot, control, area);
        EXPECT_GE(d.ratio, 4.5) << Describe(d);
        ++measured;
    };
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (!w->isVisible() || w->window() != window)
            continue;
        if (auto* l = qobject_cast<QLabel*>(w)) {
            if (!l->text().trimmed().isEmpty())
                expect(l, l->contentsRect(), l->text().left(20));
        } else if (auto* line = qobject_cast<TextLine*>(w)) {
            if (!line->text().trimmed().isEmpty())
                expect(line, line->textRect(), line->text().left(20));
        } else if (auto* bar = qobject_cast<QMenuBar*>(w)) {
            for (QAction* title : bar->actions()) {
                const QRect r = bar->actionGeometry(title);
                if (title->isVisible() && !title->isSeparator() && !r.isEmpty() && !title->text().trimmed().isEmpty())
                    expect(bar, r, title->text());
            }
        } else if (auto* e = qobject_cast<QLineEdit*>(w)) {
            if (!e->text().trimmed().isEmpty())
                expect(e, e->rect().adjusted(3, 3, -3, -3), e->text().left(20));
        } else if (auto* c = qobject_cast<QComboBox*>(w)) {
            if (!c->currentText().trimmed().isEmpty())
                expect(c, c->rect().adjusted(3, 3, -3, -3), c->currentText().left(20));
        } else if (auto* t = qobject_cast<QPlainTextEdit*>(w)) {
            if (!t->toPlainText().trimmed().isEmpty())
                expect(t->viewport(), t->viewport()->rect(), t->toPlainText().left(20));
        } else if (auto* b = qobject_cast<QGroupBox*>(w)) {
            if (b->title().trimmed().isEmpty())
                continue;
            QStyleOptionGroupBox opt;
            opt.initFrom(b);
            opt.text = b->title();
            opt.subControls = QStyle::SC_GroupBoxLabel;
            opt.textAlignment = b->alignment();
            expect(b, b->style()->subControlRect(QStyle::CC_GroupBox, &opt, QStyle::SC_GroupBoxLabel, b), b->title());
        } else if (auto* list = qobject_cast<QListWidget*>(w)) {
            for (int i = 0; i < list->count(); ++i) {
                const QRect r = list->visualItemRect(list->item(i)).intersected(list->viewport()->rect());
                if (!r.isEmpty() && !list->item(i)->text().trimmed().isEmpty())
                    expect(list->viewport(), r, list->item(i)->text().trimmed());
            }
        } else if (auto* grid = qobject_cast<QTableWidget*>(w)) {
            for (int row = 0; row < grid->rowCount(); ++row)
                for (int col = 0; col < grid->columnCount(); ++col) {
                    QTableWidgetItem* item = grid->item(row, col);
                    if (!item || item->text().trimmed().isEmpty())
                        continue;
                    const QRect r = grid->visualItemRect(item).intersected(grid->viewport()->rect());
                    if (!r.isEmpty())
                        expect(grid->viewport(), r, item->text().left(20));
                }
        }
    }
    return measured;
}

} // namespace contrast
