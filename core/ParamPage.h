// What the parameter pages have in common (the tuning window, the
// installation settings and the offline editor): where each control stands,
// which control a record is shown in, and how a value box takes keys.
//
// - Layout: a window lists its controls as rows of {name, index, x, y, w, h,
//   caption id} in twips (15 to a pixel); ApplyLayout places each row's
//   control and sets its caption, so a control's place and its caption are
//   read on one line.
// - Binding: a record names its control by object name ("ValCut(2)",
//   "StepCut") or a cell of a grid ("Giri_TPS", row, column). The binder
//   finds the control of a name and fails loudly on a name that no control
//   has: a misspelt name must never make a write send 0.
// - Value boxes: digits, Backspace and Delete edit; a blank clears the box;
//   '.' and '-' only where the window and the record's format allow them;
//   paste and cut are refused; any other character is refused; Enter is the
//   window's to handle (it moves the focus on). A box is trimmed when the
//   focus enters it, reformatted and painted red (when changed) when it
//   leaves.
#pragma once
#include "core/Widgets.h"

#include <QString>
#include <QStringView>
#include <span>
#include <stdexcept>

class QKeyEvent;
class QLineEdit;
class QTableWidget;
class QTableWidgetItem;
class QWidget;

// ---- layout

// One control of a window's layout table. `index` -1 names the control
// `name` itself, else the array element "name(index)". `captionId` 0 leaves
// the caption as it is; otherwise the text of that base id becomes the
// control's caption (a label's or a button's text, a group's title).
struct LayoutRow {
    const char* name;
    int index;
    int x, y, w, h;
    int captionId;
};

// The object name of a layout row's control: "ValCut(2)", "StepCut".
QString ControlName(const char* name, int index);

// Places every row's control (found by name under `root`) and sets its
// caption. A row whose control does not exist throws UnknownControl.
void ApplyLayout(QWidget* root, std::span<const LayoutRow> rows);

// The item of a grid's cell, made (right-aligned, as the values are) when
// the cell has none yet.
QTableWidgetItem* GridItem(QTableWidget* grid, int row, int column);

// ---- binding

// A control of a page by its object name, or one cell of a grid (row 0 of a
// grid holds its headings).
struct ControlRef {
    QString name;
    int row = -1;
    int column = -1;
    bool isCell() const { return row >= 0; }
    bool operator==(const ControlRef&) const = default;
};

// A name that no control of the window has: a fault of the program, never
// of the technician's input.
class UnknownControl : public std::logic_error {
public:
    UnknownControl(const QString& name, const QString& window);
};

class ControlBinder {
public:
    explicit ControlBinder(QWidget* root);

    // The control named `name`, or nullptr.
    QWidget* Find(const QString& name) const;
    // The control named `name`; throws UnknownControl when there is none.
    QWidget* Control(const QString& name) const;
    // The grid named `name` (throws as Control when none); nullptr when the
    // control is not a grid.
    QTableWidget* Grid(const QString& name) const;
    // The cell `ref` names; throws as Control when the grid does not exist,
    // nullptr when the cell is outside the grid. The item is made when
    // missing.
    QTableWidgetItem* Cell(const ControlRef& ref) const;

    // What the control shows: a box's or a label's text, a list's entry, a
    // bar's position as a number, a cell's text.
    QString Text(const ControlRef& ref) const;
    // Its value: a list's index, any other control's leading number (blanks
    // ignored, an empty text 0).
    double Value(const ControlRef& ref) const;
    // Sets a box's, a label's or a cell's text (a list or a bar is set by
    // the window, whose choice handlers must run).
    void SetText(const ControlRef& ref, const QString& text) const;

    // Throws UnknownControl for the first reference that names no control
    // (or a cell of a control that is no grid).
    void Check(std::span<const ControlRef> refs) const;

private:
    QWidget* root_;
};

// ---- value boxes

// The rules every value box of a parameter page follows.
class ValueField {
public:
    enum class Key {
        Pass,   // the box handles the key as usual
        Refuse, // the key is eaten
        Enter,  // Enter or Return: the window moves on (or not, when locked)
    };

    // A ShortcutOverride event: true (and the event accepted) for paste and
    // cut, which must then reach the key filter to be refused there.
    static bool TakeShortcut(QKeyEvent* event);

    // A key pressed in `box`. `signs` are the characters among '.' and '-'
    // this box takes (the window's rule and the record's format together).
    // A blank clears the box (and is eaten). A locked box refuses every
    // character but Enter.
    static Key OnKey(QLineEdit* box, QKeyEvent* event, QStringView signs);

    // The '.' and '-' of `allowed` that `format` shows.
    static QString SignsOf(const QString& format, QStringView allowed);

    // What a key typed into a map grid's current cell did.
    enum class CellKey {
        Refused, // nothing (or an Enter past the last cell)
        Moved,   // Enter: the next cell along the row, then the next row
        Erased,  // Backspace: the cell's last character dropped
        Typed,   // a blank cleared the cell, a digit (up to 8 characters)
                 // or one of `signs` was added
    };
    // The map grids' cells take their characters from the grid itself (no
    // editor opens): the same rules as a box's, on the current cell of a
    // data row (row 0 holds the headings). The window lets the keys without
    // a character and Tab pass before, and refuses every key of a read-only
    // grid.
    static CellKey OnCellKey(QTableWidget* grid, const QKeyEvent* event, QStringView signs);

    // The focus enters an unlocked box: its text is trimmed for typing.
    static void Enter(QLineEdit* box);

    // The focus leaves an unlocked box: it shows `formatted`, painted red
    // when its value differs from `baseline`'s. True when it differs.
    static bool Leave(QLineEdit* box, const QString& formatted, const QString& baseline);
};
