/*
 * Builds and runs the part the partial backup and restore windows share: the variant and family
 * filter boxes, the vehicle list with a tick on each entry and its hidden FILE twin, and the
 * nine-field card. FillLists loads both lists through FillArchiveLists and unticks every entry. A
 * mouse click or the blank bar goes through ClickEntry, which turns the tick and then runs
 * ElencoEsi_Click; that looks up the ticked entry's stored row in the derived window's
 * CardDatabase and shows it through ShowCard. TickedEntries gives a run the ticked rows in list
 * order.
 */
#include "archive/PartialWindow.h"

#include "archive/ArchiveRows.h"
#include "core/ArchiveLists.h"
#include "core/SharedApp.h"
#include "core/SharedArchive.h"
#include "core/SharedProcs.h"
#include "core/Vb.h"
#include "core/Widgets.h"

#include <QCheckBox>
#include <QEvent>
#include <QFont>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>

SHARED_STATE(SharedApp, SharedArchive);

using dao::Error;

namespace {

// Txt ids of the nine card labels, in the order of kCardFields; index 7 is the notes label, which
// is laid out apart.
constexpr int kLabelText[9] = {302, 303, 304, 305, 306, 307, 308, 309, 329};

// A filter box as FillArchiveLists takes it: 1 ticked, 0 not.
int boxValue(const QCheckBox* box)
{
    return box->isChecked() ? 1 : 0;
}

} // namespace

PartialWindow::PartialWindow(const char* name, int kind, QWidget* parent) : TavoDialog(name, parent), kind_(kind)
{
    setModal(true);
    SetCloseBox(CloseBox::Never);
    // A title bar only, with no close button, to go with CloseBox::Never.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    setAutoFillBackground(true);

    // Of these three labels only Labsalva[2] gets a place here, as the caption of the family row.
    for (int i = 0; i < 3; ++i) {
        Labsalva[i] = new QLabel(this);
        Labsalva[i]->setObjectName(QStringLiteral("Labsalva(%1)").arg(i));
        Labsalva[i]->setTextFormat(Qt::PlainText);
    }
    const char* variants[3] = {"AFTM", "S_OEM", "OEM"};
    for (int i = 0; i < 3; ++i) {
        TipoFS[i] = new QCheckBox(QString::fromLatin1(variants[i]), this);
        TipoFS[i]->setObjectName(QStringLiteral("TipoFS(%1)").arg(i));
        // Every filter box click goes to the derived window's FilterClicked.
        connect(TipoFS[i], &QCheckBox::clicked, this, [this] { FilterClicked(); });
    }
    BoxTK = new QFrame(this);
    BoxTK->setObjectName("BoxTK");
    BoxTK->setFrameStyle(QFrame::NoFrame);
    // Moved into BoxTK so that hiding BoxTK hides the caption as well.
    Labsalva[2]->setParent(BoxTK);
    const char* families[2] = {"TAVO", "TAVO LIGHT"};
    auto* family = new QHBoxLayout(BoxTK);
    family->setContentsMargins(0, 0, 0, 0);
    family->addWidget(Labsalva[2]);
    for (int i = 0; i < 2; ++i) {
        TipoK[i] = new QCheckBox(QString::fromLatin1(families[i]), BoxTK);
        TipoK[i]->setObjectName(QStringLiteral("TipoK(%1)").arg(i));
        connect(TipoK[i], &QCheckBox::clicked, this, [this] { FilterClicked(); });
        family->addWidget(TipoK[i]);
    }
    // The base family starts ticked, so outside ZED, with the row hidden, FillLists still passes 1
    // for it and 0 for the light family.
    TipoK[0]->setChecked(true);
    // Outside edition ZED only the base family can be listed.
    if (!S.EditionZed) {
        BoxTK->setEnabled(false);
        BoxTK->hide();
    }

    ElencoEsi = new QListWidget(this);
    ElencoEsi->setObjectName("ElencoEsi");
    ElencoEsi->setMinimumHeight(Tw(1400));
    // Lets eventFilter turn ticks with the blank bar.
    ElencoEsi->installEventFilter(this);
    connect(ElencoEsi, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { ClickEntry(ElencoEsi->row(item)); });
    NomeEsi = new QListWidget(this);
    NomeEsi->setObjectName("NomeEsi");
    // Never shown: it only keeps each entry's FILE beside the visible list.
    NomeEsi->hide();
    NomeEsi->setEnabled(false);

    Scheda = new QGroupBox(Txt(322), this);
    Scheda->setObjectName("Scheda");
    for (int i = 0; i < 9; ++i) {
        LabScheda[i] = new QLabel(Txt(kLabelText[i]), Scheda);
        LabScheda[i]->setObjectName(QStringLiteral("LabScheda(%1)").arg(i));
        Inf_Scheda[i] = new QLabel(Scheda);
        Inf_Scheda[i]->setObjectName(QStringLiteral("Inf_Scheda(%1)").arg(i));
        Inf_Scheda[i]->setTextFormat(Qt::PlainText);
        Inf_Scheda[i]->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        Inf_Scheda[i]->setMinimumWidth(Tw(3000));
    }
    Inf_Scheda[7]->setWordWrap(true);
    Inf_Scheda[7]->setMinimumHeight(Tw(600));
    Inf_Scheda[7]->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    T_E = new QLabel(Scheda);
    T_E->setObjectName("T_E");
    T_E->setTextFormat(Qt::PlainText);
    T_E->setAlignment(Qt::AlignCenter);
    // Pairs in two columns: make and model, year and engine, ECU type and
    // reducer, mixer and numberplate (ECU type beside it); the notes below.
    auto* card = new QGridLayout(Scheda);
    // Row and column of each label; its value goes one column to the right. Index 7 (notes) is
    // skipped by the loop, so its {-1, -1} is never used. For example, field 8 sits at row 3,
    // column 2, with its value in column 3.
    const int place[9][2] = {{0, 0}, {0, 2}, {1, 0}, {1, 2}, {2, 0}, {2, 2}, {3, 0}, {-1, -1}, {3, 2}};
    for (int i = 0; i < 9; ++i) {
        if (i == 7)
            continue;
        card->addWidget(LabScheda[i], place[i][0], place[i][1], Qt::AlignRight);
        card->addWidget(Inf_Scheda[i], place[i][0], place[i][1] + 1);
    }
    // The ECU type goes in column 4, right beside field 8's value.
    card->addWidget(T_E, 3, 4);
    card->addWidget(LabScheda[7], 4, 0, Qt::AlignRight | Qt::AlignTop);
    // One row, four columns (1 to 4): the notes take the card's whole width right of their label.
    card->addWidget(Inf_Scheda[7], 4, 1, 1, 4);
}

