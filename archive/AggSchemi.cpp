/*
 * Copies schematic PDFs from a chosen volume's SCHEMI/ATTUALI/TAVO tree into a target folder.
 * CopySchematics reads the subfolders from ELENCO.TXT after ListFolders, and each subfolder's PDFs
 * from ELENCO1.TXT after ListFiles. Each file is mapped to targetRoot/<folder>/<name> and copied.
 * The AggSchemi window picks the source volume and the target folder, and keeps the typed target
 * field in step with the folder list. Salva_Click runs the copy, removing the list files before
 * and after so that lists from an earlier run are not read.
 */
#include "archive/AggSchemi.h"

#include "archive/ArchiveRun.h"
#include "archive/BackupSet.h"
#include "archive/FileTools.h"
#include "archive/FolderPicker.h"
#include "core/Look.h"
#include "core/Messaggio.h"
#include "core/Paths.h"
#include "core/SharedApp.h"
#include "core/SharedProcs.h"
#include "core/Vb.h"
#include "core/Widgets.h"
#include "core/Windows.h"
#include "platform/Files.h"
#include "platform/System.h"

#include <QEvent>
#include <QFile>
#include <QFont>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

SHARED_STATE(SharedApp);

namespace {

// The lines of a list file of the program folder; none when it is missing.
QStringList readList(const char* name)
{
    QFile f(AppPath(name));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    // Lines are split on CR LF only and empty ones are dropped, so a trailing line break or a
    // blank line adds no entry.
    QStringList lines = QFile::decodeName(f.readAll()).split("\r\n");
    lines.removeAll(QString());
    return lines;
}

// The part of a listed file's path below the source root: "/<folder>/<name>",
// or empty for a line that is not a file of a subfolder of the root.
QString belowRoot(const QString& line, const QString& root)
{
    // The root gets exactly one trailing slash, so a sibling folder sharing its prefix does not
    // match. Example: root /v/TAVO and line /v/TAVO/ALFA/x.pdf give parts ALFA and x.pdf, so the
    // result is /ALFA/x.pdf. Both /v/TAVO2/ALFA/x.pdf and /v/TAVO/x.pdf give empty.
    const QString base = root.endsWith('/') ? root : root + "/";
    if (!line.startsWith(base))
        return {};
    const QStringList parts = line.mid(base.size()).split('/');
    if (parts.size() != 2)
        return {};
    // Empty, "." or ".." parts are refused, so the result cannot climb out of the target folder.
    for (const QString& p : parts)
        if (p.isEmpty() || p == "." || p == "..")
            return {};
    return "/" + parts.join('/');
}

} // namespace

QString SchematicsSource(const QString& volumeRoot)
{
    if (volumeRoot.isEmpty())
        return {};
    return PathUnder(volumeRoot, {"SCHEMI", "ATTUALI", "TAVO"});
}

void RemoveListFiles()
{
    // Anchored and case-insensitive: elenco1.txt matches, but a name merely containing ELENCO does
    // not.
    static const QRegularExpression listName("^ELENCO.*\\.TXT$", QRegularExpression::CaseInsensitiveOption);
    for (const QString& name : files::ListPlainFiles(S.AppFolder))
        if (listName.match(name).hasMatch())
            files::RemoveFile(AppPath(name));
}

SchematicsCopy CopySchematics(const QString& sourceRoot, const QString& targetRoot)
{
    SchematicsCopy result;
    if (!ListFolders(sourceRoot)) {
        result.cancelled = true;
        return result;
    }
    for (const QString& folder : readList("ELENCO.TXT")) {
        if (!ListFiles(folder, "PDF")) {
            result.cancelled = true;
            return result;
        }
        // ELENCO1.TXT is read anew after each ListFiles, so it holds the files of the folder just
        // listed.
        for (const QString& file : readList("ELENCO1.TXT")) {
            const QString below = belowRoot(file, sourceRoot);
            // A line outside the source's one-level subfolders is not copied, but it marks the
            // update incomplete.
            if (below.isEmpty()) {
                result.missed = true;
                continue;
            }
            // A file that is not there at the copy (the medium was pulled, a
            // name that does not lead back to its file) was not copied, even
            // though the copy does not stop for it.
            const bool there = PathExists(file, 0);
            if (!CopyWithFolders(file, targetRoot + below)) {
                result.cancelled = true;
                return result;
            }
            // A file counts as copied only when it was there both before and after the copy. A
            // file present on just one side marks the update incomplete.
            if (there && PathExists(file, 0))
                result.copied = true;
            else
                result.missed = true;
        }
    }
    return result;
}

