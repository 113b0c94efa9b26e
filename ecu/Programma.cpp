#include "ecu/Programma.h"

#include "archive/ArchiveRows.h"
#include "core/ArchiveLists.h"
#include "core/Commands.h"
#include "core/Messaggio.h"
#include "core/Paths.h"
#include "core/PendingCodes.h"
#include "core/Replies.h"
#include "core/Shared.h"
#include "core/Vb.h"
#include "core/Widgets.h"
#include "core/Windows.h"
#include "ecu/BlockTransfer.h"
#include "ecu/EepromArchive.h"
#include "ecu/HexImage.h"
#include "ecu/ProgramImage.h"
#include "platform/System.h"

#include <QFile>
#include <QFileInfo>
#include <QFocusEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int kBoxLength = 50;
constexpr int kCaption[9] = {302, 303, 304, 305, 306, 307, 308, 309, 329};
const char* const kCardColumn[7] = {"ANNO", "SIGLA_MOTORE", "TIPO_CENTR", "RIDUTTORE", "MISCELATORE", "NOTE", "FILE"};
constexpr int kPlateLabel = 6;
// The EEPROM cells that take the numberplate of an S_OEM ECU.
constexpr int kPlateAddress = 291;
constexpr int kPlateBytes = 10;

bool insideWindow(const QFocusEvent* event)
{
    return event->reason() != Qt::ActiveWindowFocusReason && event->reason() != Qt::PopupFocusReason;
}

QString progressText(int address)
{
    return Txt(315) + QString::number(address) + ")";
}

void tell(int textId)
{
    Ask(textId, Buttons::Ok, Icon::Exclamation);
}

