#include "ecu/Infile.h"

#include "core/Commands.h"
#include "core/Messaggio.h"
#include "core/Paths.h"
#include "core/PendingCodes.h"
#include "core/ArchiveLists.h"
#include "core/Replies.h"
#include "core/Sequence.h"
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
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int kBoxLength[9] = {50, 50, 4, 25, 50, 50, 50, 300, 10};
constexpr int kBoxCaption[9] = {302, 303, 304, 305, 306, 307, 308, 309, 329};
const char* const kBoxColumn[9] = {"MARCA",     "MODELLO",     "ANNO", "SIGLA_MOTORE", "TIPO_CENTR",
                                   "RIDUTTORE", "MISCELATORE", "NOTE", "FILE"};
constexpr int kPlateBox = 8;
// Where Enter moves the focus from each box (9: the save button).
constexpr int kNextBox[9] = {1, 2, 3, 4, 5, 6, 8, 9, 7};
// The RAM cells that take the numberplate of an S_OEM ECU.
constexpr int kPlateAddress = 291;
constexpr int kPlateBytes = 10;
// "The EEPROM image could not be stored in the archive!"
constexpr int kNotStoredText = 695;

// A focus change inside the window, not the window losing or regaining the
// focus as a whole (a message box, a pop-up).
bool insideWindow(const QFocusEvent* event)
{
    return event->reason() != Qt::ActiveWindowFocusReason && event->reason() != Qt::PopupFocusReason;
}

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
    hooks.complete = [] {
        if (Infile* w = FindWindow<Infile>())
            w->ReadComplete();
        else
            EndOperation(false);
    };
    return hooks;
}

} // namespace

Infile::Infile(QWidget* parent) : TavoDialog(Name, parent)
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
        Inf_Scheda[i] = new QLineEdit(Scheda);
        Inf_Scheda[i]->setObjectName(QStringLiteral("Inf_Scheda(%1)").arg(i));
        Inf_Scheda[i]->setMaxLength(kBoxLength[i]);
        Inf_Scheda[i]->installEventFilter(this);
        grid->addWidget(LabScheda[i], i, 0);
        grid->addWidget(Inf_Scheda[i], i, 1);
    }
    for (int i : {0, 1})
        connect(Inf_Scheda[i], &QLineEdit::textChanged, this, [this] {
            if (listRefresh_)
                ListSearch();
        });
    T_E = new QLabel(Scheda);
    T_E->setObjectName("T_E");
    T_E->setTextFormat(Qt::PlainText);
    grid->addWidget(T_E, 9, 1);

    CreateStatusLabel();
    Segnalazione->setWordWrap(true);

    Salva = new QPushButton(this);
    Salva->setObjectName("Salva");
    Salva->setToolTip("F1");
    Esci = new QPushButton(this);
    Esci->setObjectName("Esci");
    Esci->setToolTip("ESC");
    for (QPushButton* b : {Salva, Esci})
        b->setAutoDefault(false); // Enter belongs to the boxes
    connect(Salva, &QPushButton::clicked, this, [this] { Salva_Click(); });
    connect(Esci, &QPushButton::clicked, this, [this] { Esci_Click(); });
    MapKey(Qt::Key_F1, Salva);
    MapKey(Qt::Key_Escape, Esci);

    auto* buttons = new QHBoxLayout();
    buttons->addStretch();
    buttons->addWidget(Salva);
    buttons->addWidget(Esci);
    auto* right = new QVBoxLayout();
    right->addWidget(Scheda);
    right->addWidget(Segnalazione);
    right->addLayout(buttons);
    auto* outer = new QHBoxLayout(this);
    outer->addWidget(ElencoEsi, 1);
    outer->addLayout(right, 2);

    for (int i = 0; i < 8; ++i)
        setTabOrder(Inf_Scheda[i], Inf_Scheda[i + 1]);
    setTabOrder(Inf_Scheda[8], Salva);
    setTabOrder(Salva, Esci);
    setTabOrder(Esci, ElencoEsi);

    // Load.
    Scheda->setTitle(Txt(301));
    for (int i = 0; i < 9; ++i)
        LabScheda[i]->setText(Txt(kBoxCaption[i]));
    SetButtonFaces(Salva, 107, 108);
    SetButtonFaces(Esci, 103, 104);
    const QString archive = PathUnder(S.AppFolder, {"ARCHIVI", "ARCHIVIO.MDB"});
    if (!archive.isEmpty() && S.ArchiveDb.OpenDatabase(archive) == dao::Error::None)
        S.ArchiveRs.Open(S.ArchiveDb, "EEPROM");
    listRefresh_ = true;
    ListSearch();
}

void Infile::Unloading()
{
    S.ArchiveRs.Close();
    S.ArchiveDb.Close();
}

void Infile::ListSearch()
{
    ListCardsByName(S.ArchiveRs, ElencoEsi, NomeEsi, Inf_Scheda[0]->text(), Inf_Scheda[1]->text(), S.EcuFamily,
                    S.EcuVariant);
}