AggSchemi::AggSchemi(QWidget* parent) : TavoDialog(Name, parent)
{
    setModal(false);
    SetCloseBox(CloseBox::Never);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setWindowTitle(QStringLiteral("Aggiornamento schemi"));

    QFont bold = font();
    bold.setBold(true);
    for (int i = 0; i < 2; ++i) {
        Labsalva[i] = new QLabel(Txt(500 + i), this);
        Labsalva[i]->setObjectName(QStringLiteral("Labsalva(%1)").arg(i));
        Labsalva[i]->setTextFormat(Qt::PlainText);
        Labsalva[i]->setFont(bold);
        look::PaintWarning(Labsalva[i]);
    }
    DiscoOr = new DriveList(this);
    DiscoOr->setObjectName("DiscoOr");
    NomeFileS = new QPlainTextEdit(this);
    NomeFileS->setObjectName("NomeFileS");
    NomeFileS->setFont(bold);
    NomeFileS->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    NomeFileS->setTabChangesFocus(true);
    NomeFileS->setContextMenuPolicy(Qt::NoContextMenu);
    NomeFileS->setAcceptDrops(false);
    NomeFileS->setFixedHeight(NomeFileS->fontMetrics().lineSpacing() * 2 + 12);
    // Events of the target field go through eventFilter to DestinationFieldEvent.
    NomeFileS->installEventFilter(this);
    DiscoDest = new DriveList(this);
    DiscoDest->setObjectName("DiscoDest");
    Directory = new FolderList(this);
    Directory->setObjectName("Directory");
    Directory->setMinimumSize(Tw(4500), Tw(2500));
    CreateStatusLabel();
    Segnalazione->setWordWrap(true);
    Segnalazione->setFont(bold);

    Salva = new QPushButton(this);
    Salva->setObjectName("Salva");
    Salva->setToolTip("F1");
    SetButtonFaces(Salva, 143, 144);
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

    // The program's schematics folder is the target until another is chosen.
    const QString schemi = PathUnder(S.AppFolder, {"ARCHIVI", "SCHEMI"});
    // The default target is made when missing. An empty path from PathUnder leaves the folder list
    // where it starts.
    if (!schemi.isEmpty() && !PathExists(schemi, 16))
        MakePath(schemi + "/");
    // Connected before the pairing and SetPath, so every later folder change, the first one
    // included, is echoed into the typed field.
    connect(Directory, &FolderList::PathChanged, this, [this](const QString& path) { NomeFileS->setPlainText(path); });
    PairDriveAndFolder(DiscoDest, Directory);
    if (!schemi.isEmpty())
        Directory->SetPath(schemi);
    NomeFileS->setPlainText(Directory->Path());

    auto* pick = new QHBoxLayout;
    pick->addWidget(DiscoDest, 0, Qt::AlignTop);
    pick->addWidget(Directory, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(Salva);
    buttons->addStretch();
    buttons->addWidget(Esci);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Labsalva[0]);
    layout->addWidget(DiscoOr);
    layout->addWidget(Labsalva[1]);
    layout->addWidget(NomeFileS);
    layout->addLayout(pick);
    layout->addWidget(Segnalazione);
    layout->addLayout(buttons);
}

void AggSchemi::Salva_Click()
{
    const DataTimeoutPause pause; // the data time-out's state comes back on every way out
    QPointer<AggSchemi> self = this;
    SchematicsCopy copy;
    // The source root is the chosen volume's own folder, whatever the list
    // shows for it.
    const QString source = SchematicsSource(DiscoOr->Drive());
    // With no source folder on the chosen volume, the run stops with a message. The result keeps
    // its defaults, so EndRun gets 505.
    if (source.isEmpty() || !PathExists(source, 16)) {
        Tell(502, Icon::Stop);
    } else {
        const QString target = TypedFolderPath(NomeFileS->toPlainText());
        // A typed target that yields no folder path only beeps and moves the focus to the folder
        // list; EndRun still gets 505.
        if (target.isEmpty()) {
            Beep();
            Directory->setFocus();
        } else {
            Say(503);
            SetBusyCursor(true);
            setEnabled(false);
            // Stale lists are removed first, so CopySchematics reads only what its own listings
            // wrote. They are removed again after the copy, whatever its outcome.
            RemoveListFiles();
            copy = CopySchematics(source, target);
        }
        RemoveListFiles();
    }
    // 504 only when something was copied and nothing was cancelled or missed.
    EndRun(self, copy.ok() ? 504 : 505);
}

void AggSchemi::Esci_Click()
{
    UnloadWindow(this);
}

bool AggSchemi::eventFilter(QObject* watched, QEvent* event)
{
    // Events that the destination-field handler consumes stop here; the rest go to the dialog's
    // own filter.
    if (watched == NomeFileS && DestinationFieldEvent(event, NomeFileS, DiscoDest))
        return true;
    return TavoDialog::eventFilter(watched, event);
}
