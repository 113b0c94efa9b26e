/*
 * Places a window's controls from layout tables, reads and writes the controls and grid cells that
 * parameter records name, and filters the keys typed into value boxes and map-grid cells.
 * ApplyLayout and every ControlBinder accessor find controls by object name through Find and
 * Control. Control throws UnknownControl rather than returning nothing, so a misspelt name stops
 * the caller instead of reading or writing an empty value. Grid cells get their items through
 * GridItem, which makes them on first use. The ValueField functions share no state: each decides
 * from the box, the event and the allowed signs alone, and returns a verdict that the window acts
 * on.
 */
#include "core/ParamPage.h"

#include "core/Look.h"
#include "core/SharedProcs.h"
#include "core/Vb.h"
#include "core/Widgets.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QTableWidget>

// ---- layout

QString ControlName(const char* name, int index)
{
    const QString base = QString::fromLatin1(name);
    // An index below 0 names the control itself: ("ValCut", 2) gives "ValCut(2)", and ("StepCut",
    // -1) gives "StepCut".
    return index < 0 ? base : base + u'(' + QString::number(index) + u')';
}

void ApplyLayout(QWidget* root, std::span<const LayoutRow> rows)
{
    // One binder serves the whole table, so each row's lookup goes through Control, and a missing
    // control throws before any later row is placed.
    const ControlBinder controls(root);
    for (const LayoutRow& row : rows) {
        QWidget* w = controls.Control(ControlName(row.name, row.index));
        Place(w, row.x, row.y, row.w, row.h);
        // A caption id of 0 or below leaves the control's text as it is.
        if (row.captionId <= 0)
            continue;
        const QString caption = Txt(row.captionId);
        // The text goes where each kind of control shows it; any other widget gets it as its
        // window title.
        if (auto* label = qobject_cast<QLabel*>(w))
            label->setText(caption);
        else if (auto* button = qobject_cast<QAbstractButton*>(w))
            button->setText(caption);
        else if (auto* group = qobject_cast<QGroupBox*>(w))
            group->setTitle(caption);
        else
            w->setWindowTitle(caption);
    }
}

QTableWidgetItem* GridItem(QTableWidget* grid, int row, int column)
{
    QTableWidgetItem* item = grid->item(row, column);
    if (!item) {
        item = new QTableWidgetItem();
        item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // The grid takes ownership of the new item through setItem.
        grid->setItem(row, column, item);
    }
    return item;
}

// ---- binding

UnknownControl::UnknownControl(const QString& name, const QString& window)
    : std::logic_error(QStringLiteral("no control named \"%1\" in %2").arg(name, window).toStdString())
{
}

ControlBinder::ControlBinder(QWidget* root)
    : root_(root)
{
}

QWidget* ControlBinder::Find(const QString& name) const
{
    // An empty name would match any child in findChild, so it finds nothing instead of an
    // arbitrary widget.
    if (!root_ || name.isEmpty())
        return nullptr;
    // findChild searches only below root_, so the root itself is checked first.
    if (root_->objectName() == name)
        return root_;
    return root_->findChild<QWidget*>(name);
}

QWidget* ControlBinder::Control(const QString& name) const
{
    QWidget* w = Find(name);
    // The message names the window by its class name, or "no window" when the binder has no root.
    if (!w)
        throw UnknownControl(name, root_ ? QString::fromLatin1(root_->metaObject()->className()) : QStringLiteral("no window"));
    return w;
}

QTableWidget* ControlBinder::Grid(const QString& name) const
{
    // qobject_cast gives nullptr for a control that exists but is no table, so callers must tell
    // that apart from a missing one, which throws.
    return qobject_cast<QTableWidget*>(Control(name));
}

QTableWidgetItem* ControlBinder::Cell(const ControlRef& ref) const
{
    QTableWidget* g = Grid(ref.name);
    // A row or column outside the grid's current size gives nullptr rather than making an item
    // there.
    if (!g || ref.row < 0 || ref.column < 0 || ref.row >= g->rowCount() || ref.column >= g->columnCount())
        return nullptr;
    return GridItem(g, ref.row, ref.column);
}

QString ControlBinder::Text(const ControlRef& ref) const
{
    if (ref.isCell()) {
        QTableWidget* g = Grid(ref.name);
        // Reading never makes an item: a cell with none reads as an empty string.
        const QTableWidgetItem* item = g ? g->item(ref.row, ref.column) : nullptr;
        return item ? item->text() : QString();
    }
    QWidget* w = Control(ref.name);
    if (auto* box = qobject_cast<QLineEdit*>(w))
        return box->text();
    if (auto* label = qobject_cast<QLabel*>(w))
        return label->text();
    if (auto* list = qobject_cast<QComboBox*>(w))
        return list->currentText();
    if (auto* bar = qobject_cast<QScrollBar*>(w))
        return QString::number(bar->value());
    // Any other kind of control reads as empty.
    return {};
}

double ControlBinder::Value(const ControlRef& ref) const
{
    // A list's value is its selected index, not its text; a cell or any other control goes through
    // its text, so a bar at position 37 reads "37" and then 37.
    if (!ref.isCell())
        if (auto* list = qobject_cast<QComboBox*>(Control(ref.name)))
            return list->currentIndex();
    return vb::Val(Text(ref));
}

