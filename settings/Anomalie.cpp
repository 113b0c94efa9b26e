#include "settings/Anomalie.h"

#include "core/Commands.h"
#include "core/Look.h"
#include "core/PendingCodes.h"
#include "core/Settlement.h"
#include "core/Replies.h"
#include "core/SharedProcs.h"
#include "core/Widgets.h"
#include "core/Windows.h"
#include "settings/CalibrationPanels.h"

#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>

#include <vector>

namespace {
constexpr int kFaults = 5;
constexpr int kListRows = 8;
const QColor kFixedGrey(192, 192, 192);
constexpr int kClearedText = 933;
constexpr int kNotClearedText = 934;
constexpr int kDeletedText = 345;
// The list shows "?": how to read the faults (the list reads them as it
// opens).
constexpr int kFaultsNotReadText = 982;
// The face of the clear button, which the notice's advice names.
constexpr int kClearFace = 105;

// The faults of the five bytes, by their index (0..4).
std::vector<int> faultsIn(const QByteArray& payload)
{
    std::vector<int> faults;
    for (int k = 0; k < kFaults; ++k) {
        bool ok = false;
        const int value = payload.mid(2 * k, 2).toInt(&ok, 16);
        // Only FF means no fault; a pair that does not read as a byte is a fault.
        if (!(ok && value == 0xFF))
            faults.push_back(k);
    }
    return faults;
}

QTableWidgetItem* fixedCell(const QString& text)
{
    auto* item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsEnabled);
    item->setBackground(kFixedGrey);
    // Black on its grey in every state: the disabled list's green would
    // not read on it.
    item->setForeground(look::Black);
    item->setTextAlignment(Qt::AlignHCenter | Qt::AlignTop);
    return item;
}

QTableWidgetItem* listCell(const QString& text = QString())
{
    auto* item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    item->setTextAlignment(Qt::AlignLeft | Qt::AlignTop);
    return item;
}

void faultReadReply(const QByteArray& frame)
{
    // The data time-out stays off: the next live frame decoded while
    // nothing is pending switches it on.
    EndOperation(false);
    if (Anomalie* w = FindWindow<Anomalie>()) {
        w->setEnabled(true);
        w->ShowFaults(ReplyPayload(frame));
    }
}

void faultClearReply(const QByteArray& frame)
{
    EndOperation(true);
    Anomalie* w = FindWindow<Anomalie>();
    if (!w)
        return;
    if (IsGoodAck(frame)) {
        w->ClearRows();
        w->Say(kDeletedText);
    } else {
        w->Say(346);
    }
    w->setEnabled(true);
}

// A clear put in doubt, read back: the list shows the faults the ECU holds,
// or "?" when they could not be read; faults still held are cleared by
// pressing Clear again, as the notice advises. The status line says the
// settlement's outcome only while it still belongs to this clear, and only
// when there is something to say: a clear found done ends as one the ECU
// acknowledged.
QString settleFaultClear(const Settlement& settlement)
{
    if (settlement.writes.empty())
        return {};
    const WriteReadBack& write = settlement.writes.back();
    Anomalie* w = FindWindow<Anomalie>();
    const bool onShow = w && !WindowGoing(w);
    const QStringList faults = write.Known() ? FaultNames(*write.held) : QStringList();
    if (onShow && !write.Known()) {
        w->ShowFaultsUnknown();
    } else if (onShow) {
        w->ClearRows();
        w->ShowFaults(*write.held);
    }
    if (onShow && settlement.latest) {
        switch (settlement.Outcome()) {
        case SettleOutcome::NotRead: w->Say(kFaultsNotReadText); break;
        case SettleOutcome::NotAllWritten:
        case SettleOutcome::Differs: w->Say(kNotClearedText); break;
        case SettleOutcome::Done: w->Say(kDeletedText); break;
        case SettleOutcome::AsTold: break;
        }
    }
    if (!write.Known())
        return Txt(kFaultsNotReadText);
    QStringList lines = QStringList{Txt(faults.isEmpty() ? kClearedText : kNotClearedText)} + faults;
    if (const QString advice = AdviceLine(settlement, Again::Press, kClearFace); !advice.isEmpty())
        lines << advice;
    return lines.join(u'\n');
}
} // namespace

QStringList FaultNames(const QByteArray& payload)
{
    QStringList names;
    for (int k : faultsIn(payload))
        names << Txt(347 + k);
    return names;
}

