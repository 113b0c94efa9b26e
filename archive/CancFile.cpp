#include "archive/CancFile.h"

#include "archive/ArchiveDelete.h"
#include "archive/ArchiveRows.h"
#include "archive/FileTools.h"
#include "core/ArchiveLists.h"
#include "core/Messaggio.h"
#include "core/Paths.h"
#include "core/SharedApp.h"
#include "core/SharedArchive.h"
#include "core/SharedEcu.h"
#include "core/SharedProcs.h"
#include "core/Vb.h"
#include "core/VehicleCard.h"
#include "core/Widgets.h"
#include "core/Windows.h"

#include <QEvent>
#include <QFont>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <optional>

SHARED_STATE(SharedApp, SharedEcu, SharedArchive);

using dao::Error;

namespace {

// The card's values past make and model are shown as labels: InfSc(i)
// shows column 2 + i of the card.
constexpr int kFirstLabel = 2;
constexpr int kNotesLabel = 5; // NOTE among them

// The texts of each window: frame, empty list, nothing selected, question,
// done.
struct WindowTexts {
    int frame, empty, notSelected, question, cleared;
};
constexpr WindowTexts kTexts[2] = {{301, 330, 331, 332, 333}, {310, 605, 606, 607, 608}};

// A delete that did not end as asked, each told with the file and the
// cause: "Nothing was deleted: the file could not be removed:", "The card
// is deleted; its file could not be removed and stays until the next start
// removes it:", "Nothing was deleted: the file of the card's last save
// could not be put in place:", "The card may have been deleted: the
// archive could not be read again! ...".
constexpr int kFileKeptText = 910;
constexpr int kFileAtStartText = 911;
constexpr int kEarlierChangeText = 912;
constexpr int kDeletedUnsureText = 913;
// "The card may have been deleted: the archive could not be read again! No
// file was removed."
constexpr int kCardUnsureText = 937;
// "The card is deleted; its file stays, as the card below still names it:"
constexpr int kFileNamedElsewhereText = 998;

// TIPOEE as a number; nullopt for Null.
std::optional<double> typeCode(const QVariant& tipoee)
{
    if (!tipoee.isValid())
        return std::nullopt;
    return vb::Val(tipoee.toString());
}

} // namespace

bool EepromRowListed(const QVariant& tipoee, int variant, int family)
{
    const auto code = typeCode(tipoee);
    const double f5 = 5.0 * family;
    switch (variant) {
    case 0:
        return code ? *code == f5 : family == 0;
    case 1:
        return code ? (*code == f5 + 1 || *code == f5) : family == 0;
    case 2:
        return code && *code == f5 + 2;
    default:
        return family == 0;
    }
}

bool DataRowListed(const QVariant& tipoee, int variant, int family)
{
    const auto code = typeCode(tipoee);
    const double f5 = 5.0 * family;
    switch (variant) {
    case 0:
    case 1:
        return (!code && family == 0) || (code && (*code == f5 || *code == f5 + 1));
    case 2:
        return code && *code == f5 + 2;
    default:
        return family == 0;
    }
}

bool BeginsWithTyped(const QString& value, const QString& prefix)
{
    return vb::Trim(value).toUpper().startsWith(vb::Trim(prefix).toUpper());
}

// ---------------------------------------------------------------- window

