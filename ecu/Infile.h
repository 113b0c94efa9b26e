// Saving the connected ECU's EEPROM into the archive under a vehicle card.
//
// The technician types the card or picks an archived vehicle from the list
// (vehicles whose make and model begin with the typed texts and whose ECU
// kind suits the connected ECU). Save reads the whole EEPROM; only once the
// image is complete is it stored as the card's .TVO file and the card
// written, so a read that fails leaves the archive as it was. An S_OEM ECU
// in the OEM and ZED editions then gets its numberplate written to RAM 291.
#pragma once
#include "core/VehicleCard.h"
#include "ecu/EepromArchive.h"
#include <array>
#include <optional>

class QLineEdit;
class QPushButton;

class Infile : public VehicleCardWindow {
    Q_OBJECT
public:
    static constexpr char Name[] = "Infile";

    // The window's load: captions and faces, the EEPROM archive opened into
    // ArchiveDb/ArchiveRs (until the window is unloaded), the first list.
    explicit Infile(QWidget* parent = nullptr);

    // make, model, year, engine code, ECU type, reducer, mixer, notes,
    // numberplate or identification
    std::array<QLineEdit*, 9> Inf_Scheda{};
    QPushButton* Salva = nullptr;

    void Salva_Click();

    // The steps of a save after its start: the address of the block asked
    // for, the image read whole, the acknowledgement of the numberplate
    // write.
    void ReadProgress(int address);
    void ReadComplete();
    void PlateWritten(bool good);
    // The numberplate write in doubt, read back: written as sent, not, or
    // unknown (it could not be read).
    void PlateSettled(const std::optional<bool>& written);
    // The scratch image of the read could not be written (a file error
    // number); the read then ends as failed and says why.
    void ScratchWriteFailed(int fileError);

    void OperationInterrupted(int code, int textId) override;

protected:
    void Unloading() override;

private:
    void endSave(int textId);
    // The save ends unstored: `file` is the file the error `fileError`
    // stopped, `textId` what the archive holds (not stored, the card stored
    // with its image put in place at the next start, or unknown).
    void endSaveFailed(int fileError, const QString& file, int textId);
    int scratchError_ = 0;

    // The card being saved, as it stood when Save was pressed.
    SavedCard card_;
};

// Installs the reply case of the numberplate write that ends a save (95,
// 'w'), and what a read-back of it in doubt settles.
void RegisterArchiveSaveCases();
