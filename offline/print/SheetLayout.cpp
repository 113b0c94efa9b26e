/*
 * Shared drawing helpers for every sheet page place text by setting the document's current point
 * and then printing. The bold state and font left on the PrintDoc therefore carry into every later
 * call. The control readers throw PrintFailure when a control pointer is null, and PageFrame
 * catches it, so a missing control ends only the current page. WrapAtBlanks and CentredX measure
 * in the document's current font, so they must run with the font that will print the text.
 */
#include "offline/print/SheetLayout.h"

#include "core/SharedProcs.h"
#include "core/Vb.h"
#include "platform/Printer.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTableWidget>

namespace sheet {

namespace {

template <typename Control> const Control* present(const Control* control)
{
    if (!control)
        throw PrintFailure{QStringLiteral("a control of the sheet is missing")};
    return control;
}

} // namespace

QString Label(int textId)
{
    return StripLineBreaks(Txt(textId));
}

QString TitleText(int textId)
{
    return vb::Trim(Label(textId)).toUpper();
}

void At(PrintDoc& doc, double x, double y, const QString& text)
{
    doc.CurrentX = x;
    doc.CurrentY = y;
    doc.Print(text);
}

double CentredX(const PrintDoc& doc, const QString& text)
{
    // The result is half the page width less half the text width, less 200 more. For example, a
    // 2000-twip title on a page 11900 twips wide starts at 5950 − 1000 − 200 = 4750.
    return doc.Width() / 2.0 - doc.TextWidth(text) / 2.0 - 200.0;
}

void Title(PrintDoc& doc, double y, const QString& title, bool keepBold)
{
    doc.SetFontBold(true);
    At(doc, CentredX(doc, title), y, title);
    if (!keepBold)
        doc.SetFontBold(false);
}

void Rule(PrintDoc& doc, double y)
{
    doc.Line(LeftEdge, y, RightEdge, y);
}

void LabelThenValue(PrintDoc& doc, double x, double y, const QString& label, const QString& value, bool boldValue)
{
    At(doc, x, y, label);
    // The label is measured before bold changes, so the value starts where the label ends in the
    // label's own font.
    const double width = doc.TextWidth(label);
    doc.SetFontBold(boldValue);
    At(doc, x + width, y, value);
    doc.SetFontBold(false);
}

QStringList WrapAtBlanks(const PrintDoc& doc, const QString& text, double width)
{
    QStringList lines;
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
    for (const QString& paragraph : text.split(lineBreak)) {
        if (doc.TextWidth(paragraph) <= width) {
            lines << paragraph;
            continue;
        }
        // Greedy: each line takes as many words as fit; the blanks where a
        // line breaks are dropped, those inside a line are kept.
        QString rest = paragraph;
        while (!rest.isEmpty()) {
            if (doc.TextWidth(rest) <= width) {
                lines << rest;
                break;
            }
            int cut = -1; // index of the blank that ends the line
            // Blanks are tried from left to right, and the last one whose prefix still fits is
            // kept. A blank at index 0 is skipped so that a leading blank never yields an empty
            // line.
            for (int i = rest.indexOf(' '); i >= 0; i = rest.indexOf(' ', i + 1)) {
                if (i == 0)
                    continue;
                if (doc.TextWidth(rest.left(i)) > width)
                    break;
                cut = i;
            }
            if (cut < 0) {
                // The first word alone is too wide: it runs on, whole.
                cut = rest.indexOf(' ', 1);
                if (cut < 0) {
                    lines << rest;
                    break;
                }
            }
            lines << rest.left(cut);
            int next = cut;
            // A whole run of blanks at the break is dropped, so the next line begins at a word.
            while (next < rest.size() && rest.at(next) == ' ')
                ++next;
            rest = rest.mid(next);
        }
    }
    return lines;
}

QString TextOf(const QLineEdit* box)
{
    return present(box)->text();
}

QString TextOf(const QLabel* label)
{
    return present(label)->text();
}

QString TextOf(const QComboBox* combo)
{
    // With no entry chosen, the combo reads as empty whatever currentText would return.
    return present(combo)->currentIndex() < 0 ? QString() : combo->currentText();
}

int IndexOf(const QComboBox* combo)
{
    return present(combo)->currentIndex();
}

QString CellText(const QTableWidget* grid, int row, int column)
{
    const QTableWidgetItem* item = present(grid)->item(row, column);
    return item ? item->text() : QString();
}

void StampoNP(PrintDoc& doc, int maxPag)
{
    const QString text = QStringLiteral("Pag. %1 di %2").arg(doc.Page()).arg(maxPag);
    At(doc, CentredX(doc, text), 15500, text);
}

bool PageFrame(PrintDoc& doc, int maxPag, const std::function<void()>& content)
{
    // Both stages run even when the content throws, so the page break is still issued and the next
    // page starts fresh. The result is false if either stage threw.
    bool printed = true;
    try {
        content();
        StampoNP(doc, maxPag);
    } catch (const PrintFailure&) {
        printed = false;
    }
    try {
        doc.NewPage();
    } catch (const PrintFailure&) {
        printed = false;
    }
    return printed;
}

} // namespace sheet
