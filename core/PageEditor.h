// How the technician edits a parameter page (the tuning window, the
// installation settings, the offline editor): one engine for every value
// box, list, map grid and bar, driven by one row per control.
//
// - Entering a box (by Tab, by Enter from the control before, by a click,
//   or sent there by a failed check) trims its text for typing and selects
//   it, so that what is typed replaces the value. A TrimOnClick box keeps
//   its blanks when reached by the keyboard (its text is still selected).
// - Keys follow ValueField: a box takes digits, Backspace and Delete, a
//   blank clears it, '.' and '-' only where its row and its record's format
//   both allow them, no paste and no cut. Enter moves to the row's next
//   control: the first of its names that can take the focus (none: the
//   focus stays). A locked box takes no key and Enter moves nothing from
//   it; a locked list still moves on. A list and a bar take no character
//   (an OwnKeys list keeps its own keys while unlocked). A map cell takes
//   the box rules through ValueField::OnCellKey.
// - Leaving a box writes its value "#0" right-aligned in 8 and paints it red
//   when it differs from its record's current text (nothing here paints it
//   white again), then runs the window's rules for it (a partner's limit, a
//   mirror, a clamp). A list left at an index other than its record's is
//   red. A map cell left is formatted the same way, without a colour.
// - Edits: a control the technician left with another value than he found
//   (a box, a list, a cell: its value once the window's rules for it have
//   run, so that a value they put back is no edit) or a bar he moved
//   counts as edited until the window says its value is known again
//   (Untouched); a rule of the window that changes a control marks it
//   (MarkEdited). A write re-encodes an edited value only and sends every
//   other as the number it came from.
// - A failed check: its message, every control it names made reachable by
//   the window (a tab, a panel, a grid), its cells selected, the first of
//   its fields that can take the focus focused with its text selected.
//
// Focus that goes to another window or a list's drop-down and comes back is
// no move between the page's controls: it neither leaves nor enters the
// control again (a control that first gets the focus as the window comes
// up is entered). Nor is the focus taken by the window's disabling for an
// operation, when the window gives it back afterwards (KeepsFocus).
#pragma once
#include "core/ParamPage.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <functional>
#include <optional>
#include <span>
#include <vector>

class QComboBox;
class QFocusEvent;
class QKeyEvent;
class QLineEdit;
class QScrollBar;
class QTableWidget;
class QWidget;

// What differs between a page's controls beside their kind.
enum EditMark : unsigned {
    NoMark = 1,      // leaving it never paints it red
    OwnKeys = 2,     // a list whose keys are its own (while unlocked)
    TrimOnClick = 4, // trimmed by a click only, not when reached by the keyboard
};

// One control the technician edits: a value box, a list, a map grid (its
// cells) or a bar.
struct EditRow {
    const char* name;
    int index;              // -1: `name` alone, else "name(index)"
    const char* next;       // where Enter goes: names separated by '|'; nullptr: nowhere
    const char* signs = ""; // the '.' and '-' the window lets it take
    unsigned marks = 0;     // EditMark flags
    int record = -1;        // the window's own key to the record behind it
};

// The record behind a control, as the engine needs it.
struct EditRecord {
    const QString* format = nullptr;  // which of '.' and '-' its values show
    const QString* current = nullptr; // the change mark's baseline; nullptr: never marked
    double listBase = 0;              // a list's value is its index + listBase
};

// What the window does around the engine; every hook may be left empty.
struct EditHooks {
    // The record a control (a box, a list, a cell) shows.
    std::function<EditRecord(const ControlRef&)> record;
    // The focus came to a control, locked or not, before its text is
    // trimmed (the window closes what the control stands under).
    std::function<void(const ControlRef&)> entered;
    // An unlocked box or a cell was left: formatted, marked, its edit
    // noted. The window's own rules follow here.
    std::function<void(const ControlRef&)> left;
    // The technician changed the control (or a rule marked it).
    std::function<void(const ControlRef&)> edited;
    // A character was typed into a cell.
    std::function<void(const ControlRef&)> typedInCell;
};

