// Programming the connected ECU from an archived image.
//
// The technician finds the vehicle by make and model and picks it; the
// programme button checks the card's image file, makes sure the image suits
// the connected ECU (adapting it in memory for an S_OEM ECU) and writes it in
// 28 blocks, never touching the factory zone. An S_OEM ECU outside the LUMA
// edition then gets the card's numberplate at EEPROM 291.
#pragma once
#include "core/VehicleCard.h"
#include <array>

class QLabel;
class QLineEdit;
class QPushButton;

class Programma : public VehicleCardWindow {
    Q_OBJECT
public:
    static constexpr char Name[] = "Programma";

    // The window's load: captions and faces, the EEPROM archive opened into
    // ArchiveDb/ArchiveRs (until the window is unloaded), the first list.
    explicit Programma(QWidget* parent = nullptr);

    std::array<QLineEdit*, 2> Inf_Scheda{}; // make, model
    // the picked card's year, engine code, ECU type, reducer, mixer, notes,
    // numberplate or identification
    std::array<QLabel*, 7> InfSc{};
    QPushButton* TastoProg = nullptr;

    void TastoProg_Click();

    // The steps of a programming after its start.
    void WriteProgress(int address);
    void BlocksWritten();
    void BlockRefused();
    void PlateWritten(bool good);
    // A read-back settled the programming put in doubt (its blocks, or the
    // numberplate after them): the window says whether it is complete.
    void ProgrammingSettled();

protected:
    void Unloading() override;
    void ShowCard(dao::Recordset& rs) override;

private:
    void endProgramming(int textId, bool beep);

    QString plate_; // FILE of the card being programmed
};

// Installs the reply case of the numberplate write that ends a programming
// (99, 'i'), and what a read-back of it in doubt settles.
void RegisterProgrammingCases();
