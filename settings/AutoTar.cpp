/*
 * Runs a self-setup procedure of up to four steps in a non-modal tool window that shows the step's
 * live values, a scrolling chart with its two scales, two level lines and the boxes of acquired
 * values. OpenAutoSetup resets the shared sample state, finds or makes the window, lays out the
 * step, shows the window and then prepares the chart. The step's layout must come before the
 * chart, because PrepareChart reads the Y and X ranges that LayOut sets. After that, a 200 ms
 * timer polls S.SelfConfigFlag: on each new sample it scrolls the chart, refreshes the values and
 * level lines, draws one segment, then moves the latest readings into the previous ones and lowers
 * the flag. Unloading stops the timer and sets S.SpecialMode to -1.
 */
#include "settings/AutoTar.h"

#include "core/SharedLink.h"
#include "core/SharedProcs.h"
#include "core/SharedSelfCal.h"
#include "core/Ui.h"
#include "core/Vb.h"
#include "core/Widgets.h"
#include "core/Windows.h"
#include "live/GraphDraw.h"
#include "live/Leds.h"
#include "live/Live.h"
#include "settings/CalibrationTexts.h"
#include "platform/Resources.h"

#include <QLabel>
#include <QTimer>

SHARED_STATE(SharedLink, SharedSelfCal);

namespace {

// The X scale is cut into six divisions, and the chart scrolls by whole divisions of this count.
constexpr int kXDivisions = 6;
const QColor kChartGreen(0, 255, 0);
const QColor kScaleYGreen(0, 192, 0);

// Captions and chart of each step: window caption, chart title, caption of
// each live value shown (0 for a value the step does not show), the level
// lines' cells (-1 hidden), the Y range and its divisions.
struct StepLayout {
    int caption;
    int title;
    int labels[6];
    int lowerCell, upperCell;
    int high, divisions;
};
// Indexed by step minus one, for steps 1 to 4. The cells index S.SelfConfigReadings, and a zero
// caption hides that value's pair. For example, step 2 shows only slot 0, has no level lines and
// spans 0 to 8000.
const StepLayout kSteps[4] = {
    {256, 257, {257, 258, 259, 260, 0, 0}, 1, 2, 255, 17},
    {261, 262, {262, 0, 0, 0, 0, 0}, -1, -1, 8000, 10},
    {263, 264, {265, 264, 266, 267, 268, 269}, 2, 3, 255, 17},
    {270, 271, {272, 273, 271, 274, 0, 0}, 3, -1, 255, 17},
};

// The cell the chart plots in each step.
int plottedCell(int mode)
{
    // Mode 3 plots cell 1 and mode 4 plots cell 2. Modes 1 and 2, and any other value such as -1,
    // plot cell 0.
    switch (mode) {
    case 3: return 1;
    case 4: return 2;
    default: return 0;
    }
}

QString cellText(int cell)
{
    return S.SelfConfigReadings[cell].LatestText;
}

} // namespace

