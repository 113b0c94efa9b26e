// Saving the connected ECU's EEPROM into the archive under a vehicle card.
//
// The technician types the card or picks an archived vehicle from the list
// (vehicles whose make and model begin with the typed texts and whose ECU
// kind suits the connected ECU). Save reads the whole EEPROM; only once the
// image is complete is it stored as the card's .TVO file and the card
// written, so a read that fails leaves the archive as it was. An S_OEM ECU
// in the OEM and ZED editions then gets its numberplate written to RAM 291.
#pragma once
#include "core/Dialog.h"
#include <array>

class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

class Infile : public TavoDialog {
    Q_OBJECT
public:
    static constexpr char Name[] = "Infile";

    // The window's load: captions and faces, the EEPROM archive opened into
    // ArchiveDb/ArchiveRs (until the window is unloaded), the first list.
    explicit Infile(QWidget* parent = nullptr);

    QListWidget* ElencoEsi = nullptr;
    QListWidget* NomeEsi = nullptr; // hidden: the FILE of each listed vehicle
    QGroupBox* Scheda = nullptr;
    // make, model, year, engine code, ECU type, reducer, mixer, notes,
    // numberplate or identification
    std::array<QLineEdit*, 9> Inf_Scheda{};
    std::array<QLabel*, 9> LabScheda{};
    QLabel* T_E = nullptr;
    QPushButton* Salva = nullptr;
    QPushButton* Esci = nullptr;

    void ListSearch();
    void ElencoEsi_Click();
    void Salva_Click();
    void Esci_Click();
    void EnterBox(int index);
    void LeaveBox(int index);

    // The steps of a save after its start: the address of the block asked
    // for, the image read whole, the acknowledgement of the numberplate
    // write.
    void ReadProgress(int address);
    void ReadComplete();
    void PlateWritten(bool good);

protected:
    void Unloading() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int boxIndex(QObject* watched) const;
    void setCardCaption();
    void endSave(int textId);

    bool listRefresh_ = false;
    // The card being saved, as it stood when Save was pressed.
    struct Card {
        std::array<QString, 8> boxes; // MARCA .. NOTE
        QString make, model, file;    // trimmed; file upper case
        bool overwrite = false;
        int tipoee = 0;
    } card_;
};

// Installs the reply case of the numberplate write that ends a save (95, 'w').
void RegisterArchiveSaveCases();
