// The keyword prompt of the live-data window's service keys: up to six
// letters and digits, shown as "*", handed back in ServiceKeyword.
#pragma once
#include "core/Dialog.h"

class QLabel;
class QLineEdit;
class QPushButton;

class PassWord : public TavoDialog {
    Q_OBJECT
public:
    static constexpr char Name[] = "PassWord";

    // The window's load: its caption, and ServiceKeyword emptied (six blanks).
    explicit PassWord(QWidget* parent = nullptr);

    QLabel* LabPass = nullptr;
    QLineEdit* PassW = nullptr;
    QPushButton* TastoOK = nullptr;
    QPushButton* Esci = nullptr;

    void TastoOK_Click();
    void Esci_Click();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
};

// The prompt shown modal; on return ServiceKeyword holds the confirmed
// keyword (upper case, padded to six) or six blanks.
void AskServiceKeyword();
