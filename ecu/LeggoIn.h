// Progress window of the initial EEPROM readout, and the readout itself.
// The window is modeless: while it is open the main window is disabled; a
// failure shows its OK button.
#pragma once
#include "core/Dialog.h"

struct BlockTransferHooks;

class QLabel;
class QPushButton;

class LeggoIn : public TavoDialog {
    Q_OBJECT
public:
    static constexpr char Name[] = "LeggoIn";

    explicit LeggoIn(QWidget* parent = nullptr);
    ~LeggoIn() override;

    QPushButton* Esci; // "OK", hidden and disabled until a failure shows it

    void Esci_Click();

    // The readout failed: its text stays until OK (with the full disk when
    // the image read could not be written for it).
    void OperationInterrupted(int code, int textId) override;
    void CloseRequested() override;

    // The image read could not be written (platform/Files.h error number).
    int ScratchError = 0;
};

// The initial readout: the ECU's whole EEPROM read in 32 blocks into
// FILEEE.APP, the progress window showing the address of each block. Its
// end decodes the image: a light-family ECU outside the ZED edition is
// refused; a decoded image gives the main window back (data time-out on,
// window closed); a failed decode shows its text and waits for OK.
// Called for the live frame that finds the readout due, after the side
// windows were closed; shows the window and sends the first block request.
void StartInitialReadout();

// The block-read hooks of the readout (progress text, end).
BlockTransferHooks InitialReadoutHooks();

// The end of the readout, after the last block has been stored.
void EndInitialReadout();
