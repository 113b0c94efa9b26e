// Every window as the technician sees it, in each language and edition, and
// with its data in it: the live window after live frames, the
// self-calibration windows with their values, each tuning and settings page
// after its read, the offline editor with an image on every one of its
// tabs, the card windows with a card of long values picked, and the
// toolkit's own file dialog. Each text fits its control (the control's font
// against its rectangle, wrapped lines counted) at a readable size, each
// control lies inside its parent and clear of the visible controls beside
// it, and each window fits a 1366 x 768 screen.
#include "app/Tavo.h"
#include "archive/AggSchemi.h"
#include "archive/AltroF.h"
#include "archive/CancFile.h"
#include "archive/Consulto.h"
#include "archive/Ripri.h"
#include "archive/RipriP.h"
#include "archive/Salvat.h"
#include "archive/SalvatP.h"
#include "core/ConfSer.h"
#include "core/Infor.h"
#include "core/PassWord.h"
#include "core/PathList.h"
#include "core/SceltaLingua.h"
#include "core/SharedApp.h"
#include "core/SharedLink.h"
#include "core/SharedProcs.h"
#include "core/TipoComp.h"
#include "ecu/Ident.h"
#include "ecu/InEEPROM.h"
#include "ecu/Infile.h"
#include "ecu/LeggoIn.h"
#include "ecu/Programma.h"
#include "live/Grafici.h"
#include "live/Live.h"
#include "core/Startup.h"
#include "live/Memorf.h"
#include "memview/LabelEditor.h"
#include "memview/LeggoEEPROM.h"
#include "memview/LeggoRAM.h"
#include "memview/ModDati.h"
#include "offline/AltroF1.h"
#include "offline/MessaPOff.h"
#include "settings/Anomalie.h"
#include "settings/AutoTar.h"
#include "settings/CalibrationReadouts.h"
#include "settings/Imposta.h"
#include "settings/ManTar.h"
#include "tuning/MessaP.h"
#include "tuning/TuningFixture.h"
#include "tuning/TuningModel.h"
#include "core/Archives.h"
#include "core/SharedEcu.h"
#include "core/Startup.h"
#include "core/TabRows.h"
#include "core/Timers.h"
#include "offline/OfflineFixtures.h"
#include "offline/print/TuningSheet.h"
#include "platform/Dao.h"
#include "support/Frames.h"
#include "core/Dialog.h"
#include "core/Messaggio.h"
#include "core/TextLine.h"
#include "core/VehicleCard.h"
#include "core/Widgets.h"
#include "core/Windows.h"
#include "platform/Resources.h"
#include "support/TestEnv.h"
#include "support/Ticks.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QStyleOptionFrame>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <gtest/gtest.h>

#include <functional>
#include <set>

