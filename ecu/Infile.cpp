#include "ecu/Infile.h"

#include "archive/ArchiveRows.h"
#include "core/ArchiveLists.h"
#include "core/Commands.h"
#include "core/Messaggio.h"
#include "core/Paths.h"
#include "core/PendingCodes.h"
#include "core/Settlement.h"
#include "core/Replies.h"
#include "core/Sequence.h"
#include "core/SharedApp.h"
#include "core/SharedArchive.h"
#include "core/SharedEcu.h"
#include "core/SharedLink.h"
#include "core/SharedProcs.h"
#include "core/Vb.h"
#include "core/Widgets.h"
#include "core/Windows.h"
#include "ecu/BlockTransfer.h"
#include "ecu/EepromArchive.h"
#include "ecu/ProgramImage.h"
#include "ecu/WriteDoubts.h"
#include "platform/Files.h"
#include "platform/System.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>

SHARED_STATE(SharedApp, SharedLink, SharedEcu, SharedArchive);

namespace {

constexpr int kPlateBox = 8;
// The RAM cells that take the numberplate of an S_OEM ECU.
constexpr int kPlateAddress = 291;
constexpr int kPlateBytes = 10;
// "The EEPROM image could not be stored in the archive!"
constexpr int kNotStoredText = 695;
// The numberplate write after the image was filed: refused, unanswered, or
// answered out of step.
constexpr int kPlateRefusedText = 863;
constexpr int kPlateNoAnswerText = 864;
constexpr int kPlateOutOfStepText = 865;
constexpr int kUnsureWriteNoAnswerText = 858;
// The numberplate could not be read back: it may or may not be written.
constexpr int kUnsurePlateText = 866;

QString progressText(int address)
{
    return Txt(311) + QString::number(address) + ")";
}

BlockTransferHooks saveHooks()
{
    BlockTransferHooks hooks;
    hooks.progress = [](int address) {
        if (Infile* w = FindWindow<Infile>())
            w->ReadProgress(address);
    };
    hooks.writeFailed = [](int fileError) {
        if (Infile* w = FindWindow<Infile>())
            w->ScratchWriteFailed(fileError);
    };
    hooks.complete = [] {
        if (Infile* w = FindWindow<Infile>())
            w->ReadComplete();
        else
            EndOperation(false);
    };
    return hooks;
}

} // namespace

Infile::Infile(QWidget* parent) : VehicleCardWindow(Name, 301, S.ArchiveRs, SeekVehicle, parent)
{
    BuildCard(Inf_Scheda);
    CreateStatusLabel();
    Segnalazione->setWordWrap(true);
    Salva = BuildButtons("Salva", [this] { Salva_Click(); });
    for (QPushButton* b : {Salva, Esci})
        b->setAutoDefault(false); // Enter belongs to the boxes

    // Load.
    SetButtonFaces(Salva, 107, 108);
    const QString archive = PathUnder(S.AppFolder, {"ARCHIVI", "ARCHIVIO.MDB"});
    if (!archive.isEmpty() && S.ArchiveDb.OpenDatabase(archive) == dao::Error::None)
        S.ArchiveRs.Open(S.ArchiveDb, "EEPROM");
    StartList();
}

void Infile::Unloading()
{
    S.ArchiveRs.Close();
    S.ArchiveDb.Close();
}

