#include "archive/RipriP.h"

#include "archive/ArchiveRows.h"
#include "archive/ArchiveRun.h"
#include "archive/BackupSet.h"
#include "archive/FileTools.h"
#include "archive/FolderPicker.h"
#include "core/Paths.h"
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
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

SHARED_STATE(SharedApp, SharedArchive);

namespace {

// How a partial restore ended: its text (494 when it went well), the file
// error it stopped at (0: none) with the file or folder, the vehicles that
// could not be restored, the rows restored and, when it stopped at a row,
// that row's vehicle.
struct RestoreEnd {
    int text = 495;
    int error = 0;
    QString failed;
    QStringList left; // the vehicles not restored
    int restored = 0;
    bool stopped = false;
    QString stoppedAt;
    int held = 0; // what the archive holds of that row, when not as before (CardFileText)
};

// The end after step result `r` that was not Done.
RestoreEnd failedEnd(const StepResult& r)
{
    RestoreEnd end;
    end.error = r.kind == StepResult::Failed || r.kind == StepResult::FolderNotMade ? r.error : 0;
    end.failed = r.path;
    end.held = CardFileText(r.held, 0);
    return end;
}

// The ticked entries restored through `pass`, whose backup database holds
// them. The run stops at a folder that cannot be made, at a file or
// database step that fails, and when the window is closed under it; what
// was restored before stays. An entry that cannot be restored (its card
// gone from the backup, names that cannot stand in a path, texts too long)
// is passed over and noted.
RestoreEnd restoreEntries(RestorePass& pass, const std::vector<TickedEntry>& ticked, const QPointer<RipriP>& self)
{
    RestoreEnd end;
    const StepResult opened = pass.Open();
    if (!opened.ok()) {
        return failedEnd(opened);
    }
    dao::Recordset& rows = S.SourceRs;
    for (const TickedEntry& entry : ticked) {
        // The backup row the entry shows, as stored (a look-alike, even one
        // that matches it once trimmed or holds the same names, is another
        // card); an entry whose row has left the backup is not restored.
        const QString vehicle = vb::Trim(entry.make) + " " + vb::Trim(entry.model) + " " + vb::Trim(entry.file);
        const CardOutcome found = SeekStoredRow(rows, entry.make, entry.model, entry.file, entry.occurrence);
        if (found == CardOutcome::Unknown) {
            RestoreEnd stop = failedEnd(StepResult::Fail(files::kFileErrorOther));
            stop.left = end.left;
            return stop;
        }
        if (found == CardOutcome::NotStored || !pass.CurrentRowRestorable()) {
            end.left << vehicle;
            continue;
        }
        self->ShowCard(rows);
        QCoreApplication::processEvents();
        if (WindowGone(self))
            return end;
        const StepResult r = pass.RestoreCurrentRow();
        if (r.restored)
            ++end.restored;
        if (r.kind == StepResult::PassedOver)
            end.left << vehicle;
        if (WindowGone(self))
            return end;
        if (!r.ok()) {
            RestoreEnd stop = failedEnd(r);
            stop.left = end.left;
            stop.restored = end.restored;
            stop.stopped = true;
            stop.stoppedAt = RowVehicle(rows);
            return stop;
        }
    }
    end.text = 494;
    return end;
}

} // namespace