namespace {
namespace TAVO_TEST_FILE {

SHARED_STATE(SharedApp, SharedLink, SharedEcu);

namespace {

constexpr int kScreenWidth = 1366;
constexpr int kScreenHeight = 768;
// A window's frame around its client area on a usual desktop.
constexpr int kFrameWidth = 2 * 4;
constexpr int kFrameHeight = 30 + 4;
// Neighbours may share this many pixels where their rectangles meet.
constexpr int kSeam = 3;
// The smallest pixel size a face word may shrink to and still be read.
constexpr int kReadableFacePixels = 10;
// The smallest size of a caption or a value (the size texts are fitted down
// to), and of a list's choice.
constexpr int kReadablePixels = 9;
constexpr int kReadableChoicePixels = 8;

QString nameOf(const QWidget* w)
{
    if (!w->objectName().isEmpty())
        return w->objectName();
    QString path = w->metaObject()->className();
    for (const QWidget* p = w->parentWidget(); p && !p->isWindow(); p = p->parentWidget())
        if (!p->objectName().isEmpty())
            return p->objectName() + "/" + path;
    return path;
}

QString shortText(const QString& text)
{
    QString t = text;
    t.replace('\n', "\\n");
    return '"' + (t.size() > 40 ? t.left(40) + "..." : t) + '"';
}

// Whether `text` fits `box`: unwrapped each line must fit the width; wrapped
// the longest word must, and the lines must fit the height. A wrapped line
// of a lone ":" is a fault too.
QString textFault(const QString& text, const QFont& font, const QRect& box, bool wrap)
{
    if (text.trimmed().isEmpty())
        return {};
    const QFontMetrics fm(font);
    const QStringList lines = wrap ? WrappedLines(text, font, box.width()) : text.split('\n');
    int widest = 0;
    for (const QString& line : lines)
        widest = std::max(widest, fm.horizontalAdvance(line.trimmed()));
    const int height = int(lines.size()) * fm.lineSpacing() - fm.leading();
    if (widest > box.width())
        return QString("%1 needs %2 px, has %3").arg(shortText(text)).arg(widest).arg(box.width());
    if (height > box.height())
        return QString("%1 needs %2 lines (%3 px), has %4 px")
            .arg(shortText(text)).arg(lines.size()).arg(height).arg(box.height());
    if (wrap)
        for (const QString& line : lines)
            if (line.trimmed() == ":")
                return QString("%1 wraps its \":\" alone").arg(shortText(text));
    return {};
}

// A text drawn smaller than `least` pixels cannot be read, even though it
// "fits" its control.
void checkReadable(const QWidget* w, const QString& text, int least, QStringList& out)
{
    const int pixels = QFontInfo(w->font()).pixelSize();
    if (!text.trimmed().isEmpty() && pixels < least)
        out << nameOf(w) + ": " + shortText(text) + QString(" drawn at %1 px").arg(pixels);
}

// A card value draws its lines itself, cutting what does not fit with an
// ellipsis: the lines it draws must fit, and a cut one must say so.
void checkCardValue(const CardValue* v, QStringList& out)
{
    const QStringList lines = v->ShownLines();
    const QRect box = v->contentsRect();
    if (QString f = textFault(lines.join('\n'), v->font(), box, false); !f.isEmpty())
        out << nameOf(v) + ": " + f;
    const QString whole = v->text().simplified();
    if (!lines.isEmpty() && lines.join(' ').simplified() != whole && !lines.back().endsWith(QChar(0x2026)))
        out << nameOf(v) + ": " + shortText(whole) + " cut without an ellipsis";
}

void checkLabel(const QLabel* l, QStringList& out)
{
    if (l->text().isEmpty() || l->textFormat() == Qt::RichText)
        return;
    if (auto* card = dynamic_cast<const CardValue*>(l)) {
        checkReadable(l, l->text(), kReadablePixels, out);
        checkCardValue(card, out);
        return;
    }
    // A fitted label draws in the font its text needs; a label with a buddy
    // shows its shortcut's "&" as an underline.
    auto* fitted = qobject_cast<const FittedLabel*>(l);
    const QFont font = fitted ? fitted->ShownFont() : l->font();
    QString text = l->text();
    if (l->buddy())
        text.replace(QRegularExpression("&(.)"), "\\1");
    if (const int pixels = QFontInfo(font).pixelSize(); pixels < kReadablePixels)
        out << nameOf(l) + ": " + shortText(text) + QString(" drawn at %1 px").arg(pixels);
    if (QString f = textFault(text, font, LabelTextRect(l), l->wordWrap()); !f.isEmpty())
        out << nameOf(l) + ": " + f;
}

void checkTextLine(const TextLine* t, QStringList& out)
{
    checkReadable(t, t->text(), kReadablePixels, out);
    if (QString f = textFault(t->text(), t->font(), t->textRect(), false); !f.isEmpty())
        out << nameOf(t) + ": " + f;
}

void checkButton(QAbstractButton* b, QStringList& out)
{
    const QString face = b->property("faceWord").toString();
    if (!face.isEmpty()) {
        const QFont f = FaceFont(face, b->size());
        const QString fault = textFault(face, f, FaceTextArea(b->rect()), true);
        if (!fault.isEmpty())
            out << nameOf(b) + ": face " + fault;
        else if (f.pixelSize() < kReadableFacePixels)
            out << nameOf(b) + ": face " + shortText(face) + QString(" shrinks to %1 px").arg(f.pixelSize());
        return;
    }
    if (b->text().isEmpty())
        return;
    QStyleOptionButton opt;
    opt.initFrom(b);
    opt.text = b->text();
    opt.icon = b->icon();
    opt.iconSize = b->iconSize();
    QStyle::SubElement element = QStyle::SE_PushButtonContents;
    if (qobject_cast<QCheckBox*>(b))
        element = QStyle::SE_CheckBoxContents;
    else if (qobject_cast<QRadioButton*>(b))
        element = QStyle::SE_RadioButtonContents;
    QRect box = b->style()->subElementRect(element, &opt, b);
    if (element == QStyle::SE_PushButtonContents) {
        if (!b->icon().isNull())
            box.setWidth(box.width() - b->iconSize().width() - 4);
        box.adjust(2, 0, -2, 0); // the text's margin inside the bevel
    }
    if (auto* tool = qobject_cast<QToolButton*>(b)) {
        if (tool->toolButtonStyle() == Qt::ToolButtonIconOnly)
            return;
        box = b->rect().adjusted(3, 3, -3, -3);
        if (tool->toolButtonStyle() == Qt::ToolButtonTextUnderIcon)
            box.setTop(box.top() + tool->iconSize().height() + 2);
        else if (tool->toolButtonStyle() == Qt::ToolButtonTextBesideIcon)
            box.setLeft(box.left() + tool->iconSize().width() + 4);
    }
    QString text = b->text();
    text.remove('&');
    checkReadable(b, text, kReadablePixels, out);
    if (QString f = textFault(text, b->font(), box, false); !f.isEmpty())
        out << nameOf(b) + ": " + f;
}

void checkLineEdit(const QLineEdit* e, QStringList& out)
{
    QStyleOptionFrame opt;
    opt.initFrom(e);
    opt.lineWidth = e->hasFrame() ? e->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, e) : 0;
    QRect box = e->style()->subElementRect(QStyle::SE_LineEditContents, &opt, e);
    box.adjust(2, 1, -2, -1); // the edit's own text margins
    QString text = e->echoMode() == QLineEdit::Normal ? e->text() : QString();
    checkReadable(e, text, kReadablePixels, out);
    // A box the technician types a free text in (a card's) scrolls a long
    // one under its cursor, as any text box does; a value box (8
    // characters at most) and a box he cannot type in show it whole.
    const bool freeText = e->isEnabled() && !e->isReadOnly() && e->maxLength() > 8;
    if (freeText)
        return;
    if (QString f = textFault(text, e->font(), box, false); !f.isEmpty())
        out << nameOf(e) + ": " + f;
}

void checkCombo(const QComboBox* c, QStringList& out)
{
    QStyleOptionComboBox opt;
    opt.initFrom(c);
    opt.editable = c->isEditable();
    const QRect field =
        c->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, c).adjusted(1, 0, -1, 0);
    // A list of folders shows its choice fitted, in its window's size of
    // letters; its open list's entries give way in their middle.
    if (auto* paths = qobject_cast<const PathList*>(c)) {
        checkReadable(c, c->currentText(), kReadablePixels, out);
        if (QString f = textFault(paths->ShownText(), c->font(), field, false); !f.isEmpty())
            out << nameOf(c) + ": " + f;
        return;
    }
    checkReadable(c, c->currentText(), kReadableChoicePixels, out);
    for (int i = 0; i < c->count(); ++i)
        if (QString f = textFault(c->itemText(i), c->font(), field, false); !f.isEmpty()) {
            out << nameOf(c) + ": item " + f;
            return;
        }
}

void checkTable(const QTableWidget* t, QStringList& out)
{
    const QFontMetrics fm(t->font());
    const int pad = 2 * (t->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, t) + 1);
    for (int c = 0; c < t->columnCount(); ++c) {
        if (t->isColumnHidden(c))
            continue;
        const int width = t->columnWidth(c);
        if (QTableWidgetItem* h = t->horizontalHeaderItem(c); h && t->horizontalHeader()->isVisible()) {
            const int margin = 2 * t->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, t);
            const QRect box(0, 0, width - margin, t->horizontalHeader()->height());
            if (QString f = textFault(h->text(), t->horizontalHeader()->font(), box, false); !f.isEmpty())
                out << nameOf(t) + QString(": heading %1 ").arg(c) + f;
        }
        for (int r = 0; r < t->rowCount(); ++r) {
            if (t->isRowHidden(r))
                continue;
            const QTableWidgetItem* item = t->item(r, c);
            if (!item || item->text().isEmpty())
                continue;
            const QFont font = item->data(Qt::FontRole).isValid() ? item->font() : t->font();
            const QRect box(0, 0, width - pad, t->rowHeight(r));
            if (QString f = textFault(item->text(), font, box, t->wordWrap() && item->text().contains(' '));
                !f.isEmpty()) {
                out << nameOf(t) + QString(": cell %1,%2 ").arg(r).arg(c) + f;
                return;
            }
        }
    }
    if (t->horizontalHeader()->isVisible() && t->horizontalScrollBar()->maximum() > 0
        && t->horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOff)
        out << nameOf(t) + ": columns wider than the grid";
}

