// The recording card: the vehicle whose live data is to be recorded. Lists
// the vehicles of the data archive (table DATI) whose make and model begin
// with the typed texts and whose ECU type suits the connected ECU; storing
// the card registers the vehicle, makes its folder under ARCHIVI/DIR_DATI
// and starts the recording into its .DAT file.
#pragma once
#include "core/Dialog.h"
#include <QVariant>
#include <array>

class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

class Memorf : public TavoDialog {
    Q_OBJECT
public:
    static constexpr char Name[] = "Memorf";

    // The window's load: captions and faces, the data archive opened into
    // DataDb/DataRs, the list of every vehicle the ECU filter admits.
    explicit Memorf(QWidget* parent = nullptr);
    ~Memorf() override;

    QListWidget* ElencoEsi = nullptr;
    QListWidget* NomeEsi = nullptr; // hidden: the FILE of each listed row
    QGroupBox* Scheda = nullptr;
    std::array<QLineEdit*, 9> Inf_Scheda{};
    std::array<QLabel*, 9> LabScheda{};
    QLabel* T_E = nullptr;
    QPushButton* Memorizza = nullptr;
    QPushButton* Esci = nullptr;

    // The vehicles whose make and model begin with boxes 0 and 1.
    void ListSearch();
    // The card filled from the chosen entry's row.
    void ElencoEsi_Click();
    // Store the card and start recording.
    void Memorizza_Click();
    void Esci_Click();

    // Leaving a box: its text trimmed and padded to the box's length.
    void LeaveBox(int index);
    // Entering a box: its text trimmed.
    void EnterBox(int index);

    void done(int result) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    int boxIndex(QObject* watched) const;
    void setCardCaption();
    void closeArchive();
    bool store();
    bool searchOn_ = false;
    bool archiveOpen_ = false;
};