void Infile::Salva_Click()
{
    QPointer<Infile> self(this);
    if (S.EcuVariant < 0) {
        Tell(654, Icon::Information);
        return;
    }
    // Make, model and numberplate name the image's folders and file: each
    // must be given and able to stand as a name before anything is touched.
    const QString make = vb::Trim(Inf_Scheda[0]->text());
    const QString model = vb::Trim(Inf_Scheda[1]->text());
    const QString plate = vb::Trim(Inf_Scheda[kPlateBox]->text());
    const std::pair<int, QString> names[3] = {{0, make}, {1, model}, {kPlateBox, plate.toUpper()}};
    for (const auto& [box, name] : names) {
        if (!IsSafePathComponent(name)) {
            Beep();
            Inf_Scheda[box]->setFocus();
            return;
        }
    }
    dao::Recordset& rs = S.ArchiveRs;
    if (!rs.IsOpen()) {
        Tell(kNotStoredText, Icon::Stop);
        return;
    }

    card_ = {};
    for (int i = 0; i < 8; ++i)
        card_.boxes[i] = Inf_Scheda[i]->text();
    card_.make = make;
    card_.model = model;
    card_.file = plate.toUpper();
    card_.tipoee = 5 * S.EcuFamily + S.EcuVariant;

    // The plate as it stands finds the card spelled so (a card picked from
    // the list keeps its plate's small letters), before a card of the
    // vehicle in any letter case.
    const PlateUse use = FindPlate(rs, plate, make, model);
    switch (ChooseSave(use, S.EditionOem || S.EditionZed, S.EcuVariant)) {
    case SaveChoice::Refuse:
        Tell(344, Icon::Question);
        return;
    case SaveChoice::AskOverwrite: {
        // The card replaced keeps its own make, model and plate, and its
        // own file: the question names it.
        card_.make = TrimmedField(rs, "MARCA");
        card_.model = TrimmedField(rs, "MODELLO");
        card_.file = TrimmedField(rs, "FILE");
        card_.overwrite = true;
        const QString vehicle = RowVehicle(rs);
        // A disk that takes names differing only in letter case for one
        // name may give it the file of a card spelled otherwise: that card's
        // image is not written over.
        if (const QString shared = LookAlikeOwnsFileText(rs, S.AppFolder, 1, card_.make, card_.model, card_.file,
                                                         SavedImagePath(S.AppFolder, card_), S.ArchiveDb.Path(),
                                                         kNotStoredText);
            !shared.isEmpty()) {
            Tell(shared, Icon::Stop);
            return;
        }
        Beep();
        const int answer = Ask(Txt(334) + "\n" + vehicle, Buttons::YesNo, Icon::Question);
        if (WindowGoing(self) || answer != AnswerYes)
            return;
        break;
    }
    case SaveChoice::Add:
        // A file already where the new card's image goes is no card's: it
        // is written over only once the technician says so.
        if (const QString path = SavedImagePath(S.AppFolder, card_);
            files::EntryAt(path) == files::Entry::File) {
            const bool agreed =
                UnnamedFileOverwriteAgreed(path, VehicleName(card_.make, card_.model, card_.file));
            if (WindowGoing(self) || !agreed)
                return;
            card_.agreedFile = path;
        }
        break;
    }

    // The image is read first; the archive changes only once it is whole.
    scratchError_ = 0;
    SayText(progressText(0));
    setEnabled(false);
    StartBlockRead(PendArchiveRead, saveHooks());
}

void Infile::ReadProgress(int address)
{
    SayText(progressText(address));
}

void Infile::endSave(int textId)
{
    EndOperation(false);
    Say(textId);
    setEnabled(true);
}

namespace {

// A save that could not store what it read: what was not stored; on the
// next line the file it stopped at (the scratch image, the vehicle's image
// or the archive), its path giving way in its middle when the line is too
// short for it, and the cause.
QString notStoredText(const QLabel* status, int fileError, const QString& file, int textId = kNotStoredText)
{
    return Txt(textId) + "\n" + TextWithFittedPath(status, "%1", file, fileError);
}

} // namespace

void Infile::endSaveFailed(int fileError, const QString& file, int textId)
{
    EndOperation(false);
    SayText(notStoredText(Segnalazione, fileError, file, textId));
    setEnabled(true);
}

