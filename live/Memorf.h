// The recording card: the vehicle whose live data is to be recorded. Lists
// the vehicles of the data archive (table DATI) whose make and model begin
// with the typed texts and whose ECU type suits the connected ECU; storing
// the card registers the vehicle, makes its folder under ARCHIVI/DIR_DATI
// and starts the recording into its .DAT file, which it makes at once with
// the two header lines: the card and its file are stored together or not at
// all, and each failed write is told with its file (and a full disk named).
#pragma once
#include "core/VehicleCard.h"
#include <array>

class QLineEdit;
class QPushButton;

class Memorf : public VehicleCardWindow {
    Q_OBJECT
public:
    static constexpr char Name[] = "Memorf";

    // The window's load: captions and faces, the data archive opened into
    // DataDb/DataRs, the list of every vehicle the ECU filter admits.
    explicit Memorf(QWidget* parent = nullptr);
    ~Memorf() override;

    std::array<QLineEdit*, 9> Inf_Scheda{};
    QPushButton* Memorizza = nullptr;

    // Store the card and start recording.
    void Memorizza_Click();
    void Esci_Click() override;

    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void closeArchive();
    bool store();
    bool archiveOpen_ = false;
};
