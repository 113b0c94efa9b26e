#include "core/VehicleCard.h"

#include "core/ArchiveLists.h"
#include "core/SharedEcu.h"
#include "core/SharedProcs.h"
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
#include <QPainter>
#include <QPushButton>
#include <QStringList>
#include <QTextLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>

SHARED_STATE(SharedEcu);

namespace {

// The designed window, in twips: the list on the left, the card on the
// right, the status line and the buttons under the card.
constexpr int kMargin = 120;
constexpr int kListWidth = 3600;
constexpr int kCardWidth = 7800;
constexpr int kWindowWidth = kMargin + kListWidth + kMargin + kCardWidth + kMargin;
// The status line: what became of a save, which may take two lines of its
// own (the card that may have been stored and what to do), then the file
// it names with the cause.
constexpr int kStatusLines = 3;

// The list of cards: an entry is picked when the technician clicks it or
// moves to it with the keys. Qt makes the first entry current when the
// focus enters a list without one; that entry is not chosen, so the
// list's current entry is taken back, and the first arrow key chooses the
// first entry as it should.
class CardList final : public QListWidget {
public:
    CardList(QWidget* parent, std::function<void()> picked) : QListWidget(parent), picked_(std::move(picked))
    {
        setSelectionMode(QAbstractItemView::SingleSelection);
        connect(this, &QListWidget::itemClicked, this, [this] { picked_(); });
    }

protected:
    void focusInEvent(QFocusEvent* event) override
    {
        const bool hadCurrent = currentIndex().isValid();
        QListWidget::focusInEvent(event);
        if (!hadCurrent && currentIndex().isValid())
            selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    }
    void keyPressEvent(QKeyEvent* event) override
    {
        const int before = currentRow();
        QListWidget::keyPressEvent(event);
        if (currentRow() >= 0 && currentRow() != before)
            picked_();
    }

private:
    std::function<void()> picked_;
};

// A focus change inside the window, not the window losing or regaining the
// focus as a whole (a message box, a pop-up).
bool insideWindow(const QFocusEvent* event)
{
    return event->reason() != Qt::ActiveWindowFocusReason && event->reason() != Qt::PopupFocusReason;
}

bool isEnter(const QEvent* event)
{
    const int key = static_cast<const QKeyEvent*>(event)->key();
    return key == Qt::Key_Return || key == Qt::Key_Enter;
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

QString StoredCardValue(const QString& text, int length)
{
    const QString t = vb::Trim(text);
    return t.size() < length ? vb::FixedLength(t, length) : t;
}

void CardBoxes::Attach(QObject* filter, std::span<QLineEdit* const> boxes, std::span<const int> lengths)
{
    filter_ = filter;
    boxes_.assign(boxes.begin(), boxes.end());
    lengths_.assign(lengths.begin(), lengths.begin() + boxes_.size());
    typedIn_.assign(boxes_.size(), nullptr);
    order_.clear();
    for (size_t i = 0; i < boxes_.size(); ++i) {
        order_.push_back(int(i));
        boxes_[i]->installEventFilter(filter);
    }
}

void CardBoxes::TypeIn(int index, QWidget* widget)
{
    typedIn_[index] = widget;
    widget->installEventFilter(filter_);
}

void CardBoxes::SetOrder(std::initializer_list<int> order)
{
    order_.clear();
    for (int i : order)
        if (i >= 0 && i < int(boxes_.size()))
            order_.push_back(i);
}

void CardBoxes::Enter(int index)
{
    QLineEdit* box = boxes_[index];
    if (LockedKeepText && box->isReadOnly())
        return;
    // A bare text is left alone, with the cursor where it stands.
    const QString bare = vb::Trim(box->text());
    if (bare != box->text())
        box->setText(bare);
}

void CardBoxes::Leave(int index)
{
    QLineEdit* box = boxes_[index];
    if (LockedKeepText && box->isReadOnly())
        return;
    const QString text = UpperCase ? box->text().toUpper() : box->text();
    filling_ = true;
    box->setText(StoredCardValue(text, lengths_[index]));
    filling_ = false;
    if (Left)
        Left(index);
}

int CardBoxes::indexOf(const QObject* watched) const
{
    for (size_t i = 0; i < boxes_.size(); ++i)
        if (watched == (typedIn_[i] ? typedIn_[i] : boxes_[i]))
            return int(i);
    return -1;
}

bool CardBoxes::Filter(QObject* watched, QEvent* event)
{
    const int index = indexOf(watched);
    if (index < 0)
        return false;
    switch (event->type()) {
    case QEvent::FocusIn:
        Enter(index);
        return false;
    case QEvent::FocusOut:
        if (insideWindow(static_cast<QFocusEvent*>(event)))
            Leave(index);
        return false;
    case QEvent::KeyPress: {
        if (!isEnter(event))
            return false;
        const auto at = std::find(order_.begin(), order_.end(), index);
        QWidget* next = button_;
        if (at != order_.end() && at + 1 != order_.end())
            next = typedIn_[*(at + 1)] ? typedIn_[*(at + 1)] : boxes_[*(at + 1)];
        if (next)
            next->setFocus(Qt::TabFocusReason);
        return true;
    }
    default:
        return false;
    }
}

CardValue::CardValue(QWidget* parent, int lines) : QLabel(parent), lines_(std::max(1, lines))
{
    setTextFormat(Qt::PlainText);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
}

QSize CardValue::sizeHint() const
{
    const QMargins m = contentsMargins();
    return {fontMetrics().averageCharWidth() * 10 + m.left() + m.right(),
            fontMetrics().height() + (lines_ - 1) * fontMetrics().lineSpacing() + m.top() + m.bottom()};
}

QSize CardValue::minimumSizeHint() const
{
    return {0, sizeHint().height()};
}

QStringList CardValue::ShownLines() const
{
    QString value = text();
    while (!value.isEmpty() && value.back().isSpace())
        value.chop(1);
    value.replace(QLatin1Char('\n'), QChar::LineSeparator);
    const int width = contentsRect().width();
    const QFontMetrics fm = fontMetrics();
    QStringList shown;
    if (value.isEmpty() || width <= 0)
        return shown;

    QTextLayout layout(value, font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (int i = 0; i < lines_; ++i) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        const bool last = i == lines_ - 1;
        const int end = line.textStart() + line.textLength();
        if (last && end < value.size()) {
            // More than fits: the last line is cut with an ellipsis.
            shown << fm.elidedText(value.mid(line.textStart()).replace(QChar::LineSeparator, QLatin1Char(' ')),
                                   Qt::ElideRight, width);
            break;
        }
        QString part = value.mid(line.textStart(), line.textLength());
        while (!part.isEmpty() && (part.back().isSpace() || part.back() == QChar::LineSeparator))
            part.chop(1);
        shown << part;
    }
    layout.endLayout();
    return shown;
}

void CardValue::paintEvent(QPaintEvent* /*event*/)
{
    QPainter p(this);
    drawFrame(&p);
    p.setPen(palette().color(foregroundRole()));
    const QRect r = contentsRect();
    int y = r.top();
    for (const QString& line : ShownLines()) {
        p.drawText(QRect(r.left(), y, r.width(), fontMetrics().height()), Qt::AlignLeft | Qt::AlignVCenter, line);
        y += fontMetrics().lineSpacing();
    }
}

VehicleCardWindow::VehicleCardWindow(const char* name, int captionId, dao::Recordset& rows, CardSeek seek,
                                     QWidget* parent)
    : TavoDialog(name, parent), captionId_(captionId), rows_(&rows), seek_(seek)
{
    setModal(true);
}

void VehicleCardWindow::BuildCard(std::span<QLineEdit*> boxes)
{
    boxes_ = boxes;

    ElencoEsi = new CardList(this, [this] { ElencoEsi_Click(); });
    ElencoEsi->setObjectName("ElencoEsi");
    ElencoEsi->setFixedWidth(Tw(kListWidth));
    NomeEsi = new QListWidget(this);
    NomeEsi->setObjectName("NomeEsi");
    NomeEsi->hide();

    Scheda = new QGroupBox(this);
    Scheda->setObjectName("Scheda");
    Scheda->setFixedWidth(Tw(kCardWidth));
    Scheda->installEventFilter(this);
    cardCaption_ = Txt(captionId_);
    showCardCaption();
    auto* grid = new QGridLayout(Scheda);
    grid->setColumnStretch(1, 1);
    for (int i = 0; i < 9; ++i) {
        LabScheda[i] = new QLabel(Scheda);
        LabScheda[i]->setObjectName(QStringLiteral("LabScheda(%1)").arg(i));
        LabScheda[i]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        LabScheda[i]->setText(Txt(kVehicleCardCaption[i]));
        grid->addWidget(LabScheda[i], i, 0);
        if (i >= int(boxes_.size()))
            continue;
        boxes_[i] = new QLineEdit(Scheda);
        boxes_[i]->setObjectName(QStringLiteral("Inf_Scheda(%1)").arg(i));
        boxes_[i]->setMaxLength(kVehicleCardLength[i]);
        ShowTextFromStart(boxes_[i]);
        grid->addWidget(boxes_[i], i, 1);
    }
    cardBoxes_.Attach(this, boxes_, kVehicleCardLength);
    // The numberplate before the notes.
    cardBoxes_.SetOrder({0, 1, 2, 3, 4, 5, 6, 8, 7});
    cardBoxes_.Left = [this](int index) {
        if (index <= 1 && captionFollowsBoxes_)
            SetCardCaption(boxes_[0]->text(), boxes_[1]->text());
    };
    for (int i : {0, 1})
        connect(boxes_[i], &QLineEdit::textChanged, this, [this] {
            if (listRefresh_ && !cardBoxes_.Filling())
                ListSearch();
        });
    T_E = AddCardValue("T_E", 9);
}

QGridLayout* VehicleCardWindow::CardGrid() const
{
    return static_cast<QGridLayout*>(Scheda->layout());
}

CardValue* VehicleCardWindow::AddCardValue(const QString& objectName, int row, int lines)
{
    auto* value = new CardValue(Scheda, lines);
    value->setObjectName(objectName);
    CardGrid()->addWidget(value, row, 1, lines > 1 ? Qt::AlignTop : Qt::Alignment());
    if (lines > 1)
        CardGrid()->setAlignment(LabScheda[row], Qt::AlignRight | Qt::AlignTop);
    return value;
}

QPushButton* VehicleCardWindow::BuildButtons(const char* name, std::function<void()> click)
{
    action_ = KeyButton(name, Qt::Key_F1, "F1", std::move(click));
    Esci = KeyButton("Esci", Qt::Key_Escape, "ESC", [this] { Esci_Click(); });
    SetButtonFaces(Esci, 103, 104);
    cardBoxes_.SetButton(action_);

    auto* buttons = new QHBoxLayout();
    buttons->addStretch();
    buttons->addWidget(action_);
    buttons->addWidget(Esci);
    auto* right = new QVBoxLayout();
    right->addWidget(Scheda);
    right->addStretch();
    if (Segnalazione) {
        // As tall as the label lays out its lines: a little more than
        // their rounded line spacing.
        const QString lines = QStringList(kStatusLines, QStringLiteral("X")).join(u'\n');
        Segnalazione->setFixedHeight(
            Segnalazione->fontMetrics().boundingRect(QRect(0, 0, 1000, 1000), Qt::TextWordWrap, lines).height());
        Segnalazione->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        right->addWidget(Segnalazione);
    }
    right->addLayout(buttons);
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(Tw(kMargin), Tw(kMargin), Tw(kMargin), Tw(kMargin));
    outer->setSpacing(Tw(kMargin));
    outer->addWidget(ElencoEsi);
    outer->addLayout(right);
    // The card's rows decide the height; nothing the card shows changes it.
    setFixedSize(Tw(kWindowWidth), outer->sizeHint().height());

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
    cardCaption_ = Txt(captionId_) + " - " + vb::Trim(make) + " " + vb::Trim(model) + " ";
    showCardCaption();
}

void VehicleCardWindow::showCardCaption()
{
    // The frame's title runs from a little inside its left edge to a
    // little inside its right edge.
    const int room = Scheda->width() - 2 * Scheda->fontMetrics().averageCharWidth() - 8;
    const QFontMetrics fm = Scheda->fontMetrics();
    Scheda->setTitle(fm.horizontalAdvance(cardCaption_) <= room ? cardCaption_
                                                                 : fm.elidedText(cardCaption_, Qt::ElideRight, room));
}

void VehicleCardWindow::ElencoEsi_Click()
{
    const int row = ElencoEsi->currentRow();
    if (row < 0 || row >= NomeEsi->count())
        return;
    const QStringList card = ListedCard(ElencoEsi->item(row));
    dao::Recordset& rs = *rows_;
    const ListPause pause(listRefresh_);
    // The entry's own card among the cards of its FILE: the entry shows the
    // make in capitals, and cards that differ only in letter case may look
    // alike there.
    if (card.size() == 2 && rs.IsOpen() && seek_(rs, card[0], card[1], NomeEsi->item(row)->text()))
        ShowCard(rs);
}

void VehicleCardWindow::ShowCard(dao::Recordset& rs)
{
    for (size_t i = 0; i < boxes_.size(); ++i)
        boxes_[i]->setText(rs.Text(kVehicleCardColumn[i]));
    T_E->setText(EcuTypeName(rs.Value("TIPOEE")));
    SetCardCaption(boxes_[0]->text(), boxes_[1]->text());
}

void VehicleCardWindow::Esci_Click()
{
    UnloadWindow(this);
}

bool VehicleCardWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == Scheda && event->type() == QEvent::Resize)
        showCardCaption();
    return cardBoxes_.Filter(watched, event) || TavoDialog::eventFilter(watched, event);
}
