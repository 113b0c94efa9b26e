// The schematics update: the PDF files lying in the subfolders of
// SCHEMI/ATTUALI/TAVO on a chosen volume copied into a target folder (by
// default ARCHIVI/SCHEMI under the program folder), each under its
// subfolder's name, replacing files of the same name. The main window stays
// usable meanwhile.
#pragma once
#include "core/Dialog.h"

#include <QString>
#include <array>

class DriveList;
class FolderList;
class QLabel;
class QPlainTextEdit;
class QPushButton;

// The schematics folder of a volume: root/SCHEMI/ATTUALI/TAVO, each level
// found regardless of letter case. Empty when `volumeRoot` is empty.
QString SchematicsSource(const QString& volumeRoot);

// Remove every ELENCO*.TXT of the program folder (letter case ignored).
void RemoveListFiles();

// How an update went.
struct SchematicsCopy {
    bool copied = false;    // at least one file was copied
    bool cancelled = false; // a copy was cancelled: the update stopped there
    bool missed = false;    // a listed file was not there to be copied
    bool ok() const { return copied && !cancelled && !missed; }
};
// The copy of an update, through the list files ELENCO.TXT (the subfolders
// of `sourceRoot`) and ELENCO1.TXT (the PDF files of one subfolder): each
// file to targetRoot/<subfolder>/<name> by CopyWithFolders. A subfolder
// without PDF files is passed over; a cancelled copy ends the update; a
// listed file gone before its copy is passed over and marks the update as
// not complete.
SchematicsCopy CopySchematics(const QString& sourceRoot, const QString& targetRoot);

class AggSchemi : public TavoDialog {
    Q_OBJECT
public:
    static constexpr char Name[] = "AggSchemi";

    // The load: ARCHIVI/SCHEMI made when missing and chosen as the target.
    explicit AggSchemi(QWidget* parent = nullptr);

    std::array<QLabel*, 2> Labsalva{};
    DriveList* DiscoOr = nullptr;
    QPlainTextEdit* NomeFileS = nullptr;
    DriveList* DiscoDest = nullptr;
    FolderList* Directory = nullptr;
    QPushButton* Salva = nullptr;
    QPushButton* Esci = nullptr;

    // The update (F1).
    void Salva_Click();
    void Esci_Click();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};
