// The changeover-switch replica of the live-data window: the switch picture,
// the LED bar and the fuel-state LED.
#pragma once
#include <QColor>
#include <QImage>
#include <QWidget>

void ShowLedBar();    // the LED bar from the sample's LED state
void ShowFuelState(); // the switch picture and the fuel-state LED

// The switch pictures: one row of four cells, the switch in positions 0, 1
// and 2 and, in red, a position that is not valid.
QImage SwitchPictures();
constexpr int SwitchCellSize = 40;

// A filled rectangle with a border (the fuel-state LED).
class RectLamp : public QWidget {
    Q_OBJECT
public:
    explicit RectLamp(QWidget* parent = nullptr);
    void setFillColor(const QColor& c);
    QColor fillColor() const { return fill_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QColor fill_ = Qt::white;
};