void checkList(const QListWidget* l, QStringList& out)
{
    // An entry too wide for the list is drawn cut with an ellipsis.
    if (l->textElideMode() != Qt::ElideNone)
        return;
    const int room = l->viewport()->width() - 2 * (l->style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 1);
    const QRect box(0, 0, room, 1000);
    for (int i = 0; i < l->count(); ++i) {
        const QListWidgetItem* item = l->item(i);
        if (item->isHidden())
            continue;
        const QFont font = item->data(Qt::FontRole).isValid() ? item->font() : l->font();
        if (QString f = textFault(item->text(), font, box, false); !f.isEmpty()) {
            out << nameOf(l) + ": entry " + f;
            return;
        }
    }
}

void checkTabBar(const QTabBar* bar, QStringList& out)
{
    for (int i = 0; i < bar->count(); ++i) {
        const QRect r = bar->tabRect(i);
        const int need = bar->fontMetrics().horizontalAdvance(bar->tabText(i).remove('&'));
        if (r.right() >= bar->width() || r.width() < need)
            out << nameOf(bar) + QString(": tab %1 ").arg(i) + shortText(bar->tabText(i)) + " does not show whole";
    }
}

void checkGroupTitle(const QGroupBox* g, QStringList& out)
{
    if (g->title().isEmpty())
        return;
    const int need = g->fontMetrics().horizontalAdvance(g->title()) + 2 * 6;
    if (need > g->width())
        out << nameOf(g) + QString(": title %1 needs %2 px, has %3").arg(shortText(g->title())).arg(need).arg(g->width());
}

// Controls drawn as one piece: their parts are not checked one by one.
bool isComposite(const QWidget* w)
{
    return qobject_cast<const QAbstractScrollArea*>(w) || qobject_cast<const QComboBox*>(w)
        || qobject_cast<const QAbstractSpinBox*>(w) || qobject_cast<const QAbstractButton*>(w)
        || qobject_cast<const QLineEdit*>(w) || qobject_cast<const QTabBar*>(w) || qobject_cast<const QMenuBar*>(w)
        || qobject_cast<const QToolBar*>(w) || qobject_cast<const QStatusBar*>(w);
}

// What shows a text or takes input; drawn surfaces (plots, scales, level
// marks) may be laid over each other by design.
bool isControl(const QWidget* w)
{
    return qobject_cast<const QLabel*>(w) || qobject_cast<const QAbstractButton*>(w)
        || qobject_cast<const QLineEdit*>(w) || qobject_cast<const QComboBox*>(w)
        || qobject_cast<const QAbstractSpinBox*>(w) || qobject_cast<const QAbstractItemView*>(w)
        || qobject_cast<const QPlainTextEdit*>(w) || qobject_cast<const QGroupBox*>(w)
        || qobject_cast<const QTabWidget*>(w) || qobject_cast<const TextLine*>(w);
}