void Infile::OperationInterrupted(int code, int textId)
{
    // The scratch image could not be written: the ECU answered, the disk
    // did not take it.
    if (scratchError_ != 0) {
        const int error = scratchError_;
        scratchError_ = 0;
        SayText(notStoredText(Segnalazione, error, BlockReadImagePath(PendArchiveRead)));
        setEnabled(true);
        return;
    }
    // The numberplate write that ends a save: the image is filed already.
    if (textId == kUnsureWriteNoAnswerText)
        textId = kPlateNoAnswerText;
    else if (textId == kOutOfStepWriteText)
        textId = kPlateOutOfStepText;
    VehicleCardWindow::OperationInterrupted(code, textId);
}

void Infile::ScratchWriteFailed(int fileError)
{
    scratchError_ = fileError ? fileError : files::kFileErrorOther;
}

void Infile::ReadComplete()
{
    const ImageSaveResult saved =
        StoreSavedImage(S.ArchiveDb, S.ArchiveRs, S.AppFolder, BlockReadImagePath(PendArchiveRead), card_);
    switch (saved.outcome) {
    case ImageSaveOutcome::NotWhole:
        // Not a whole image after all: the save ends as a failed read.
        FailAnsweredOperation();
        return;
    case ImageSaveOutcome::NotStored:
        Beep();
        endSaveFailed(saved.error, saved.failedFile,
                      CardFileText(saved.cardOutcome, kNotStoredText));
        return;
    case ImageSaveOutcome::Stored:
        break;
    }

    if (saved.added) {
        // The card as it was filed: its line picks it again.
        ArchiveList(ElencoEsi).addCard(saved.make, saved.model);
        NomeEsi->addItem(card_.file);
    }

    if ((S.EditionOem || S.EditionZed) && S.EcuVariant == 1) {
        // The ECU learns the vehicle's numberplate; the window waits for it.
        SendNext(CommandFrame('W', kPlateAddress, kPlateBytes, PlateHexDigits(card_.file)));
        return;
    }
    endSave(312);
}

void Infile::PlateWritten(bool good)
{
    // The image is filed either way: a refusal concerns the numberplate only.
    endSave(good ? 312 : kPlateRefusedText);
}

void Infile::PlateSettled(const std::optional<bool>& written)
{
    // A save started since says its own texts.
    if (Going() || OwnOperationPending())
        return;
    Say(!written ? kUnsurePlateText : *written ? 312 : kPlateRefusedText);
}

// ---------------------------------------------------------------- openers and replies

void OpenArchiveSave(const QString& caption)
{
    OpenModal(new Infile(), caption);
}

namespace {

// The acknowledgement of the numberplate write that ends a save (the
// dispatch takes a 'w' only while that write is on the line).
void plateWriteReply(const QByteArray& frame)
{
    if (Infile* w = FindWindow<Infile>())
        w->PlateWritten(IsGoodAck(frame));
    else
        EndOperation(false);
}

// The numberplate write in doubt (the save's only write), read back: the
// window says whether the ECU holds it; the image is filed either way. The
// numberplate of an earlier save is only told: the window's status line
// holds the result of the save started since, which stays.
QString settlePlate(const Settlement& settlement)
{
    QStringList lines;
    for (const WriteReadBack& w : settlement.writes)
        lines << HeldCharactersLine(WriteName(CaptionName(329), w), w);
    // Found as its answer said: the window already says it.
    const SettleOutcome outcome = settlement.Outcome();
    if (Infile* window = FindWindow<Infile>(); window && settlement.latest && outcome != SettleOutcome::AsTold)
        window->PlateSettled(outcome == SettleOutcome::NotRead ? std::nullopt
                                                               : std::optional(outcome == SettleOutcome::Done));
    return lines.join(QLatin1Char('\n'));
}

} // namespace

void RegisterArchiveSaveCases()
{
    RegisterFinalReply(PendArchiveRead, 'w', plateWriteReply);
    RegisterSettleCase(PendArchiveRead, settlePlate, {.oneValue = true});
}
