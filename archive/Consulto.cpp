#include "archive/Consulto.h"

#include "archive/BackupSet.h"
#include "archive/FolderPicker.h"
#include "core/Look.h"
#include "core/Messaggio.h"
#include "core/Resets.h"
#include "core/SharedProcs.h"
#include "core/Ui.h"
#include "core/Widgets.h"
#include "core/Windows.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QFont>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

SchematicOpener& opener()
{
    static SchematicOpener current;
    return current;
}

bool openSchematic(const QUrl& url)
{
    if (opener())
        return opener()(url);
    return QDesktopServices::openUrl(url);
}

} // namespace

void SetSchematicOpener(SchematicOpener o)
{
    // A seam set is forgotten at the program's reset.
    static const bool resetRegistered = (RegisterReset("schematic opener", [] { opener() = {}; }), true);
    (void)resetRegistered;
    opener() = std::move(o);
}

Consulto::Consulto(QWidget* parent) : TavoDialog(Name, parent)
{
    setModal(false);
    SetCloseBox(CloseBox::Never);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setWindowTitle(QStringLiteral("Consultazione schemi"));
    EnableMainWindow(false);

    LabSchema = new QLabel(Txt(496), this);
    LabSchema->setObjectName("LabSchema");
    LabSchema->setTextFormat(Qt::PlainText);
    QFont bold = LabSchema->font();
    bold.setBold(true);
    LabSchema->setFont(bold);
    look::PaintWarning(LabSchema);

    DiscoDest = new DriveList(this);
    DiscoDest->setObjectName("DiscoDest");
    Directory = new FolderList(this);
    Directory->setObjectName("Directory");
    Directory->setMinimumSize(Tw(3500), Tw(3000));
    NomeSchema = new FileList("PDF", this);
    NomeSchema->setObjectName("NomeSchema");
    NomeSchema->setMinimumSize(Tw(3500), Tw(3000));

    Consult = new QPushButton(this);
    Consult->setObjectName("Consult");
    Consult->setToolTip("F1");
    SetButtonFaces(Consult, 139, 140);
    Esci = new QPushButton(this);
    Esci->setObjectName("Esci");
    Esci->setToolTip("ESC");
    SetButtonFaces(Esci, 103, 104);
    for (QPushButton* b : {Consult, Esci})
        b->setAutoDefault(false);
    MapKey(Qt::Key_Escape, Esci);
    // F1 is the window's own key, and does nothing.
    MapKey(Qt::Key_F1, [] { return true; });
    connect(Consult, &QPushButton::clicked, this, [this] { Consult_Click(); });
    connect(Esci, &QPushButton::clicked, this, [this] { Esci_Click(); });

    // The file list follows the folder list, from the first folder on.
    connect(Directory, &FolderList::PathChanged, this, [this](const QString& path) { NomeSchema->SetFolder(path); });
    PairDriveAndFolder(DiscoDest, Directory);

    auto* lists = new QGridLayout;
    lists->addWidget(DiscoDest, 0, 0);
    lists->addWidget(Directory, 1, 0);
    lists->addWidget(NomeSchema, 0, 1, 2, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(Consult);
    buttons->addStretch();
    buttons->addWidget(Esci);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(LabSchema);
    layout->addLayout(lists);
    layout->addLayout(buttons);
}

Consulto::~Consulto()
{
    giveMainBack();
}

void Consulto::giveMainBack()
{
    if (mainGivenBack_)
        return;
    mainGivenBack_ = true;
    EnableMainWindow(true);
    ActivateMainWindow();
}

void Consulto::hideEvent(QHideEvent* event)
{
    // Every way of closing the window hides it first.
    if (property("tavoUnloaded").toBool())
        giveMainBack();
    TavoDialog::hideEvent(event);
}

void Consulto::Consult_Click()
{
    const DataTimeoutPause pause; // the data time-out's state comes back on every way out
    const QString name = NomeSchema->FileName();
    if (name.isEmpty()) {
        Tell(498, Icon::Stop);
        NomeSchema->setFocus();
        return;
    }
    QString folder = NomeSchema->Folder();
    if (!folder.endsWith('/'))
        folder += '/';
    const QString path = folder + name;
    if (!PathExists(path, 0)) {
        Tell(498, Icon::Stop);
        return;
    }
    // Only a regular file lying in the folder shown is handed over, as a
    // file URL: no command line is built from its name.
    const QFileInfo info(path);
    const bool handed = !name.contains('/') && name != "." && name != ".." && info.isFile() && !info.isSymLink()
                     && openSchematic(QUrl::fromLocalFile(path));
    if (!handed) {
        Tell(497, Icon::Stop);
        return;
    }
    // The viewer runs on its own; nothing waits for it.
    Consult->setFocus();
}

void Consulto::Esci_Click()
{
    giveMainBack();
    UnloadWindow(this);
}