void walk(QWidget* parent, QStringList& out)
{
    std::vector<QWidget*> shown;
    for (QObject* o : parent->children()) {
        auto* w = qobject_cast<QWidget*>(o);
        if (!w || w->isWindow() || !w->isVisible())
            continue;
        shown.push_back(w);
        if (!parent->rect().contains(w->geometry()))
            out << QString("%1: lies outside %2 (%3,%4 %5x%6 in %7x%8)")
                       .arg(nameOf(w), nameOf(parent))
                       .arg(w->x()).arg(w->y()).arg(w->width()).arg(w->height())
                       .arg(parent->width()).arg(parent->height());
        if (auto* l = qobject_cast<QLabel*>(w))
            checkLabel(l, out);
        else if (auto* t = qobject_cast<TextLine*>(w))
            checkTextLine(t, out);
        else if (auto* b = qobject_cast<QAbstractButton*>(w))
            checkButton(b, out);
        else if (auto* e = qobject_cast<QLineEdit*>(w))
            checkLineEdit(e, out);
        else if (auto* c = qobject_cast<QComboBox*>(w))
            checkCombo(c, out);
        else if (auto* table = qobject_cast<QTableWidget*>(w))
            checkTable(table, out);
        else if (auto* lw = qobject_cast<QListWidget*>(w))
            checkList(lw, out);
        else if (auto* g = qobject_cast<QGroupBox*>(w))
            checkGroupTitle(g, out);
        else if (auto* tabs = qobject_cast<QTabWidget*>(w))
            checkTabBar(tabs->tabBar(), out);
        if (auto* scroll = qobject_cast<QScrollArea*>(w)) {
            if (scroll->widget())
                walk(scroll->widget(), out);
        } else if (auto* area = qobject_cast<QMdiArea*>(w)) {
            for (QMdiSubWindow* sub : area->subWindowList())
                if (sub->isVisible())
                    walk(sub, out);
        } else if (!isComposite(w)) {
            walk(w, out);
        }
    }
    // A control under another one cannot be read or clicked whole.
    for (size_t i = 0; i < shown.size(); ++i)
        for (size_t j = i + 1; j < shown.size(); ++j) {
            if (qobject_cast<QMainWindow*>(parent) || qobject_cast<QTabWidget*>(parent) || qobject_cast<QStackedWidget*>(parent))
                continue;
            // A seam of a few pixels where two rectangles of the design meet
            // hides nothing.
            if (!isControl(shown[i]) || !isControl(shown[j]))
                continue;
            const QRect overlap = shown[i]->geometry() & shown[j]->geometry();
            if (!overlap.isEmpty() && std::min(overlap.width(), overlap.height()) > kSeam)
                out << QString("%1: lies under %2 (%3x%4 px)")
                           .arg(nameOf(shown[j]), nameOf(shown[i]))
                           .arg(overlap.width()).arg(overlap.height());
        }
}

QStringList faults(QWidget* window)
{
    QStringList out;
    // The main window runs maximised: it is the least it needs that must fit.
    const QSize size = qobject_cast<QMainWindow*>(window) ? window->minimumSizeHint() : window->size();
    if (size.width() + kFrameWidth > kScreenWidth || size.height() + kFrameHeight > kScreenHeight)
        out << QString("*: window %1x%2 larger than the screen").arg(size.width()).arg(size.height());
    walk(window, out);
    return out;
}

// The faults of `window` on each page of `tabs` (the toolkit's tab widget
// or the program's multi-row tab control), the tabs brought up by a click
// as the technician does.
template <typename Tabs>
void clickEveryTab(QWidget* window, Tabs* tabs, QStringList& out)
{
    if (!tabs->isVisible())
        return;
    const int first = tabs->currentIndex();
    for (int i = 0; i < tabs->count(); ++i) {
        if (i == first || !tabs->isTabEnabled(i) || !tabs->isTabVisible(i))
            continue;
        QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, {}, tabs->tabBar()->tabRect(i).center());
        if (tabs->currentIndex() != i)
            out << QString("%1: tab %2 does not come up on a click").arg(nameOf(tabs)).arg(i);
        for (const QString& f : faults(window))
            if (!out.contains(f))
                out << f;
    }
    QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, {}, tabs->tabBar()->tabRect(first).center());
}

QStringList faultsOfEveryTab(QWidget* window)
{
    QStringList out = faults(window);
    for (QTabWidget* tabs : window->findChildren<QTabWidget*>())
        clickEveryTab(window, tabs, out);
    for (TabRows* tabs : window->findChildren<TabRows*>())
        clickEveryTab(window, tabs, out);
    return out;
}

const char* kLanguages[] = {"", "Italian", "French", "Spanish", "English"};

// Collects the faults of the windows that one test shows, in every
// language and edition, and reports them all at once.
struct Survey {
    QStringList found;
    std::set<QString> seen;

    // A state the window is brought into, by its name.
    using State = std::pair<QString, std::function<void(QWidget*)>>;

    // `open` builds and shows the window (in the current language and
    // edition) and returns it; the survey checks it as opened and in each
    // of `states` in turn, then closes it.
    void look(const QString& name, const std::function<QWidget*()>& open, const std::vector<State>& states = {})
    {
        QWidget* w = open();
        ASSERT_NE(w, nullptr) << name.toStdString();
        if (!w->isVisible())
            w->show();
        // Measured as it stays: every layout, fit and repaint it asked for done.
        Settle();
        note(name, faultsOfEveryTab(w));
        for (const State& state : states) {
            state.second(w);
            Settle();
            note(name + " " + state.first, faultsOfEveryTab(w));
        }
        if (auto* d = qobject_cast<TavoDialog*>(w))
            UnloadWindow(d);
        else
            delete w;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // A fault seen in one edition is told once, with the first edition.
    void note(const QString& name, const QStringList& faults)
    {
        const QString where = QString("%1 [%2").arg(name, kLanguages[S.LanguageIndex]);
        const QString edition = S.EditionText.isEmpty() ? "]" : " " + S.EditionText + "]";
        for (const QString& f : faults)
            if (seen.insert(where + f).second)
                found << where + edition + " " + f;
    }

    // `body` once for each edition and language, in a fresh program.
    void everywhere(const std::function<void()>& body)
    {
        for (const char* edition : {"", "ZED", "OEM"}) {
            TestEnv env(edition);
            // A window that asks something while it loads is answered No.
            SetMessageAnswerer([](const QString&, int, const QString&) { return AnswerNo; });
            for (int language = 1; language <= 4; ++language) {
                S.LanguageIndex = language;
                body();
            }
            SetMessageAnswerer({});
        }
    }

    ~Survey()
    {
        EXPECT_TRUE(found.isEmpty()) << found.size() << " faults:\n" << found.join('\n').toStdString();
    }
};

} // namespace