VehicleDeleteWindow::VehicleDeleteWindow(const char* name, int kind, RowFilter listed, QWidget* parent)
    : TavoDialog(name, parent), kind_(kind == 2 ? 2 : 1), listed_(listed)
{
    setModal(true);
    SetCloseBox(CloseBox::Never);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    const WindowTexts& texts = kTexts[kind_ - 1];

    auto label = [](const QString& objectName, QWidget* parent) {
        auto* l = new QLabel(parent);
        l->setObjectName(objectName);
        l->setTextFormat(Qt::PlainText);
        return l;
    };

    ElencoEsi = new QListWidget(this);
    ElencoEsi->setObjectName("ElencoEsi");
    QFont bold = ElencoEsi->font();
    bold.setBold(true);
    ElencoEsi->setFont(bold);
    ElencoEsi->setMinimumWidth(Tw(4200));
    NomeEsi = new QListWidget(this);
    NomeEsi->setObjectName("NomeEsi");
    NomeEsi->hide();
    NomeEsi->setEnabled(false);

    Scheda = new QGroupBox(Txt(texts.frame), this);
    Scheda->setObjectName("Scheda");
    auto* card = new QGridLayout(Scheda);
    for (int i = 0; i < 9; ++i) {
        LabScheda[i] = label(QStringLiteral("LabScheda(%1)").arg(i), Scheda);
        LabScheda[i]->setText(Txt(kVehicleCardCaption[i]));
        card->addWidget(LabScheda[i], i, 0, Qt::AlignRight);
    }
    for (int i = 0; i < 2; ++i) {
        auto* box = new QLineEdit(Scheda);
        box->setObjectName(QStringLiteral("Inf_Scheda(%1)").arg(i));
        box->setMaxLength(kVehicleCardLength[i]);
        box->setContextMenuPolicy(Qt::NoContextMenu);
        ShowTextFromStart(box);
        connect(box, &QLineEdit::textChanged, this, [this] {
            if (listReady_ && !cardBoxes_.Filling())
                BuildList();
        });
        Inf_Scheda[i] = box;
        card->addWidget(box, i, 1, 1, 2);
    }
    cardBoxes_.Attach(this, Inf_Scheda, kVehicleCardLength);
    for (int i = 0; i < 7; ++i) {
        // A card's value shows whole or ends with an ellipsis; the notes
        // take three lines.
        InfSc[i] = new CardValue(Scheda, i == kNotesLabel ? 3 : 1);
        InfSc[i]->setObjectName(QStringLiteral("InfSc(%1)").arg(i));
        InfSc[i]->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        // The file name shares its row with the ECU type.
        InfSc[i]->setMinimumWidth(Tw(i == 6 ? 1500 : 3000));
        card->addWidget(InfSc[i], kFirstLabel + i, 1, 1, i == 6 ? 1 : 2);
    }
    T_E = label("T_E", Scheda);
    T_E->setAlignment(Qt::AlignCenter);
    card->addWidget(T_E, 8, 2);

    Cancella = new QPushButton(this);
    Cancella->setObjectName("Cancella");
    Cancella->setToolTip("F2");
    SetButtonFaces(Cancella, 105, 106);
    cardBoxes_.SetButton(Cancella); // Enter from the model box
    Esci = new QPushButton(this);
    Esci->setObjectName("Esci");
    Esci->setToolTip("ESC");
    SetButtonFaces(Esci, 103, 104);
    for (QPushButton* b : {Cancella, Esci})
        b->setAutoDefault(false); // Enter belongs to the boxes
    MapKey(Qt::Key_F2, Cancella);
    MapKey(Qt::Key_Escape, Esci);
    connect(Cancella, &QPushButton::clicked, this, [this] { Cancella_Click(); });
    connect(Esci, &QPushButton::clicked, this, [this] { Esci_Click(); });
    connect(ElencoEsi, &QListWidget::itemSelectionChanged, this, [this] { ElencoEsi_Click(); });

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Cancella);
    buttons->addWidget(Esci);
    auto* body = new QHBoxLayout;
    body->addWidget(ElencoEsi);
    body->addWidget(Scheda, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(body);
    layout->addLayout(buttons);

    // The archive stays open for this window alone until it is unloaded.
    const ArchiveKindNames& k = KindNames(kind_);
    open_ = S.ArchiveDb.OpenDatabase(AppPath(QString("ARCHIVI/") + k.archive)) == Error::None
         && rs().Open(S.ArchiveDb, k.table) == Error::None;
    if (!open_) {
        closeArchive();
        Tell(362, Icon::Exclamation);
        return;
    }
    listReady_ = true;
    BuildList();
}

