// The settings page (page 5 in the ZED edition, page 4 elsewhere): changing
// over, T.P.S., lambda emulation, tank levels and, in the ZED and OEM
// editions, cut-off re-entry and full-load inhibition.
#include "core/SharedApp.h"
#include "offline/MessaPOff.h"
#include "offline/print/SheetLayout.h"
#include "offline/print/TuningSheet.h"
#include "platform/Printer.h"

#include <QComboBox>
#include <QLineEdit>

SHARED_STATE(SharedApp);

using namespace sheet;

bool Pagina5(PrintDoc& doc, const MessaPOff& w, int maxPag)
{
    return PageFrame(doc, maxPag, [&] {
        const QString tenths = QStringLiteral("   ") + Label(429);
        const QString seconds = QStringLiteral("   ") + Label(430);
        Title(doc, 170, TitleText(655));
        At(doc, 100, 500, Label(424) + TextOf(w.ValCom[0]));
        At(doc, 100, 830, Label(425) + TextOf(w.ValCom[1]));
        At(doc, 100, 1160, Label(426) + TextOf(w.ValCom[2]) + tenths);
        At(doc, 100, 1490, Label(427) + TextOf(w.ValCom[3]) + seconds);
        At(doc, 100, 1820, Label(428) + TextOf(w.ValCom[4]) + seconds);
        Rule(doc, 2150);

        Title(doc, 2530, TitleText(656));
        At(doc, 100, 2860, Label(431) + TextOf(w.TipoTPS));
        At(doc, 100, 3190, Label(432) + TextOf(w.Adatta));
        Rule(doc, 3520);

        // The duty cycle prints whatever the relay configuration.
        Title(doc, 3900, TitleText(657));
        At(doc, 100, 4230, Label(437) + TextOf(w.ConfR));
        At(doc, 100, 4560, Label(438) + TextOf(w.ValEMU[1]));
        Rule(doc, 4890);

        // The tank levels in the order the tank tab shows them.
        Title(doc, 5270, TitleText(658));
        const int tankOrder[7] = {0, 1, 6, 5, 4, 3, 2};
        for (int k = 0; k < 7; ++k)
            At(doc, 100, 5600 + k * RowPitch, Label(439 + k) + TextOf(w.ValSerb[tankOrder[k]]));
        Rule(doc, 7910);

        if (S.EditionZed || S.EditionOem) {
            Title(doc, 8290, TitleText(659));
            At(doc, 100, 8620, Label(646) + TextOf(w.ValRCO[0]));
            Rule(doc, 8950);
            Title(doc, 9280, TitleText(660));
            At(doc, 100, 9610, Label(650) + TextOf(w.ValInibiz[0]));
            At(doc, 100, 9940, Label(651) + TextOf(w.ValInibiz[1]));
            Rule(doc, 10270);
        }
    });
}
