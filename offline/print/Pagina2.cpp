// Page 2: lambda control (with the lambda-threshold table when the control
// works by map), cut-off and idle.
#include "core/Vb.h"
#include "offline/MessaPOff.h"
#include "offline/print/SheetLayout.h"
#include "offline/print/TuningSheet.h"
#include "platform/Printer.h"

#include <QComboBox>
#include <QLineEdit>

using namespace sheet;

namespace {

// The table of lean and rich thresholds: four RPM bands across, four T.P.S.
// bands from the top (band 3) down, breakpoints on the lines they bound.
void ThresholdTable(PrintDoc& doc, const MessaPOff& w)
{
    // The grid is 4000 wide and 2640 high, so it holds 4 columns of 1000 and 4 rows of 660.
    constexpr int left = 2000, top = 1160, right = 6000, bottom = 3800;
    constexpr int cellWidth = 1000, cellHeight = 660;
    doc.Line(left, top, right, top);
    doc.Line(right, top, right, bottom);
    doc.Line(right, bottom, left, bottom);
    doc.Line(left, bottom, left, top);
    // Three inner lines each way split the frame into the 4 by 4 cells.
    for (int k = 1; k <= 3; ++k)
        doc.Line(left, top + k * cellHeight, right, top + k * cellHeight);
    for (int k = 1; k <= 3; ++k)
        doc.Line(left + k * cellWidth, top, left + k * cellWidth, bottom);

    doc.SetFontBold(true);
    const QString tps = vb::Trim(Label(241));
    // The T.P.S. heading is centred on the grid's left edge.
    At(doc, left - doc.TextWidth(tps) / 2, 830, tps);
    At(doc, 6100, 3900, vb::Trim(Label(245)));
    doc.SetFontBold(false);

    const int tpsCount = static_cast<int>(w.LabTPS.size());
    for (int j = tpsCount - 1; j >= 0; --j) {
        // The last breakpoint sits on the top line, and each lower index one row further down.
        // With five breakpoints, index 0 lands on the bottom line at 3800.
        const double y = top + (tpsCount - 1 - j) * cellHeight;
        const QString breakpoint = TextOf(w.LabTPS[j]);
        // Right-aligned to x 1900, just left of the grid, and vertically centred on its line.
        At(doc, 1900 - doc.TextWidth(breakpoint), y - doc.TextHeight(breakpoint) / 2, breakpoint);
        // The band of a breakpoint is the row just below it. Breakpoint 0 has no row below it, so
        // it prints no thresholds.
        if (j > 0) {
            const int band = j - 1;
            At(doc, 100, y + 110, Label(593));
            for (int i = 0; i < 4; ++i)
                At(doc, left + 50 + cellWidth * i, y + 110, TextOf(w.T_LamInf[4 * i + band]));
            At(doc, 100, y + 440, Label(592));
            for (int i = 0; i < 4; ++i)
                At(doc, left + 50 + cellWidth * i, y + 440, TextOf(w.T_LamSup[4 * i + band]));
        }
    }
    for (int i = 0; i < static_cast<int>(w.LabRPM.size()); ++i) {
        const QString breakpoint = TextOf(w.LabRPM[i]);
        // Each RPM breakpoint is centred under a vertical line, column i's left edge, below the
        // grid.
        At(doc, left + cellWidth * i - doc.TextWidth(breakpoint) / 2, 4130, breakpoint);
    }
}

} // namespace

bool Pagina2(PrintDoc& doc, const MessaPOff& w, int maxPag)
{
    return PageFrame(doc, maxPag, [&] {
        // Lambda control.
        Title(doc, 170, TitleText(580));
        double y0 = 0;
        // A class-0 image has no control-mode list and always prints the two thresholds.
        if (w.ImageClass == 0) {
            At(doc, 100, 500, Label(372) + TextOf(w.ValLam[0]));
            At(doc, 100, 830, Label(373) + TextOf(w.ValLam[1]));
            y0 = 1160;
        } else {
            At(doc, 100, 500, Label(602) + TextOf(w.ScelgoMAP));
            // Any index other than 1 prints the two thresholds as class 0 does. Index 1 prints the
            // table, and the rows below then start at 4500, under the RPM labels.
            if (IndexOf(w.ScelgoMAP) != 1) {
                At(doc, 100, 830, Label(372) + TextOf(w.ValLam[0]));
                At(doc, 100, 1160, Label(373) + TextOf(w.ValLam[1]));
                y0 = 1490;
            } else {
                ThresholdTable(doc, w);
                y0 = 4500;
            }
        }
        At(doc, 100, y0, Label(374) + TextOf(w.ValLam[2]));
        At(doc, 100, y0 + RowPitch, Label(375) + TextOf(w.ValLam[3]));
        At(doc, 100, y0 + 2 * RowPitch, Label(448) + TextOf(w.ValLam[4]));
        Rule(doc, 5490);

        // Cut-off: the T.P.S. thresholds print from their boxes also while
        // the tab shows them as labels.
        Title(doc, 5870, TitleText(581));
        At(doc, 100, 6200, Label(376) + TextOf(w.StepCut));
        for (int k = 1; k <= 5; ++k)
            At(doc, 100, 6200 + k * RowPitch, Label(376 + k) + TextOf(w.ValCut[k]));
        Rule(doc, 8180);

        // Idle.
        Title(doc, 8560, TitleText(582));
        for (int k = 0; k < 5; ++k)
            At(doc, 100, 8890 + k * RowPitch, Label(386 + k) + TextOf(w.ValMin[k]));
        Rule(doc, 10540);
    });
}