RipriP::RipriP(QWidget* parent) : PartialWindow(Name, S.ArchiveKind, parent)
{
    Labsalva[0]->setText(Txt(492));
    Labsalva[1]->setText(Txt(499));
    Labsalva[2]->setText(Txt(478));

    DiscoDest = new DriveList(this);
    DiscoDest->setObjectName("DiscoDest");
    Directory = new FolderList(this);
    Directory->setObjectName("Directory");
    Directory->setMinimumSize(Tw(4500), Tw(2000));
    CreateStatusLabel();
    Segnalazione->setWordWrap(true);

    Ripristina = new QPushButton(this);
    Ripristina->setObjectName("Ripristina");
    Ripristina->setToolTip("F1");
    SetButtonFaces(Ripristina, 109, 110);
    Esci = new QPushButton(this);
    Esci->setObjectName("Esci");
    Esci->setToolTip("ESC");
    SetButtonFaces(Esci, 103, 104);
    for (QPushButton* b : {Ripristina, Esci})
        b->setAutoDefault(false);
    MapKey(Qt::Key_F1, Ripristina);
    MapKey(Qt::Key_Escape, Esci);
    connect(Ripristina, &QPushButton::clicked, this, [this] { Ripristina_Click(); });
    connect(Esci, &QPushButton::clicked, this, [this] { Esci_Click(); });

    auto* pick = new QHBoxLayout;
    pick->addWidget(DiscoDest, 0, Qt::AlignTop);
    pick->addWidget(Directory, 1);
    auto* filters = new QHBoxLayout;
    filters->addWidget(Labsalva[1]);
    for (QCheckBox* b : TipoFS)
        filters->addWidget(b);
    filters->addStretch();
    filters->addWidget(BoxTK);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Ripristina);
    buttons->addWidget(Esci);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Labsalva[0]);
    layout->addLayout(pick);
    layout->addLayout(filters);
    layout->addWidget(ElencoEsi);
    layout->addWidget(Scheda);
    layout->addWidget(Segnalazione);
    layout->addLayout(buttons);

    // Every change of folder lists that folder's backup, the first one too.
    connect(Directory, &FolderList::PathChanged, this, [this] { Listing(); });
    PairDriveAndFolder(DiscoDest, Directory);
}

QString RipriP::CardDatabase() const
{
    return KindServed() ? listed_ : QString();
}

void RipriP::Listing()
{
    if (!KindServed())
        return;
    const QString name = KindNames(kind_).backupDb;
    const QString db = PathUnder(Directory->Path(), {"ARCHIVI", name});
    const QString copy = copies_.isValid() ? copies_.path() + "/" + name : QString();
    if (!copy.isEmpty())
        dao::RemoveDatabaseFile(copy);
    listed_.clear();
    if (db.isEmpty() || !PathExists(db, 0)) {
        EmptyLists();
        return;
    }
    if (copy.isEmpty() || files::CopyFile(db, copy) != 0) {
        EmptyLists();
        Say(362);
        return;
    }
    listed_ = copy;
    FillLists(listed_);
}

void RipriP::FilterClicked()
{
    if (!KindServed())
        return;
    if (listed_.isEmpty())
        Listing();
    else
        FillLists(listed_);
}

void RipriP::Ripristina_Click()
{
    const std::vector<TickedEntry> ticked = TickedEntries();
    if (ticked.empty())
        return;
    const DataTimeoutPause pause; // the data time-out's state comes back on every way out
    // A restore from the program folder would merge the archive into
    // itself, copying files onto themselves.
    const QString source = Directory->Path();
    if (source.isEmpty() || SameFolder(source, S.AppFolder)) {
        Beep();
        Directory->setFocus();
        return;
    }
    SetBusyCursor(true);
    setEnabled(false);
    const int kind = kind_;
    S.RestoreExtension = KindNames(kind).extension;

    QPointer<RipriP> self = this;
    RestoreEnd end;
    {
        RestorePass pass(kind, source);
        if (pass.HasBackup()) {
            Say(477);
            QCoreApplication::processEvents();
            if (!WindowGone(self))
                end = restoreEntries(pass, ticked, self);
        }
        pass.Close();
    }
    RemoveWorkingCopies();

    if (end.text == 494)
        EndRunCounted(self, 494, 802, int(end.left.size()));
    else if (end.stopped)
        EndRestoreStopped(self, end.restored, end.stoppedAt, end.error, end.failed, end.held);
    else if (end.error)
        EndRunFailed(self, end.error, end.failed, 495);
    else
        EndRun(self, end.text);
    TellNotRestored(end.left);
}

void RipriP::Esci_Click()
{
    UnloadWindow(this);
}
