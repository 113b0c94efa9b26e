// The computer-type dialog: slow or fast computer, which decides whether the
// frame cutter skips stale live frames. Saved into TAVO.INI; applies at once.
#pragma once
#include "core/Dialog.h"
#include <array>

class QPushButton;
class QRadioButton;

class TipoComp : public TavoDialog {
    Q_OBJECT
public:
    static constexpr char Name[] = "TipoComp";

    // The window's load: captions, and the class in force selected.
    explicit TipoComp(QWidget* parent = nullptr);

    std::array<QRadioButton*, 2> Velocita{}; // the index is the computer class
    QPushButton* Salva = nullptr;
    QPushButton* Esci = nullptr;

    void Velocita_Click(int index);
    void Salva_Click();
    void Esci_Click();

    int Selection() const { return selection_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    int selection_ = 1;
};