TEST(LayoutFit, MessageBoxes)
{
    Survey s;
    s.everywhere([&] {
        // The longest text of the language in each button set.
        for (int set : {0, 1, 2, 3, 4, 5})
            s.look(QString("Messaggio%1").arg(set), [&] {
                auto* box = new Messaggio();
                box->prepare(Txt(372), set | 48, Txt(170), 4);
                return box;
            });
    });
}

namespace {

// An ECU whose reads are answered at once from its images, decoded into the
// program as the initial readout leaves it.
struct Ecu {
    tuningtest::TestEcu ecu;
    Ecu()
    {
        ecu.listen();
        ecu.decode();
    }
    // Answers the reads the window just started.
    void answer()
    {
        for (int n = 0; S.PendingCommand != -1 && n < 2000; ++n) {
            const QByteArray head = ecu.sent.empty() ? QByteArray() : ecu.sent.back();
            if (head.size() < 2 || (head.at(1) != 'L' && head.at(1) != 'R') || !ecu.answerOne())
                return;
        }
    }
};

// The ECU's stored and running values of the list records of tuning page
// `page`: the entry whose text is the widest in the current language, so
// that the page shows its longest choices.
void widestEntries(tuningtest::TestEcu& ecu, int page)
{
    const QFontMetrics fm(ProgramFont());
    for (const tuning::PageRecord& r : tuning::PageRecords(S.EcuParams, page, S.EcuVariant)) {
        if (r.listTexts.isEmpty() || r.var->ByteCount != 1)
            continue;
        int widest = 0;
        for (int i = 1; i < r.listTexts.size(); ++i)
            if (fm.horizontalAdvance(Txt(r.listTexts[i])) > fm.horizontalAdvance(Txt(r.listTexts[widest])))
                widest = i;
        int raw = widest;
        if (r.conversion == tuning::Conversion::SelfAdaptType)
            raw = widest == 1 ? 170 : widest == 2 ? 255 : 0;
        else if (r.conversion == tuning::Conversion::ControlMode)
            raw = widest == 1 ? 0 : 255;
        ecu.eeprom[r.var->EeAddr] = char(raw);
        if (r.var->RamAddr >= 64)
            ecu.ram[r.var->RamAddr - 64] = char(raw);
    }
}

// The calibration values the read-outs show at their widest: T.P.S.
// inverted, idle revs 9999, lambda 0.7-1.6 V with ABS., relay NC12, the
// T.P.S. analog, the longest overlap.
void widestCalibration(tuningtest::TestEcu& ecu)
{
    ecu.eeprom[17] = 1;
    ecu.eeprom[50] = char(9999 >> 8);
    ecu.eeprom[51] = char(9999 & 0xFF);
    ecu.eeprom[32] = 2;
    ecu.eeprom[33] = 1;
    ecu.eeprom[4] = char(255);
    ecu.eeprom[2] = 1;
    ecu.eeprom[6] = char(0xFF);
    ecu.eeprom[7] = char(0xFF);
    ecu.eeprom[16] = 0;
}

// Frames as the ECU sends them, each cut and handled in a tick of its own.
void receive(const QList<QByteArray>& bodies)
{
    for (const QByteArray& body : bodies) {
        S.RxBuffer += F(body);
        Timers().Elaborazione.fire();
    }
}

// A live frame with the widest readings, the working area `area` (0..5)
// and the pumping on.
QByteArray liveFrame(char area)
{
    return QByteArray("D" "9999" "255" "000" "255" "255" "255") + area + "1" "0" "1" "0" "2" "1" "5";
}

// A row of long values in the archive `file`'s table `table` (the card's
// columns as the windows show them), its image or recording file at its
// place under ARCHIVI.
const char* const kLongCard[9] = {"Mercedes-Benz", "E 220 CDI Station Wagon Avantgarde", "2004",
                                  "OM646.821 2148 cc", "Common rail, 4 cyl. sequential",
                                  "Tomasetto AT07 Super 140 kW", "Venturi 32 mm with by-pass screw",
                                  ("Reducer replaced in 2019; idle unstable after a cold start, check the lambda "
                                   "sensor and the vacuum hoses before any tuning"),
                                  "AB123CD"};
void addLongCard(const QString& file, const char* table)
{
    dao::Database db;
    ASSERT_EQ(db.OpenDatabase(AppPath("ARCHIVI/" + file)), dao::Error::None);
    dao::Recordset rs;
    ASSERT_EQ(rs.Open(db, table), dao::Error::None);
    rs.AddNew();
    for (int i = 0; i < 9; ++i)
        rs.SetValue(kVehicleCardColumn[i], QString::fromLatin1(kLongCard[i]));
    rs.SetValue("TIPOEE", "0");
    ASSERT_EQ(rs.Update(), dao::Error::None) << rs.LastMessage().toStdString();
}

// Both archives, each with the long card, and its EEPROM image.
void longCardArchives()
{
    ASSERT_TRUE(EnsureEepromArchive(S.AppFolder, "ARCHIVIO.MDB"));
    ASSERT_TRUE(EnsureDataArchive(S.AppFolder, "ARCHDATI.MDB"));
    addLongCard("ARCHIVIO.MDB", "EEPROM");
    addLongCard("ARCHDATI.MDB", "DATI");
    const QString image = AppPath(QString("ARCHIVI/EEPROM/%1/%2/%3.TVO").arg(kLongCard[0], kLongCard[1], kLongCard[8]));
    QDir().mkpath(QFileInfo(image).path());
    QFile f(image);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(OfflineFixtureFile("SOEM"));
}

// Clicks entry `row` of `list` as the technician does.
void clickEntry(QListWidget* list, int row)
{
    ASSERT_LT(row, list->count()) << list->objectName().toStdString();
    QListWidgetItem* item = list->item(row);
    list->scrollToItem(item);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(item).center());
}