// A value box as every page makes it: at most 8 characters, right-aligned,
// bold, white with black text; only typed keys reach it (no context menu,
// nothing dropped). A list: a drop-down without typing, white.
QLineEdit* NewValueBox(QWidget* parent, const QString& name);
QComboBox* NewValueList(QWidget* parent, const QString& name);

class PageEditor : public QObject {
public:
    // Binds every row's control under `root` (UnknownControl for a name no
    // control has) and takes its events. The rows' texts must outlive the
    // engine (string literals).
    PageEditor(QWidget* root, std::span<const EditRow> rows, EditHooks hooks);

    // The window gives the focus back after each operation (Quietly): the
    // control that had it is not left when the window is disabled.
    void KeepsFocus(bool keeps) { keepsFocus_ = keeps; }

    // The map cells take no key and are not formatted when left.
    void SetCellsLocked(bool locked) { cellsLocked_ = locked; }
    bool CellsLocked() const { return cellsLocked_; }

    // The control with the focus is finished as leaving it would finish
    // it, and entered again: it keeps the focus. The buttons and keys that
    // act on the page run this first.
    void Commit();

    // Whether the technician changed the control (a box still being typed
    // in counts as left now).
    bool Edited(const ControlRef& ref) const;
    // A rule of the window changed the control.
    void MarkEdited(const ControlRef& ref);
    // The control's value is known again (written, or shown anew).
    void Untouched(const ControlRef& ref);
    void ClearEdits();

    // Focus moves inside `action` enter and leave nothing (the window gives
    // the focus back after an operation).
    void Quietly(const std::function<void()>& action);

    // Gives the focus to `w` as a failed check does (a box's text selected);
    // false when it cannot take it (hidden, disabled).
    bool Reach(QWidget* w);

    // A failed check: `textId` said in the window's status line, each
    // fault's control made reachable by `reveal` (the window opens its
    // tab, panel or grid), each cell made current and selected, the first
    // field that can take the focus given it. False when a field was named
    // and none could take the focus.
    bool ShowFault(int textId, std::span<const ControlRef> faults,
                   const std::function<void(const ControlRef&)>& reveal);

    // Where Enter goes from `row`'s control now, or nullptr.
    QWidget* NextOf(const EditRow& row) const;

    // The row of a control, or of the control named `name`; nullptr when
    // none.
    const EditRow* RowOf(const QObject* control) const;
    const EditRow* RowNamed(const QString& name) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Bound {
        EditRow row;
        QWidget* control;
        ControlRef ref;
    };
    struct Visit {
        QPointer<QWidget> control;
        int row = -1, column = -1;
        double value = 0;
    };

    const Bound* boundOf(const QObject* control) const;
    bool counts(const QWidget* control, const QFocusEvent* event, bool leaving) const;
    QString signsOf(const EditRow& row, const ControlRef& ref) const;
    void moveOn(const EditRow& row);

    void enterBox(const Bound& b, QLineEdit* box, Qt::FocusReason reason, bool hooks);
    void leaveBox(const Bound& b, QLineEdit* box);
    bool boxKey(const Bound& b, QLineEdit* box, QKeyEvent* event);
    void enterList(const Bound& b, QComboBox* list);
    void leaveList(const Bound& b, QComboBox* list);
    bool listKey(const Bound& b, QComboBox* list, QKeyEvent* event);
    bool barKey(const Bound& b, QKeyEvent* event);
    void enterCell(QTableWidget* grid);
    void leaveCell(QTableWidget* grid, int row, int column);
    bool cellKey(QTableWidget* grid, QKeyEvent* event);

    // The visit of `control` (a cell: at row, column) ends: the value it
    // was found with; nothing when it was not the one visited.
    std::optional<double> endVisit(const QWidget* control, int row, int column);
    static QString keyOf(const ControlRef& ref);
    double visitValue() const;

    QWidget* root_;
    EditHooks hooks_;
    std::vector<Bound> bound_;
    QSet<QString> edited_;
    Visit visit_;
    QPointer<QLineEdit> clicked_; // entered by a click: selected at its press
    bool cellsLocked_ = false;
    bool keepsFocus_ = false;
    int quiet_ = 0;
};