VehicleDeleteWindow::~VehicleDeleteWindow()
{
    closeArchive();
}

dao::Recordset& VehicleDeleteWindow::rs() const
{
    return kind_ == 2 ? S.DataRs : S.ArchiveRs;
}

void VehicleDeleteWindow::closeArchive()
{
    if (!open_)
        return;
    open_ = false;
    rs().Close();
    S.ArchiveDb.Close();
}

void VehicleDeleteWindow::done(int result)
{
    closeArchive();
    TavoDialog::done(result);
}

void VehicleDeleteWindow::BuildList()
{
    listFor(vb::Trim(Inf_Scheda[0]->text()), vb::Trim(Inf_Scheda[1]->text()));
}

void VehicleDeleteWindow::listFor(const QString& make, const QString& model)
{
    if (!open_)
        return;
    dao::Recordset& r = rs();
    ElencoEsi->clear();
    NomeEsi->clear();
    listedMake_ = make;
    listedModel_ = model;
    if (r.SetIndex("PER_MARCAMOD") != Error::None)
        return;
    if (r.Seek(dao::SeekOp::GreaterOrEqual, {make, model}) != Error::None || r.NoMatch())
        return;
    const bool typed = r.HasField("TIPOEE");
    // The walk ends at the first row outside either typed beginning; rows
    // further on in index order are not looked at.
    while (!r.Eof()) {
        const QVariant rowMake = r.Value("MARCA");
        const QVariant rowModel = r.Value("MODELLO");
        if (rowMake.isValid() && rowModel.isValid()) {
            if (!BeginsWithTyped(rowMake.toString(), make) || !BeginsWithTyped(rowModel.toString(), model))
                break;
            if (listed_(typed ? r.Value("TIPOEE") : QVariant(), S.EcuVariant, S.EcuFamily)) {
                // The line shows the make in capitals and the names trimmed:
                // cards that differ only in letter case or in blanks may look
                // alike there, so each line keeps its row's MARCA, MODELLO
                // and FILE as stored.
                ArchiveList(ElencoEsi).addStoredCard(rowMake.toString(), rowModel.toString(), r.Text("FILE"));
                NomeEsi->addItem(TrimmedField(r, "FILE"));
            }
        }
        if (r.MoveNext() != Error::None)
            break;
    }
}

void VehicleDeleteWindow::ElencoEsi_Click()
{
    const QList<QListWidgetItem*> chosen = ElencoEsi->selectedItems();
    if (chosen.isEmpty() || !open_)
        return;
    const QStringList card = StoredCard(chosen.first());
    dao::Recordset& r = rs();
    listReady_ = false;
    // The line's own row, as stored (blanks and letter case included): the
    // one the delete takes. Of rows holding all three alike (an older
    // archive's), each such line shows the first, and the delete takes it.
    if (card.isEmpty() || !SeekStoredCard(r, card[0], card[1], card[2])) {
        listReady_ = true;
        return;
    }
    shown_ = QStringList{r.Text("MARCA"), r.Text("MODELLO"), r.Text("FILE")};
    Inf_Scheda[0]->setText(shown_[0]);
    Inf_Scheda[1]->setText(shown_[1]);
    for (int i = 0; i < 7; ++i)
        InfSc[i]->setText(r.Text(kVehicleCardColumn[kFirstLabel + i]));
    T_E->setText(EcuTypeName(r.HasField("TIPOEE") ? r.Value("TIPOEE") : QVariant()));
    Scheda->setTitle(Txt(kTexts[kind_ - 1].frame) + " - " + TrimmedField(r, "MARCA") + " "
                     + TrimmedField(r, "MODELLO") + " ");
    listReady_ = true;
}