// A card window with the long card picked from its list.
template <typename W>
std::function<QWidget*()> withLongCard()
{
    return [] {
        auto* w = new W();
        w->show();
        clickEntry(w->ElencoEsi, 0);
        EXPECT_EQ(w->Inf_Scheda[0]->text().trimmed(), kLongCard[0]) << "no card picked";
        return static_cast<QWidget*>(w);
    };
}

template <typename W>
std::function<QWidget*()> plain()
{
    return [] { return static_cast<QWidget*>(new W()); };
}

// A window that reads the ECU when it opens, shown first and then given
// the replies, as the technician sees it fill.
template <typename W>
std::function<QWidget*()> afterRead(Ecu& ecu)
{
    return [&ecu] {
        auto* w = new W();
        w->show();
        QCoreApplication::processEvents();
        ecu.answer();
        return static_cast<QWidget*>(w);
    };
}

} // namespace

TEST(LayoutFit, SmallDialogs)
{
    Survey s;
    s.everywhere([&] {
        s.look("SceltaLingua", plain<SceltaLingua>());
        s.look("ConfSer", plain<ConfSer>());
        s.look("TipoComp", plain<TipoComp>());
        s.look("Infor", plain<Infor>());
        s.look("PassWord", plain<PassWord>());
    });
}

// The main window as it streams: every working area, both unit systems.
TEST(LayoutFit, MainAndLiveWindows)
{
    Survey s;
    s.everywhere([&] {
        std::vector<Survey::State> states;
        for (char area = '0'; area <= '5'; ++area)
            for (int unit : {0, 1})
                states.push_back({QString("area %1 units %2").arg(area).arg(unit), [area, unit](QWidget* w) {
                                      Grafici* live = static_cast<Tavo*>(w)->LiveWindow;
                                      if (live->Visualizzo[unit]->isVisible())
                                          QTest::mouseClick(live->Visualizzo[unit], Qt::LeftButton);
                                      receive({liveFrame(area), liveFrame(area)});
                                      EXPECT_FALSE(live->DatiMot[5]->text().trimmed().isEmpty()) << "no live data";
                                  }});
        s.look(
            "Tavo",
            [] {
                EnsureAppIni();
                ResetLiveState();
                InitConversionTable();
                S.InitialReadoutDue = false;
                // No line here: the time the checks take is no lost link.
                Timers().TimeOutDati.setHandler({});
                auto* w = new Tavo();
                w->ApplyMainCaptions();
                w->LiveWindow = new Grafici();
                w->Mdi->addSubWindow(w->LiveWindow, Qt::FramelessWindowHint)->showMaximized();
                w->resize(kScreenWidth - kFrameWidth, kScreenHeight - kFrameHeight - 40); // 40: the task bar
                w->show();
                return w;
            },
            states);
        S.MainClosing = true;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        S.MainClosing = false;
    });
}

TEST(LayoutFit, TuningPages)
{
    Survey s;
    s.everywhere([&] {
        for (int page = 0; page <= 9; ++page) {
            Ecu ecu;
            widestEntries(ecu.ecu, page);
            S.TuningPage = page;
            s.look(QString("MessaP%1").arg(page), afterRead<MessaP>(ecu));
        }
        // The lambda page of an identified ECU: its control mode and maps.
        Ecu identified;
        identified.ecu.identify("SSSSSSSS");
        identified.ecu.decode();
        EXPECT_EQ(S.EcuVariant, 1);
        widestEntries(identified.ecu, 0);
        S.TuningPage = 0;
        s.look("MessaP0 S_OEM", afterRead<MessaP>(identified));
    });
}

TEST(LayoutFit, SettingsWindows)
{
    Survey s;
    s.everywhere([&] {
        for (int page = 0; page <= 5; ++page) {
            Ecu ecu;
            S.TuningPage = page;
            s.look(QString("Imposta%1").arg(page), afterRead<Imposta>(ecu));
        }
        Ecu ecu;
        widestCalibration(ecu.ecu);
        s.look("Anomalie", afterRead<Anomalie>(ecu));
        s.look("AutoTarOff", afterRead<AutoTarOff>(ecu));
        s.look("ManTarOff", afterRead<ManTarOff>(ecu));
    });
}

