// The live-data window: value labels, graph panes, unit switch and the
// changeover-switch replica. The main window's only child window; it stays
// open for the whole run.
#pragma once
#include "live/PlotBox.h"
#include <QLabel>
#include <QWidget>
#include <array>

class QFrame;
class QGroupBox;
class QPushButton;
class Lamp;

// A label that reports clicks (the value labels).
class ClickLabel : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;
signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
};

class Grafici : public QWidget {
    Q_OBJECT
public:
    explicit Grafici(QWidget* parent = nullptr);
    ~Grafici() override;

    // ---- value labels and unit switch
    QGroupBox* BoxDati = nullptr;
    std::array<QLabel*, 16> LabMot{};
    std::array<ClickLabel*, 16> DatiMot{};
    std::array<QPushButton*, 2> Visualizzo{};

    // ---- changeover-switch replica
    QWidget* BoxCom = nullptr;
    QLabel* Commu = nullptr;
    PictureClip Commut;
    std::array<Lamp*, 4> Led{};
    Lamp* LedC = nullptr;
    void ShowSwitchCell(int cell); // Commu := cell of Commut
    int SwitchCell() const { return shownCell_; }

    // ---- graph panes 0..3
    std::array<QWidget*, 4> Pann_Grafico{};
    std::array<QLabel*, 4> NomeC{};
    std::array<PlotBox*, 4> BoxScalaY{}; // its Axis is ScalaY
    std::array<PlotBox*, 4> GraficoC{};  // its HGrid/VGrid are GrigliaNH/GrigliaNV
    std::array<PlotBox*, 4> BoxScalaX{}; // its Axis is ScalaX
    PictureClip Cancella;                // blank copy of an empty plot
    static QColor PaneColour(int pane);

    // Pane i redrawn for its channel in the unit system in force: the plot
    // cleared and scaled, its grid laid again in the new scale (the lines
    // are held in the plot's units, so every new scale needs them laid
    // anew), the X scale from the scrolled window, the Y scale.
    void PreparePlot(int pane);
    void DrawPaneGrid(int pane);
    void DrawPaneXAxis(int pane);
    void DrawPaneYAxis(int pane);

    // ---- handlers
    void Load();
    void Visualizzo_Click(int unitSystem);
    void DatiMot_Click(int channel);
    void KeyDown(int keyCode, int shift); // shift: 1 Shift, 2 Ctrl, 4 Alt

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildValueLabels();
    void buildSwitchReplica();
    void buildPanes();
    void keepMaximised();
    bool filterInstalled_ = false;
    int shownCell_ = -1;
};

// The live-data window while it is open, else nullptr.
Grafici* LiveDataWindow();
