// The partial backup: the vehicles the technician ticks in the list of one
// archive (ArchiveKind 1 the EEPROM archive, 2 the data archive) copied,
// each with its file, into a fresh backup set of that kind under a folder
// he picks or types. The other kind's backup database and the files of
// earlier backups in that folder stay.
#pragma once
#include "archive/PartialWindow.h"

class DriveList;
class FolderList;
class QLineEdit;
class QPushButton;

class SalvatP : public PartialWindow {
    Q_OBJECT
public:
    static constexpr char Name[] = "SalvatP";

    // The load: captions, the destination on the program folder, the list
    // of the archive of ArchiveKind (empty until a variant is ticked).
    explicit SalvatP(QWidget* parent = nullptr);

    QLineEdit* NomeFileS = nullptr;
    DriveList* DiscoDest = nullptr;
    FolderList* Directory = nullptr;
    QPushButton* Salva = nullptr;
    QPushButton* Esci = nullptr;

    // The backup run (F1).
    void Salva_Click();
    void Esci_Click();

protected:
    void FilterClicked() override;
    QString CardDatabase() const override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QString archivePath() const;
};