void ControlBinder::SetText(const ControlRef& ref, const QString& text) const
{
    if (ref.isCell()) {
        // Writing a cell makes its item when missing; a cell outside the grid is left alone
        // without an error.
        if (QTableWidgetItem* item = Cell(ref))
            item->setText(text);
        return;
    }
    // Controls that are neither a box nor a label fall through untouched.
    QWidget* w = Control(ref.name);
    if (auto* box = qobject_cast<QLineEdit*>(w))
        box->setText(text);
    else if (auto* label = qobject_cast<QLabel*>(w)) {
        label->setText(text);
        AlignByValue(label);
    }
}

void ControlBinder::Check(std::span<const ControlRef> refs) const
{
    for (const ControlRef& ref : refs) {
        // Control throws for a missing name; a cell reference also needs the control to be a
        // table, else it throws with " (a grid)" added to the name.
        QWidget* w = Control(ref.name);
        if (ref.isCell() && !qobject_cast<QTableWidget*>(w))
            throw UnknownControl(ref.name + QStringLiteral(" (a grid)"),
                                 QString::fromLatin1(root_->metaObject()->className()));
    }
}

// ---- value boxes

bool ValueField::TakeShortcut(QKeyEvent* event)
{
    if (event->matches(QKeySequence::Paste) || event->matches(QKeySequence::Cut)) {
        // Accepting the override keeps paste and cut from running as shortcuts, so they arrive as
        // key presses and OnKey refuses them.
        event->accept();
        return true;
    }
    return false;
}

ValueField::Key ValueField::OnKey(QLineEdit* box, QKeyEvent* event, QStringView signs)
{
    const int key = event->key();
    if (key == Qt::Key_Tab || key == Qt::Key_Backtab || key == Qt::Key_Backspace || key == Qt::Key_Delete)
        return Key::Pass; // a locked box refuses the edits itself
    // Paste and cut are refused whether or not the box is locked.
    if (event->matches(QKeySequence::Paste) || event->matches(QKeySequence::Cut))
        return Key::Refuse;
    // Enter is reported even for a locked box, since the lock test comes later; the window decides
    // what follows.
    if (key == Qt::Key_Return || key == Qt::Key_Enter)
        return Key::Enter;
    const QString text = event->text();
    if (text.isEmpty())
        return Key::Pass; // movement keys carry no character
    // A locked box takes no characters; text of more than one character in one event is refused
    // whole.
    if (look::IsLocked(box) || text.size() != 1)
        return Key::Refuse;
    const QChar c = text[0];
    if (c >= u'0' && c <= u'9')
        return Key::Pass;
    if (c == u' ') {
        // A blank empties the box and is not itself typed.
        box->clear();
        return Key::Refuse;
    }
    // Each sign must be in `signs`: with signs ".", a '-' is refused here.
    if ((c == u'.' || c == u'-') && signs.contains(c))
        return Key::Pass;
    return Key::Refuse;
}

ValueField::CellKey ValueField::OnCellKey(QTableWidget* grid, const QKeyEvent* event, QStringView signs)
{
    const int row = grid->currentRow(), column = grid->currentColumn();
    // Row 0 holds headings and -1 means no current cell, so either is refused.
    if (row < 1 || column < 0)
        return CellKey::Refused;
    QTableWidgetItem* item = GridItem(grid, row, column);
    const QString text = item->text();
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Enter walks right, then to the first column of the next row: in a 4-column grid, (2, 3)
        // goes to (3, 0); the last cell of the last row stays put and reports Refused.
        if (column + 1 < grid->columnCount())
            grid->setCurrentCell(row, column + 1);
        else if (row + 1 < grid->rowCount())
            grid->setCurrentCell(row + 1, 0);
        else
            return CellKey::Refused;
        return CellKey::Moved;
    }
    if (event->key() == Qt::Key_Backspace) {
        // Drops the last character; an empty cell stays empty.
        item->setText(text.left(text.size() - 1));
        return CellKey::Erased;
    }
    const QString typed = event->text();
    // Keys with no character or with several are refused.
    if (typed.size() != 1)
        return CellKey::Refused;
    const QChar c = typed[0];
    if (c == u' ') {
        item->setText(QString());
        return CellKey::Typed;
    }
    if (c >= u'0' && c <= u'9') {
        // Digits stop at 8 characters, but the key still reports Typed.
        if (text.size() < 8)
            item->setText(text + c);
        return CellKey::Typed;
    }
    if ((c == u'.' || c == u'-') && signs.contains(c)) {
        item->setText(text + c);
        return CellKey::Typed;
    }
    return CellKey::Refused;
}

QString ValueField::SignsOf(const QString& format, QStringView allowed)
{
    QString signs;
    // A sign must be both allowed and present in the format; the loop keeps '.' before '-', so
    // allowed "-." with format "-#0.00" gives ".-".
    for (QChar c : {QChar(u'.'), QChar(u'-')})
        if (allowed.contains(c) && format.contains(c))
            signs += c;
    return signs;
}

void ValueField::Enter(QLineEdit* box)
{
    // A locked box keeps its text as shown.
    if (!look::IsLocked(box))
        box->setText(vb::Trim(box->text()));
}

bool ValueField::Leave(QLineEdit* box, const QString& formatted, const QString& baseline)
{
    // A locked box is neither reformatted nor painted, and never counts as changed.
    if (look::IsLocked(box))
        return false;
    box->setText(formatted);
    // Values are compared, not texts, so a change of padding or layout alone does not paint the
    // box.
    const bool changed = vb::Val(formatted) != vb::Val(baseline);
    // Red is only set here; nothing in this function clears it when the value returns to the
    // baseline.
    if (changed)
        look::SetBackColor(box, look::Red);
    return changed;
}
