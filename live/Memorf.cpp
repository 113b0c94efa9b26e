#include "live/Memorf.h"

#include "archive/ArchiveRows.h"
#include "archive/CardFiles.h"
#include "archive/FileTools.h"
#include "core/Archives.h"
#include "core/Messaggio.h"
#include "core/Paths.h"
#include "core/SharedApp.h"
#include "core/SharedArchive.h"
#include "core/SharedEcu.h"
#include "core/SharedLive.h"
#include "core/SharedProcs.h"
#include "core/Ui.h"
#include "core/Vb.h"
#include "core/Widgets.h"
#include "core/Windows.h"
#include "live/Recording.h"
#include "platform/Files.h"
#include "platform/System.h"

#include <QFileInfo>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>

SHARED_STATE(SharedApp, SharedEcu, SharedLive, SharedArchive);

namespace {

// "The acquisition file could not be written: storage has not been
// started!"
constexpr int kNotStartedText = 870;

// A name that a folder or another kind of file holds: the recording cannot
// be written there.
void tellPathFailure(const QString& path)
{
    Tell(NotWrittenFileText(kNotStartedText, path, files::kPathAccess), Icon::Stop, 4, 171);
}

} // namespace

Memorf::Memorf(QWidget* parent) : VehicleCardWindow(Name, 310, S.DataRs, SeekVehicle, parent)
{
    SetCloseBox(CloseBox::Never);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);

    BuildCard(Inf_Scheda);
    Memorizza = BuildButtons("Memorizza", [this] { Memorizza_Click(); });

    // Load.
    SetButtonFaces(Memorizza, 117, 118);
    const QString archive = PathUnder(S.AppFolder, {"ARCHIVI", "ARCHDATI.MDB"});
    if (!archive.isEmpty() && S.DataDb.OpenDatabase(archive) == dao::Error::None)
        S.DataRs.Open(S.DataDb, "DATI");
    archiveOpen_ = true;
    StartList();
    Inf_Scheda[0]->setFocus();
}

Memorf::~Memorf()
{
    closeArchive();
}

void Memorf::closeArchive()
{
    // The handles are shared: close them once, and only while this card
    // holds them.
    if (!archiveOpen_)
        return;
    archiveOpen_ = false;
    S.DataRs.Close();
    S.DataDb.Close();
}

void Memorf::done(int result)
{
    closeArchive();
    TavoDialog::done(result);
}

void Memorf::Memorizza_Click()
{
    QPointer<Memorf> self(this);
    const bool started = store();
    if (started && self)
        Esci_Click();
}

