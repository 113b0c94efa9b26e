// The total restore: a backup set found under a folder the technician
// picks is merged into the local EEPROM archive, data archive or both
// (ArchiveKind 1, 2, 3). No local row is removed; a row whose own card the
// local archive holds (make, model and FILE spelled alike) goes through the
// conflict dialog (AltroF). Rows that could not be restored are counted and
// named at the end (TellNotRestored).
#pragma once
#include "core/Dialog.h"

#include <QString>
#include <array>

class DriveList;
class FolderList;
class QGroupBox;
class QLabel;
class QPushButton;

class Ripri : public TavoDialog {
    Q_OBJECT
public:
    static constexpr char Name[] = "Ripri";

    // The load: captions, the drive list on the program folder's volume and
    // the folder list on the program folder.
    explicit Ripri(QWidget* parent = nullptr);

    QLabel* Labsalva = nullptr;
    DriveList* DiscoDest = nullptr;
    FolderList* Directory = nullptr;
    QGroupBox* Scheda = nullptr;
    std::array<QLabel*, 9> Inf_Scheda{};
    std::array<QLabel*, 9> LabScheda{};
    QLabel* T_E = nullptr;
    QPushButton* Ripristina = nullptr;
    QPushButton* Esci = nullptr;

    // The restore run of ArchiveKind (F1) from the folder list's folder.
    void Ripristina_Click();
    void Esci_Click();

private:
    void showCurrentRow();
};