BlockTransferHooks programmingHooks()
{
    BlockTransferHooks hooks;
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

Programma::Programma(QWidget* parent) : TavoDialog(Name, parent)
{
    setModal(true);

    ElencoEsi = new QListWidget(this);
    ElencoEsi->setObjectName("ElencoEsi");
    NomeEsi = new QListWidget(this);
    NomeEsi->setObjectName("NomeEsi");
    NomeEsi->hide();
    connect(ElencoEsi, &QListWidget::currentRowChanged, this, [this](int row) {
        if (row >= 0)
            ElencoEsi_Click();
    });

    Scheda = new QGroupBox(this);
    Scheda->setObjectName("Scheda");
    auto* grid = new QGridLayout(Scheda);
    for (int i = 0; i < 9; ++i) {
        LabScheda[i] = new QLabel(Scheda);
        LabScheda[i]->setObjectName(QStringLiteral("LabScheda(%1)").arg(i));
        LabScheda[i]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        grid->addWidget(LabScheda[i], i, 0);
    }
    for (int i = 0; i < 2; ++i) {
        Inf_Scheda[i] = new QLineEdit(Scheda);
        Inf_Scheda[i]->setObjectName(QStringLiteral("Inf_Scheda(%1)").arg(i));
        Inf_Scheda[i]->setMaxLength(kBoxLength);
        Inf_Scheda[i]->installEventFilter(this);
        grid->addWidget(Inf_Scheda[i], i, 1);
        connect(Inf_Scheda[i], &QLineEdit::textChanged, this, [this] {
            if (listRefresh_)
                ListSearch();
        });
    }
    for (int i = 0; i < 7; ++i) {
        InfSc[i] = new QLabel(Scheda);
        InfSc[i]->setObjectName(QStringLiteral("InfSc(%1)").arg(i));
        InfSc[i]->setTextFormat(Qt::PlainText);
        grid->addWidget(InfSc[i], i + 2, 1);
    }
    T_E = new QLabel(Scheda);
    T_E->setObjectName("T_E");
    T_E->setTextFormat(Qt::PlainText);
    grid->addWidget(T_E, 9, 1);

    CreateStatusLabel();
    Segnalazione->setWordWrap(true);

    TastoProg = new QPushButton(this);
    TastoProg->setObjectName("TastoProg");
    TastoProg->setToolTip("F1");
    Esci = new QPushButton(this);
    Esci->setObjectName("Esci");
    Esci->setToolTip("ESC");
    for (QPushButton* b : {TastoProg, Esci})
        b->setAutoDefault(false); // Enter belongs to the boxes
    connect(TastoProg, &QPushButton::clicked, this, [this] { TastoProg_Click(); });
    connect(Esci, &QPushButton::clicked, this, [this] { Esci_Click(); });
    MapKey(Qt::Key_F1, TastoProg);
    MapKey(Qt::Key_Escape, Esci);

    auto* buttons = new QHBoxLayout();
    buttons->addStretch();
    buttons->addWidget(TastoProg);
    buttons->addWidget(Esci);
    auto* right = new QVBoxLayout();
    right->addWidget(Scheda);
    right->addWidget(Segnalazione);
    right->addLayout(buttons);
    auto* outer = new QHBoxLayout(this);
    outer->addWidget(ElencoEsi, 1);
    outer->addLayout(right, 2);

    setTabOrder(Inf_Scheda[0], Inf_Scheda[1]);
    setTabOrder(Inf_Scheda[1], TastoProg);
    setTabOrder(TastoProg, Esci);
    setTabOrder(Esci, ElencoEsi);

    // Load.
    Scheda->setTitle(Txt(301));
    for (int i = 0; i < 9; ++i)
        LabScheda[i]->setText(Txt(kCaption[i]));
    SetButtonFaces(TastoProg, 113, 114);
    SetButtonFaces(Esci, 103, 104);
    const QString archive = PathUnder(S.AppFolder, {"ARCHIVI", "ARCHIVIO.MDB"});
    if (!archive.isEmpty() && S.ArchiveDb.OpenDatabase(archive) == dao::Error::None)
        S.ArchiveRs.Open(S.ArchiveDb, "EEPROM");
    listRefresh_ = true;
    ListSearch();
}

void Programma::Unloading()
{
    S.ArchiveRs.Close();
    S.ArchiveDb.Close();
}

void Programma::ListSearch()
{
    ListCardsByName(S.ArchiveRs, ElencoEsi, NomeEsi, Inf_Scheda[0]->text(), Inf_Scheda[1]->text(), S.EcuFamily,
                    S.EcuVariant);
}

void Programma::setCardCaption(const QString& make, const QString& model)
{
    Scheda->setTitle(Txt(301) + " - " + vb::Trim(make) + " " + vb::Trim(model) + " ");
}

void Programma::ElencoEsi_Click()
{
    const int row = ElencoEsi->currentRow();
    if (row < 0 || row >= NomeEsi->count())
        return;
    const QString entry = ElencoEsi->item(row)->text().toUpper();
    dao::Recordset& rs = S.ArchiveRs;
    listRefresh_ = false;
    if (rs.IsOpen() && rs.SetIndex("PER_FILE") == dao::Error::None
        && rs.Seek(dao::SeekOp::Equal, {vb::Trim(NomeEsi->item(row)->text())}) == dao::Error::None
        && !rs.NoMatch()) {
        for (; !rs.Eof(); rs.MoveNext()) {
            const QString make = rs.Text("MARCA");
            const QString model = rs.Text("MODELLO");
            if ((vb::Trim(make) + " " + vb::Trim(model)).toUpper() != entry)
                continue;
            Inf_Scheda[0]->setText(make);
            Inf_Scheda[1]->setText(model);
            for (int i = 0; i < 7; ++i)
                InfSc[i]->setText(rs.Text(kCardColumn[i]));
            T_E->setText(EcuTypeName(rs.Value("TIPOEE")));
            setCardCaption(make, model);
            break;
        }
    }
    listRefresh_ = true;
}

void Programma::EnterBox(int index)
{
    Inf_Scheda[index]->setText(vb::Trim(Inf_Scheda[index]->text()));
}

void Programma::LeaveBox(int index)
{
    listRefresh_ = false;
    Inf_Scheda[index]->setText(vb::FixedLength(vb::Trim(Inf_Scheda[index]->text()), kBoxLength));
    listRefresh_ = true;
}

void Programma::TastoProg_Click()
{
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

    // The picked card, found again by its FILE, make and model; a card
    // deleted meanwhile leaves nothing to programme.
    dao::Recordset& rs = S.ArchiveRs;
    if (!rs.IsOpen() || rs.SetIndex("PER_FILE") != dao::Error::None || !SeekFile(rs, plate))
        return;
    bool found = false;
    for (; !rs.Eof() && RowHasFile(rs, plate); rs.MoveNext()) {
        if (RowIsVehicle(rs, make, model)) {
            found = true;
            break;
        }
    }
    if (!found)
        return;

    // The image's path comes from the card as stored.
    const QString file = vb::Trim(rs.Text("FILE"));
    const QString path = ArchivedImagePath(S.AppFolder, rs.Text("MARCA"), rs.Text("MODELLO"), file);
    QFile in(path);
    if (path.isEmpty() || !QFileInfo(path).isFile() || !in.open(QIODevice::ReadOnly)) {
        tell(313);
        return;
    }
    const QByteArray bytes = in.readAll();
    in.close();
    // Only a whole image of hex digits is ever programmed.
    if (!IsImageFileText(bytes)) {
        tell(314);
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
    StartOperation(PendProgramIdent, CommandFrame('I', kPlateAddress, kPlateBytes, PlateHexDigits(plate_)));
}

void Programma::BlockRefused()
{
    endProgramming(317, false);
}

void Programma::PlateWritten(bool good)
{
    EndOperation(!good);
    endProgramming(good ? 316 : 317, good);
}

void Programma::Esci_Click()
{
    UnloadWindow(this);
}

int Programma::boxIndex(QObject* watched) const
{
    for (int i = 0; i < 2; ++i)
        if (watched == Inf_Scheda[i])
            return i;
    return -1;
}

bool Programma::eventFilter(QObject* watched, QEvent* event)
{
    const int box = boxIndex(watched);
    if (box < 0)
        return TavoDialog::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::FocusIn:
        if (insideWindow(static_cast<QFocusEvent*>(event)))
            EnterBox(box);
        return false;
    case QEvent::FocusOut:
        if (insideWindow(static_cast<QFocusEvent*>(event)))
            LeaveBox(box);
        return false;
    case QEvent::KeyPress: {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key != Qt::Key_Return && key != Qt::Key_Enter)
            return false;
        if (box == 0)
            Inf_Scheda[1]->setFocus(Qt::TabFocusReason);
        else
            TastoProg->setFocus(Qt::TabFocusReason);
        return true;
    }
    default:
        return false;
    }
}

// ---------------------------------------------------------------- openers and replies

void OpenProgramming(const QString& caption)
{
    OpenModal(new Programma(), caption);
}

void RegisterProgrammingCases()
{
    RegisterReplyCase(PendProgramIdent, 'i', [](const QByteArray& frame) {
        const bool good = IsGoodAck(frame);
        if (Programma* w = FindWindow<Programma>())
            w->PlateWritten(good);
        else
            EndOperation(!good);
    });
}
