/*
 * Implements the editing engine declared in the header. The constructor binds each row's control
 * under the root, checks every name its Enter may go to, and installs itself as the event filter;
 * grids and scroll bars also get signal connections. eventFilter sends key, focus and mouse events
 * by control kind to the enter, leave and key handlers. One Visit holds the control or cell being
 * edited and the value it had when entered; leaving ends the visit through endVisit and marks an
 * edit in edited_ on a difference. Commit, Edited, Untouched, ClearEdits and ShowFault all work on
 * that same visit and set.
 */
#include "core/PageEditor.h"

#include "core/Dialog.h"
#include "core/Look.h"
#include "core/Vb.h"

#include <QAbstractSlider>
#include <QApplication>
#include <QComboBox>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTableWidget>

namespace {

// The text a left box or cell shows: the value as vb::FormatInt gives it, right-aligned in 8
// columns, the length NewValueBox lets a box hold.
QString shownText(double value)
{
    return vb::RightAlign(vb::FormatInt(value), 8);
}

bool isEnter(const QKeyEvent* e)
{
    return e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
}

bool isFocusKey(const QKeyEvent* e)
{
    return e->key() == Qt::Key_Tab || e->key() == Qt::Key_Backtab;
}

} // namespace

QLineEdit* NewValueBox(QWidget* parent, const QString& name)
{
    auto* box = new QLineEdit(parent);
    box->setObjectName(name);
    box->setMaxLength(8);
    box->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QFont f = box->font();
    f.setBold(true);
    box->setFont(f);
    box->setContextMenuPolicy(Qt::NoContextMenu);
    box->setAcceptDrops(false);
    look::SetBackColor(box, look::White);
    look::SetForeColor(box, look::Black);
    return box;
}

QComboBox* NewValueList(QWidget* parent, const QString& name)
{
    auto* list = new QComboBox(parent);
    list->setObjectName(name);
    list->setEditable(false);
    look::SetBackColor(list, look::White);
    return list;
}

// Each Bound copies its row and keeps a ControlRef holding only the name, so a whole grid is one
// Bound; a cell's ref, with its row and column, is built when the cell is left or typed in.
PageEditor::PageEditor(QWidget* root, std::span<const EditRow> rows, EditHooks hooks)
    : QObject(root), root_(root), hooks_(std::move(hooks))
{
    const ControlBinder controls(root);
    for (const EditRow& row : rows) {
        const QString name = ControlName(row.name, row.index);
        QWidget* w = controls.Control(name);
        bound_.push_back({row, w, {name}});
        if (row.next) // every name Enter may go to exists: a misspelt one fails here, not at the key
            for (const QString& next : QString::fromLatin1(row.next).split(u'|'))
                controls.Control(next);
        w->installEventFilter(this);
        if (auto* grid = qobject_cast<QTableWidget*>(w)) {
            connect(grid, &QTableWidget::currentCellChanged, this,
                    [this, grid](int row, int column, int previousRow, int previousColumn) {
                        // The previous cell is left before the new one is entered. Example: a
                        // click on the heading at column 2 leaves the old cell, then
                        // setCurrentCell(1, 2) emits again with previous (0, 2), which is not left
                        // because its row is below 1, and row 1 is entered.
                        if (previousRow >= 1 && previousColumn >= 0)
                            leaveCell(grid, previousRow, previousColumn);
                        // The headings never stay the current row.
                        if (row == 0 && grid->rowCount() > 1) {
                            grid->setCurrentCell(1, column);
                            return;
                        }
                        // A current cell changed while the grid lacks the focus starts no visit;
                        // the FocusIn that follows enters it.
                        if (grid->hasFocus())
                            enterCell(grid);
                    });
        } else if (auto* bar = qobject_cast<QScrollBar*>(w)) {
            // Only the technician's moves trigger actions; a value set by
            // the program does not.
            connect(bar, &QAbstractSlider::actionTriggered, this, [this, name] { MarkEdited({name}); });
        }
    }
}

const PageEditor::Bound* PageEditor::boundOf(const QObject* control) const
{
    // A linear search over the rows; nullptr for an object that has no row, whose events
    // eventFilter lets through untouched.
    for (const Bound& b : bound_)
        if (b.control == control)
            return &b;
    return nullptr;
}

