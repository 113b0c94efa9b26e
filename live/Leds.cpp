#include "live/Leds.h"

#include "core/Widgets.h"
#include "live/Grafici.h"

#include <QPainter>
#include <QtMath>

// The LED bar and fuel-state logic is built with the LED replica; until then
// the replica keeps its start state.
void ShowLedBar() {}
void ShowFuelState() {}

void ClearLeds()
{
    Grafici* g = LiveDataWindow();
    if (!g)
        return;
    for (Lamp* led : g->Led)
        if (led)
            led->setFillColor(Qt::white);
    if (g->LedC)
        g->LedC->setFillColor(Qt::white);
}

QImage SwitchPictures()
{
    const int c = SwitchCellSize;
    QImage img(4 * c, c, QImage::Format_RGB32);
    img.fill(Qt::black);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    for (int cell = 0; cell < 4; ++cell) {
        const QPointF centre(cell * c + c / 2.0, c / 2.0);
        const bool invalid = cell == 3;
        p.setPen(QPen(QColor(0x90, 0x90, 0x90), 2));
        p.setBrush(invalid ? QColor(0xd0, 0x20, 0x20) : QColor(0x30, 0x30, 0x30));
        p.drawEllipse(centre, c * 0.42, c * 0.42);
        // The lever: left, up or right for positions 0, 1, 2; straight down when invalid.
        const double angle = invalid ? 90.0 : -150.0 + 60.0 * cell;
        const double r = c * 0.36;
        const QPointF tip(centre.x() + r * qCos(qDegreesToRadians(angle)), centre.y() + r * qSin(qDegreesToRadians(angle)));
        p.setPen(QPen(Qt::white, 4, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(centre, tip);
    }
    return img;
}