void PartialWindow::ClearCard()
{
    // Values only; the nine captions stay.
    for (QLabel* l : Inf_Scheda)
        l->clear();
    T_E->clear();
}

void PartialWindow::EmptyLists()
{
    ElencoEsi->clear();
    NomeEsi->clear();
}

void PartialWindow::FillLists(const QString& path)
{
    // The kind and the five box flags choose what is listed; the returned text is what the status
    // line shows.
    const QString result = FillArchiveLists(ElencoEsi, NomeEsi, kind_, boxValue(TipoFS[0]), boxValue(TipoFS[1]),
                                            boxValue(TipoFS[2]), boxValue(TipoK[0]), boxValue(TipoK[1]), path);
    // Every entry carries a tick of its own, turned by the window's click.
    for (int i = 0; i < ElencoEsi->count(); ++i) {
        QListWidgetItem* item = ElencoEsi->item(i);
        // Setting the flags leaves out ItemIsUserCheckable, so Qt never turns a tick itself and
        // ClickEntry stays the only place that turns it.
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        item->setCheckState(Qt::Unchecked);
    }
    SayText(result);
}

void PartialWindow::ClickEntry(int row)
{
    QListWidgetItem* item = ElencoEsi->item(row);
    // Row -1 (no current entry) or a row past the end does nothing.
    if (!item)
        return;
    // Made current first, because ElencoEsi_Click reads the current item.
    ElencoEsi->setCurrentRow(row);
    item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    ElencoEsi_Click();
}

void PartialWindow::ElencoEsi_Click()
{
    QListWidgetItem* item = ElencoEsi->currentItem();
    if (!item)
        return;
    if (item->checkState() != Qt::Checked) {
        ClearCard();
        return;
    }
    const QStringList card = StoredCard(item);
    // Kinds other than 1 and 2, or an entry with no stored card, leave the card as it was.
    if (!KindServed() || card.isEmpty())
        return;
    dao::Database& db = S.ArchiveDb;
    dao::Recordset& rs = S.ArchiveRs;
    // The entry's own row, as stored (the entry shows the make in capitals
    // and the names trimmed: cards that differ in letter case or in blanks
    // may look alike there); without it the card stays as it was.
    if (db.OpenDatabase(CardDatabase()) == Error::None && rs.Open(db, KindNames(kind_).table) == Error::None
        && SeekStoredCard(rs, card[0], card[1], card[2], StoredOccurrence(item)))
        ShowCard(rs);
    // Closed after the lookup whatever its outcome, the recordset before its database.
    rs.Close();
    db.Close();
}

void PartialWindow::ShowCard(dao::Recordset& rs)
{
    for (int i = 0; i < 9; ++i)
        Inf_Scheda[i]->setText(rs.Text(kCardFields[i]));
    // Tables without TIPOEE pass a null QVariant to EcuTypeName.
    T_E->setText(EcuTypeName(rs.HasField("TIPOEE") ? rs.Value("TIPOEE") : QVariant()));
}

std::vector<TickedEntry> PartialWindow::TickedEntries() const
{
    std::vector<TickedEntry> out;
    for (int i = 0; i < ElencoEsi->count(); ++i) {
        const QListWidgetItem* item = ElencoEsi->item(i);
        if (item->checkState() != Qt::Checked)
            continue;
        const QStringList card = StoredCard(item);
        // StoredCard holds make, model and file at 0, 1 and 2; value() gives an empty string when
        // a card is shorter.
        out.push_back({card.value(2), card.value(0), card.value(1), StoredOccurrence(item)});
    }
    return out;
}

bool PartialWindow::eventFilter(QObject* watched, QEvent* event)
{
    // The blank bar turns the tick of the current entry, as a click does.
    if (watched == ElencoEsi && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space) {
        // With no current row, -1 reaches ClickEntry and nothing changes.
        ClickEntry(ElencoEsi->currentRow());
        // Consumed, so the list does not handle the blank too.
        return true;
    }
    return TavoDialog::eventFilter(watched, event);
}