void Infile::setCardCaption()
{
    Scheda->setTitle(Txt(301) + " - " + vb::Trim(Inf_Scheda[0]->text()) + " " + vb::Trim(Inf_Scheda[1]->text())
                     + " ");
}

void Infile::ElencoEsi_Click()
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
            const QString rowEntry = vb::Trim(rs.Text("MARCA")).toUpper() + " " + vb::Trim(rs.Text("MODELLO"));
            if (rowEntry.toUpper() != entry)
                continue;
            for (int i = 0; i < 9; ++i)
                Inf_Scheda[i]->setText(rs.Text(kBoxColumn[i]));
            T_E->setText(EcuTypeName(rs.Value("TIPOEE")));
            setCardCaption();
            break;
        }
    }
    listRefresh_ = true;
}

void Infile::EnterBox(int index)
{
    Inf_Scheda[index]->setText(vb::Trim(Inf_Scheda[index]->text()));
}

void Infile::LeaveBox(int index)
{
    listRefresh_ = false;
    Inf_Scheda[index]->setText(vb::FixedLength(vb::Trim(Inf_Scheda[index]->text()), kBoxLength[index]));
    listRefresh_ = true;
    if (index <= 1)
        setCardCaption();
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
    const QString file = vb::Trim(Inf_Scheda[kPlateBox]->text()).toUpper();
    const std::pair<int, QString> names[3] = {{0, make}, {1, model}, {kPlateBox, file}};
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

    const PlateUse use = FindPlate(rs, file, make, model);
    switch (ChooseSave(use, S.EditionOem || S.EditionZed, S.EcuVariant)) {
    case SaveChoice::Refuse:
        Tell(344, Icon::Question);
        return;
    case SaveChoice::AskOverwrite: {
        Beep();
        const int answer = Ask(334, Buttons::YesNo, Icon::Question);
        if (!self || self->property("tavoUnloaded").toBool() || answer != AnswerYes)
            return;
        break;
    }
    case SaveChoice::Add:
        break;
    }

    card_ = {};
    for (int i = 0; i < 8; ++i)
        card_.boxes[i] = Inf_Scheda[i]->text();
    card_.make = make;
    card_.model = model;
    card_.file = file;
    card_.overwrite = use == PlateUse::SameVehicle;
    card_.tipoee = 5 * S.EcuFamily + S.EcuVariant;

    // The image is read first; the archive changes only once it is whole.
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

void Infile::ReadComplete()
{
    const QString scratch = BlockReadImagePath(PendArchiveRead);
    QFile in(scratch);
    const QByteArray image = in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
    in.close();
    if (!IsImageFileText(image)) {
        // Not a whole image after all: the save ends as a failed read.
        FailPendingOperation();
        return;
    }

    const QString path = ArchivedImagePath(S.AppFolder, card_.make, card_.model, card_.file);
    const bool hadImage = !path.isEmpty() && QFileInfo::exists(path);
    if (!StoreArchivedImage(path, image)) {
        Beep();
        endSave(kNotStoredText);
        return;
    }
    QFile::remove(scratch);

    bool added = false;
    if (!WriteVehicleCard(S.ArchiveRs, card_.overwrite, card_.boxes, card_.file, card_.tipoee, &added)) {
        // An image no card leads to would be lost to the archive's windows.
        if (!hadImage)
            QFile::remove(path);
        Beep();
        endSave(kNotStoredText);
        return;
    }
    if (added) {
        ElencoEsi->addItem(card_.make.toUpper() + " " + card_.model);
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
    endSave(good ? 312 : 231);
}

void Infile::Esci_Click()
{
    UnloadWindow(this);
}

int Infile::boxIndex(QObject* watched) const
{
    for (int i = 0; i < 9; ++i)
        if (watched == Inf_Scheda[i])
            return i;
    return -1;
}

bool Infile::eventFilter(QObject* watched, QEvent* event)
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
        const int next = kNextBox[box];
        if (next == 9)
            Salva->setFocus(Qt::TabFocusReason);
        else
            Inf_Scheda[next]->setFocus(Qt::TabFocusReason);
        return true;
    }
    default:
        return false;
    }
}

// ---------------------------------------------------------------- openers and replies

void OpenArchiveSave(const QString& caption)
{
    OpenModal(new Infile(), caption);
}

namespace {

// The acknowledgement of the numberplate write that ends a save. Only that
// write's reply counts: any other 'w' while the image is being read cannot
// be used, and the save ends as a failed read.
void plateWriteReply(const QByteArray& frame)
{
    const QByteArray head = QueueHead(S.CommandQueue);
    if (head.size() < 2 || head.at(1) != 'W') {
        FailPendingOperation();
        return;
    }
    if (Infile* w = FindWindow<Infile>())
        w->PlateWritten(IsGoodAck(frame));
    else
        EndOperation(false);
}

} // namespace

void RegisterArchiveSaveCases()
{
    RegisterReplyCase(PendArchiveRead, 'w', plateWriteReply);
}