const EditRow* PageEditor::RowOf(const QObject* control) const
{
    const Bound* b = boundOf(control);
    return b ? &b->row : nullptr;
}

const EditRow* PageEditor::RowNamed(const QString& name) const
{
    for (const Bound& b : bound_)
        if (b.ref.name == name)
            return &b.row;
    return nullptr;
}

bool PageEditor::counts(const QWidget* control, const QFocusEvent* event, bool leaving) const
{
    // A list's drop-down open takes and gives back the focus on its own.
    if (quiet_ > 0 || QApplication::activePopupWidget())
        return false;
    // The focus going to another window, or coming back to the control it
    // left for it, is no move; a control first reached as the window comes
    // up is entered.
    if (event->reason() == Qt::ActiveWindowFocusReason || event->reason() == Qt::PopupFocusReason)
        return !leaving && visit_.control != control;
    // With KeepsFocus set, the FocusOut caused by disabling the root is not counted as leaving.
    return !(leaving && keepsFocus_ && !root_->isEnabled());
}

QString PageEditor::signsOf(const EditRow& row, const ControlRef& ref) const
{
    // The '.' and '-' a control takes are its row's signs as filtered by its record's format; with
    // no record hook or no format the string is empty.
    const EditRecord rec = hooks_.record ? hooks_.record(ref) : EditRecord{};
    return rec.format ? ValueField::SignsOf(*rec.format, QString::fromLatin1(row.signs)) : QString();
}

QWidget* PageEditor::NextOf(const EditRow& row) const
{
    if (!row.next)
        return nullptr;
    const ControlBinder controls(root_);
    // Names are tried in the order written. Example: with next "A|B" and A disabled, Enter goes to
    // B. The constructor has already looked up every name, so each lookup here finds a control.
    for (const QString& name : QString::fromLatin1(row.next).split(u'|')) {
        QWidget* w = controls.Control(name);
        if (w->isEnabled() && w->isVisibleTo(root_))
            return w;
    }
    return nullptr;
}

void PageEditor::moveOn(const EditRow& row)
{
    if (QWidget* next = NextOf(row))
        next->setFocus(Qt::TabFocusReason);
}

// ---------------------------------------------------------------- events

bool PageEditor::eventFilter(QObject* watched, QEvent* event)
{
    const Bound* b = boundOf(watched);
    if (!b)
        return false;
    auto* box = qobject_cast<QLineEdit*>(b->control);
    auto* list = qobject_cast<QComboBox*>(b->control);
    auto* grid = qobject_cast<QTableWidget*>(b->control);
    switch (event->type()) {
    case QEvent::ShortcutOverride:
        // Paste and cut must reach the key rules, which refuse them.
        return box && ValueField::TakeShortcut(static_cast<QKeyEvent*>(event));
    case QEvent::KeyPress: {
        // Whatever is bound and is not a box, a list or a grid is handled as a bar. A true return
        // keeps the key from the control.
        auto* key = static_cast<QKeyEvent*>(event);
        if (box)
            return boxKey(*b, box, key);
        if (list)
            return listKey(*b, list, key);
        if (grid)
            return cellKey(grid, key);
        return barKey(*b, key);
    }
    case QEvent::FocusIn: {
        auto* focus = static_cast<QFocusEvent*>(event);
        // FocusIn and FocusOut always return false, so the control still gets its own focus
        // handling.
        if (!counts(b->control, focus, false))
            return false;
        if (box)
            enterBox(*b, box, focus->reason(), true);
        else if (list)
            enterList(*b, list);
        else {
            if (hooks_.entered)
                hooks_.entered(b->ref);
            if (grid)
                enterCell(grid);
        }
        return false;
    }
    case QEvent::FocusOut:
        if (!counts(b->control, static_cast<QFocusEvent*>(event), true))
            return false;
        if (box)
            leaveBox(*b, box);
        else if (list)
            leaveList(*b, list);
        else if (grid && grid->currentRow() >= 1)
            leaveCell(grid, grid->currentRow(), grid->currentColumn());
        return false;
    case QEvent::MouseButtonPress:
        // A locked box is neither trimmed nor selected by a click.
        if (box && !look::IsLocked(box)) {
            if (b->row.marks & TrimOnClick)
                ValueField::Enter(box);
            if (clicked_ == box) {
                // The click that entered the box selects its text instead of
                // placing the cursor.
                clicked_.clear();
                box->selectAll();
                return true;
            }
        }
        // A press on a locked list is swallowed, so it cannot open its drop-down.
        return list && look::IsLocked(list);
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
        return list && look::IsLocked(list); // a locked list keeps its choice
    default:
        return false;
    }
}

