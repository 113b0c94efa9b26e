#include "archive/Salvat.h"

#include "archive/ArchiveRows.h"
#include "archive/ArchiveRun.h"
#include "archive/BackupSet.h"
#include "archive/FileTools.h"
#include "archive/FolderPicker.h"
#include "core/SharedApp.h"
#include "core/SharedArchive.h"
#include "core/SharedProcs.h"
#include "core/Vb.h"
#include "core/Widgets.h"
#include "core/Windows.h"
#include "platform/Files.h"
#include "platform/System.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

SHARED_STATE(SharedApp, SharedArchive);

QString BackupDestination(const QString& typed)
{
    const QString dest = TypedFolderPath(typed);
    if (dest.isEmpty())
        return {};
    // A backup set in the program folder would be the archive itself; one
    // inside its ARCHIVI would copy the archive into itself. Links are
    // resolved, and letter case does not tell folders apart here, as it
    // does not on the media the archive is carried on.
    const QString resolved = files::ResolvedPath(dest);
    const QString home = files::ResolvedPath(S.AppFolder);
    const QString archives = files::ResolvedPath(S.AppFolder + "/ARCHIVI");
    if (resolved.compare(home, Qt::CaseInsensitive) == 0 || resolved.compare(archives, Qt::CaseInsensitive) == 0
        || resolved.startsWith(archives + "/", Qt::CaseInsensitive))
        return {};
    return dest;
}

namespace {

// One pass of a kind; false when it did not end well (`error` then holds
// the file error number, 0 for a folder that could not be made or a run
// cut short, and `failed` the file or folder it stopped at). Rows that
// could not be copied are passed over and their vehicles added to `left`.
bool backupKind(int kind, const QString& dest, const QPointer<Salvat>& self, int* error, QString* failed,
                QStringList* left)
{
    BackupPass pass(kind, dest);
    StepResult r = pass.Open();
    bool cut = false;
    dao::Recordset& source = S.SourceRs;
    while (r.ok() && !source.Eof()) {
        if (source.Value("MARCA").isValid() && source.Value("MODELLO").isValid()) {
            r = pass.CopyCurrentRow();
            if (!r.ok())
                break;
            if (r.kind == StepResult::PassedOver)
                *left << RowVehicle(source);
            QCoreApplication::processEvents();
            if ((cut = WindowGone(self)))
                break;
        }
        if (source.MoveNext() != dao::Error::None)
            r = StepResult::Fail(files::kFileErrorOther);
    }
    const StepResult end = pass.Finish(r.ok() && !cut);
    if (r.ok())
        r = end;
    *error = r.kind == StepResult::Failed ? r.error : 0;
    *failed = r.path;
    return r.ok() && !cut;
}

} // namespace

Salvat::Salvat(QWidget* parent) : TavoDialog(Name, parent)
{
    setModal(true);
    SetCloseBox(CloseBox::Never);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);

    Labsalva = new QLabel(Txt(470), this);
    Labsalva->setObjectName("Labsalva");
    NomeFileS = new QPlainTextEdit(this);
    NomeFileS->setObjectName("NomeFileS");
    NomeFileS->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    NomeFileS->setTabChangesFocus(true);
    NomeFileS->setContextMenuPolicy(Qt::NoContextMenu);
    NomeFileS->setAcceptDrops(false);
    NomeFileS->setFixedHeight(NomeFileS->fontMetrics().lineSpacing() * 2 + 12);
    NomeFileS->installEventFilter(this);
    DiscoDest = new DriveList(this);
    DiscoDest->setObjectName("DiscoDest");
    Directory = new FolderList(this);
    Directory->setObjectName("Directory");
    Directory->setMinimumSize(Tw(4500), Tw(3000));
    CreateStatusLabel();
    Segnalazione->setWordWrap(true);

    Salva = new QPushButton(this);
    Salva->setObjectName("Salva");
    SetButtonFaces(Salva, 107, 108);
    Esci = new QPushButton(this);
    Esci->setObjectName("Esci");
    SetButtonFaces(Esci, 103, 104);
    for (QPushButton* b : {Salva, Esci})
        b->setAutoDefault(false);
    MapKey(Qt::Key_F1, Salva);
    MapKey(Qt::Key_Escape, Esci);
    connect(Salva, &QPushButton::clicked, this, [this] { Salva_Click(); });
    connect(Esci, &QPushButton::clicked, this, [this] { Esci_Click(); });

    connect(Directory, &FolderList::PathChanged, this, [this](const QString& path) { NomeFileS->setPlainText(path); });
    PairDriveAndFolder(DiscoDest, Directory);
    NomeFileS->setPlainText(Directory->Path());

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Salva);
    buttons->addWidget(Esci);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Labsalva);
    layout->addWidget(NomeFileS);
    layout->addWidget(DiscoDest);
    layout->addWidget(Directory);
    layout->addWidget(Segnalazione);
    layout->addLayout(buttons);
}

void Salvat::Salva_Click()
{
    const DataTimeoutPause pause; // the data time-out's state comes back on every way out
    const QString dest = BackupDestination(NomeFileS->toPlainText());
    if (dest.isEmpty()) {
        Beep();
        Directory->setFocus();
        return;
    }
    Say(473);
    SetBusyCursor(true);
    setEnabled(false);
    QCoreApplication::processEvents();

    QPointer<Salvat> self = this;
    int error = 0;
    QString failed = dest; // the file or folder the run stopped at
    QStringList left;      // the vehicles of the rows that could not be copied
    bool ok = !WindowGone(self) && MakePath(dest + "/", &error);
    if (ok) {
        const int kind = S.ArchiveKind;
        if (kind == 1 || kind == 3)
            ok = backupKind(1, dest, self, &error, &failed, &left);
        // Both: the data archive only after a good EEPROM pass.
        if (kind == 2 || (kind == 3 && ok))
            ok = backupKind(2, dest, self, &error, &failed, &left);
    }

    if (ok) {
        EndRunCounted(self, 475, 801, int(left.size()));
        TellNotSaved(left);
    } else {
        EndRunFailed(self, error, failed, 476);
    }
}

void Salvat::Esci_Click()
{
    UnloadWindow(this);
}

bool Salvat::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == NomeFileS && DestinationFieldEvent(event, NomeFileS, DiscoDest))
        return true;
    return TavoDialog::eventFilter(watched, event);
}
