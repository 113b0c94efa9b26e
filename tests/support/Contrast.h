// How well a control's text reads in its window as drawn: the relative-
// luminance contrast of its text against its background, measured from a
// grab of the whole window (what the technician sees, whatever palette,
// style or parent decided it).
#pragma once
#include <QColor>
#include <QHash>
#include <QImage>
#include <QRect>
#include <QString>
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

// `inset` pixels of the control's edge are left out (a box's frame).
inline Drawn Measure(QWidget* control, int inset = 0)
{
    QWidget* window = control->window();
    window->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(window));
    const QImage shot = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QRect r = QRect(control->mapTo(window, QPoint(0, 0)), control->size())
                        .adjusted(inset, inset, -inset, -inset)
                        .intersected(shot.rect());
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

inline std::string Name(QRgb c)
{
    return QColor(c).name().toStdString();
}

// "text #rrggbb on #rrggbb", for a failure's message.
inline std::string Describe(const Drawn& d)
{
    return "text " + Name(d.text) + " on " + Name(d.background);
}

} // namespace contrast
