#include "archive/Ripri.h"

#include "archive/ArchiveRows.h"
#include "archive/ArchiveRun.h"
#include "archive/BackupSet.h"
#include "archive/FileTools.h"
#include "archive/FolderPicker.h"
#include "core/ArchiveLists.h"
#include "core/SharedApp.h"
#include "core/SharedArchive.h"
#include "core/SharedProcs.h"
#include "core/Vb.h"
#include "core/Widgets.h"
#include "core/Windows.h"
#include "platform/Files.h"
#include "platform/System.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

SHARED_STATE(SharedApp, SharedArchive);

namespace {

constexpr int kLabelText[9] = {302, 303, 304, 305, 306, 307, 308, 309, 329};

} // namespace

Ripri::Ripri(QWidget* parent) : TavoDialog(Name, parent)
{
    setModal(true);
    SetCloseBox(CloseBox::Never);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);

    Labsalva = new QLabel(Txt(492), this);
    Labsalva->setObjectName("Labsalva");
    DiscoDest = new DriveList(this);
    DiscoDest->setObjectName("DiscoDest");
    Directory = new FolderList(this);
    Directory->setObjectName("Directory");
    Directory->setMinimumSize(Tw(4500), Tw(3000));

    Scheda = new QGroupBox(Txt(322), this);
    Scheda->setObjectName("Scheda");
    auto* card = new QGridLayout(Scheda);
    for (int i = 0; i < 9; ++i) {
        LabScheda[i] = new QLabel(Txt(kLabelText[i]), Scheda);
        LabScheda[i]->setObjectName(QStringLiteral("LabScheda(%1)").arg(i));
        Inf_Scheda[i] = new QLabel(Scheda);
        Inf_Scheda[i]->setObjectName(QStringLiteral("Inf_Scheda(%1)").arg(i));
        Inf_Scheda[i]->setTextFormat(Qt::PlainText);
        Inf_Scheda[i]->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        Inf_Scheda[i]->setMinimumWidth(Tw(3000));
        card->addWidget(LabScheda[i], i, 0, Qt::AlignRight);
        card->addWidget(Inf_Scheda[i], i, 1, 1, i == 8 ? 1 : 2);
    }
    T_E = new QLabel(Scheda);
    T_E->setObjectName("T_E");
    T_E->setAlignment(Qt::AlignCenter);
    card->addWidget(T_E, 8, 2);

    CreateStatusLabel();
    Segnalazione->setWordWrap(true);

    Ripristina = new QPushButton(this);
    Ripristina->setObjectName("Ripristina");
    SetButtonFaces(Ripristina, 109, 110);
    Esci = new QPushButton(this);
    Esci->setObjectName("Esci");
    SetButtonFaces(Esci, 103, 104);
    for (QPushButton* b : {Ripristina, Esci})
        b->setAutoDefault(false);
    MapKey(Qt::Key_F1, Ripristina);
    MapKey(Qt::Key_Escape, Esci);
    connect(Ripristina, &QPushButton::clicked, this, [this] { Ripristina_Click(); });
    connect(Esci, &QPushButton::clicked, this, [this] { Esci_Click(); });

    PairDriveAndFolder(DiscoDest, Directory);

    auto* left = new QVBoxLayout;
    left->addWidget(Labsalva);
    left->addWidget(DiscoDest);
    left->addWidget(Directory);
    auto* body = new QHBoxLayout;
    body->addLayout(left);
    body->addWidget(Scheda, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Ripristina);
    buttons->addWidget(Esci);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(body);
    layout->addWidget(Segnalazione);
    layout->addLayout(buttons);
}

void Ripri::showCurrentRow()
{
    dao::Recordset& rs = S.SourceRs;
    for (int i = 0; i < 9; ++i)
        Inf_Scheda[i]->setText(rs.Text(kCardFields[i]));
    T_E->setText(EcuTypeName(rs.HasField("TIPOEE") ? rs.Value("TIPOEE") : QVariant()));
}

void Ripri::Ripristina_Click()
{
    const DataTimeoutPause pause; // the data time-out's state comes back on every way out
    // The folder as the list shows it: a picked folder is taken whatever
    // its name (blanks at its ends included).
    const QString source = Directory->Path();
    // Restoring the program folder's own ARCHIVI into itself would copy
    // every file onto itself.
    if (source.isEmpty() || SameFolder(source, S.AppFolder)) {
        Beep();
        Directory->setFocus();
        return;
    }
    SetBusyCursor(true);
    setEnabled(false);

    QPointer<Ripri> self = this;
    bool found = false;    // a backup database of some kind was there
    bool ok = true;        // every pass ended well
    QStringList left;      // the vehicles of the rows that could not be restored
    int restored = 0;      // rows written into the local archive
    int error = 0;         // the run-time error that ended the run
    QString failed;        // the file or folder it stopped at
    QString stoppedAt;     // the vehicle of the row a pass stopped at
    int held = 0;          // what the archive holds of that row, when not as before
    bool stopped = false;  // a pass stopped at a row (a file, folder or archive not written)
    const int archiveKind = S.ArchiveKind;
    for (int kind : {1, 2}) {
        if (!(archiveKind == kind || archiveKind == 3))
            continue;
        RestorePass pass(kind, source);
        if (!pass.HasBackup())
            continue;
        found = true;
        Say(493);
        QCoreApplication::processEvents();
        if (WindowGone(self)) {
            ok = false;
            break;
        }
        StepResult r = pass.Open();
        dao::Recordset& rows = S.SourceRs;
        bool passOk = r.ok();
        while (r.ok() && !rows.Eof()) {
            if (pass.CurrentRowRestorable()) {
                showCurrentRow();
                QCoreApplication::processEvents();
                if (WindowGone(self))
                    break;
                r = pass.RestoreCurrentRow();
                if (r.kind == StepResult::PassedOver)
                    left << RowVehicle(rows);
                if (r.restored)
                    ++restored;
                if (!r.ok() && !stopped) {
                    // The first row a pass stopped at, what it could not
                    // write and why.
                    stopped = true;
                    stoppedAt = RowVehicle(rows);
                    error = r.error;
                    failed = r.path;
                    held = CardFileText(r.held, 0);
                }
                if (r.kind == StepResult::FolderNotMade)
                    passOk = false; // the walk ends after this row
                if (!r.ok() || WindowGone(self))
                    break;
            }
            if (rows.MoveNext() != dao::Error::None)
                r = StepResult::Fail(files::kFileErrorOther);
        }
        pass.Close();
        if (r.kind == StepResult::Failed) {
            passOk = false;
            if (!stopped) {
                // A pass that could not start or walk its rows.
                error = r.error;
                failed = r.path;
            }
        }
        ok = ok && passOk && !WindowGone(self);
        if (r.kind == StepResult::Failed || WindowGone(self))
            break;
    }

    RemoveWorkingCopies();
    if (found && stopped)
        EndRestoreStopped(self, restored, stoppedAt, error, failed, held);
    else if (found && error)
        EndRunFailed(self, error, failed, 495);
    else if (found && ok)
        EndRunCounted(self, 494, 802, int(left.size()));
    else
        EndRun(self, 495);
    TellNotRestored(left);
}

void Ripri::Esci_Click()
{
    UnloadWindow(this);
}
