#include "ecu/Programma.h"

#include "archive/ArchiveRows.h"
#include "core/ArchiveLists.h"
#include "core/Commands.h"
#include "core/Doubts.h"
#include "core/Messaggio.h"
#include "core/Paths.h"
#include "core/PendingCodes.h"
#include "core/Settlement.h"
#include "core/Replies.h"
#include "core/SharedApp.h"
#include "core/SharedArchive.h"
#include "core/SharedEcu.h"
#include "core/SharedProcs.h"
#include "core/Vb.h"
#include "core/Widgets.h"
#include "core/Windows.h"
#include "ecu/BlockTransfer.h"
#include "ecu/EepromArchive.h"
#include "ecu/HexImage.h"
#include "ecu/ProgramImage.h"
#include "ecu/WriteDoubts.h"
#include "platform/System.h"

#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>

SHARED_STATE(SharedApp, SharedEcu, SharedArchive);

namespace {

constexpr int kNotesLabel = 5;
constexpr int kPlateLabel = 6;
// The EEPROM cells that take the numberplate of an S_OEM ECU.
constexpr int kPlateAddress = 291;
constexpr int kPlateBytes = 10;

QString progressText(int address)
{
    return Txt(315) + QString::number(address) + ")";
}

void tell(int textId)
{
    Ask(textId, Buttons::Ok, Icon::Exclamation);
}

// The last programming as far as the ECU is known to hold it: its blocks
// (BlockWriteWhole), and the numberplate an S_OEM ECU gets after them.
struct Programming {
    bool plateFollows = false;
    bool plateStarted = false; // the numberplate write followed the blocks
    bool plateWritten = false; // acknowledged, or read back as written
};
Programming& programming()
{
    static Programming p;
    return p;
}

bool programmingWhole()
{
    const Programming& p = programming();
    return BlockWriteWhole(PendProgram) && (!p.plateFollows || p.plateWritten);
}

void tellSettled()
{
    if (Programma* w = FindWindow<Programma>())
        w->ProgrammingSettled();
}

// The numberplate write in doubt, read back: the window says whether the
// programming is complete; the notice names the numberplate and what the
// ECU holds. A numberplate of an earlier programming (one started since
// holds the window's result) is only told.
QString settlePlate(const Settlement& settlement)
{
    QStringList lines;
    for (const WriteReadBack& w : settlement.writes) {
        if (settlement.latest)
            programming().plateWritten = w.Same();
        lines << HeldCharactersLine(WriteName(CaptionName(329), w), w);
    }
    if (settlement.latest)
        tellSettled();
    // A numberplate not as written leaves the programming to be done again;
    // one that could not be read says to read it again.
    const bool notAsWritten = std::any_of(settlement.writes.begin(), settlement.writes.end(),
                                          [](const WriteReadBack& w) { return w.Known() && !w.Same(); });
    if (notAsWritten)
        lines << Txt(855);
    return lines.join(QLatin1Char('\n'));
}

BlockTransferHooks programmingHooks()
{
    BlockTransferHooks hooks;
    hooks.followed = programming().plateFollows;
    // The numberplate write after the blocks is the same programming: the
    // window still shows its result.
    hooks.settled = [](bool, bool latest) {
        if (latest || programming().plateStarted)
            tellSettled();
    };
    hooks.progress = [](int address) {
        if (Programma* w = FindWindow<Programma>())
            w->WriteProgress(address);
    };
    hooks.complete = [] {
        if (Programma* w = FindWindow<Programma>())
            w->BlocksWritten();
        else
            EndOperation(false);
    };
    hooks.refused = [] {
        if (Programma* w = FindWindow<Programma>())
            w->BlockRefused();
    };
    return hooks;
}

} // namespace

Programma::Programma(QWidget* parent) : VehicleCardWindow(Name, 301, S.ArchiveRs, SeekVehicle, parent)
{
    // Only make and model are typed; the caption stays the picked card's.
    captionFollowsBoxes_ = false;
    BuildCard(Inf_Scheda);
    // The notes take three lines; the other values one.
    for (int i = 0; i < 7; ++i)
        InfSc[i] = AddCardValue(QStringLiteral("InfSc(%1)").arg(i), i + 2, i == kNotesLabel ? 3 : 1);
    CreateStatusLabel();
    Segnalazione->setWordWrap(true);
    TastoProg = BuildButtons("TastoProg", [this] { TastoProg_Click(); });
    for (QPushButton* b : {TastoProg, Esci})
        b->setAutoDefault(false); // Enter belongs to the boxes

    // Load.
    SetButtonFaces(TastoProg, 113, 114);
    const QString archive = PathUnder(S.AppFolder, {"ARCHIVI", "ARCHIVIO.MDB"});
    if (!archive.isEmpty() && S.ArchiveDb.OpenDatabase(archive) == dao::Error::None)
        S.ArchiveRs.Open(S.ArchiveDb, "EEPROM");
    StartList();
}

