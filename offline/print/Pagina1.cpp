// Page 1: the vehicle card, the first acquisition, the manual setting and
// the ECU identification.
#include "core/SharedProcs.h"
#include "core/Vb.h"
#include "offline/MessaPOff.h"
#include "offline/print/SheetLayout.h"
#include "offline/print/TuningSheet.h"
#include "platform/Printer.h"

#include <QLabel>
#include <QLineEdit>

using namespace sheet;

namespace {

// A heading of the first-acquisition blocks, printed bold at (x, y); bold is
// off afterwards. Returns the block's value column: x plus the heading's
// width, to the nearest whole twip.
double Heading(PrintDoc& doc, double x, double y, const QString& heading)
{
    doc.SetFontBold(true);
    At(doc, x, y, heading);
    const double column = static_cast<double>(vb::RoundHalfEven(x + doc.TextWidth(heading)));
    doc.SetFontBold(false);
    return column;
}

// "label : value" of a value row of the calibration blocks.
QString Row(int textId, const QString& value)
{
    return vb::Trim(Label(textId)) + QStringLiteral(" : ") + value;
}

// The identification code as the identification tab shows it.
QString IdentificationCode(const MessaPOff& w)
{
    if (w.ImageClass == 0)
        return QStringLiteral("AFTM");
    QStringList fields;
    for (const QLineEdit* box : w.DatiCentr)
        fields << TextOf(box);
    return fields.join('.');
}

} // namespace

bool Pagina1(PrintDoc& doc, const MessaPOff& w, int maxPag)
{
    return PageFrame(doc, maxPag, [&] {
        const double half = doc.Width() / 2.0;

        // Vehicle card.
        Title(doc, 170, Label(322));
        LabelThenValue(doc, 100, 500, Label(302), TextOf(w.Inf_Scheda[0]), true);
        LabelThenValue(doc, half, 500, Label(303), TextOf(w.Inf_Scheda[1]), true);
        At(doc, 100, 800, Label(304) + TextOf(w.Inf_Scheda[2]));
        At(doc, half, 800, Label(305) + TextOf(w.Inf_Scheda[3]));
        At(doc, 100, 1130, Label(306) + TextOf(w.Inf_Scheda[4]));
        At(doc, half, 1130, Label(307) + TextOf(w.Inf_Scheda[5]));
        At(doc, 100, 1460, Label(308) + TextOf(w.Inf_Scheda[6]));
        LabelThenValue(doc, half, 1460, Label(329), TextOf(w.Inf_Scheda[8]), true);
        // A long note wraps within the rules' width; what follows moves down.
        const QStringList note =
            WrapAtBlanks(doc, Label(309) + TextOf(w.Inf_Scheda[7]), RightEdge - LeftEdge);
        for (int line = 0; line < note.size(); ++line)
            At(doc, 100, 1790 + line * RowPitch, note[line]);
        const double down = (note.size() > 1 ? note.size() - 1 : 0) * RowPitch;
        Rule(doc, 2120 + down);

        // First acquisition: four blocks, each with its value column.
        Title(doc, 2500 + down, Label(589).toUpper(), true);
        const double a = Heading(doc, 100, 2830 + down, vb::Trim(Label(241)) + "  ");
        At(doc, a, 2830 + down, Row(242, TextOf(w.TPSTar[0])));
        At(doc, a, 3160 + down, Row(243, TextOf(w.TPSTar[1])));
        At(doc, a, 3490 + down, Row(244, TextOf(w.TPSTar[2])));
        const double b = Heading(doc, half, 2830 + down, vb::Trim(Label(245)) + "  ");
        At(doc, b, 2830 + down, Row(246, TextOf(w.GiriTar[0])));
        const double c = Heading(doc, 100, 4150 + down, vb::Trim(Label(247).toUpper()) + "  ");
        At(doc, c, 4150 + down, Row(248, TextOf(w.LambdaTar[0])));
        At(doc, c, 4480 + down, Row(249, TextOf(w.LambdaTar[1])));
        At(doc, c, 4810 + down, Row(250, TextOf(w.LambdaTar[2])));
        At(doc, c, 5140 + down, Row(251, TextOf(w.LambdaTar[3])));
        const double d = Heading(doc, half, 4150 + down, vb::Trim(Label(252)).toUpper() + "  ");
        At(doc, d, 4150 + down, Row(253, TextOf(w.MotorinoTar[0])));
        Rule(doc, 5470 + down);

        // Manual setting.
        Title(doc, 5850 + down, TitleText(590));
        At(doc, 100, 6180 + down, Row(288, TextOf(w.DatiTar[0])));
        At(doc, 100, 6510 + down, Row(289, TextOf(w.DatiTar[1])));
        At(doc, 100, 6840 + down, Row(290, TextOf(w.DatiTar[2])));
        At(doc, 100, 7170 + down, Row(291, TextOf(w.DatiTar[3])));
        At(doc, 100, 7500 + down, Row(292, TextOf(w.DatiTar[4])));
        At(doc, 100, 7830 + down, Row(293, TextOf(w.DatiTar[5]) + " " + TextOf(w.DatiTar[6])));
        Rule(doc, 8160 + down);

        // ECU identification: these labels print as the string table has them.
        Title(doc, 8540 + down, TitleText(591));
        At(doc, 100, 8870 + down, Txt(617) + TextOf(w.InfCentra[0]));
        At(doc, 100, 9200 + down, Txt(618) + TextOf(w.InfCentra[1]));
        At(doc, 100, 9530 + down, Txt(619) + TextOf(w.InfCentra[2]));
        At(doc, 100, 9860 + down, Txt(610) + TextOf(w.InfCentra[3]));
        At(doc, 100, 10190 + down, Txt(616) + TextOf(w.InfCentra[4]));
        const QString codeLabel = vb::Trim(Txt(611));
        At(doc, 100, 10520 + down, codeLabel);
        const double codeX = static_cast<double>(vb::RoundHalfEven(100 + doc.TextWidth(codeLabel)));
        At(doc, codeX, 10520 + down, IdentificationCode(w));
        Rule(doc, 10850 + down);
    });
}
