// The serial settings dialog: port, baud rate, parity, data and stop bits.
// Saving writes CONFIG.INI, reads it back and reopens the port at once.
#pragma once
#include "core/Dialog.h"
#include <array>

class QComboBox;
class QLabel;
class QPushButton;

class ConfSer : public TavoDialog {
    Q_OBJECT
public:
    static constexpr char Name[] = "ConfSer";

    explicit ConfSer(QWidget* parent = nullptr);

    QComboBox* Seriali;
    QComboBox* BaudRate;
    QComboBox* Parita;   // positions 0 none, 1 even, 2 odd
    QComboBox* BitDati;
    QComboBox* BitStop;
    std::array<QLabel*, 5> LabSer;
    QPushButton* Salva;
    QPushButton* Esci;

    // A value that differs from the one in force has been picked.
    bool SettingsChanged = false;

    // Writes CONFIG.INI, reads it back and reopens the port: 0 when the port
    // opened, -1 when it did not or the file could not be written (reported).
    int SaveSerialSettings();

    void Salva_Click();
    void Esci_Click();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void reject() override;

private:
    void load();
    void listChanged(QComboBox* list);
    bool loaded_ = false;
};
