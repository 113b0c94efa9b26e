// The about box: the program's title and version, its description and the
// maker's name.
#pragma once
#include "core/Dialog.h"
#include <array>

class QFrame;
class QLabel;
class QPushButton;

class Infor : public TavoDialog {
    Q_OBJECT
public:
    static constexpr char Name[] = "Infor";

    // The window's load: it sets its own caption.
    explicit Infor(QWidget* parent = nullptr);

    QLabel* picIcon = nullptr;
    QLabel* lblTitle = nullptr;
    QLabel* lblVersion = nullptr;
    QLabel* lblDescription = nullptr;
    QLabel* lblDisclaimer = nullptr;
    std::array<QFrame*, 2> Line1{};
    QPushButton* cmdOK = nullptr;

    void cmdOK_Click();

protected:
    void showEvent(QShowEvent* event) override;
};
