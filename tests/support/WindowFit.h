// Checks of what the technician sees: a text whole in its control, every
// tab of a multi-row tab control on show and one click away.
#pragma once
#include "core/SharedProcs.h"
#include "core/TabRows.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QStyleOptionFrame>
#include <QTest>
#include <gtest/gtest.h>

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

// A status text that names a file: `what` (what was not stored), on the
// same line or the next, the file's path and the cause of `fileError`
// (platform/Files.h; none for 0) on the path's line or the next. A path too
// long for its line may give way in its middle ("..."), but its start and
// the file's name stay in sight.
inline void expectNamesFile(const QString& text, const QString& what, const QString& path, int fileError)
{
    const QString cause = fileError ? FileErrorMessage(fileError) : QString();
    const QString end = cause.isEmpty() ? QString() : (text.endsWith("\n" + cause) ? "\n" : " ") + cause;
    const QString native = QDir::toNativeSeparators(path);
    ASSERT_TRUE((text.startsWith(what + " ") || text.startsWith(what + "\n")) && text.endsWith(end)
                && text.size() > what.size() + 1 + end.size())
        << "'" << text.toStdString() << "' is not '" << what.toStdString() << " <" << native.toStdString() << ">"
        << end.toStdString() << "'";
    const QString shown = text.mid(what.size() + 1, text.size() - what.size() - 1 - end.size());
    if (shown == native)
        return;
    const qsizetype gap = shown.indexOf(QChar(0x2026));
    ASSERT_GT(gap, 0) << "'" << shown.toStdString() << "' for " << native.toStdString();
    const QString head = shown.left(gap);
    const QString tail = shown.mid(gap + 1);
    EXPECT_TRUE(native.startsWith(head)) << head.toStdString();
    EXPECT_TRUE(native.endsWith(tail)) << tail.toStdString();
    EXPECT_TRUE(tail.endsWith(QDir::separator() + QFileInfo(path).fileName()))
        << "the name whole: " << tail.toStdString();
}
