// Progress window of the initial EEPROM readout. Modeless: while it is open
// the main window is disabled; a failure shows its OK button.
#pragma once
#include <QDialog>

class QLabel;
class QPushButton;

class LeggoIn : public QDialog {
    Q_OBJECT
public:
    explicit LeggoIn(QWidget* parent = nullptr);
    ~LeggoIn() override;

    QLabel* Segnalazione;
    QPushButton* Esci; // "OK", hidden and disabled until a failure shows it

    void Esci_Click();

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};
