#include "archive/SalvatP.h"

#include "archive/ArchiveRows.h"
#include "archive/ArchiveRun.h"
#include "archive/BackupSet.h"
#include "archive/FileTools.h"
#include "archive/FolderPicker.h"
#include "archive/Salvat.h"
#include "core/SharedApp.h"
#include "core/SharedArchive.h"
#include "core/SharedProcs.h"
#include "core/Vb.h"
#include "core/Widgets.h"
#include "core/Windows.h"
#include "platform/Files.h"
#include "platform/System.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QEvent>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

SHARED_STATE(SharedApp, SharedArchive);

namespace {

// The ticked entries of `kind` into the backup set under `dest`: for each,
// the row of the program's archive it shows (its MARCA, MODELLO and FILE as
// stored).
// False when the run did not end well (`error` then holds the file error
// number, 0 for a folder that could not be made or a run cut short, and
// `failed` the file or folder it stopped at); the earlier backup database
// then stays. Rows that could not be copied, and entries whose card has
// left the archive, are passed over and their vehicles added to `left`.
bool backupEntries(int kind, const QString& dest, const std::vector<TickedEntry>& ticked,
                   const QPointer<SalvatP>& self, int* error, QString* failed, QStringList* left)
{
    BackupPass pass(kind, dest);
    StepResult r = pass.Open();
    bool cut = false;
    dao::Recordset& source = S.SourceRs;
    for (const TickedEntry& entry : ticked) {
        if (!r.ok())
            break;
        // The entry's own row, as stored (a look-alike, even one that
        // matches it once trimmed or holds the same names, is another
        // card), one row per entry.
        const CardOutcome found = SeekStoredRow(source, entry.make, entry.model, entry.file, entry.occurrence);
        if (found == CardOutcome::Stored) {
            if (source.Value("MARCA").isValid() && source.Value("MODELLO").isValid()) {
                r = pass.CopyCurrentRow();
                if (r.kind == StepResult::PassedOver)
                    *left << RowVehicle(source);
            }
        } else if (found == CardOutcome::NotStored) {
            // Its card has left the archive since it was ticked.
            *left << VehicleName(entry.make, entry.model, entry.file);
        } else {
            r = StepResult::Fail(files::kFileErrorOther);
        }
        if (!r.ok())
            break;
        QCoreApplication::processEvents();
        if ((cut = WindowGone(self)))
            break;
    }
    const StepResult end = pass.Finish(r.ok() && !cut);
    if (r.ok())
        r = end;
    *error = r.kind == StepResult::Failed ? r.error : 0;
    *failed = r.path;
    return r.ok() && !cut;
}

} // namespace

SalvatP::SalvatP(QWidget* parent) : PartialWindow(Name, S.ArchiveKind, parent)
{
    Labsalva[0]->setText(Txt(470));
    Labsalva[1]->setText(Txt(487));
    Labsalva[2]->setText(Txt(478));

    NomeFileS = new QLineEdit(this);
    NomeFileS->setObjectName("NomeFileS");
    NomeFileS->setContextMenuPolicy(Qt::NoContextMenu);
    NomeFileS->setAcceptDrops(false);
    NomeFileS->installEventFilter(this);
    DiscoDest = new DriveList(this);
    DiscoDest->setObjectName("DiscoDest");
    Directory = new FolderList(this);
    Directory->setObjectName("Directory");
    Directory->setMinimumSize(Tw(4500), Tw(2000));
    CreateStatusLabel();
    Segnalazione->setWordWrap(true);

    Salva = new QPushButton(this);
    Salva->setObjectName("Salva");
    Salva->setToolTip("F1");
    SetButtonFaces(Salva, 107, 108);
    Esci = new QPushButton(this);
    Esci->setObjectName("Esci");
    Esci->setToolTip("ESC");
    SetButtonFaces(Esci, 103, 104);
    for (QPushButton* b : {Salva, Esci})
        b->setAutoDefault(false);
    MapKey(Qt::Key_F1, Salva);
    MapKey(Qt::Key_Escape, Esci);
    connect(Salva, &QPushButton::clicked, this, [this] { Salva_Click(); });
    connect(Esci, &QPushButton::clicked, this, [this] { Esci_Click(); });

    connect(Directory, &FolderList::PathChanged, this, [this](const QString& path) { NomeFileS->setText(path); });
    PairDriveAndFolder(DiscoDest, Directory);
    NomeFileS->setText(Directory->Path());

    auto* filters = new QHBoxLayout;
    filters->addWidget(Labsalva[1]);
    for (QCheckBox* b : TipoFS)
        filters->addWidget(b);
    filters->addStretch();
    filters->addWidget(BoxTK);
    auto* pick = new QHBoxLayout;
    pick->addWidget(DiscoDest, 0, Qt::AlignTop);
    pick->addWidget(Directory, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Salva);
    buttons->addWidget(Esci);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(filters);
    layout->addWidget(ElencoEsi);
    layout->addWidget(Scheda);
    layout->addWidget(Labsalva[0]);
    layout->addWidget(NomeFileS);
    layout->addLayout(pick);
    layout->addWidget(Segnalazione);
    layout->addLayout(buttons);

    // The variant boxes start unticked, so the list starts empty.
    if (KindServed())
        FillLists(archivePath());
}

QString SalvatP::archivePath() const
{
    return AppPath(QString("ARCHIVI/") + KindNames(kind_).archive);
}

QString SalvatP::CardDatabase() const
{
    return archivePath();
}

void SalvatP::FilterClicked()
{
    if (KindServed())
        FillLists(archivePath());
    ClearCard();
}

void SalvatP::Salva_Click()
{
    // The program folder (however written) and its ARCHIVI are refused as
    // they were an empty box.
    const QString dest = BackupDestination(NomeFileS->text());
    if (dest.isEmpty()) {
        Beep();
        Directory->setFocus();
        return;
    }
    if (ElencoEsi->count() == 0) {
        Beep();
        Say(kind_ == 2 ? 472 : 471);
        return;
    }
    const std::vector<TickedEntry> ticked = TickedEntries();
    if (ticked.empty()) {
        Beep();
        Say(474);
        return;
    }

    const DataTimeoutPause pause; // the data time-out's state comes back on every way out
    setEnabled(false);
    Say(473);
    SetBusyCursor(true);
    QCoreApplication::processEvents();

    QPointer<SalvatP> self = this;
    const int kind = kind_;
    int error = 0;
    QString failed = dest; // the file or folder the run stopped at
    QStringList left;      // the vehicles of the rows that could not be copied
    bool ok = !WindowGone(self) && MakePath(dest + "/", &error);
    if (ok)
        ok = backupEntries(kind, dest, ticked, self, &error, &failed, &left);

    if (ok) {
        EndRunCounted(self, 475, 801, int(left.size()));
        TellNotSaved(left);
    } else {
        EndRunFailed(self, error, failed, 476);
    }
}

void SalvatP::Esci_Click()
{
    UnloadWindow(this);
}

bool SalvatP::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == NomeFileS && DestinationFieldEvent(event, NomeFileS, DiscoDest))
        return true;
    return PartialWindow::eventFilter(watched, event);
}