// ---------------------------------------------------------------- boxes

void PageEditor::enterBox(const Bound& b, QLineEdit* box, Qt::FocusReason reason, bool hooks)
{
    // With hooks false, as Commit calls it, the entered hook is skipped and the text's selection
    // and cursor are left alone.
    if (hooks && hooks_.entered)
        hooks_.entered(b.ref);
    if (look::IsLocked(box))
        return;
    // A TrimOnClick box reached by Tab or Enter keeps its blanks; a click trims it.
    if (!(b.row.marks & TrimOnClick) || reason == Qt::MouseFocusReason)
        ValueField::Enter(box);
    // The found value is read after trimming, so blanks alone make no difference.
    visit_ = {box, -1, -1, vb::Val(box->text())};
    if (!hooks)
        return; // entered again after a commit: the cursor stays
    if (reason == Qt::MouseFocusReason)
        clicked_ = box;
    else
        box->selectAll();
}

void PageEditor::leaveBox(const Bound& b, QLineEdit* box)
{
    if (look::IsLocked(box))
        return;
    // Order: format, mark red against the record's current text, end the visit, run the window's
    // left hook, then compare. Example: found 120, typed 150, a clamp in the hook puts 120 back:
    // no edit.
    const QString formatted = shownText(vb::Val(box->text()));
    const EditRecord rec = hooks_.record ? hooks_.record(b.ref) : EditRecord{};
    if (rec.current && !(b.row.marks & NoMark))
        ValueField::Leave(box, formatted, *rec.current);
    else
        box->setText(formatted);
    const std::optional<double> found = endVisit(box, -1, -1);
    if (hooks_.left)
        hooks_.left(b.ref);
    // The edit is judged on what the window's rules left in the box: a
    // value they put back to the one found is no change.
    if (found && vb::Val(box->text()) != *found)
        MarkEdited(b.ref);
}

bool PageEditor::boxKey(const Bound& b, QLineEdit* box, QKeyEvent* event)
{
    // Pass lets the box handle the key itself; Refuse swallows it; Enter is always consumed, and
    // moves on only from an unlocked box.
    switch (ValueField::OnKey(box, event, signsOf(b.row, b.ref))) {
    case ValueField::Key::Pass:
        return false;
    case ValueField::Key::Refuse:
        return true;
    case ValueField::Key::Enter:
        break;
    }
    if (!look::IsLocked(box)) // a locked box keeps the focus
        moveOn(b.row);
    return true;
}

// ---------------------------------------------------------------- lists

void PageEditor::enterList(const Bound& b, QComboBox* list)
{
    if (hooks_.entered)
        hooks_.entered(b.ref);
    visit_ = {list, -1, -1, double(list->currentIndex())};
}

void PageEditor::leaveList(const Bound& b, QComboBox* list)
{
    // The edit is judged before the colour, even for a locked or NoMark list.
    if (const std::optional<double> found = endVisit(list, -1, -1); found && list->currentIndex() != *found)
        MarkEdited(b.ref);
    if (look::IsLocked(list) || (b.row.marks & NoMark))
        return;
    const EditRecord rec = hooks_.record ? hooks_.record(b.ref) : EditRecord{};
    // Red when the index plus listBase differs from the record's current value. Example: listBase
    // 1, index 2, current "3": not red. Nothing here paints it white.
    if (rec.current && list->currentIndex() + rec.listBase != vb::Val(*rec.current))
        look::SetBackColor(list, look::Red);
}

bool PageEditor::listKey(const Bound& b, QComboBox* list, QKeyEvent* event)
{
    // Tab and Backtab always reach the list. An unlocked OwnKeys list gets every key; otherwise
    // keys with no text, such as the arrows, reach an unlocked list.
    if (isFocusKey(event))
        return false;
    const bool locked = look::IsLocked(list);
    if (b.row.marks & OwnKeys)
        return locked;
    if (isEnter(event)) {
        moveOn(b.row); // a locked list moves on too
        return true;
    }
    // Characters never choose an entry; a locked list takes no key at all.
    return locked || !event->text().isEmpty();
}

