/*
 * Builds the panels shared by the self-calibration windows and read-outs, placing every control in
 * twips with Place. The first builder makes the four acquired-value frames and the second makes
 * the manual setting frame. Each one creates its captions and value labels as children of a frame
 * parented to the given window, then writes their pointers into the caller's out-struct, which the
 * caller copies into its own members. The style helpers only set fonts, alignment, palette or
 * style sheet; the builders call them after the text is set.
 */
#include "settings/CalibrationPanels.h"

#include "core/SharedProcs.h"
#include "core/Widgets.h"
#include "platform/Resources.h"

#include <QGroupBox>
#include <QLabel>
#include <vector>

namespace {
const QColor kDarkBlue(0, 0, 128);
// Each value label is 1215 x 255 twips, and its caption above it has the same size.
constexpr int kValueWidth = 1215, kValueHeight = 255;
} // namespace

QLabel* MakeLabel(QWidget* parent, const QString& name, int left, int top, int width, int height)
{
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    Place(label, left, top, width, height);
    return label;
}

void StyleValueLabel(QLabel* label, const QColor& back, const QColor& text, double pointSize)
{
    QFont f = ProgramFont(pointSize);
    f.setBold(true);
    label->setFont(f);
    label->setAlignment(Qt::AlignCenter);
    // The style sheet draws both colours and the border, so a palette set on a value label later
    // has no effect on them; QColor::name() gives the "#rrggbb" form the sheet needs.
    label->setStyleSheet(QStringLiteral("QLabel { background-color: %1; color: %2; border: 1px solid gray; }")
                             .arg(back.name(), text.name()));
}

void StyleCaption(QLabel* label, bool centred)
{
    QFont f = label->font();
    f.setBold(true);
    label->setFont(f);
    if (centred)
        label->setAlignment(Qt::AlignHCenter | Qt::AlignBottom);
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, kDarkBlue);
    label->setPalette(p);
}

void BuildAcquiredValueBoxes(QWidget* window, const std::array<FramePlace, 4>& frames, AcquiredValueBoxes& out)
{
    // One caption text per frame title, then nine caption texts in frame order: three for the
    // first frame, one for the second, four for the third and one for the fourth.
    const int boxText[4] = {241, 245, 247, 252};
    const int captionText[9] = {242, 243, 244, 246, 248, 249, 250, 251, 253};
    // The values of each frame, in the order of their captions.
    const std::array<std::vector<QLabel**>, 4> values = {{
        {&out.TPSTar[0], &out.TPSTar[1], &out.TPSTar[2]},
        {&out.GiriTar[0]},
        {&out.LambdaTar[0], &out.LambdaTar[1], &out.LambdaTar[2], &out.LambdaTar[3]},
        {&out.MotorinoTar[0]},
    }};
    const std::array<std::vector<QString>, 4> names = {{
        {"TPSTar(0)", "TPSTar(1)", "TPSTar(2)"},
        {"GiriTar(0)"},
        {"LambdaTar(0)", "LambdaTar(1)", "LambdaTar(2)", "LambdaTar(3)"},
        {"MotorinoTar(0)"},
    }};
    // Runs across all four frames without resetting, so it indexes both captionText and LabTarati;
    // the value lists must total nine (3 + 1 + 4 + 1).
    int caption = 0;
    for (int b = 0; b < 4; ++b) {
        const FramePlace& fp = frames[b];
        auto* box = new QGroupBox(Txt(boxText[b]), window);
        box->setObjectName(QStringLiteral("BoxTar(%1)").arg(b));
        Place(box, fp.left, fp.top, fp.width, fp.height);
        QPalette p = box->palette();
        p.setColor(QPalette::WindowText, kDarkBlue);
        box->setPalette(p);
        out.BoxTar[b] = box;
        const int count = static_cast<int>(values[b].size());
        for (int i = 0; i < count; ++i, ++caption) {
            // Two columns of caption-over-value pairs; a lone pair is centred.
            const int row = i / 2, column = i % 2;
            // Worked example: in the 2775-wide first frame, column 0 starts at 120 and column 1 at
            // 2775 - 120 - 1215 = 1440; the lone value of a 2415-wide frame starts at (2415 -
            // 1215) / 2 = 600.
            const int left = count == 1 ? (fp.width - kValueWidth) / 2
                                        : (column == 0 ? 120 : fp.width - 120 - kValueWidth);
            // Rows are 600 twips apart: a 255 caption, its 255 value at top + 255, then a 90 gap.
            // The third T.P.S. value (i = 2) goes to row 1, column 0, top 840.
            const int top = 240 + row * 600;
            QLabel* lab = MakeLabel(box, QStringLiteral("LabTarati(%1)").arg(caption), left, top, kValueWidth, 255);
            lab->setText(Txt(captionText[caption]));
            StyleCaption(lab, true);
            out.LabTarati[caption] = lab;
            QLabel* value = MakeLabel(box, names[b][i], left, top + 255, kValueWidth, kValueHeight);
            // The windows' own size: the program font is sized in pixels, so
            // it has no point size to take over.
            StyleValueLabel(value, Qt::white, Qt::black, kProgramFontPoints);
            *values[b][i] = value;
        }
    }
}

