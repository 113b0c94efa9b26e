// Initialising the connected ECU's EEPROM: after a warning and a second
// confirmation every byte outside the factory zone becomes FF, in 28 blocks
// of 16 bytes. Only an after-market ECU is offered the window.
#pragma once
#include "core/Dialog.h"

class QLabel;
class QPushButton;

class InEEPROM : public TavoDialog {
    Q_OBJECT
public:
    static constexpr char Name[] = "InEEPROM";

    explicit InEEPROM(QWidget* parent = nullptr);

    QLabel* MessaggioSel = nullptr;
    QPushButton* Inizializza = nullptr; // first step (F1)
    QPushButton* TastoSI = nullptr;     // confirm and start (F5), in Inizializza's place
    QPushButton* Esci = nullptr;

    void Inizializza_Click();
    void TastoSI_Click();
    void Esci_Click();

    // The steps of the write after its start.
    void WriteProgress(int address);
    void WriteComplete();
    void WriteRefused();
    // A read-back settled the initialising put in doubt: `whole` when the
    // ECU holds every block as initialised.
    void WriteSettled(bool whole);

    // No acknowledgement: the text, the confirmation disarmed.
    void OperationInterrupted(int code, int textId) override;

private:
    void endWrite(int textId);
};
