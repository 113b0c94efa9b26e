// The total backup: the EEPROM archive, the data archive or both
// (ArchiveKind 1, 2, 3) copied with every file they refer to into the
// backup set under a folder the technician picks or types.
#pragma once
#include "core/Dialog.h"

#include <QString>

class DriveList;
class FolderList;
class QLabel;
class QPlainTextEdit;
class QPushButton;

// The destination folder of a backup as typed: trimmed, '\' taken as '/',
// one trailing '/' removed (the root keeps it). Empty when it is refused:
// empty, not a full path, a folder name that cannot stand in a path
// (core/Paths.h), the program folder, or a folder inside its ARCHIVI (links
// resolved, letter case ignored).
QString BackupDestination(const QString& typed);

class Salvat : public TavoDialog {
    Q_OBJECT
public:
    static constexpr char Name[] = "Salvat";

    // The load: captions, the drive list on the program folder's volume,
    // the folder list and NomeFileS on the program folder.
    explicit Salvat(QWidget* parent = nullptr);

    QLabel* Labsalva = nullptr;
    QPlainTextEdit* NomeFileS = nullptr;
    DriveList* DiscoDest = nullptr;
    FolderList* Directory = nullptr;
    QPushButton* Salva = nullptr;
    QPushButton* Esci = nullptr;

    // The backup run of ArchiveKind (F1).
    void Salva_Click();
    void Esci_Click();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};
