// The partial restore: the vehicles the technician ticks in the list of a
// backup set's database (ArchiveKind 1 DBEEPROM.MDB, 2 DBDATI.MDB) merged,
// each with its file, into the local archive of that kind. A vehicle whose
// own card the local archive holds (make, model and FILE spelled alike)
// goes through the conflict dialog (AltroF). Vehicles that could not be
// restored are counted and named at the end (TellNotRestored).
#pragma once
#include "archive/PartialWindow.h"

#include <QTemporaryDir>

class DriveList;
class FolderList;
class QPushButton;

class RipriP : public PartialWindow {
    Q_OBJECT
public:
    static constexpr char Name[] = "RipriP";

    // The load: captions, the drive list on the program folder's volume,
    // the folder list on the program folder and the list of its backup.
    explicit RipriP(QWidget* parent = nullptr);

    DriveList* DiscoDest = nullptr;
    FolderList* Directory = nullptr;
    QPushButton* Ripristina = nullptr;
    QPushButton* Esci = nullptr;

    // The list of the backup database under the folder list's folder, read
    // from a copy of it (a database on a protected medium cannot be opened
    // for writing, and the list must never change it).
    void Listing();
    // The restore run of the ticked entries (F1).
    void Ripristina_Click();
    void Esci_Click();

protected:
    void FilterClicked() override;
    QString CardDatabase() const override;

private:
    QTemporaryDir copies_; // the copy the list and the card are read from
    QString listed_;       // that copy; empty when nothing is listed
};
