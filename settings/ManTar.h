// The manual-setting window: what the ECU shows while the technician sets
// its parameters by hand (level gauge, revs, relay configuration, fuel
// overlap time, T.P.S. kind and direction) and the values set. Modeless,
// without close box, button or key; its caption is the manual step's text.
#pragma once
#include "core/Dialog.h"
#include "settings/CalibrationPanels.h"

class QTimer;

class ManTar : public TavoDialog {
    Q_OBJECT
public:
    static constexpr char Name[] = "ManTar";

    // The window's load: placement over the main window's status strip,
    // captions, the display tick started.
    explicit ManTar(QWidget* parent = nullptr);

    std::array<QLabel*, 5> LabAuto{};
    // Live values of cells 0..5: revs, level gauge, relay, overlap time,
    // T.P.S. kind and direction.
    std::array<QLabel*, 6> DatiAuto{};
    QGroupBox* BoxTa = nullptr;
    std::array<QLabel*, 6> LabTarati{};
    std::array<QLabel*, 7> DatiTar{};
    QTimer* Vis_Dati = nullptr; // display tick, 300 ms

    void Vis_Dati_Timer();
    void Unloading() override;
};

// The manual setting begins: the window opened with its live values blank.
void OpenManualSetup();
