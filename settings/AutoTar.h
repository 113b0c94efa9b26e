// The first-acquisition window: what the ECU shows while it runs the four
// steps of its first acquisition (1 T.P.S., 2 revs, 3 lambda oxygen sensor,
// 4 engine): a strip chart of the step's main reading with its level lines,
// the live readings, the instruction for the technician and the values each
// step has acquired. Modeless, without close box, button or key; it closes
// when the procedure ends or changes.
#pragma once
#include "core/Dialog.h"
#include "live/PlotBox.h"
#include "settings/CalibrationPanels.h"

class QTimer;

class AutoTar : public TavoDialog {
    Q_OBJECT
public:
    static constexpr char Name[] = "AutoTar";

    // The window's load: placement over the main window's status strip,
    // captions, the empty chart kept, the display tick started.
    explicit AutoTar(QWidget* parent = nullptr);

    std::array<QLabel*, 6> LabAuto{};  // captions of the live values
    std::array<QLabel*, 6> DatiAuto{}; // live values
    QLabel* NomeA = nullptr;           // chart title
    PlotBox* BoxScalaY = nullptr;      // its Axis is ScalaY
    PlotBox* GraficoA = nullptr;       // the strip chart
    PlotBox* BoxScalaX = nullptr;      // its Axis is ScalaX
    // Level lines inside the chart: lower (cyan) and upper (red), dotted,
    // drawn by exclusive or with what lies beneath.
    LineControl& Minimo() { return GraficoA->HGrid[0]; }
    LineControl& Massimo() { return GraficoA->HGrid[1]; }

    std::array<QGroupBox*, 4> BoxTar{};
    std::array<QLabel*, 9> LabTarati{};
    std::array<QLabel*, 3> TPSTar{};
    std::array<QLabel*, 1> GiriTar{};
    std::array<QLabel*, 4> LambdaTar{};
    std::array<QLabel*, 1> MotorinoTar{};

    QTimer* Vis_Dati = nullptr;   // display tick, 200 ms
    PictureClip ScrollGrafico;    // work picture for scrolling
    PictureClip Cancella;         // the empty chart

    // One display tick: shows what the frames brought since the last one.
    void Vis_Dati_Timer();

    // Lays the window out for `step` (1..4): captions, visible values and
    // lines, the chart range; step 1 also empties the acquired values.
    void LayOut(int step);
    // The chart emptied and scaled, and both scales drawn.
    void PrepareChart();
    void DrawXScale();

    void Unloading() override;
};

// A first-acquisition step begins (or the procedure moves to another step):
// the readings, the count and the chart start anew in the window, opened
// when it is not open yet.
void OpenAutoSetup(int type);