void VehicleDeleteWindow::Cancella_Click()
{
    const WindowTexts& texts = kTexts[kind_ - 1];
    if (ElencoEsi->count() == 0) {
        Tell(texts.empty, Icon::Exclamation);
        return;
    }
    if (ElencoEsi->selectedItems().isEmpty()) {
        Tell(texts.notSelected, Icon::Exclamation);
        return;
    }
    if (Ask(texts.question, Buttons::YesNo, Icon::Question) != AnswerYes || !open_)
        return;

    // The card shown is the row deleted, as it is stored: never another
    // card that names the same vehicle once trimmed.
    if (shown_.size() != 3)
        return;
    const QString make = shown_[0];
    const QString model = shown_[1];
    const QString plate = shown_[2];
    const DeleteResult deleted = DeleteArchivedVehicle(S.ArchiveDb, rs(), S.AppFolder, kind_, make, model, plate);
    // What was not done names the vehicle, the file it stopped at and the
    // cause, and says what the archive holds. The vehicle stands on a line
    // of its own: the path may have to give way in the middle, where its
    // make and model are.
    auto tellFile = [&deleted, vehicle = VehicleName(make, model, plate)](int text) {
        Tell(Txt(text) + "\n" + BoxVehicleLine(vehicle) + "\n"
                 + TextWithFittedPath(MessageTextFont(), MessageTextWidth(), "%1", deleted.file, deleted.fileError,
                                      true),
             Icon::Stop);
    };
    QPointer<VehicleDeleteWindow> self = this;
    switch (deleted.outcome) {
    case DeleteOutcome::NotFound:
        break;
    case DeleteOutcome::RowRefused:
        Tell(362, Icon::Exclamation);
        break;
    case DeleteOutcome::FileKept:
        tellFile(kFileKeptText);
        break;
    case DeleteOutcome::EarlierChange:
        tellFile(kEarlierChangeText);
        break;
    case DeleteOutcome::FileAtStart:
        tellFile(kFileAtStartText);
        break;
    case DeleteOutcome::Unknown:
        tellFile(kDeletedUnsureText);
        break;
    case DeleteOutcome::RowUnknown:
        tellFile(kCardUnsureText);
        break;
    case DeleteOutcome::Deleted:
        Tell(texts.cleared, Icon::Exclamation);
        break;
    case DeleteOutcome::CardAlone:
        Tell(Txt(kFileNamedElsewhereText) + "\n" + BoxVehicleLine(deleted.otherCard) + "\n"
                 + BoxPathLine(deleted.file),
             Icon::Exclamation);
        break;
    }
    // (Quitting may have closed the window while the box was up.)
    if (!self || Going())
        return;
    showArchiveAgain();
}

// After a delete, what the archive holds: the card still there is shown
// again as it stands, its line chosen anew in the list read again for what
// was typed; otherwise the card empties, the boxes too, and the list shows
// every listed card again.
void VehicleDeleteWindow::showArchiveAgain()
{
    const QStringList card = shown_;
    shown_.clear();
    // The card's labels empty, its ECU type with them.
    for (QLabel* l : InfSc)
        l->clear();
    T_E->clear();
    if (card.size() == 3 && SeekStoredCard(rs(), card[0], card[1], card[2])) {
        listFor(listedMake_, listedModel_);
        for (int i = 0; i < ElencoEsi->count(); ++i) {
            if (StoredCard(ElencoEsi->item(i)) == card) {
                ElencoEsi->setCurrentRow(i); // shows the card (ElencoEsi_Click)
                return;
            }
        }
        return;
    }
    listReady_ = false;
    Inf_Scheda[0]->clear();
    Inf_Scheda[1]->clear();
    listReady_ = true;
    BuildList();
}

void VehicleDeleteWindow::Esci_Click()
{
    UnloadWindow(this);
}

bool VehicleDeleteWindow::eventFilter(QObject* watched, QEvent* event)
{
    return cardBoxes_.Filter(watched, event) || TavoDialog::eventFilter(watched, event);
}

// ---------------------------------------------------------------- the two windows

CancFile::CancFile(QWidget* parent) : VehicleDeleteWindow(Name, 1, EepromRowListed, parent) {}

CancFileD::CancFileD(QWidget* parent) : VehicleDeleteWindow(Name, 2, DataRowListed, parent) {}
