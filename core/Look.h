// The look of the parameter pages' controls (the tuning window, the
// installation settings and the offline editor): background and text
// colours and the lock. A locked control shows its value and takes no
// change from the user. Editable values are white with black text,
// read-only ones black with green text, changed ones red. The same
// read-only look marks what other windows show but do not let the
// technician change (a card's locked boxes, a disabled card).
//
// The colours are kept in the palette (what is drawn) and as the properties
// "BackColor" and "ForeColor" (what was asked for, which the write sequences
// and the tests read back even when a style draws the control its own way).
// Whatever colours a box or a list was given, disabled (its window busy
// reading or writing the ECU, a page greyed after a failed read) it is drawn
// in the read-only look, so that it never looks editable while it takes no
// input; a label keeps its colours.
//
// Warnings the technician reads (status lines, notices, the message box's
// text) are drawn in WarningRed: pure red stands out only 3.5 : 1 from the
// windows' grey and 4 : 1 from white, this darker red 5.6 : 1 and 6.5 : 1,
// and still reads as a warning. Pure Red stays the ground of a changed
// value's box, under black text (5.3 : 1).
#pragma once
#include <QColor>

class QWidget;

namespace look {

inline const QColor White(0xFF, 0xFF, 0xFF);
inline const QColor Black(0, 0, 0);
inline const QColor Green(0, 0xFF, 0);
inline const QColor Red(0xFF, 0, 0);
inline const QColor Blue(0, 0, 0x80);
inline const QColor Grey(0xC0, 0xC0, 0xC0);
inline const QColor WarningRed(0xC0, 0, 0);
// A disabled menu title: 6.5 : 1 from the menu bar's light grey.
inline const QColor GreyedText(0x55, 0x55, 0x55);

// A label's text in WarningRed, enabled or not.
void PaintWarning(QWidget* w);

// Background (of a box, a list, a label or a grid's cells) and text colour.
void SetBackColor(QWidget* w, const QColor& c);
QColor BackColor(const QWidget* w);
void SetForeColor(QWidget* w, const QColor& c);
QColor ForeColor(const QWidget* w);

// A text box becomes read-only; any other control (a list, a bar) ignores
// the mouse, the wheel and the keys that would change it, while Tab, Enter,
// Esc and the function keys but F4 still pass.
void SetLocked(QWidget* w, bool locked);
bool IsLocked(const QWidget* w);

// White, black text and unlocked when `editable`; else black, green text
// and locked.
void PaintEditable(QWidget* w, bool editable);
// The colours only (grids, labels).
void PaintColours(QWidget* w, bool editable);
// The read-only look: black with green text, locked.
inline void LockReadOnly(QWidget* w) { PaintEditable(w, false); }

// A window greyed while it works (reads or writes the ECU, copies files, a
// card shown for a decision before it may be edited, a parameter page after
// a failed read) still reads: given to a window once, its controls, made
// before or after, are drawn disabled as follows, unless they set these
// colours themselves. A caption or a label keeps its own text colour; a
// text box or a list takes the read-only look, black with green text (its
// chosen line green with black text), so that it still looks apart from an
// editable one; a drop-down list's choice takes it too; a menu bar's titles
// are drawn in GreyedText, which reads as well as a caption yet tells that
// the menu cannot be opened. A push button keeps the style's greyed look
// (its face tells that it cannot be pressed). Enabled, nothing changes.
// The dialog base gives it to every window on it, the main window to
// itself.
void ReadableWhenDisabled(QWidget* window);

} // namespace look
