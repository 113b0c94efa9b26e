// Programming the connected ECU from an archived image.
//
// The technician finds the vehicle by make and model and picks it; the
// programme button checks the card's image file, makes sure the image suits
// the connected ECU (adapting it in memory for an S_OEM ECU) and writes it in
// 28 blocks, never touching the factory zone. An S_OEM ECU outside the LUMA
// edition then gets the card's numberplate at EEPROM 291.
#pragma once
#include "core/Dialog.h"
#include <array>

class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

class Programma : public TavoDialog {
    Q_OBJECT
public:
    static constexpr char Name[] = "Programma";

    // The window's load: captions and faces, the EEPROM archive opened into
    // ArchiveDb/ArchiveRs (until the window is unloaded), the first list.
    explicit Programma(QWidget* parent = nullptr);

    QListWidget* ElencoEsi = nullptr;
    QListWidget* NomeEsi = nullptr; // hidden: the FILE of each listed vehicle
    QGroupBox* Scheda = nullptr;
    std::array<QLineEdit*, 2> Inf_Scheda{}; // make, model
    // the picked card's year, engine code, ECU type, reducer, mixer, notes,
    // numberplate or identification
    std::array<QLabel*, 7> InfSc{};
    std::array<QLabel*, 9> LabScheda{};
    QLabel* T_E = nullptr;
    QPushButton* TastoProg = nullptr;
    QPushButton* Esci = nullptr;

    void ListSearch();
    void ElencoEsi_Click();
    void TastoProg_Click();
    void Esci_Click();
    void EnterBox(int index);
    void LeaveBox(int index);

    // The steps of a programming after its start.
    void WriteProgress(int address);
    void BlocksWritten();
    void BlockRefused();
    void PlateWritten(bool good);

protected:
    void Unloading() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int boxIndex(QObject* watched) const;
    void setCardCaption(const QString& make, const QString& model);
    void endProgramming(int textId, bool beep);

    bool listRefresh_ = false;
    QString plate_; // FILE of the card being programmed
};

// Installs the reply case of the numberplate write that ends a programming
// (99, 'i').
void RegisterProgrammingCases();
