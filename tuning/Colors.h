// Colours and locks of the tuning controls, kept as properties so that the
// write sequences can repaint a control and tests can read what it shows.
#pragma once
#include <QColor>

class QWidget;

namespace tuning {

// Colours the pages use: changed value, read-only look, stored values.
inline const QColor kRed{255, 0, 0};
inline const QColor kWhite{255, 255, 255};
inline const QColor kBlack{0, 0, 0};
inline const QColor kGreen{0, 255, 0};
inline const QColor kDarkBlue{0, 0, 128};

// Background (of a box, a list, a label or a grid's cells) and text colour.
void SetBackColor(QWidget* w, const QColor& c);
QColor BackColor(const QWidget* w);
void SetForeColor(QWidget* w, const QColor& c);
QColor ForeColor(const QWidget* w);

// A locked box or list keeps its value: no typing, no choosing.
void SetLocked(QWidget* w, bool locked);
bool IsLocked(const QWidget* w);

// The read-only look: black with green text, locked.
void LockReadOnly(QWidget* w);

} // namespace tuning