// The self-calibration windows as the ECU's frames open and fill them: each
// step of the first acquisition with its readings and acquired values, each
// step of the manual setting.
TEST(LayoutFit, SelfCalibrationWindows)
{
    Survey s;
    s.everywhere([&] {
        const QList<QList<QByteArray>> steps = {
            {"T1" "100" "030" "210" "1" "1", "V1" "030" "210" "1"},
            {"T2" "9999" "00", "V2" "9999" "00"},
            {"T3" "9999" "128" "020" "230" "2" "1", "V3" "020" "230" "2" "1"},
            {"T4" "9999" "255" "255" "255", "V4" "255"},
        };
        std::vector<Survey::State> states;
        for (int step = 1; step < steps.size(); ++step)
            states.push_back({QString("step %1").arg(step + 1), [&steps, step](QWidget*) {
                                  receive(steps[step]);
                                  Tick(FindWindow<AutoTar>()->Vis_Dati);
                              }});
        s.look(
            "AutoTar",
            [&steps] {
                receive(steps[0]);
                AutoTar* w = FindWindow<AutoTar>();
                if (w)
                    Tick(w->Vis_Dati);
                return static_cast<QWidget*>(w);
            },
            states);
        states.clear();
        for (char step = '1'; step <= '7'; ++step)
            states.push_back({QString("step %1").arg(step), [step](QWidget*) {
                                  receive({QByteArray("T5") + step + "9999" "255" "1" "0240" "0" "1"});
                                  Tick(FindWindow<ManTar>()->Vis_Dati);
                              }});
        s.look(
            "ManTar",
            [] {
                receive({"T5" "0" "9999" "255" "1" "0240" "0" "1", "V5" "255" "255" "9999" "1" "9999" "0" "00" "1"});
                ManTar* w = FindWindow<ManTar>();
                if (w)
                    Tick(w->Vis_Dati);
                return static_cast<QWidget*>(w);
            },
            states);
    });
}

TEST(LayoutFit, EcuWindows)
{
    Survey s;
    s.everywhere([&] {
        longCardArchives();
        Ecu ecu;
        s.look("Ident", afterRead<Ident>(ecu));
        s.look("InEEPROM", plain<InEEPROM>());
        s.look("LeggoIn", plain<LeggoIn>());
        s.look("Programma", withLongCard<Programma>());
        s.look("Infile", withLongCard<Infile>());
        s.look("Memorf", withLongCard<Memorf>());
        QFile::remove(AppPath("ARCHIVI/ARCHIVIO.MDB"));
        QFile::remove(AppPath("ARCHIVI/ARCHDATI.MDB"));
    });
}

TEST(LayoutFit, ArchiveWindows)
{
    Survey s;
    s.everywhere([&] {
        longCardArchives();
        for (int kind : {1, 2, 3}) {
            S.ArchiveKind = kind;
            s.look(QString("Salvat%1").arg(kind), plain<Salvat>());
            s.look(QString("Ripri%1").arg(kind), plain<Ripri>());
            if (kind == 3)
                continue;
            s.look(QString("SalvatP%1").arg(kind), plain<SalvatP>());
            s.look(QString("RipriP%1").arg(kind), plain<RipriP>());
            s.look(QString("AltroF%1").arg(kind), [kind] { return new AltroF(kind); });
        }
        s.look("CancFile", withLongCard<CancFile>());
        s.look("CancFileD", withLongCard<CancFileD>());
        s.look("Consulto", plain<Consulto>());
        s.look("AggSchemi", plain<AggSchemi>());
        QFile::remove(AppPath("ARCHIVI/ARCHIVIO.MDB"));
        QFile::remove(AppPath("ARCHIVI/ARCHDATI.MDB"));
    });
}

// The offline editor with the long card's image open, every tab clicked.
TEST(LayoutFit, OfflineWindows)
{
    Survey s;
    s.everywhere([&] {
        longCardArchives();
        s.look("MessaPOff", [] {
            auto* w = new MessaPOff();
            w->show();
            clickEntry(w->ElencoEsi, 0);
            QTest::mouseClick(w->Seleziona, Qt::LeftButton);
            EXPECT_FALSE(w->ImageText.isEmpty()) << "no image open";
            EXPECT_TRUE(w->Cartelle->isVisible());
            return w;
        });
        s.look("AltroF1", plain<AltroF1>());
        QFile::remove(AppPath("ARCHIVI/ARCHIVIO.MDB"));
        QFile::remove(AppPath("ARCHIVI/ARCHDATI.MDB"));
    });
}

namespace {

// Runs `act` on the modal dialog of kind D once it is up (it runs in the
// event loop of that dialog, or of any dialog it opens in turn).
template <typename D>
class WhenModal {
public:
    explicit WhenModal(std::function<void(D*)> act) : act_(std::move(act))
    {
        QObject::connect(&poll_, &QTimer::timeout, [this] {
            auto* d = qobject_cast<D*>(QApplication::activeModalWidget());
            if (!d || !d->isVisible())
                return;
            poll_.stop();
            done = true;
            act_(d);
        });
        poll_.start(5);
    }
    bool done = false;

private:
    std::function<void(D*)> act_;
    QTimer poll_;
};

} // namespace

