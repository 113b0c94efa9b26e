// Page 4 (ZED edition only): control frequency, stoichiometry and
// self-adaptivity.
#include "offline/MessaPOff.h"
#include "offline/print/SheetLayout.h"
#include "offline/print/TuningSheet.h"
#include "platform/Printer.h"

#include <QComboBox>
#include <QLineEdit>

using namespace sheet;

// Each section closes with its rule one RowPitch below its last row. For example, the frequency
// rows sit at 500, 830 and 1160, so the rule falls at 1490.
bool Pagina4(PrintDoc& doc, const MessaPOff& w, int maxPag)
{
    return PageFrame(doc, maxPag, [&] {
        Title(doc, 170, TitleText(586));
        for (int k = 0; k < 3; ++k)
            At(doc, 100, 500 + k * RowPitch, Label(621 + k) + TextOf(w.ValFreq[k]));
        Rule(doc, 1490);

        Title(doc, 1870, TitleText(587));
        for (int k = 0; k < 3; ++k)
            At(doc, 100, 2200 + k * RowPitch, Label(625 + k) + TextOf(w.ValStechio[k]));
        Rule(doc, 3190);

        // Every value prints, also when the type is "Absent".
        Title(doc, 3570, TitleText(588));
        At(doc, 100, 3900, Label(633) + TextOf(w.TipoAA));
        // Labels 634 to 643 pair with ValAuto[1] to ValAuto[10]. The tenth row lands at 3900 +
        // 10·330 = 7200, one pitch above the rule at 7530.
        for (int k = 1; k <= 10; ++k)
            At(doc, 100, 3900 + k * RowPitch, Label(633 + k) + TextOf(w.ValAuto[k]));
        Rule(doc, 7530);
    });
}
