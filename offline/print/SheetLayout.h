// The rules every page of the tuning sheet follows: texts of the sheet,
// titles, rows, rules, values after their labels, the page frame and the
// footer. Positions are twips on the printer document (platform/Printer.h).
#pragma once
#include <QString>
#include <QStringList>
#include <functional>

class PrintDoc;
class QComboBox;
class QLabel;
class QLineEdit;
class QTableWidget;

namespace sheet {

// Rows stand this far apart.
constexpr int RowPitch = 330;
// Rules and note lines run between these two X.
constexpr int LeftEdge = 100;
constexpr int RightEdge = 11800;

// Text `textId` with its line breaks removed (labels of rows).
QString Label(int textId);
// A title: line breaks removed, trimmed, in upper case.
QString TitleText(int textId);

// `text` printed with its top-left corner at (x, y) in the current font.
void At(PrintDoc& doc, double x, double y, const QString& text);
// X that centres `text` 200 twips left of the paper's middle, measured in
// the current font.
double CentredX(const PrintDoc& doc, const QString& text);
// A title at `y`: bold on, centred; bold off again unless `keepBold`.
void Title(PrintDoc& doc, double y, const QString& title, bool keepBold = false);
// A horizontal rule across the page at `y`.
void Rule(PrintDoc& doc, double y);
// `label` at (x, y), then `value` right after it (measured in the label's
// font) in bold or regular type; bold is off afterwards.
void LabelThenValue(PrintDoc& doc, double x, double y, const QString& label, const QString& value, bool boldValue);

// `text` broken at blanks (and at line breaks) into lines that each fit
// `width` twips in the current font; a word wider than that stays whole on
// its own line. A text that fits is one line, unchanged.
QStringList WrapAtBlanks(const PrintDoc& doc, const QString& text, double width);

// What the controls show; a missing control fails the page.
QString TextOf(const QLineEdit* box);
QString TextOf(const QLabel* label);
QString TextOf(const QComboBox* combo); // the chosen entry's text, "" for none
int IndexOf(const QComboBox* combo);    // the chosen entry, -1 for none
QString CellText(const QTableWidget* grid, int row, int column);

// The footer "Pag. p di n" of the current page, p the document's page
// number and n `maxPag`, at Y 15500.
void StampoNP(PrintDoc& doc, int maxPag);

// One page: `content`, then the footer, then the page break. A failure in
// the content or the footer leaves the rest of the page (footer included)
// unprinted; the page break follows all the same. True when the page printed
// to its end.
bool PageFrame(PrintDoc& doc, int maxPag, const std::function<void()>& content);

} // namespace sheet