bool PageEditor::barKey(const Bound& b, QKeyEvent* event)
{
    if (isFocusKey(event))
        return false;
    if (isEnter(event)) {
        moveOn(b.row);
        return true;
    }
    // Keys with no text, such as the arrows and Page Up, still move the bar.
    return !event->text().isEmpty(); // typed characters do not move the bar
}

// ---------------------------------------------------------------- cells

void PageEditor::enterCell(QTableWidget* grid)
{
    const int row = grid->currentRow(), column = grid->currentColumn();
    // Without a data cell (row 0 or none current) the visit is cleared, so a later leave finds no
    // visit and marks nothing.
    if (row < 1 || column < 0) {
        visit_ = {};
        return;
    }
    const QTableWidgetItem* item = grid->item(row, column);
    visit_ = {grid, row, column, vb::Val(item ? item->text() : QString())};
}

void PageEditor::leaveCell(QTableWidget* grid, int row, int column)
{
    // With the cells locked a cell is not formatted, not compared and its left hook does not run.
    // The row count test also drops a cell whose row is gone.
    if (cellsLocked_ || row < 1 || row >= grid->rowCount() || column < 0)
        return;
    QTableWidgetItem* item = GridItem(grid, row, column);
    item->setText(shownText(vb::Val(item->text())));
    const ControlRef ref{grid->objectName(), row, column};
    const std::optional<double> found = endVisit(grid, row, column);
    if (hooks_.left)
        hooks_.left(ref);
    // The comparison reads the cell after the left hook has run, as a box is judged after the
    // window's rules.
    if (found && vb::Val(GridItem(grid, row, column)->text()) != *found)
        MarkEdited(ref);
}

bool PageEditor::cellKey(QTableWidget* grid, QKeyEvent* event)
{
    // Keys with no text reach the table for moving between cells. With the cells locked every
    // character is swallowed.
    if (isFocusKey(event) || event->text().isEmpty())
        return false; // movement keys move between cells
    if (cellsLocked_)
        return true;
    const ControlRef cell{grid->objectName(), grid->currentRow(), grid->currentColumn()};
    // Never null here: the key came through the filter of this very grid.
    const Bound* b = boundOf(grid);
    if (ValueField::OnCellKey(grid, event, signsOf(b->row, cell)) == ValueField::CellKey::Typed && hooks_.typedInCell)
        hooks_.typedInCell(cell);
    return true;
}

// ---------------------------------------------------------------- commit and edits

void PageEditor::Commit()
{
    QWidget* w = root_->focusWidget();
    const Bound* b = boundOf(w);
    // Only a bound control that is visible and has the focus is committed.
    if (!b || !w->isVisible())
        return;
    if (auto* box = qobject_cast<QLineEdit*>(w)) {
        leaveBox(*b, box);
        // Entered again with hooks off: the visit restarts at the committed value, so the same
        // value left later is no new edit.
        enterBox(*b, box, Qt::OtherFocusReason, false);
    } else if (auto* list = qobject_cast<QComboBox*>(w)) {
        leaveList(*b, list);
        visit_ = {list, -1, -1, double(list->currentIndex())};
    } else if (auto* grid = qobject_cast<QTableWidget*>(w)) {
        if (grid->currentRow() >= 1 && grid->currentColumn() >= 0) {
            leaveCell(grid, grid->currentRow(), grid->currentColumn());
            enterCell(grid);
        }
    }
}

QString PageEditor::keyOf(const ControlRef& ref)
{
    // A cell is keyed as "name/row/column" (for example "Map/3/5"), so each cell counts as edited
    // on its own.
    return ref.isCell() ? QStringLiteral("%1/%2/%3").arg(ref.name).arg(ref.row).arg(ref.column) : ref.name;
}

double PageEditor::visitValue() const
{
    // The visited control's value as it shows now; when the control is gone the stored value is
    // returned, so Edited finds no change.
    if (auto* box = qobject_cast<QLineEdit*>(visit_.control.data()))
        return vb::Val(box->text());
    if (auto* list = qobject_cast<QComboBox*>(visit_.control.data()))
        return list->currentIndex();
    if (auto* grid = qobject_cast<QTableWidget*>(visit_.control.data())) {
        const QTableWidgetItem* item = grid->item(visit_.row, visit_.column);
        return vb::Val(item ? item->text() : QString());
    }
    return visit_.value;
}

