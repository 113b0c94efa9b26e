// The changeover-switch replica of the live-data window: the switch picture,
// the LED bar and the fuel-state LED.
#pragma once
#include <QColor>
#include <QImage>
#include <QWidget>

void ShowLedBar();    // the LED bar from the sample's LED state
void ShowFuelState(); // the switch picture and the fuel-state LED
// The LED replica (Led(0..3) and LedC) painted white, as while the ECU runs a
// self-calibration procedure.
void ClearLeds();

// The switch pictures: one row of four cells, the switch in positions 0, 1
// and 2 and, in red, a position that is not valid.
QImage SwitchPictures();
constexpr int SwitchCellSize = 40;