void Programma::Unloading()
{
    S.ArchiveRs.Close();
    S.ArchiveDb.Close();
}

void Programma::ShowCard(dao::Recordset& rs)
{
    const QString make = rs.Text("MARCA");
    const QString model = rs.Text("MODELLO");
    Inf_Scheda[0]->setText(make);
    Inf_Scheda[1]->setText(model);
    for (int i = 0; i < 7; ++i)
        InfSc[i]->setText(rs.Text(kVehicleCardColumn[i + 2]));
    T_E->setText(EcuTypeName(rs.Value("TIPOEE")));
    SetCardCaption(make, model);
}

void Programma::TastoProg_Click()
{
    // A new attempt: the result of the last one no longer stands.
    SayText(QString());
    const QString make = vb::Trim(Inf_Scheda[0]->text());
    const QString model = vb::Trim(Inf_Scheda[1]->text());
    for (int i = 0; i < 2; ++i) {
        if ((i == 0 ? make : model).isEmpty()) {
            Beep();
            Inf_Scheda[i]->setFocus();
            return;
        }
    }
    const QString plate = vb::Trim(InfSc[kPlateLabel]->text());
    if (plate.isEmpty()) {
        tell(318);
        return;
    }

    // The picked card, found again by its FILE, make and model as it spells
    // them (cards may differ only in letter case); a card deleted meanwhile
    // leaves nothing to programme.
    dao::Recordset& rs = S.ArchiveRs;
    if (!rs.IsOpen() || !SeekVehicle(rs, make, model, plate))
        return;

    // The image is the card's own file, at the spelling the card gives: a
    // file of another spelling is another card's, or none's.
    const QString file = vb::Trim(rs.Text("FILE"));
    const QString path = RowOwnFile(S.AppFolder, 1, rs.Text("MARCA"), rs.Text("MODELLO"), file);
    QFile in(path);
    if (path.isEmpty() || !QFileInfo(path).isFile() || !in.open(QIODevice::ReadOnly)) {
        tell(313);
        return;
    }
    const QByteArray bytes = in.readAll();
    in.close();
    // Only a whole image of hex digits is ever programmed.
    if (!IsImageFileText(bytes)) {
        tell(NotAnImageText);
        return;
    }

    QByteArray image = ImageDigits(bytes);
    RepairStoichiometry(image);
    if (!AdaptImageForEcu(image, S.EcuVariant, S.EcuFamily, S.EcuIdCode)) {
        Beep();
        Say(319);
        return;
    }
    S.ProgramImageText = image;
    plate_ = file;
    programming() = {!S.EditionLuma && S.EcuVariant == 1, false, false};
    SayText(progressText(0));
    setEnabled(false);
    if (!StartProgramming(programmingHooks())) {
        setEnabled(true);
        Say(314);
    }
}

void Programma::WriteProgress(int address)
{
    SayText(progressText(address));
}

void Programma::endProgramming(int textId, bool beep)
{
    if (beep)
        Beep();
    Say(textId);
    setEnabled(true);
}

void Programma::BlocksWritten()
{
    if (S.EditionLuma || S.EcuVariant != 1) {
        EndOperation(false);
        endProgramming(316, true);
        return;
    }
    // An S_OEM ECU keeps the vehicle's numberplate; the window waits for it.
    programming().plateStarted = true;
    StartOperation(PendProgramIdent, CommandFrame('I', kPlateAddress, kPlateBytes, PlateHexDigits(plate_)));
}

void Programma::BlockRefused()
{
    endProgramming(317, false);
}

void Programma::PlateWritten(bool good)
{
    programming().plateWritten = good;
    EndOperation(!good);
    // The blocks may have been read back while the numberplate waited: the
    // programming is complete only where the ECU holds them as sent too.
    const bool whole = programmingWhole();
    endProgramming(whole ? 316 : 317, whole);
    // Blocks read again meanwhile: their verdict is still to come.
    if (WritesReadBack(PendProgram))
        SayCheckingOverItsEnd(PendProgram);
}

void Programma::ProgrammingSettled()
{
    // A programming started since says its own texts.
    if (Going() || OwnOperationPending())
        return;
    Say(programmingWhole() ? 316 : 317);
}

// ---------------------------------------------------------------- openers and replies

void OpenProgramming(const QString& caption)
{
    OpenModal(new Programma(), caption);
}

void RegisterProgrammingCases()
{
    RegisterFinalReply(PendProgramIdent, 'i', [](const QByteArray& frame) {
        const bool good = IsGoodAck(frame);
        if (Programma* w = FindWindow<Programma>())
            w->PlateWritten(good);
        else {
            programming().plateWritten = good;
            EndOperation(!good);
        }
    });
    RegisterSettleCase(PendProgramIdent, settlePlate);
}