std::optional<double> PageEditor::endVisit(const QWidget* control, int row, int column)
{
    // A visit of another control or cell is left as it is.
    if (visit_.control != control || visit_.row != row || visit_.column != column)
        return std::nullopt;
    const double found = visit_.value;
    visit_ = {};
    return found;
}

bool PageEditor::Edited(const ControlRef& ref) const
{
    // Marked, or being visited now with another value than it was found with. Example: a box found
    // at 120 and showing 125 before it is left counts as edited.
    if (edited_.contains(keyOf(ref)))
        return true;
    const Bound* b = boundOf(visit_.control.data());
    if (!b || b->ref.name != ref.name || visit_.row != ref.row || visit_.column != ref.column)
        return false;
    return visitValue() != visit_.value;
}

void PageEditor::MarkEdited(const ControlRef& ref)
{
    const QString key = keyOf(ref);
    // The edited hook fires once per key, until Untouched or ClearEdits removes it.
    if (edited_.contains(key))
        return;
    edited_.insert(key);
    if (hooks_.edited)
        hooks_.edited(ref);
}

void PageEditor::Untouched(const ControlRef& ref)
{
    edited_.remove(keyOf(ref));
    const Bound* b = boundOf(visit_.control.data());
    // The visit's found value is rebased on what is shown now, so the value just written is not
    // taken for an edit on leaving.
    if (b && b->ref.name == ref.name && visit_.row == ref.row && visit_.column == ref.column)
        visit_.value = visitValue();
}

void PageEditor::ClearEdits()
{
    edited_.clear();
    if (visit_.control)
        visit_.value = visitValue();
}

void PageEditor::Quietly(const std::function<void()>& action)
{
    // A counter, so nested calls keep focus moves quiet until the outermost one ends.
    ++quiet_;
    action();
    --quiet_;
}

// ---------------------------------------------------------------- failed checks

bool PageEditor::Reach(QWidget* w)
{
    if (!w || !w->isEnabled() || !w->isVisibleTo(root_))
        return false;
    if (!w->hasFocus()) {
        // Tab as the reason, so enterBox trims the text and selects it. A box that already has the
        // focus gets no FocusIn, so its text is selected here.
        w->setFocus(Qt::TabFocusReason);
    } else if (auto* box = qobject_cast<QLineEdit*>(w); box && !look::IsLocked(box)) {
        box->selectAll(); // already being typed in: the bad value selected
    }
    return true;
}

bool PageEditor::ShowFault(int textId, std::span<const ControlRef> faults,
                           const std::function<void(const ControlRef&)>& reveal)
{
    // The message is said only when the root is a TavoDialog.
    if (auto* window = qobject_cast<TavoDialog*>(root_))
        window->Say(textId);
    bool fieldNamed = false, focused = false;
    const ControlBinder controls(root_);
    for (const ControlRef& at : faults) {
        if (reveal)
            reveal(at);
        if (at.isCell()) {
            QTableWidget* grid = controls.Grid(at.name);
            if (!grid)
                throw UnknownControl(at.name + QStringLiteral(" (a grid)"), root_->objectName());
            // The cell being typed in is finished as leaving it finishes
            // it; selecting the bad one edits nothing, but with the focus in
            // the grid what is typed next goes there: it is entered.
            if (visit_.control == grid) {
                // Copied first: leaveCell ends the visit and clears visit_.
                const int row = visit_.row, column = visit_.column;
                leaveCell(grid, row, column);
            }
            {
                // With the grid's signals blocked the handler does not run, so moving to the bad
                // cell leaves and enters nothing by itself; it is entered below only when the grid
                // has the focus.
                const QSignalBlocker quiet(grid);
                grid->setCurrentCell(at.row, at.column);
            }
            if (grid->hasFocus())
                enterCell(grid);
            grid->clearSelection();
            if (QTableWidgetItem* item = grid->item(at.row, at.column))
                item->setSelected(true);
            continue;
        }
        // Only the first field named is given the focus; the later ones are still revealed.
        if (fieldNamed)
            continue;
        fieldNamed = true;
        focused = Reach(controls.Control(at.name));
    }
    // Example: only cells named gives true; a first field that is hidden or disabled gives false.
    return !fieldNamed || focused;
}
