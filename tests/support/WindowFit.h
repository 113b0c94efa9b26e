// Checks of what the technician sees: a text whole in its control, every
// tab of a multi-row tab control on show and one click away.
#pragma once
#include "core/Messaggio.h"
#include "core/SharedProcs.h"
#include "core/TabRows.h"

#include <QComboBox>
#include <QDir>
#include <QFont>
#include <QFileInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QStyleOptionFrame>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>

// The width a line edit gives its text: its contents less the edit's own
// margin of 2 pixels each side.
inline int textRoom(const QLineEdit* e)
{
    QStyleOptionFrame opt;
    opt.initFrom(e);
    opt.lineWidth = e->hasFrame() ? e->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, e) : 0;
    const QRect r = e->style()->subElementRect(QStyle::SE_LineEditContents, &opt, e);
    return r.width() - e->textMargins().left() - e->textMargins().right() - 4;
}

inline int advance(const QWidget* w, const QString& text)
{
    return QFontMetrics(w->font()).horizontalAdvance(text);
}

inline void expectWhole(const QLineEdit* e)
{
    EXPECT_LE(advance(e, e->text()), textRoom(e)) << e->objectName().toStdString() << " '" << e->text().toStdString()
                                                  << "'";
}

// Each line of the label's text (a text may break its lines itself) whole
// in its width.
inline bool linesWhole(const QLabel* l)
{
    for (const QString& line : l->text().split(u'\n'))
        if (advance(l, line) > l->contentsRect().width())
            return false;
    return true;
}
inline void expectWhole(const QLabel* l)
{
    for (const QString& line : l->text().split(u'\n'))
        EXPECT_LE(advance(l, line), l->contentsRect().width())
            << l->objectName().toStdString() << " '" << line.toStdString() << "'";
}

// A notice of several lines (TellNotice) as its box lays it out: every line
// whole, none wrapped, in a box no wider than a 1024 x 768 screen allows.
inline void expectNoticeWhole(const QString& text)
{
    Messaggio box;
    box.SetListed(true);
    box.prepare(text, 48, QString(), 4);
    expectWhole(box.Segnalazione);
}

inline void expectEntriesWhole(const QComboBox* c)
{
    QStyleOptionComboBox opt;
    opt.initFrom(c);
    opt.editable = c->isEditable();
    const QRect field = c->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, c);
    for (int i = 0; i < c->count(); ++i)
        EXPECT_LE(advance(c, c->itemText(i)), field.width()) << c->itemText(i).toStdString();
}

// Every shown tab stands whole in its strip, inside the control, its caption
// whole, and one click on it makes it current.
inline void expectEveryTabInReach(TabRows* tabs, int rows)
{
    ASSERT_TRUE(tabs->isVisible());
    EXPECT_EQ(tabs->rowCount(), rows);
    TabRowsBar* bar = tabs->tabBar();
    const QFontMetrics fm(bar->font());
    for (int i = 0; i < tabs->count(); ++i) {
        SCOPED_TRACE(tabs->tabText(i).toStdString());
        const QRect r = bar->tabRect(i);
        if (!tabs->isTabVisible(i)) {
            EXPECT_TRUE(r.isEmpty());
            continue;
        }
        ASSERT_FALSE(r.isEmpty());
        EXPECT_TRUE(bar->rect().contains(r));
        EXPECT_TRUE(tabs->rect().contains(bar->geometry()));
        const QRect need = fm.boundingRect(r.adjusted(4, 3, -4, -3), Qt::AlignCenter | Qt::TextWordWrap, tabs->tabText(i));
        EXPECT_TRUE(r.contains(need)) << "caption cut";
        if (!tabs->isTabEnabled(i))
            continue;
        QTest::mouseClick(bar, Qt::LeftButton, {}, r.center());
        EXPECT_EQ(tabs->currentIndex(), i);
    }
}

// Where a text naming a file shows: the font and the width of its lines.
struct PathRoom {
    QFont font;
    int width = 0;
};

// A status line's lines: inside its margin and indent.
inline PathRoom RoomOf(const QLabel* l)
{
    return {l->font(), l->contentsRect().width() - 2 * l->margin() - 2 * std::max(l->indent(), 0)};
}

// The message box's text.
inline PathRoom BoxRoom()
{
    return {MessageTextFont(), MessageTextWidth()};
}

// A line naming a file keeps a few pixels free at its end: drawn, a line
// can come out a pixel or two wider than its advance.
constexpr int kPathLineSpare = 4;

inline int drawnWidth(const QFontMetrics& metrics, const QString& line)
{
    return std::max(metrics.horizontalAdvance(line), metrics.boundingRect(line).width());
}

