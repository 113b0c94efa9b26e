// The changeover-switch replica of the live-data window: the switch picture,
// the LED bar and the fuel-state LED, with their two blink timers.
#pragma once
#include <QChar>
#include <QColor>
#include <QImage>
#include <QString>
#include <QWidget>
#include <array>

// ---- driven by the display refresh, for each sample shown
void ShowLedBar();    // the LED bar from the sample's LED state
void ShowFuelState(); // the switch picture and the fuel-state LED
// The LED replica (Led(0..3) and LedC) painted white, as while the ECU runs a
// self-calibration procedure.
void ClearLeds();

// The timer handlers of Lampeggio (LED bar) and LampeggioC (fuel-state
// blink), and their installation on the main window's timers.
void LampeggioTick();
void LampeggioCTick();
void InstallLedTimers();

// ---- the replica's rules, free of any window
namespace leds {
inline const QColor White(255, 255, 255);
inline const QColor Green(0, 255, 0);
inline const QColor Red(255, 0, 0);
inline const QColor Yellow(255, 255, 0);

struct Replica {
    std::array<QColor, 4> Led{White, White, White, White};
    QColor LedC = White;
};

// What a new LED state does to the bar: the static states "1".."5" light
// that many LEDs less one and stop the animation; "0", "6".."9" blank the
// bar and animate it. False for any other state (nothing changes).
bool ApplyLedState(const QString& state, Replica& replica, bool& animate);

// One 500 ms step of the animation in `state`.
void AnimateStep(const QString& state, Replica& replica);

// The fuel state: the switch picture to show (cell 0..2, 3 when the
// position is not valid) and the FuelStateCode "0".."5" of the table, from
// the switch position and feeding state characters, the engine revs and the
// changeover threshold.
struct FuelState {
    int SwitchCell = 0;
    QChar Code;
};
FuelState ComputeFuelState(QChar switchPosition, QChar feeding, double revs, double changeoverRevs);
} // namespace leds

// The switch pictures: one row of four cells, the switch in positions 0, 1
// and 2 and, in red, a position that is not valid.
QImage SwitchPictures();
constexpr int SwitchCellSize = 40;
