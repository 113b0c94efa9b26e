// The language dialog: one of the four languages is chosen and written into
// TAVO.INI; it applies from the next start, so the main window ends the
// program after the dialog when the language changed.
#pragma once
#include "core/Dialog.h"
#include <array>

class QButtonGroup;
class QPushButton;
class QToolButton;

class SceltaLingua : public TavoDialog {
    Q_OBJECT
public:
    static constexpr char Name[] = "SceltaLingua";

    // The window's load: captions, flags, and the language running selected.
    explicit SceltaLingua(QWidget* parent = nullptr);

    std::array<QToolButton*, 4> Lingua{}; // Lingua(i) stands for language i + 1
    QPushButton* Scegli = nullptr;
    QPushButton* Esci = nullptr;

    void Lingua_Click(int index);
    void Scegli_Click();
    void Esci_Click();

    // F1 and Esc as the two buttons; Alt+F1..F4 pick a language.
    bool PreviewKey(QKeyEvent* event) override;

    // Ended in any way but the choose button: nothing was chosen.
    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QButtonGroup* group_ = nullptr;
    bool confirmed_ = false;
};
