#include "core/VehicleCard.h"

#include "core/ArchiveLists.h"
#include "core/Shared.h"
#include "core/Vb.h"
#include "core/Widgets.h"
#include "core/Windows.h"
#include "platform/Dao.h"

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

constexpr int kBoxLength[9] = {50, 50, 4, 25, 50, 50, 50, 300, 10};
constexpr int kBoxCaption[9] = {302, 303, 304, 305, 306, 307, 308, 309, 329};
// Where Enter moves the focus from each box; a box the window does not have
// stands for its own button.
constexpr int kNextBox[9] = {1, 2, 3, 4, 5, 6, 8, 9, 7};

// A focus change inside the window, not the window losing or regaining the
// focus as a whole (a message box, a pop-up).
bool insideWindow(const QFocusEvent* event)
{
    return event->reason() != Qt::ActiveWindowFocusReason && event->reason() != Qt::PopupFocusReason;
}

// The list stops following the boxes while the window itself sets their
// texts, and follows them again after.
class ListPause {
public:
    explicit ListPause(bool& refresh) : refresh_(refresh), was_(refresh) { refresh_ = false; }
    ~ListPause() { refresh_ = was_; }
    ListPause(const ListPause&) = delete;
    ListPause& operator=(const ListPause&) = delete;

private:
    bool& refresh_;
    bool was_;
};

} // namespace

VehicleCardWindow::VehicleCardWindow(const char* name, int captionId, dao::Recordset& rows, QWidget* parent)
    : TavoDialog(name, parent), captionId_(captionId), rows_(&rows)
{
    setModal(true);
}

void VehicleCardWindow::BuildCard(std::span<QLineEdit*> boxes)
{
    boxes_ = boxes;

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
    Scheda->setTitle(Txt(captionId_));
    auto* grid = new QGridLayout(Scheda);
    for (int i = 0; i < 9; ++i) {
        LabScheda[i] = new QLabel(Scheda);
        LabScheda[i]->setObjectName(QStringLiteral("LabScheda(%1)").arg(i));
        LabScheda[i]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        LabScheda[i]->setText(Txt(kBoxCaption[i]));
        grid->addWidget(LabScheda[i], i, 0);
        if (i >= int(boxes_.size()))
            continue;
        boxes_[i] = new QLineEdit(Scheda);
        boxes_[i]->setObjectName(QStringLiteral("Inf_Scheda(%1)").arg(i));
        boxes_[i]->setMaxLength(kBoxLength[i]);
        boxes_[i]->installEventFilter(this);
        grid->addWidget(boxes_[i], i, 1);
    }
    for (int i : {0, 1})
        connect(boxes_[i], &QLineEdit::textChanged, this, [this] {
            if (listRefresh_)
                ListSearch();
        });
    T_E = new QLabel(Scheda);
    T_E->setObjectName("T_E");
    T_E->setTextFormat(Qt::PlainText);
    grid->addWidget(T_E, 9, 1);
}

QGridLayout* VehicleCardWindow::CardGrid() const
{
    return static_cast<QGridLayout*>(Scheda->layout());
}

QPushButton* VehicleCardWindow::BuildButtons(const char* name, std::function<void()> click)
{
    action_ = KeyButton(name, Qt::Key_F1, "F1", std::move(click));
    Esci = KeyButton("Esci", Qt::Key_Escape, "ESC", [this] { Esci_Click(); });
    SetButtonFaces(Esci, 103, 104);

    auto* buttons = new QHBoxLayout();
    buttons->addStretch();
    buttons->addWidget(action_);
    buttons->addWidget(Esci);
    auto* right = new QVBoxLayout();
    right->addWidget(Scheda);
    if (Segnalazione)
        right->addWidget(Segnalazione);
    right->addLayout(buttons);
    auto* outer = new QHBoxLayout(this);
    outer->addWidget(ElencoEsi, 1);
    outer->addLayout(right, 2);

    for (size_t i = 0; i + 1 < boxes_.size(); ++i)
        setTabOrder(boxes_[i], boxes_[i + 1]);
    setTabOrder(boxes_.back(), action_);
    setTabOrder(action_, Esci);
    setTabOrder(Esci, ElencoEsi);
    return action_;
}

void VehicleCardWindow::StartList()
{
    listRefresh_ = true;
    ListSearch();
}

void VehicleCardWindow::ListSearch()
{
    ListCardsByName(*rows_, ElencoEsi, NomeEsi, boxes_[0]->text(), boxes_[1]->text(), S.EcuFamily, S.EcuVariant);
}

void VehicleCardWindow::SetCardCaption(const QString& make, const QString& model)
{
    Scheda->setTitle(Txt(captionId_) + " - " + vb::Trim(make) + " " + vb::Trim(model) + " ");
}

void VehicleCardWindow::ElencoEsi_Click()
{
    const int row = ElencoEsi->currentRow();
    if (row < 0 || row >= NomeEsi->count())
        return;
    const QString entry = ElencoEsi->item(row)->text().toUpper();
    dao::Recordset& rs = *rows_;
    const ListPause pause(listRefresh_);
    // The entry's row among the rows of its FILE: the one of its make and
    // model.
    if (rs.IsOpen() && rs.SetIndex("PER_FILE") == dao::Error::None
        && rs.Seek(dao::SeekOp::Equal, {vb::Trim(NomeEsi->item(row)->text())}) == dao::Error::None
        && !rs.NoMatch()) {
        for (; !rs.Eof(); rs.MoveNext()) {
            if ((vb::Trim(rs.Text("MARCA")) + " " + vb::Trim(rs.Text("MODELLO"))).toUpper() != entry)
                continue;
            ShowCard(rs);
            break;
        }
    }
}

void VehicleCardWindow::ShowCard(dao::Recordset& rs)
{
    for (size_t i = 0; i < boxes_.size(); ++i)
        boxes_[i]->setText(rs.Text(kVehicleCardColumn[i]));
    T_E->setText(EcuTypeName(rs.Value("TIPOEE")));
    SetCardCaption(boxes_[0]->text(), boxes_[1]->text());
}

void VehicleCardWindow::EnterBox(int index)
{
    boxes_[index]->setText(vb::Trim(boxes_[index]->text()));
}

void VehicleCardWindow::LeaveBox(int index)
{
    {
        const ListPause pause(listRefresh_);
        boxes_[index]->setText(vb::FixedLength(vb::Trim(boxes_[index]->text()), kBoxLength[index]));
    }
    if (index <= 1 && captionFollowsBoxes_)
        SetCardCaption(boxes_[0]->text(), boxes_[1]->text());
}

void VehicleCardWindow::Esci_Click()
{
    UnloadWindow(this);
}

int VehicleCardWindow::boxIndex(QObject* watched) const
{
    for (size_t i = 0; i < boxes_.size(); ++i)
        if (watched == boxes_[i])
            return int(i);
    return -1;
}

bool VehicleCardWindow::eventFilter(QObject* watched, QEvent* event)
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
        if (next < int(boxes_.size()))
            boxes_[next]->setFocus(Qt::TabFocusReason);
        else
            action_->setFocus(Qt::TabFocusReason);
        return true;
    }
    default:
        return false;
    }
}