// The toolkit's own file dialog, which Print opens when no printer is
// installed, and its question about a file that exists: in the program's
// language (as the settings file gives it at start) and every text whole.
TEST(LayoutFit, ToolkitFileDialog)
{
    struct Words {
        const char* cancel;
        const char* replace;
    };
    const Words words[4] = {{"Annulla", "sostituirlo"},
                            {"Annuler", "\u00e9craser"},
                            {"Cancelar", "reemplazarlo"},
                            {"Cancel", "replace it"}};
    Survey s;
    const ExpectDialogs fileDialog;
    for (int language = 1; language <= 4; ++language) {
        TestEnv env;
        env.writeFile("TAVO.INI", "[IMPOSTAZIONI]\r\nLingua=" + QByteArray::number(language) + "\r\n");
        LoadAppSettings();
        ASSERT_EQ(S.LanguageIndex, language);
        longCardArchives();
        SetPrintDestinationDialogs({[] { return 0; }, {}, {}});
        env.writeFile("sheet.pdf", "%PDF-1.4\n");
        auto* w = new MessaPOff();
        w->show();
        clickEntry(w->ElencoEsi, 0);
        QTest::mouseClick(w->Seleziona, Qt::LeftButton);

        QString cancel, question;
        WhenModal<QFileDialog> dialog([&](QFileDialog* d) {
            s.note("PDF file dialog", faults(d));
            if (auto* buttons = d->findChild<QDialogButtonBox*>())
                if (QPushButton* b = buttons->button(QDialogButtonBox::Cancel))
                    cancel = b->text();
            auto* name = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            ASSERT_NE(name, nullptr);
            // The sheet's name typed over the one offered, in the folder
            // where a sheet of that name exists.
            d->setDirectory(env.folder());
            name->selectAll();
            QTest::keyClicks(name, "sheet");
            // The names it completes stand aside: Enter is for the dialog.
            if (QCompleter* completer = name->completer())
                completer->popup()->hide();
            WhenModal<QMessageBox> replace([&](QMessageBox* box) {
                s.note("PDF file dialog, replace question", faults(box));
                question = box->text();
                QTest::keyClick(box, Qt::Key_Escape); // No
            });
            QTest::keyClick(name, Qt::Key_Return);
            EXPECT_TRUE(replace.done) << "no question about the existing file";
            QTest::keyClick(d, Qt::Key_Escape);
        });
        QTest::mouseClick(w->Stampa, Qt::LeftButton);
        ASSERT_TRUE(dialog.done) << "no file dialog";
        EXPECT_EQ(cancel, QString::fromUtf8(words[language - 1].cancel));
        EXPECT_TRUE(question.contains(QString::fromUtf8(words[language - 1].replace))) << question.toStdString();
        UnloadWindow(w);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    UseToolkitLanguage(4);
}

TEST(LayoutFit, MemoryViewers)
{
    Survey s;
    s.everywhere([&] {
        Ecu ecu;
        s.look("LeggoEEPROM", [&] {
            auto* w = new LeggoEEPROM();
            ecu.answer();
            return w;
        });
        s.look("LeggoRAM", [&] {
            auto* w = new LeggoRAM();
            ecu.answer();
            return w;
        });
        s.look("LabEEPROM", plain<LabEEPROM>());
        s.look("LabRAM", plain<LabRAM>());
        s.look("ModDati", plain<ModDati>());
    });
}

// The check itself: a small window with one fault of each kind is told
// fault by fault, naming the control.
TEST(LayoutFit, CheckNamesEachKindOfFault)
{
    TestEnv env;
    QWidget window;
    window.resize(300, 200);
    auto* clipped = new QLabel("A caption far too long for its box", &window);
    clipped->setObjectName("clipped");
    clipped->setGeometry(0, 0, 60, 16);
    auto* colon = new QLabel(&window);
    colon->setObjectName("colon");
    colon->setWordWrap(true);
    colon->setGeometry(0, 20, 10, 60);
    colon->setText(QString("Word") + " :");
    colon->setFixedWidth(colon->fontMetrics().horizontalAdvance("Word") + 2);
    auto* outside = new QLineEdit(&window);
    outside->setObjectName("outside");
    outside->setGeometry(280, 100, 60, 20);
    auto* under = new QPushButton("Go", &window);
    under->setObjectName("under");
    under->setGeometry(100, 100, 60, 30);
    auto* over = new QPushButton("Stop", &window);
    over->setObjectName("over");
    over->setGeometry(120, 110, 60, 30);
    auto* face = new QPushButton(&window);
    face->setObjectName("face");
    face->setGeometry(100, 150, 30, 20);
    SetButtonFaces(face, 137, 138);
    window.show();

    const QStringList found = faults(&window);
    auto has = [&](const QString& start, const QString& part) {
        for (const QString& f : found)
            if (f.startsWith(start + ":") && f.contains(part))
                return true;
        return false;
    };
    EXPECT_TRUE(has("clipped", "needs")) << found.join('\n').toStdString();
    EXPECT_TRUE(has("colon", "alone")) << found.join('\n').toStdString();
    EXPECT_TRUE(has("outside", "lies outside")) << found.join('\n').toStdString();
    EXPECT_TRUE(has("over", "lies under under")) << found.join('\n').toStdString();
    EXPECT_TRUE(has("face", "face")) << found.join('\n').toStdString();

    window.resize(1400, 700);
    EXPECT_TRUE(faults(&window).filter("larger than the screen").size() == 1);
}

// A face is the button: its plate reaches the button's edges, greyed when
// the button is disabled, and the word of the language stays on it whole.
TEST(LayoutFit, FaceFillsItsButton)
{
    TestEnv env;
    S.LanguageIndex = 2;
    QPushButton b;
    b.resize(113, 41);
    SetButtonFaces(&b, 137, 138);
    EXPECT_TRUE(b.icon().isNull());
    EXPECT_EQ(b.property("faceWord").toString(), QString::fromUtf8("Programmation mémorisée"));
    b.show();
    const QImage on = b.grab().toImage();
    EXPECT_EQ(on.pixelColor(3, 20), QColor(0x2f, 0x5f, 0x9f));
    EXPECT_EQ(on.pixelColor(109, 20), QColor(0x2f, 0x5f, 0x9f));
    EXPECT_EQ(FaceFont(b.property("faceWord").toString(), b.size()).pixelSize(), ProgramFont().pixelSize());
    b.setEnabled(false);
    const QImage off = b.grab().toImage();
    EXPECT_EQ(off.pixelColor(3, 20), QColor(0xd8, 0xd8, 0xd8));
}

} // namespace TAVO_TEST_FILE
} // namespace
