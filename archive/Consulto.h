// The schematics viewer: the PDF files of a folder chosen with a drive
// list and a folder list; Consult hands the chosen one to the desktop's PDF
// viewer. The main window is disabled while the window is open.
#pragma once
#include "core/Dialog.h"

#include <QString>
#include <QUrl>
#include <functional>

class DriveList;
class FileList;
class FolderList;
class QHideEvent;
class QLabel;
class QPushButton;

// What shows a schematic: given the file's local URL, true when it was
// handed over. The default is the desktop's handler of the file type; an
// empty function puts the default back.
using SchematicOpener = std::function<bool(const QUrl&)>;
void SetSchematicOpener(SchematicOpener opener);

class Consulto : public TavoDialog {
    Q_OBJECT
public:
    static constexpr char Name[] = "Consulto";

    // The load: the main window disabled, the drive list on the program
    // folder's volume, the folder list on the program folder, its PDF files
    // listed.
    explicit Consulto(QWidget* parent = nullptr);
    ~Consulto() override;

    QLabel* LabSchema = nullptr;
    DriveList* DiscoDest = nullptr;
    FolderList* Directory = nullptr;
    FileList* NomeSchema = nullptr;
    QPushButton* Consult = nullptr;
    QPushButton* Esci = nullptr;

    // The chosen file to the viewer.
    void Consult_Click();
    void Esci_Click();

protected:
    void hideEvent(QHideEvent* event) override;

private:
    // The unload's part: the main window enabled and given the focus.
    void giveMainBack();
    bool mainGivenBack_ = false;
};