void BuildManualValueBox(QWidget* window, int left, int top, const QColor& back, const QColor& text,
                         ManualValueBox& out)
{
    out.BoxTa = new QGroupBox(Txt(287), window);
    out.BoxTa->setObjectName("BoxTa");
    Place(out.BoxTa, left, top, 4695, 5535);
    QPalette p = out.BoxTa->palette();
    p.setColor(QPalette::WindowText, kDarkBlue);
    out.BoxTa->setPalette(p);

    // Caption place, and the value it stands over. The two captions side by
    // side are centred on their values; the others run from their place to
    // the frame's edge, so that the longest fits.
    struct Pair {
        int capLeft, capTop, valueLeft, valueTop;
    };
    const Pair pairs[6] = {{360, 480, 720, 720},   {2520, 480, 2760, 720}, {120, 1320, 720, 1560},
                           {360, 2160, 720, 2400}, {360, 3120, 720, 3480}, {360, 4200, 720, 4440}};
    constexpr int valueWidth = 1455, valueHeight = 405;
    for (int i = 0; i < 6; ++i) {
        const Pair& pr = pairs[i];
        const bool sideBySide = i < 2;
        // Side-by-side captions are twice the distance from their left to the value's centre, so
        // both share a centre. For pair 0 that is 2 * (720 + 727 - 360) = 2174. Each other caption
        // runs to 120 twips short of the 4695-wide frame's edge, e.g. 4695 - 120 - 360 = 4215. The
        // height fills the gap down to the value.
        const int width = sideBySide ? 2 * (pr.valueLeft + valueWidth / 2 - pr.capLeft) : 4695 - 120 - pr.capLeft;
        QLabel* lab = MakeLabel(out.BoxTa, QStringLiteral("LabTarati(%1)").arg(i), pr.capLeft, pr.capTop, width,
                                pr.valueTop - pr.capTop);
        lab->setText(Txt(288 + i));
        StyleCaption(lab, sideBySide);
        if (!sideBySide)
            lab->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
        out.LabTarati[i] = lab;
        out.DatiTar[i] = MakeLabel(out.BoxTa, QStringLiteral("DatiTar(%1)").arg(i), pr.valueLeft, pr.valueTop,
                                   valueWidth, valueHeight);
    }
    // The seventh value has no caption of its own; it sits under DatiTar(5), whose value ends at
    // 4440 + 405 = 4845.
    out.DatiTar[6] = MakeLabel(out.BoxTa, "DatiTar(6)", 720, 4920, valueWidth, valueHeight);
    for (QLabel* value : out.DatiTar)
        StyleValueLabel(value, back, text, 12);
}