// The timer starts here but draws nothing until S.SelfConfigFlag is set.
AutoTar::AutoTar(QWidget* parent) : TavoDialog(Name, parent)
{
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    SetCloseBox(CloseBox::Never);
    setModal(false);
    setCursor(Qt::ArrowCursor);
    setFixedSize(Tw(10665), Tw(5505));
    setAutoFillBackground(true);
    QPalette back = palette();
    back.setColor(QPalette::Window, Qt::white);
    setPalette(back);

    // Each caption sits 720 twips below the one before, with its value label 240 twips below it.
    const int tops[6] = {120, 840, 1560, 2280, 3000, 3720};
    for (int i = 0; i < 6; ++i) {
        LabAuto[i] = MakeLabel(this, QStringLiteral("LabAuto(%1)").arg(i), 120, tops[i], 1575, 285);
        QPalette p = LabAuto[i]->palette();
        p.setColor(QPalette::WindowText, Qt::blue);
        LabAuto[i]->setPalette(p);
        DatiAuto[i] = MakeLabel(this, QStringLiteral("DatiAuto(%1)").arg(i), 240, tops[i] + 240, 1335, 285);
        StyleValueLabel(DatiAuto[i], Qt::black, kChartGreen, 9.75);
    }

    NomeA = MakeLabel(this, "NomeA", 2370, 120, 4935, 255);
    QFont bold = NomeA->font();
    bold.setBold(true);
    NomeA->setFont(bold);
    QPalette titleColour = NomeA->palette();
    titleColour.setColor(QPalette::WindowText, QColor(0, 128, 0));
    NomeA->setPalette(titleColour);

    QFont scaleFont = ProgramFont(6);
    BoxScalaY = new PlotBox(this, Qt::white);
    BoxScalaY->setObjectName("BoxScalaY");
    BoxScalaY->setFont(scaleFont);
    Place(BoxScalaY, 1800, 120, 555, 3975);
    BoxScalaY->Axis = LineControl{510, 300, 510, 3810, kScaleYGreen, true, false, false};

    GraficoA = new PlotBox(this, Qt::black);
    GraficoA->setObjectName("GraficoA");
    GraficoA->ForeColor = kChartGreen;
    Place(GraficoA, 2370, 390, 4905, 3585);
    // These two horizontal lines, cyan and red, are placed and shown by the timer from the step's
    // level cells.
    GraficoA->HGrid = {LineControl{0, 0, 0, 0, QColor(0, 255, 255), false, true, true},
                       LineControl{0, 0, 0, 0, QColor(255, 0, 0), false, true, true}};

    BoxScalaX = new PlotBox(this, Qt::white);
    BoxScalaX->setObjectName("BoxScalaX");
    BoxScalaX->setFont(scaleFont);
    Place(BoxScalaX, 1890, 3975, 5655, 495);
    BoxScalaX->Axis = LineControl{510, 30, 5355, 30, QColor(0, 0, 255), true, false, false};

    CreateStatusLabel();
    Place(Segnalazione, 1920, 4680, 5535, 615);
    Segnalazione->setFont(bold);
    Segnalazione->setWordWrap(true);

    AcquiredValueBoxes boxes;
    BuildAcquiredValueBoxes(this, {{{7680, 240, 2775, 1455}, {7680, 1800, 2775, 855}, {7680, 2760, 2775, 1455},
                                    {7680, 4320, 2775, 855}}},
                            boxes);
    BoxTar = boxes.BoxTar;
    LabTarati = boxes.LabTarati;
    TPSTar = boxes.TPSTar;
    GiriTar = boxes.GiriTar;
    LambdaTar = boxes.LambdaTar;
    MotorinoTar = boxes.MotorinoTar;

    // Over the main window, above its status strip.
    if (QWidget* main = MainWindowWidget()) {
        // Centres the window horizontally on the main window. Its bottom sits 500 twips above the
        // top of the strip named Diagnosi, or above the main window's bottom when that strip is
        // absent.
        const QRect m = main->geometry();
        int bottom = m.bottom();
        if (auto* strip = main->findChild<QWidget*>(QStringLiteral("Diagnosi")))
            bottom = strip->mapToGlobal(QPoint(0, 0)).y();
        move(m.center().x() - width() / 2, bottom - height() - Tw(500));
    }

    // The empty chart, kept to clear it at each step.
    GraficoA->Cls();
    // The clip spans the whole picture, so PreparePane can restore the blank chart at each step.
    Cancella.Picture = GraficoA->Image().copy();
    Cancella.ClipX = 0;
    Cancella.ClipY = 0;
    Cancella.ClipWidth = Cancella.Picture.width();
    Cancella.ClipHeight = Cancella.Picture.height();

    Vis_Dati = new QTimer(this);
    Vis_Dati->setObjectName("Vis_Dati");
    Vis_Dati->setInterval(200);
    connect(Vis_Dati, &QTimer::timeout, this, [this] { Vis_Dati_Timer(); });
    Vis_Dati->start();
}

void AutoTar::Unloading()
{
    // The timer stops first, so no tick reaches the chart while the window goes.
    Vis_Dati->stop();
    // Any later procedure frame enters the procedure anew.
    S.SpecialMode = -1;
}

// Every pair is hidden and emptied first, so no value of an earlier step remains until the next
// tick fills the step's own values. The X window goes back to its default and the Y range becomes
// 0 to the step's high value.
void AutoTar::LayOut(int step)
{
    for (int i = 0; i < 6; ++i) {
        DatiAuto[i]->clear();
        DatiAuto[i]->setVisible(false);
        LabAuto[i]->setVisible(false);
    }
    Minimo().Visible = false;
    Massimo().Visible = false;
    S.ChartXRange = ChartXWindow{};

    const StepLayout& l = kSteps[step - 1];
    S.ChartYRange = ChartYScale{0, l.high};
    setWindowTitle(Txt(l.caption));
    NomeA->setText(Txt(l.title));
    for (int i = 0; i < 6; ++i) {
        if (!l.labels[i])
            continue;
        LabAuto[i]->setText(Txt(l.labels[i]));
        LabAuto[i]->setVisible(true);
        DatiAuto[i]->setVisible(true);
    }
    // The step's captions, fitted as the window's first ones were.
    FitTexts(this);
    Minimo().Visible = l.lowerCell >= 0;
    Massimo().Visible = l.upperCell >= 0;
    GraficoA->RefreshLines();
    // Only step 1 empties the acquired-value boxes, so later steps add to the values the first one
    // began.
    if (step == 1) {
        // A new first acquisition: the values of an earlier one go.
        for (QLabel* v : TPSTar)
            v->clear();
        GiriTar[0]->clear();
        for (QLabel* v : LambdaTar)
            v->clear();
        MotorinoTar[0]->clear();
    }
}

void AutoTar::PrepareChart()
{
    const ChartYScale& y = S.ChartYRange;
    const ChartXWindow& x = S.ChartXRange;
    PreparePane(GraficoA, y.Low, y.High, x.Left, x.Right, 1, Cancella);
    // The divisions are chosen from the Y range: 8000 (step 2) gives 10 and 255 gives 17, as in
    // kSteps.
    const int divisions = y.High == 8000 ? 10 : 17;
    DrawYAxis(BoxScalaY, BoxScalaY->Axis, y.Low, y.High, BoxScalaY->Axis.BorderColor, divisions, 1,
              QStringLiteral("#0"));
    DrawXScale();
}

