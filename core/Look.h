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

// A control that its window disables while it shows what the technician
// reads (a card shown for a decision before it may be edited, a parameter
// window after a failed read, any window while it works with the ECU or
// copies files): disabled, a text box or a list is drawn in the read-only
// look, black with green text (its chosen line green with black text), and
// a caption or a label keeps its own text colour, so that its text reads as
// well as an enabled one's and a box still looks apart from an editable
// one; enabled, nothing changes. Given a container (a card's frame, a
// window), it holds for the controls inside that do not set these colours
// themselves; the drop-down lists inside when it is called take the
// read-only look too.
void ReadableWhenDisabled(QWidget* w);

} // namespace look
