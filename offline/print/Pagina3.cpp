// Page 3: full load (thresholds or the RPM-T.P.S. and RPM-STEP maps),
// pumping with its map, over-revs.
#include "offline/MessaPOff.h"
#include "offline/print/SheetLayout.h"
#include "offline/print/TuningSheet.h"
#include "platform/Printer.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTableWidget>

using namespace sheet;

namespace {

constexpr int CellWidth = 1000;
constexpr int CellHeight = 330;

// A two-column map grid with its top-left corner at (x0, y0): frame, row
// and column lines, then every cell's text 50 twips inside its corner,
// column by column (row 0 holds the headings).
void MapGrid(PrintDoc& doc, const QTableWidget* grid, double x0, double y0)
{
    if (!grid)
        throw PrintFailure{QStringLiteral("a map of the sheet is missing")};
    const int rows = grid->rowCount();
    const double right = x0 + 2 * CellWidth;
    const double bottom = y0 + CellHeight * rows;
    doc.Line(x0, y0, right, y0);
    doc.Line(right, y0, right, bottom);
    doc.Line(right, bottom, x0, bottom);
    doc.Line(x0, bottom, x0, y0);
    for (int r = 1; r < rows; ++r)
        doc.Line(x0, y0 + CellHeight * r, right, y0 + CellHeight * r);
    doc.Line(x0 + CellWidth, y0, x0 + CellWidth, bottom);
    const int columns = grid->columnCount();
    for (int c = 0; c < columns; ++c)
        for (int r = 0; r < rows; ++r) {
            const QString text = CellText(grid, r, c);
            if (!text.isEmpty())
                At(doc, x0 + CellWidth * c + 50, y0 + CellHeight * r + 50, text);
        }
}

} // namespace

bool Pagina3(PrintDoc& doc, const MessaPOff& w, int maxPag)
{
    return PageFrame(doc, maxPag, [&] {
        // Full load. A combo with no entry chosen takes the map branch.
        Title(doc, 170, TitleText(583));
        At(doc, 100, 500, Label(391) + TextOf(w.PCConf));
        At(doc, 100, 830, Label(392) + TextOf(w.PCFunz));
        double y1 = 0;
        if (IndexOf(w.PCConf) == 0) {
            At(doc, 100, 1160, Label(393) + TextOf(w.ValPC[2]));
            At(doc, 100, 1490, Label(394) + TextOf(w.ValPC[3]));
            y1 = 1820;
        } else {
            MapGrid(doc, w.Giri_TPS, 1000, 1160);
            y1 = 4460;
        }
        if (IndexOf(w.PCFunz) == 0) {
            At(doc, 100, y1, Label(396) + TextOf(w.ValPC[4]));
            At(doc, 100, y1 + RowPitch, Label(397) + TextOf(w.ValPC[5]));
        } else {
            MapGrid(doc, w.Giri_STEP, 1000, y1);
        }
        Rule(doc, 7760);

        // Pumping: the map begins where its label ends.
        const QString tenths = QStringLiteral("   ") + Label(417);
        Title(doc, 8140, TitleText(584));
        At(doc, 100, 8470, Label(410) + TextOf(w.ValPmp[0]));
        At(doc, 100, 8800, Label(411) + TextOf(w.ValPmp[1]) + tenths);
        At(doc, 100, 9130, Label(412) + TextOf(w.ValPmp[2]) + tenths);
        At(doc, 100, 9460, Label(413) + TextOf(w.TipoPomp));
        const QString steps = Label(414);
        At(doc, 100, 9790, steps);
        MapGrid(doc, w.Pomp, doc.TextWidth(steps) + 100, 9790);
        Rule(doc, 12100);

        // Over-revs.
        Title(doc, 12480, TitleText(585));
        At(doc, 100, 12810, Label(422) + TextOf(w.ValFG[0]));
        At(doc, 100, 13140, Label(423) + TextOf(w.ValFG[1]));
        Rule(doc, 13470);
    });
}
