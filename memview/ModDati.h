// The cell editor: one variable of a memory viewer changed, in the ECU (an
// image read from it: one I or W frame, the image patched when the ECU
// acknowledges) or in the EEPROM image file the viewer opened.
#pragma once
#include "core/Dialog.h"

class MemoryViewer;
class QLabel;
class QLineEdit;
class QPushButton;

class ModDati : public TavoDialog {
    Q_OBJECT
public:
    static constexpr char Name[] = "ModDati";

    // The window's load: the button faces; hex mode, two digits.
    explicit ModDati(QWidget* parent = nullptr);

    QLabel* Indirizzo = nullptr; // the variable's name and " : "
    QLineEdit* Dato = nullptr;   // the value being edited
    QLabel* LabEE = nullptr;     // "HEX": visible in hex mode, hidden in decimal mode
    QPushButton* Salva = nullptr;
    QPushButton* Esci = nullptr;
    QLabel* Memo = nullptr;      // "F" EEPROM, "R" RAM
    QLabel* Lungh = nullptr;     // the size code, "0" .. "3"

    // The opening for `cell` of `viewer`, whose box shows `shown`: memory,
    // title, size, the box's length by the mode, the value, TransferAddress
    // (the cell's address) and the name.
    void Prepare(MemoryViewer* viewer, int cell, const QString& shown);

    void Salva_Click();
    void Esci_Click();

    bool HexMode() const;
    int Cell() const { return cell_; }

    // The text on leaving the box: right-aligned to the box's length with
    // zeros (hex) or blanks (decimal), upper case.
    void FormatDato();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // The image file `file` could not take the value: what was not stored
    // and the file, with the full disk of `fileError`.
    void sayNotUpdated(const QString& file, int fileError);
    MemoryViewer* viewer_ = nullptr;
    int cell_ = 0;
};

// The widest decimal text of a variable of `bytes` bytes (its lowest signed
// or highest unsigned value): 4, 6, 8 and 11 characters.
int DecimalValueWidth(int bytes);

// The write of a cell has ended (its reply, its failure): the editor is
// unloaded and the write forgotten.
void CellWriteEnded();

// Installs the reply cases of the one-cell writes (71 'i', 76 'w').
void RegisterCellWriteCases();

// Forgets a write in progress (the program's reset).
void ResetCellWrite();
// The image file `path` took a read of the whole memory from the ECU: every
// byte holds what the ECU held, which no take-back of an earlier read-back
// undoes.
void NoteImageRead(const QString& path);