bool Memorf::store()
{
    QPointer<Memorf> self(this);
    if (S.EcuVariant < 0) {
        Tell(653, Icon::Information);
        return false;
    }

    // Make, model and numberplate become folder and file names: one that is
    // empty or cannot stand as a name is refused before anything is touched.
    const QString make = vb::Trim(Inf_Scheda[0]->text());
    const QString model = vb::Trim(Inf_Scheda[1]->text());
    const QString plate = vb::Trim(Inf_Scheda[8]->text());
    const std::pair<int, QString> names[3] = {{0, make}, {1, model}, {8, plate.toUpper()}};
    for (const auto& [box, name] : names) {
        if (!IsSafePathComponent(name) || !IsSafePathComponent(name + ".DAT")) {
            Beep();
            Inf_Scheda[box]->setFocus();
            return false;
        }
    }

    dao::Recordset& rs = S.DataRs;
    if (!rs.IsOpen()) {
        Tell(691, Icon::Stop, 4, 171);
        return false;
    }

    // The vehicle exists when a row has this numberplate, make and model:
    // the plate as it stands finds the card spelled so (a card picked from
    // the list keeps its plate's small letters), before a card of the
    // vehicle in any letter case. That card keeps its own make, model and
    // plate, and its own recording; a new card's plate is upper case.
    const bool exists = SeekVehicle(rs, make, model, plate);
    const QString cardMake = exists ? TrimmedField(rs, "MARCA") : make;
    const QString cardModel = exists ? TrimmedField(rs, "MODELLO") : model;
    const QString file = exists ? TrimmedField(rs, "FILE") : plate.toUpper();
    const QString vehicle = exists ? RowVehicle(rs) : QString();
    // Its folders at its own spelling: a make or model folder of another
    // letter case, where its own are gone, is another card's. A new card's
    // are found in whatever letter case they stand.
    const QString folder = exists ? RowOwnFolder(S.AppFolder, 2, cardMake, cardModel)
                                  : PathUnder(S.AppFolder, {"ARCHIVI", "DIR_DATI", make, model});
    const QString path = folder.isEmpty() ? QString() : folder + "/" + file + ".DAT";
    if (exists && !path.isEmpty()) {
        // A disk that takes names differing only in letter case for one
        // name may give it the file of a card spelled otherwise: that card's
        // recording is not written over.
        if (const QString shared =
                LookAlikeOwnsFileText(rs, S.AppFolder, 2, cardMake, cardModel, file, path, S.DataDb.Path(), 691);
            !shared.isEmpty()) {
            Tell(shared, Icon::Stop, 4, 171);
            return false;
        }
        // Back on the card to overwrite.
        if (!SeekVehicle(rs, cardMake, cardModel, file)) {
            Tell(691, Icon::Stop, 4, 171);
            return false;
        }
    }
    if (exists) {
        Beep();
        // The card replaced is named.
        const int answer = Ask(Txt(334) + "\n" + vehicle, Buttons::YesNo, Icon::Question);
        if (WindowGoing(self))
            return false;
        if (answer != AnswerYes) {
            Inf_Scheda[8]->setFocus();
            return false;
        }
    }

    // The folders first. The vehicle's older recording stays whole until
    // the new one stands, so that a refused card leaves the archive as it
    // was.
    if (path.isEmpty() || RecordingFilePath(make, model, file).isEmpty()) {
        tellPathFailure(S.AppFolder);
        return false;
    }
    if (int error = 0; !MakePath(folder + "/", &error)) {
        Tell(NotWrittenFileText(kNotStartedText, folder, error), Icon::Stop, 4, 171);
        return false;
    }
    if (const QFileInfo at(path); at.exists() && !at.isFile()) {
        tellPathFailure(path);
        return false;
    }
    // A file already where a new card's recording goes is no card's (no
    // card of this vehicle has this numberplate in any letter case): it is
    // written over only once the technician says so.
    if (!exists && files::EntryAt(path) == files::Entry::File) {
        const bool agreed = UnnamedFileOverwriteAgreed(path, VehicleName(make, model, file));
        if (WindowGoing(self))
            return false;
        if (!agreed) {
            Inf_Scheda[8]->setFocus();
            return false;
        }
    }

    // The new recording starts with its two header lines, written whole
    // beside the older one, stored with the card and put in place once the
    // card is stored (archive/CardFiles.h): the card and its file change
    // together, whatever stops or fails, and a disk that fills later still
    // leaves the file its header and every whole sample line written.
    CardWithFile change(S.DataDb, rs, "DATI");
    if (const int error = change.WriteFile(path, RecordingNamesLine() + RecordingUnitsLine())) {
        Tell(NotWrittenFileText(kNotStartedText, path, error), Icon::Stop, 4, 171);
        return false;
    }

    CardValues card;
    for (int i = 0; i < 8; ++i)
        card.emplace_back(kVehicleCardColumn[i], Inf_Scheda[i]->text());
    card.emplace_back("FILE", file);
    card.emplace_back("TIPOEE", QString::number(S.EcuFamily * 5 + S.EcuVariant));
    if (const CardFileResult r = change.Store(card, exists); !r.stored()) {
        // What the archive holds: the older card with its older recording,
        // the new card with its file put in place at the next start, or
        // either.
        const bool archiveFailed = r.failedFile != path;
        const int text = CardFileText(r.outcome, archiveFailed ? 691 : kNotStartedText);
        Tell(NotWrittenFileText(text, r.failedFile, r.error), Icon::Stop, 4, 171);
        return false;
    }
    S.RecordingPath = path;
    S.RecordingIndex = -1;
    if (MainServices().RecordingStarted)
        MainServices().RecordingStarted();
    return true;
}

void Memorf::Esci_Click()
{
    closeArchive();
    UnloadWindow(this);
}

void Memorf::showEvent(QShowEvent* event)
{
    TavoDialog::showEvent(event);
    if (QScreen* screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
}