void AutoTar::DrawXScale()
{
    const ChartXWindow& x = S.ChartXRange;
    // The offset is added so that the scale reads sample counts after scrolling. For example, with
    // Left 0, Right 60 and Offset 120, it reads 120 to 180.
    DrawXAxis(BoxScalaX, BoxScalaX->Axis, double(x.Left) + x.Offset, double(x.Right) + x.Offset,
              BoxScalaX->Axis.BorderColor, kXDivisions, 10, QStringLiteral("#0"));
}

void AutoTar::Vis_Dati_Timer()
{
    // With no new sample since the last tick, nothing is scrolled, refreshed or drawn.
    if (!S.SelfConfigFlag)
        return;
    ChartXWindow& x = S.ChartXRange;

    // The newest sample has reached the right edge: the chart moves on by
    // whole divisions.
    if (S.SelfConfigCount >= double(x.Right) + x.Offset) {
        // The offset is worked on in a copy because ScrollGraph needs both the new offset and the
        // old one, which is still in x.Offset.
        int32_t offset = x.Offset;
        ScrollStep(S.SelfConfigCount, x.Left, x.Right, kXDivisions, offset);
        ScrollGraph(GraficoA, ScrollGrafico, x.Left, x.Right, kXDivisions, offset, x.Offset);
        x.Offset = offset;
        DrawXScale();
    }

    const int mode = S.SpecialMode;
    if (mode >= 1 && mode <= 4) {
        const StepLayout& l = kSteps[mode - 1];
        for (int i = 0; i < 6; ++i) {
            if (!l.labels[i])
                continue;
            QString text = cellText(i);
            // Some cells hold codes that are shown as text. Cell 3 of step 1 is shown as normal or
            // inverted, and cells 4 and 5 of step 3 as the lambda range and type.
            if (mode == 1 && i == 3)
                text = TextNormalInverted(vb::Trim(text));
            else if (mode == 3 && i == 4)
                text = TextLambdaRange(vb::Trim(text));
            else if (mode == 3 && i == 5)
                text = TextLambdaType(vb::Trim(text));
            DatiAuto[i]->setText(text);
        }
        // A level line stands across the whole chart at its cell's value;
        // a cell without a number hides it.
        auto level = [this](LineControl& line, int cell) {
            if (cell < 0)
                return;
            const QString text = cellText(cell);
            line.Visible = vb::IsNumeric(text);
            if (!line.Visible)
                return;
            line.X1 = GraficoA->ScaleLeft;
            line.X2 = GraficoA->ScaleLeft + GraficoA->ScaleWidth;
            // The line spans the chart's full scale width at the cell's value on the Y scale.
            line.Y1 = line.Y2 = vb::Val(text);
        };
        level(Minimo(), l.lowerCell);
        level(Massimo(), l.upperCell);
        GraficoA->RefreshLines();
    }

    // One segment per tick, from the sample shown at the previous tick.
    if (S.SelfConfigCount > 0) {
        const ReadingCell& c = S.SelfConfigReadings[plottedCell(mode)];
        const double xNow = S.SelfConfigCount - x.Offset;
        // A segment needs a sample plotted at an earlier tick (LastPlottedCount is not -1) and two
        // numeric readings; otherwise a lone point marks the newest one. The X values have the
        // offset taken off, so they fall inside the scrolled window.
        if (S.LastPlottedCount != -1 && vb::IsNumeric(c.PreviousText) && vb::IsNumeric(c.LatestText))
            GraficoA->Line(S.LastPlottedCount - x.Offset, vb::Val(c.PreviousText), xNow, vb::Val(c.LatestText));
        else if (vb::IsNumeric(c.LatestText))
            GraficoA->PSet(xNow, vb::Val(c.LatestText));
    }

    // The latest readings become the previous ones, so the next tick's segment starts where this
    // one ended.
    S.LastPlottedCount = S.SelfConfigCount;
    for (ReadingCell& c : S.SelfConfigReadings)
        c.PreviousText = c.LatestText;
    S.SelfConfigFlag = false;
}

void OpenAutoSetup(int type)
{
    // Only the four step types in kSteps are accepted; any other type opens nothing.
    if (type < 1 || type > 4)
        return;
    ClearLeds();
    S.RxBuffer.clear();
    S.SelfConfigFlag = false;
    S.SelfConfigCount = 0;
    // A count of -1 means nothing has been plotted yet, so the first tick draws a single point
    // rather than a segment.
    S.LastPlottedCount = -1;
    for (ReadingCell& c : S.SelfConfigReadings)
        c = ReadingCell{QStringLiteral("-1"), QStringLiteral("-1")};

    // An open window is reused, so each new step lays out the same window again.
    AutoTar* w = FindWindow<AutoTar>();
    if (!w)
        w = new AutoTar();
    w->setWindowTitle(Txt(255));
    w->LayOut(type);
    w->show();
    // Called after LayOut, whose Y and X ranges it draws.
    w->PrepareChart();
}
