// Read-outs of what the ECU's self-calibration procedures stored in its
// EEPROM: the first acquisition (AutoTarOff) and the manual setting
// (ManTarOff). Each window reads its values when it opens.
#pragma once
#include "core/Dialog.h"
#include "settings/CalibrationPanels.h"

#include <QByteArray>

class QPushButton;

class AutoTarOff : public TavoDialog {
    Q_OBJECT
public:
    static constexpr char Name[] = "AutoTarOff";

    // The window's load: captions, then the four reads sent (window
    // disabled until the last reply).
    explicit AutoTarOff(QWidget* parent = nullptr);

    std::array<QGroupBox*, 4> BoxTar{};
    std::array<QLabel*, 9> LabTarati{};
    std::array<QLabel*, 3> TPSTar{};      // minimum, maximum, direction
    std::array<QLabel*, 1> GiriTar{};     // idle speed
    std::array<QLabel*, 4> LambdaTar{};   // minimum, maximum, amplification, sensor type
    std::array<QLabel*, 1> MotorinoTar{}; // reset position
    QPushButton* Esci = nullptr;

    void Esci_Click();
    // What the reply to read `step` (0..3) shows; `payload` its hex digits.
    void ShowReadStep(int step, const QByteArray& payload);
};

class ManTarOff : public TavoDialog {
    Q_OBJECT
public:
    static constexpr char Name[] = "ManTarOff";

    // The window's load: captions, then the six reads sent.
    explicit ManTarOff(QWidget* parent = nullptr);

    QGroupBox* BoxTa = nullptr;
    std::array<QLabel*, 6> LabTarati{};
    // Low fuel and 4/4 thresholds, changeover revs, relay, overlap time,
    // T.P.S. kind and direction.
    std::array<QLabel*, 7> DatiTar{};
    QPushButton* Esci = nullptr;

    void Esci_Click();
    void ShowReadStep(int step, const QByteArray& payload);
};

// The frames each read-out sends, in order.
QByteArray FirstAcquisitionReadQueue();
QByteArray ManualSettingReadQueue();

// MenuOff(0) and MenuOff(1) of the main window: the read-out opened modal
// with its own caption.
void OpenCalibrationReadout(int index);

// The reply cases of both read-outs (150 and 151, 'l').
void RegisterReadoutCases();