Anomalie::Anomalie(QWidget* parent) : TavoDialog(Name, parent)
{
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    SetCloseBox(CloseBox::Never);
    setModal(true);
    setFixedSize(Tw(6270), Tw(5640));
    setAutoFillBackground(true);
    QPalette back = palette();
    back.setColor(QPalette::Window, Qt::white);
    setPalette(back);

    // The grid: a fixed header row and a fixed (grey) first column.
    ElencoAnomalie = new QTableWidget(1 + kListRows, 2, this);
    ElencoAnomalie->setObjectName("ElencoAnomalie");
    ElencoAnomalie->horizontalHeader()->setVisible(false);
    ElencoAnomalie->verticalHeader()->setVisible(false);
    ElencoAnomalie->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ElencoAnomalie->setWordWrap(true);
    ElencoAnomalie->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ElencoAnomalie->setColumnWidth(0, Tw(2000));
    ElencoAnomalie->horizontalHeader()->setStretchLastSection(true);
    for (int r = 1; r <= kListRows; ++r)
        ElencoAnomalie->setRowHeight(r, Tw(480));
    const int headerHeight = ElencoAnomalie->rowHeight(0);
    ElencoAnomalie->setGeometry(Tw(120), Tw(120), Tw(6015), headerHeight + Tw(38 + kListRows * 480));
    ElencoAnomalie->setItem(0, 0, fixedCell(Txt(363)));
    ElencoAnomalie->setItem(0, 1, fixedCell(Txt(364)));
    for (int r = 1; r <= kListRows; ++r) {
        ElencoAnomalie->setItem(r, 0, fixedCell(QString()));
        ElencoAnomalie->setItem(r, 1, listCell());
    }
    ElencoAnomalie->setCurrentCell(-1, -1);

    CreateStatusLabel();
    Place(Segnalazione, 120, 4560, 6015, 375);
    QFont bold = Segnalazione->font();
    bold.setBold(true);
    Segnalazione->setFont(bold);
    Segnalazione->setAutoFillBackground(true);
    QPalette pal = Segnalazione->palette();
    pal.setColor(QPalette::Window, Qt::white);
    Segnalazione->setPalette(pal);

    Cancella = new QPushButton(this);
    Cancella->setObjectName("Cancella");
    Cancella->setToolTip(QStringLiteral("F2"));
    SetButtonFaces(Cancella, 105, 106);
    Place(Cancella, 1800, 5160, 1095, 375);
    Esci = new QPushButton(this);
    Esci->setObjectName("Esci");
    Esci->setToolTip(QStringLiteral("ESC"));
    SetButtonFaces(Esci, 103, 104);
    Place(Esci, 3360, 5160, 1095, 375);
    for (QPushButton* b : {Cancella, Esci})
        b->setAutoDefault(false);
    connect(Cancella, &QPushButton::clicked, this, [this] { Cancella_Click(); });
    connect(Esci, &QPushButton::clicked, this, [this] { Esci_Click(); });
    MapKey(Qt::Key_F2, Cancella);
    MapKey(Qt::Key_Escape, Esci);

    setEnabled(false);
    StartOperation(PendFaultRead, CommandFrame('L', 240, kFaults));
}

void Anomalie::ShowFaults(const QByteArray& payload)
{
    shown_ = payload;
    int row = 0;
    for (int k : faultsIn(payload)) {
        ++row;
        ElencoAnomalie->item(row, 0)->setText(Txt(347 + k));
        ElencoAnomalie->item(row, 1)->setText(Txt(355 + k));
    }
}

void Anomalie::ShowFaultsUnknown()
{
    ClearRows();
    ElencoAnomalie->item(1, 0)->setText(QStringLiteral("?"));
}

void Anomalie::ClearRows()
{
    for (int r = 1; r < ElencoAnomalie->rowCount(); ++r)
        for (int c = 0; c < ElencoAnomalie->columnCount(); ++c)
            ElencoAnomalie->item(r, c)->setText(QString());
}

void Anomalie::Cancella_Click()
{
    // No confirmation: the five bytes are written FF at once.
    setEnabled(false);
    StartOperation(PendFaultClear, CommandFrame('I', 240, kFaults, QByteArray(2 * kFaults, 'F')));
}

void Anomalie::Esci_Click()
{
    UnloadWindow(this);
}

void OpenFaultList(const QString& caption)
{
    OpenModal(new Anomalie(), caption);
}

void RegisterFaultListCases()
{
    RegisterFinalReply(PendFaultRead, 'l', faultReadReply);
    RegisterFinalReply(PendFaultClear, 'i', faultClearReply);
    // A clear found done is said as the list says it: the ECU holds none.
    RegisterSettleCase(PendFaultClear, settleFaultClear, {.asWrittenText = kClearedText});
}