// `line`, a line shown in `room`, names the file `path` between `before` and
// `after`: the whole path where the line holds it whole (a few pixels to
// spare); else the path with its folders given way in their middle ("..."),
// its start and the file's name in sight, and the line within its width.
inline void expectPathLine(const PathRoom& room, const QString& line, const QString& before, const QString& after,
                           const QString& path)
{
    const QString native = QDir::toNativeSeparators(path);
    ASSERT_TRUE(line.startsWith(before) && line.endsWith(after) && line.size() > before.size() + after.size())
        << "'" << line.toStdString() << "' is not '" << before.toStdString() << "<" << native.toStdString() << ">"
        << after.toStdString() << "'";
    const QString shown = line.mid(before.size(), line.size() - before.size() - after.size());
    const QFontMetrics metrics(room.font);
    if (drawnWidth(metrics, before + native + after) <= room.width - kPathLineSpare) {
        EXPECT_EQ(shown.toStdString(), native.toStdString()) << "the whole path fits its line";
        return;
    }
    EXPECT_LE(drawnWidth(metrics, line), room.width) << "'" << line.toStdString() << "' fitted to its line";
    const qsizetype gap = shown.indexOf(QChar(0x2026));
    ASSERT_GT(gap, 0) << "'" << shown.toStdString() << "' for " << native.toStdString();
    const QString head = shown.left(gap);
    const QString tail = shown.mid(gap + 1);
    EXPECT_TRUE(native.startsWith(head)) << head.toStdString();
    EXPECT_TRUE(native.endsWith(tail)) << tail.toStdString();
    EXPECT_TRUE(tail.endsWith(QDir::separator() + QFileInfo(path).fileName()))
        << "the name whole: " << tail.toStdString();
}

// A message box of `text` (`flags`: button set and icon), laid out as the
// program lays it out, names the vehicle `vehicle` (make, model, plate)
// whole on one line on a 1024 x 768 screen: a line of the text holds the
// three, joined by no-break spaces (not inside a path); no word of the text
// is wider than the box's text (the box wraps its lines at their blanks: a
// word wider than that would be cut); and the box with its title bar and
// borders (6 by 27 pixels, as the box counts them) fits the screen.
inline void expectBoxShowsVehicle(const QString& text, int flags, const QStringList& vehicle)
{
    Messaggio box;
    box.prepare(text, flags, QString(), 4);
    const QLabel* l = box.Segnalazione;
    const QFontMetrics metrics(l->font());
    // The box breaks its lines at blanks, never at a no-break space.
    for (const QString& word : l->text().split(QRegularExpression("[ \t\n]+"), Qt::SkipEmptyParts))
        EXPECT_LE(drawnWidth(metrics, word), l->contentsRect().width()) << "'" << word.toStdString() << "' cut";
    EXPECT_TRUE(l->text().split(u'\n').contains(vehicle.join(QChar::Nbsp)))
        << "'" << vehicle.join(' ').toStdString() << "' on a line of '" << text.toStdString() << "'";
    EXPECT_LE(box.width() + 6, 1024) << "the box on a 1024 x 768 screen";
    EXPECT_LE(box.height() + 27, 768) << "the box on a 1024 x 768 screen";
}

// A text shown in `room` that names a file: `what` (what was not stored),
// with the file's path at its %1 or, without one, after it on the same line
// or the next; then the cause of `fileError` (platform/Files.h; none for 0)
// on the path's line or the next. The path is whole where its line holds
// it, fitted in its middle where it does not (expectPathLine).
inline void expectNamesFile(const PathRoom& room, const QString& text, const QString& what, const QString& path,
                            int fileError)
{
    const QString cause = fileError ? FileErrorMessage(fileError) : QString();
    const QString end = cause.isEmpty() ? QString() : (text.endsWith("\n" + cause) ? "\n" : " ") + cause;
    const qsizetype at = what.indexOf(QLatin1String("%1"));
    const QString prefix = at >= 0 ? what.left(at) : what + (text.startsWith(what + "\n") ? "\n" : " ");
    const QString suffix = (at >= 0 ? what.mid(at + 2) : QString()) + end;
    ASSERT_TRUE(text.startsWith(prefix) && text.endsWith(suffix) && text.size() > prefix.size() + suffix.size())
        << "'" << text.toStdString() << "' is not '" << prefix.toStdString() << "<"
        << QDir::toNativeSeparators(path).toStdString() << ">" << suffix.toStdString() << "'";
    // The line the path stands on, and what stands beside it there.
    const qsizetype first = prefix.isEmpty() ? 0 : text.lastIndexOf(u'\n', prefix.size() - 1) + 1;
    const qsizetype after = text.size() - suffix.size();
    qsizetype last = text.indexOf(u'\n', after);
    if (last < 0)
        last = text.size();
    expectPathLine(room, text.mid(first, last - first), text.mid(first, prefix.size() - first),
                   text.mid(after, last - after), path);
}
