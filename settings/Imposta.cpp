#include "settings/Imposta.h"

#include "core/Commands.h"
#include "core/Look.h"
#include "core/Messaggio.h"
#include "core/PageChecks.h"
#include "core/ParamPage.h"
#include "core/PendingCodes.h"
#include "core/Settlement.h"
#include "core/Replies.h"
#include "core/Sequence.h"
#include "core/SharedApp.h"
#include "core/SharedEcu.h"
#include "core/SharedLive.h"
#include "core/SharedLink.h"
#include "core/SharedProcs.h"
#include "core/Vb.h"
#include "core/Widgets.h"
#include "core/Windows.h"
#include "platform/System.h"

#include <QComboBox>
#include <QFocusEvent>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>

// Which control shows which record: the records of each page in order,
// each with the control that shows it and how it is edited.
struct SettingsControl {
    EditRow edit;
    int page;
    int record;
    int listBase; // a list's value is its index + listBase
    int caption;  // the text of its caption, which names it to the technician
};
SHARED_STATE(SharedApp, SharedEcu, SharedLink, SharedLive);

namespace {

constexpr int kTankPage = 3;
// A value shown as "?" after a read-back that failed: how to read it (the
// window has no read of its own).
constexpr int kUnknownValueText = 939;

// Enter moves through a page's boxes to the store button; on the tank page
// from empty and full down the levels from the top.
constexpr SettingsControl kRecordControls[] = {
    {{"ValCom", 0, "ValCom(1)", ".-"}, 0, 0, 0, 424},
    {{"ValCom", 1, "ValCom(2)", ".-"}, 0, 1, 0, 425},
    {{"ValCom", 2, "ValCom(3)", ".-"}, 0, 2, 0, 426},
    {{"ValCom", 3, "ValCom(4)", ".-"}, 0, 3, 0, 427},
    {{"ValCom", 4, "Applica(0)", ".-"}, 0, 4, 0, 428},
    // Towards a choice that is not offered Enter goes to the store.
    {{"TipoTPS", -1, "Adatta|Applica(0)"}, 1, 0, 0, 431},
    {{"Adatta", -1, "MemorTPS|Applica(0)", "", NoMark}, 1, 1, 48, 432}, // the self-adapting T.P.S. is not marked
    {{"ConfR", -1, "Applica(0)"}, 2, 0, 0, 437},
    {{"ValEMU", 1, "Applica(0)", ".-"}, 2, 1, 0, 438},
    {{"ValSerb", 0, "ValSerb(1)"}, kTankPage, 0, 0, 439},
    {{"ValSerb", 1, "ValSerb(6)"}, kTankPage, 1, 0, 440},
    {{"ValSerb", 2, "Applica(0)"}, kTankPage, 2, 0, 445},
    {{"ValSerb", 3, "ValSerb(2)"}, kTankPage, 3, 0, 444},
    {{"ValSerb", 4, "ValSerb(3)"}, kTankPage, 4, 0, 443},
    {{"ValSerb", 5, "ValSerb(4)"}, kTankPage, 5, 0, 442},
    {{"ValSerb", 6, "ValSerb(5)"}, kTankPage, 6, 0, 441},
    {{"ValRCO", 0, "Applica(0)"}, 4, 0, 0, 646},
    {{"ValInibiz", 0, "ValInibiz(1)"}, 5, 0, 0, 650},
    {{"ValInibiz", 1, "Applica(0)"}, 5, 1, 0, 651},
};

// The entries of a list record (empty for a box): the T.P.S. type, the
// self-adapting T.P.S. and the relay configuration.
QStringList listEntries(int page, int k)
{
    if (page == 1 && k == 0)
        return {Txt(433), Txt(434)};
    if (page == 1 && k == 1)
        return {Txt(435), Txt(436), Txt(509)};
    if (page == 2 && k == 0)
        return {QStringLiteral("NP"), QStringLiteral("NC1/NC2")};
    return {};
}

QString nameOf(const SettingsControl& c)
{
    return ControlName(c.edit.name, c.edit.index);
}

// The control of record `k` of `page`, or nullptr when the page has no
// such record.
const SettingsControl* recordControlOf(int page, int k)
{
    for (const SettingsControl& c : kRecordControls)
        if (c.page == page && c.record == k)
            return &c;
    return nullptr;
}

// The tank page (twips, from the page's top left): the fields from top to
// bottom (empty, full, extrafull, level 3, level 2, level 1, low fuel) with
// their captions at their left, bottom-aligned (the two upper ones on two
// lines), the two acquisitions above empty and full, the level bar with its
// end lamps. The bar is a 2-twip line drawn one pixel wide.
constexpr LayoutRow kTankLayout[] = {
    {"Acquisisci", 0, 2200, 200, 1100, 360, 446},
    {"LabMP", 12, 60, 420, 2080, 480, 439},
    {"ValSerb", 0, 2200, 600, 1100, 300, 0},
    {"Acquisisci", 1, 2200, 980, 1100, 360, 447},
    {"LabMP", 13, 60, 1200, 2080, 480, 440},
    {"ValSerb", 1, 2200, 1380, 1100, 300, 0},
    {"LabMP", 14, 60, 2040, 2080, 300, 441},
    {"ValSerb", 6, 2200, 2040, 1100, 300, 0},
    {"LabMP", 15, 60, 2400, 2080, 300, 442},
    {"ValSerb", 5, 2200, 2400, 1100, 300, 0},
    {"LabMP", 16, 60, 2760, 2080, 300, 443},
    {"ValSerb", 4, 2200, 2760, 1100, 300, 0},
    {"LabMP", 17, 60, 3120, 2080, 300, 444},
    {"ValSerb", 3, 2200, 3120, 1100, 300, 0},
    {"LabMP", 18, 60, 3480, 2080, 300, 445},
    {"ValSerb", 2, 2200, 3480, 1100, 300, 0},
    {"BarraS", -1, 3720, 2040, 15, 1965, 0},
    {"CirS", 0, 3660, 4005, 135, 135, 0},
    {"CirS", 1, 3660, 1905, 135, 135, 0},
};

// The legend at the right of the bar: lamps by level, a fixed picture.
constexpr int kLampSize = 135;
constexpr int legendX(int j)
{
    return 4200 + j * 180;
}
constexpr LayoutRow kTankLegend[] = {
    {"LedMax", 0, legendX(0), 2040, kLampSize, kLampSize, 0},
    {"LedMax", 1, legendX(1), 2040, kLampSize, kLampSize, 0},
    {"LedMax", 2, legendX(2), 2040, kLampSize, kLampSize, 0},
    {"LedMax", 3, legendX(3), 2040, kLampSize, kLampSize, 0},
    {"LedLive", 0, legendX(0), 2400, kLampSize, kLampSize, 0},
    {"LedLive", 1, legendX(1), 2400, kLampSize, kLampSize, 0},
    {"LedLive", 2, legendX(2), 2400, kLampSize, kLampSize, 0},
    {"LedLive", 3, legendX(3), 2400, kLampSize, kLampSize, 0},
    {"LedLiv3", 0, legendX(0), 2760, kLampSize, kLampSize, 0},
    {"LedLiv3", 1, legendX(1), 2760, kLampSize, kLampSize, 0},
    {"LedLiv3", 2, legendX(2), 2760, kLampSize, kLampSize, 0},
    {"LedLiv2", 0, legendX(0), 3120, kLampSize, kLampSize, 0},
    {"LedLiv2", 1, legendX(1), 3120, kLampSize, kLampSize, 0},
    {"LedLiv1", -1, legendX(0), 3480, kLampSize, kLampSize, 0},
    {"LedRis", -1, legendX(0), 3840, kLampSize, kLampSize, 0},
};

// The other pages are laid out by a grid: each control in its cell, with
// its caption; the captions of the first column stand at the right.
struct GridCell {
    const char* name;
    int index;
    int row, column;
    int captionId;
};
constexpr GridCell kSwitchoverGrid[] = {
    {"LabMP", 0, 0, 0, 424}, {"ValCom", 0, 0, 1, 0},
    {"LabMP", 1, 1, 0, 425}, {"ValCom", 1, 1, 1, 0},
    {"LabMP", 2, 2, 0, 426}, {"ValCom", 2, 2, 1, 0}, {"LabMP", 5, 2, 2, 429},
    {"LabMP", 3, 3, 0, 427}, {"ValCom", 3, 3, 1, 0}, {"LabMP", 6, 3, 2, 430},
    {"LabMP", 4, 4, 0, 428}, {"ValCom", 4, 4, 1, 0}, {"LabMP", 7, 4, 2, 430},
};
constexpr GridCell kTpsGrid[] = {
    {"LabMP", 8, 0, 0, 431}, {"TipoTPS", -1, 0, 1, 0},
    {"LabMP", 9, 1, 0, 432}, {"Adatta", -1, 1, 1, 0},
};
constexpr GridCell kLambdaGrid[] = {
    {"LabMP", 10, 0, 0, 437}, {"ConfR", -1, 0, 1, 0},
    {"LabMP", 11, 1, 0, 438}, {"ValEMU", 1, 1, 1, 0},
};
constexpr GridCell kReentryGrid[] = {
    {"LabMP", 26, 0, 0, 646}, {"ValRCO", 0, 0, 1, 0},
};
constexpr GridCell kInhibitGrid[] = {
    {"LabMP", 19, 0, 0, 650}, {"ValInibiz", 0, 0, 1, 0},
    {"LabMP", 20, 1, 0, 651}, {"ValInibiz", 1, 1, 1, 0},
};

QGridLayout* layOutGrid(QWidget* page, std::span<const GridCell> cells)
{
    auto* grid = new QGridLayout(page);
    const ControlBinder controls(page);
    for (const GridCell& c : cells) {
        QWidget* w = controls.Control(ControlName(c.name, c.index));
        if (auto* label = qobject_cast<QLabel*>(w); label && c.captionId > 0)
            label->setText(Txt(c.captionId));
        grid->addWidget(w, c.row, c.column, c.column == 0 ? Qt::AlignRight | Qt::AlignVCenter : Qt::Alignment());
    }
    return grid;
}

// Where the level markers stand across the bar (their height is set by
// the level they show).
constexpr double kMarkerRightX = 3735, kMarkerLeftX = 3480;
constexpr double kFieldWidth = 1100;

QString plainNumber(double v)
{
    if (v == double(int64_t(v)))
        return QString::number(int64_t(v));
    return QString::number(v, 'g', 15);
}

bool editionWithTpsBox()
{
    return S.EditionZed || S.EditionOem;
}

bool tpsVariant()
{
    return S.EcuVariant == 1 || S.EcuVariant == 2;
}

} // namespace

// ---------------------------------------------------------------- bar and markers

LevelBar::LevelBar(QWidget* parent) : QWidget(parent)
{
    setObjectName("BarraS");
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void LevelBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
}

LevelMarker::LevelMarker(QWidget* parent, double left, bool pointsLeft)
    : QWidget(parent), left_(left), pointsLeft_(pointsLeft)
{
    setCursor(Qt::SizeVerCursor);
    SetTop(3780);
}

void LevelMarker::SetTop(double twips)
{
    top_ = twips;
    Place(this, left_, top_, kMarkerHeight, kMarkerHeight);
}

void LevelMarker::paintEvent(QPaintEvent*)
{
    // A small pointer towards the bar.
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(isEnabled() ? QColor(0, 0, 160) : QColor(128, 128, 128));
    p.setPen(Qt::black);
    const double w = width() - 1, h = height() - 1;
    QPolygonF arrow;
    if (pointsLeft_)
        arrow << QPointF(0, h / 2) << QPointF(w, 0) << QPointF(w, h);
    else
        arrow << QPointF(w, h / 2) << QPointF(0, 0) << QPointF(0, h);
    p.drawPolygon(arrow);
}

void LevelMarker::mouseMoveEvent(QMouseEvent* event)
{
    emit MouseMove(event->buttons(), ToTwips(int(event->position().x())), ToTwips(int(event->position().y())));
}

void LevelMarker::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    emit Pressed(event->button());
}

// ---------------------------------------------------------------- window

Imposta::Imposta(QWidget* parent) : TavoDialog(Name, parent)
{
    setModal(true);
    SetCloseBox(CloseBox::Never);
    readOnly_ = S.EcuVariant == 2 || S.EditionLuma;
    const int page = S.TuningPage;

    // Buttons outside the pages, built disabled until the read ends.
    auto button = [this](const QString& name, int face, int disabledFace, const char* tip) {
        auto* b = new QPushButton(this);
        b->setObjectName(name);
        SetButtonFaces(b, face, disabledFace);
        b->setToolTip(QString::fromLatin1(tip));
        b->setAutoDefault(false); // Enter belongs to the fields
        b->setEnabled(false);
        return b;
    };
    Applica[0] = button("Applica(0)", 117, 118, "F1");
    Applica[1] = button("Applica(1)", 109, 110, "F2");
    InMemor = button("InMemor", 111, 112, "F5");
    Esci = button("Esci", 103, 104, "ESC");
    connect(Applica[0], &QPushButton::clicked, this, [this] { Applica_Click(0); });
    connect(Applica[1], &QPushButton::clicked, this, [this] { Applica_Click(1); });
    connect(InMemor, &QPushButton::clicked, this, [this] { InMemor_Click(); });
    connect(Esci, &QPushButton::clicked, this, [this] { Esci_Click(); });
    // The keys act only on an enabled button, and the focused control still
    // receives them.
    MapKey(Qt::Key_F1, Applica[0], true);
    MapKey(Qt::Key_F2, Applica[1], true);
    MapKey(Qt::Key_F5, InMemor, true);
    MapKey(Qt::Key_Escape, Esci, true);

    CreateStatusLabel();

    TimerTPS = new QTimer(this);
    TimerTPS->setObjectName("TimerTPS");
    TimerTPS->setInterval(250);
    connect(TimerTPS, &QTimer::timeout, this, [this] { TimerTPS_Timer(); });
    Lampeggio = new QTimer(this);
    Lampeggio->setObjectName("Lampeggio");
    Lampeggio->setInterval(500);

    for (int p = 0; p < kSettingsPages; ++p) {
        MP1[p] = new QFrame(this);
        MP1[p]->setObjectName(ControlName("MP1", p));
        MP1[p]->setFrameShape(QFrame::StyledPanel);
        MP1[p]->setVisible(false);
    }
    auto label = [this](int i, QWidget* parent) {
        auto* l = new QLabel(parent);
        l->setObjectName(ControlName("LabMP", i));
        l->setTextFormat(Qt::PlainText);
        LabMP[i] = l;
        return l;
    };
    for (int i = 0; i <= 7; ++i)
        label(i, MP1[0]);
    for (int i : {8, 9, 21})
        label(i, MP1[1]);
    for (int i : {10, 11})
        label(i, MP1[2]);
    for (int i = 12; i <= 18; ++i)
        label(i, MP1[3]);
    label(26, MP1[4]);
    for (int i : {19, 20})
        label(i, MP1[5]);

    buildPage0();
    buildPage1();
    buildPage2();
    buildPage3();
    buildPage4();
    buildPage5();
    bindEditing();

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    for (QPushButton* b : {Applica[0], Applica[1], InMemor, Esci})
        buttons->addWidget(b);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    for (QFrame* f : MP1)
        layout->addWidget(f);
    layout->addWidget(Segnalazione);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // The page and its read.
    if (page < 0 || page >= kSettingsPages)
        return;
    MP1[page]->setVisible(true);
    const QByteArray frames = SettingsReadQueue(S.EcuParams, page, page == 1 && tpsBox_);
    if (frames.isEmpty())
        return;
    MP1[page]->setEnabled(false);
    setBusy(true);
    StartOperation(PendSetLoad, frames, true);
}

// A value box of the settings pages: all of one width.
QLineEdit* Imposta::field(QWidget* parent, const QString& name)
{
    QLineEdit* f = NewValueBox(parent, name);
    f->setFixedWidth(Tw(kFieldWidth));
    return f;
}

// Page 0: fuel switchover.
void Imposta::buildPage0()
{
    auto& recs = S.EcuParams.SwitchoverVars;
    for (int k = 0; k < 5; ++k) {
        ValCom[k] = field(MP1[0], ControlName("ValCom", k));
        ValCom[k]->setToolTip(plainNumber(recs[k].MinValue) + " - " + plainNumber(recs[k].MaxValue));
        if (readOnly_)
            look::LockReadOnly(ValCom[k]);
    }
    layOutGrid(MP1[0], kSwitchoverGrid);
}

// Page 1: T.P.S. type, self-adapting T.P.S. and the T.P.S. minimum.
void Imposta::buildPage1()
{
    TipoTPS = NewValueList(MP1[1], "TipoTPS");
    TipoTPS->addItems(listEntries(1, 0));
    TipoTPS->setCurrentIndex(-1);
    Adatta = NewValueList(MP1[1], "Adatta");
    Adatta->addItems(listEntries(1, 1));
    Adatta->setCurrentIndex(-1);
    if (!S.EcuIdPresent)
        Adatta->setEnabled(false);
    if (readOnly_) {
        look::LockReadOnly(TipoTPS);
        look::LockReadOnly(Adatta);
    }
    QGridLayout* grid = layOutGrid(MP1[1], kTpsGrid);

    BoxTPS = new QGroupBox(MP1[1]);
    BoxTPS->setObjectName("BoxTPS");
    LabMP[21]->setParent(BoxTPS);
    LabMP[21]->setText(Txt(352));
    TpsVis = new QLabel(BoxTPS);
    TpsVis->setObjectName("TpsVis");
    TpsVis->setTextFormat(Qt::PlainText);
    TpsVis->setFrameShape(QFrame::Box);
    TpsVis->setAutoFillBackground(true);
    TpsVis->setMinimumWidth(Tw(800));
    TpsVis->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    look::PaintColours(TpsVis, false);
    {
        QFont font = TpsVis->font();
        font.setBold(true);
        TpsVis->setFont(font);
    }
    MemorTPS = new QPushButton(BoxTPS);
    MemorTPS->setObjectName("MemorTPS");
    MemorTPS->setAutoDefault(false);
    SetButtonFaces(MemorTPS, 157, 158);
    connect(MemorTPS, &QPushButton::clicked, this, [this] { MemorTPS_Click(); });
    auto* box = new QHBoxLayout(BoxTPS);
    box->addWidget(LabMP[21]);
    box->addWidget(TpsVis);
    box->addWidget(MemorTPS);
    grid->addWidget(BoxTPS, 2, 0, 1, 2);

    tpsBox_ = editionWithTpsBox() && tpsVariant();
    for (QWidget* w : {static_cast<QWidget*>(BoxTPS), static_cast<QWidget*>(LabMP[21]),
                       static_cast<QWidget*>(TpsVis), static_cast<QWidget*>(MemorTPS)})
        w->setVisible(tpsBox_);
    MemorTPS->setEnabled(tpsBox_);
}

// Page 2: lambda emulation.
void Imposta::buildPage2()
{
    ConfR = NewValueList(MP1[2], "ConfR");
    ConfR->addItems(listEntries(2, 0));
    ConfR->setCurrentIndex(-1);
    connect(ConfR, &QComboBox::currentIndexChanged, this, [this] { ConfR_Click(); });
    ValEMU[1] = field(MP1[2], "ValEMU(1)");
    const SettingVar& duty = S.EcuParams.LambdaEmuVars[1];
    ValEMU[1]->setToolTip(plainNumber(duty.MinValue) + " - " + plainNumber(duty.MaxValue));
    if (readOnly_) {
        look::LockReadOnly(ConfR);
        look::LockReadOnly(ValEMU[1]);
    }
    layOutGrid(MP1[2], kLambdaGrid);
}

// Page 3: the tank level sensor, laid out in twips around the level bar.
void Imposta::buildPage3()
{
    QFrame* page = MP1[3];
    page->setFixedSize(Tw(5200), Tw(4300));
    const auto& recs = S.EcuParams.TankVars;

    for (int i = 12; i <= 18; ++i)
        LabMP[i]->setAlignment(Qt::AlignRight | Qt::AlignBottom);
    // Made from top to bottom, the order Tab follows.
    for (int i : {0, 1, 6, 5, 4, 3, 2})
        ValSerb[i] = field(page, ControlName("ValSerb", i));
    for (int i = 0; i < 2; ++i) {
        Acquisisci[i] = new QPushButton(page);
        Acquisisci[i]->setObjectName(ControlName("Acquisisci", i));
        Acquisisci[i]->setAutoDefault(false);
        connect(Acquisisci[i], &QPushButton::clicked, this, [this, i] { Acquisisci_Click(i); });
    }

    ValSerb[0]->setToolTip(plainNumber(recs[0].MinValue) + " - " + Txt(465));
    for (int i = 1; i <= 5; ++i)
        ValSerb[i]->setToolTip(Txt(459 + i));
    ValSerb[6]->setToolTip(Txt(466) + " - " + plainNumber(recs[6].MaxValue));

    BarraS = new LevelBar(page);
    for (int i = 0; i < 2; ++i) {
        CirS[i] = new Lamp(page);
        CirS[i]->setObjectName(ControlName("CirS", i));
        CirS[i]->setFillColor(Qt::black);
        CirS[i]->setFixedSize(Tw(kLampSize), Tw(kLampSize));
    }
    ApplyLayout(page, kTankLayout);
    for (int k = 0; k < 5; ++k) {
        const bool right = k % 2 == 0;
        Livello[k] = new LevelMarker(page, right ? kMarkerRightX : kMarkerLeftX, right);
        Livello[k]->setObjectName(ControlName("Livello", k));
        connect(Livello[k], &LevelMarker::MouseMove, this,
                [this, k](Qt::MouseButtons b, double x, double y) { Livello_MouseMove(k, b, x, y); });
        // A marker takes no focus: the box being typed in is finished before
        // the drag reads the empty and full levels and sets its level.
        connect(Livello[k], &LevelMarker::Pressed, this, [this](Qt::MouseButton b) {
            if (b == Qt::LeftButton)
                CommitFocusedBox();
        });
    }

    for (const LayoutRow& row : kTankLegend) {
        auto* lamp = new Lamp(page);
        lamp->setObjectName(ControlName(row.name, row.index));
        lamp->setFillColor(look::Green);
        lamp->setFixedSize(Tw(kLampSize), Tw(kLampSize));
    }
    ApplyLayout(page, kTankLegend);

    if (readOnly_) {
        for (QLineEdit* f : ValSerb)
            look::LockReadOnly(f);
        for (LevelMarker* m : Livello)
            m->setEnabled(false);
        for (QPushButton* b : Acquisisci)
            b->setEnabled(false);
    }
}

// Page 4: cut-off re-entry.
void Imposta::buildPage4()
{
    ValRCO[0] = field(MP1[4], "ValRCO(0)");
    const SettingVar& v = S.EcuParams.CutOffReentryVars[0];
    ValRCO[0]->setToolTip(plainNumber(v.MinValue) + "-" + plainNumber(v.MaxValue));
    if (readOnly_)
        look::LockReadOnly(ValRCO[0]);
    layOutGrid(MP1[4], kReentryGrid);
}

// Page 5: full-load inhibition.
void Imposta::buildPage5()
{
    for (int k = 0; k < 2; ++k) {
        ValInibiz[k] = field(MP1[5], ControlName("ValInibiz", k));
        const SettingVar& v = S.EcuParams.FullLoadInhibitVars[k];
        ValInibiz[k]->setToolTip(plainNumber(v.MinValue) + "-" + plainNumber(v.MaxValue));
        if (readOnly_)
            look::LockReadOnly(ValInibiz[k]);
    }
    layOutGrid(MP1[5], kInhibitGrid);
}

// ---------------------------------------------------------------- busy state

void Imposta::setBusy(bool busy)
{
    if (busy) {
        focusBeforeBusy_ = focusWidget();
        setEnabled(false);
        return;
    }
    setEnabled(true);
    // Disabling the window took the focus away; give it back without the
    // field's focus handling, as if it had never left.
    QWidget* target = focusBeforeBusy_;
    focusBeforeBusy_ = nullptr;
    if (target && isAncestorOf(target) && target->isEnabled() && target->isVisible()) {
        editor_->Quietly([target] { target->setFocus(Qt::OtherFocusReason); });
        tankEntered(target);
    }
}

void Imposta::CommitFocusedBox()
{
    editor_->Commit();
    tankEntered(focusWidget());
}

// A tank field entered, or one that kept the focus through a commit or an
// operation (entered again with what it shows now): its next leave spreads
// or puts back against that, not against a value typed over, stored or reset
// since.
void Imposta::tankEntered(QWidget* control)
{
    for (QLineEdit* f : ValSerb)
        if (f && f == control && !look::IsLocked(f))
            SavedTankText = SettingText(SettingNumber(f->text()));
}

// ---------------------------------------------------------------- replies

void Imposta::ShowReadReply(int k, int64_t raw)
{
    const int page = S.TuningPage;
    const double shown = ApplySettingRead(S.EcuParams, page, k, raw);
    const auto records = PageRecords(S.EcuParams, page);
    if (k < 0 || k >= int(records.size()))
        return; // the idle-revs limit: no record, no control
    read_[k] = true;
    const SettingsControl* c = recordControlOf(page, k);
    QWidget* control = recordControl(k);
    if (auto* f = qobject_cast<QLineEdit*>(control))
        f->setText(SettingText(shown));
    else if (auto* list = qobject_cast<QComboBox*>(control))
        list->setCurrentIndex(int(shown) - c->listBase);
    if (page == 2 && k == 0)
        showRelay(int(shown));
    if (page == kTankPage && k >= 2)
        placeMarker(k, float(shown));
}

void Imposta::ReadDone()
{
    const int page = S.TuningPage;
    if (page >= 0 && page < kSettingsPages)
        MP1[page]->setEnabled(true);
    Esci->setEnabled(true);
    setBusy(false);
    if (editionWithTpsBox() && tpsVariant())
        TimerTPS->start();
    const bool writable = !readOnly_;
    Applica[0]->setEnabled(writable);
    Applica[1]->setEnabled(writable);
    InMemor->setEnabled(writable);
}

// The control of record k of the page (nullptr when the page has no such
// record).
QWidget* Imposta::recordControl(int k) const
{
    const SettingsControl* c = recordControlOf(S.TuningPage, k);
    return c ? controls_.Control(nameOf(*c)) : nullptr;
}

// The page's controls as numbers, in record order.
std::vector<double> Imposta::pageValues() const
{
    std::vector<double> values;
    for (int k = 0; const SettingsControl* c = recordControlOf(S.TuningPage, k); ++k) {
        QWidget* control = controls_.Control(nameOf(*c));
        if (auto* list = qobject_cast<QComboBox*>(control))
            values.push_back(double(list->currentIndex() + c->listBase));
        else
            values.push_back(controls_.Value({nameOf(*c)}));
    }
    return values;
}

void Imposta::showRelay(int index)
{
    const bool np = index != 1;
    ValEMU[1]->setVisible(np);
    ValEMU[1]->setEnabled(np);
    LabMP[11]->setVisible(np);
}

void Imposta::placeMarker(int field, float value)
{
    if (field >= 2 && field <= 6)
        Livello[field - 2]->SetTop(BarValueToY(value, BarraS->Bar()));
}

// The record's current value shown again (after a reset or a default).
void Imposta::showCurrent(int k)
{
    const int page = S.TuningPage;
    const SettingVar& v = PageRecords(S.EcuParams, page)[k];
    const int value = int(SettingNumber(v.CurrentText));
    QWidget* control = recordControl(k);
    if (auto* f = qobject_cast<QLineEdit*>(control))
        f->setText(v.CurrentText);
    else if (auto* list = qobject_cast<QComboBox*>(control))
        list->setCurrentIndex(value - recordControlOf(page, k)->listBase);
    if (page == 2 && k == 0)
        showRelay(ConfR->currentIndex());
    if (page == kTankPage && k >= 2)
        placeMarker(k, float(value));
}

void Imposta::WriteAcknowledged(int code, int k)
{
    const int page = S.TuningPage;
    auto records = PageRecords(S.EcuParams, page);
    if (k < 0 || k >= int(records.size()))
        return;
    SettingVar& v = records[k];
    int64_t raw = -1;
    for (const SettingWrite& w : writes_)
        if (w.record == k)
            raw = w.raw;
    markKnown(k);
    switch (code) {
    case PendSetStore: {
        const std::vector<double> values = pageValues();
        v.CurrentText = SettingText(k < int(values.size()) ? values[k] : 0);
        break;
    }
    case PendSetReset:
        v.CurrentText = v.InitialText;
        showCurrent(k);
        break;
    case PendSetDefault:
        v.CurrentText = SettingText(SettingNumber(v.DefaultText));
        showCurrent(k);
        break;
    default:
        return;
    }
    // What the control shows now (a reset or a default has just put it
    // there) stands for the number written.
    editor_->Untouched({nameOf(*recordControlOf(page, k))});
    if (raw >= 0)
        v.CurrentRaw = int32_t(raw);
}

void Imposta::ShowReadBack(int k, bool known)
{
    const SettingsControl* c = recordControlOf(S.TuningPage, k);
    QWidget* control = recordControl(k);
    if (!c || !control || k >= int(unknown_.size()))
        return;
    if (known) {
        markKnown(k);
        showCurrent(k);
        read_[k] = true;
    } else {
        unknown_[k] = true;
        if (auto* f = qobject_cast<QLineEdit*>(control)) {
            f->setText(QStringLiteral("?"));
        } else if (auto* list = qobject_cast<QComboBox*>(control)) {
            list->setCurrentIndex(-1);
            list->setPlaceholderText(QStringLiteral("?"));
        }
        look::LockReadOnly(control);
    }
    editor_->Untouched({nameOf(*c)});
}

// Record k shows a value the ECU was found to hold, or was told it holds:
// a "?" of a read-back that failed goes, and so does the edit's red.
void Imposta::markKnown(int k)
{
    QWidget* control = recordControl(k);
    if (unknown_[k]) {
        unknown_[k] = false;
        look::PaintEditable(control, !readOnly_);
        if (auto* list = qobject_cast<QComboBox*>(control))
            list->setPlaceholderText(QString());
    }
    if (!readOnly_)
        look::SetBackColor(control, look::White);
}

void Imposta::WriteRefused()
{
    // The ECU may hold the frames acknowledged so far, not the rest: the
    // fields not acknowledged keep their marking.
    Beep();
    Say(317);
    setBusy(false);
}

void Imposta::WriteDone()
{
    // The values are stored: they act once the engine restarts.
    Say(513);
    setBusy(false);
}

bool Imposta::PendingWriteCovers(int k) const
{
    // (A reset or a default shows what it wrote at its acknowledgement, over
    // whatever a read-back showed meanwhile; a store takes what the field
    // shows, so a read-back leaves the value typed to it.)
    if (!OwnOperationPending() || S.PendingCommand != PendSetStore)
        return false;
    return std::any_of(writes_.begin(), writes_.end(), [k](const SettingWrite& w) { return w.record == k; });
}

void Imposta::TpsMinAnswered(bool good)
{
    if (!good)
        Say(317);
    setBusy(false);
}

void Imposta::OperationInterrupted(int code, int textId)
{
    if (textId)
        Say(textId);
    if (code == PendSetLoad || code == PendTpsMin)
        Esci->setEnabled(true); // after a failed read only the exit works
    setBusy(false);
}

// ---------------------------------------------------------------- buttons

void Imposta::startWrite(int code, SettingsWrite kind)
{
    const int page = S.TuningPage;
    std::vector<bool> edited;
    for (int k = 0; const SettingsControl* c = recordControlOf(page, k); ++k)
        edited.push_back(editor_->Edited({nameOf(*c)}));
    writes_ = PlanSettingsWrite(S.EcuParams, page, kind, pageValues(), edited);
    const QByteArray frames = SettingsWriteQueue(S.EcuParams, page, writes_);
    if (frames.isEmpty())
        return;
    // The restart text comes once the ECU has taken every frame (WriteDone).
    setBusy(true);
    StartOperation(code, frames, true);
}

void Imposta::Applica_Click(int index)
{
    CommitFocusedBox();
    Segnalazione->clear();
    if (index == 1) {
        startWrite(PendSetReset, SettingsWrite::Reset);
        return;
    }
    // A record the ECU could not be read back at has no value to store.
    if (std::find(unknown_.begin(), unknown_.end(), true) != unknown_.end()) {
        Beep();
        Say(kUnknownValueText);
        return;
    }
    if (checkPage())
        startWrite(PendSetStore, SettingsWrite::Store);
}

void Imposta::InMemor_Click()
{
    CommitFocusedBox();
    startWrite(PendSetDefault, SettingsWrite::Default);
}

void Imposta::Esci_Click()
{
    CommitFocusedBox();
    if (readOnly_) {
        UnloadWindow(this);
        return;
    }
    const int page = S.TuningPage;
    const auto records = PageRecords(S.EcuParams, page);
    const std::vector<double> values = pageValues();
    bool changed = false;
    for (int k = 0; k < int(records.size()) && k < int(values.size()) && !changed; ++k) {
        if (!read_[k] || unknown_[k])
            continue; // a value never read (or not read back) is no change
        if (page == 2 && k == 1 && ConfR->currentIndex() != 0)
            continue; // the duty cycle counts only with the relay "NP"
        changed = values[k] != SettingNumber(records[k].CurrentText);
    }
    if (changed) {
        Beep();
        if (Ask(512, Buttons::YesNo, Icon::Question) != AnswerYes)
            return;
    }
    UnloadWindow(this);
}

void Imposta::TimerTPS_Timer()
{
    if (S.TuningPage != 1 || !editionWithTpsBox())
        return;
    if (tpsVariant())
        TpsVis->setText(S.CurrentSample[0].RawText[2]);
}

void Imposta::MemorTPS_Click()
{
    CommitFocusedBox();
    Segnalazione->clear();
    // Only a reading the display took from a live sample, with the engine's
    // revs known, is stored: an empty display would store 0 as the minimum.
    const QString reading = TpsVis->text();
    const QString revs = S.CurrentSample[0].RawText[0];
    if (!vb::IsNumeric(reading) || !vb::IsNumeric(revs)) {
        Beep();
        Say(710); // "Live reading not available!"
        return;
    }
    if (vb::Val(revs) > S.IdleRevsLimit) {
        Beep();
        Say(353);
        return;
    }
    const uint32_t value = static_cast<uint32_t>(vb::RoundHalfEven(vb::Val(reading)));
    const QByteArray frame = CommandFrame('I', 18, 1, vb::HexBytes(value, 1).toLatin1());
    setBusy(true);
    StartOperation(PendTpsMin, frame);
}

void Imposta::Acquisisci_Click(int index)
{
    // Its access key leaves the focus in the box being typed in.
    CommitFocusedBox();
    if (index < 0 || index > 1 || look::IsLocked(ValSerb[index]))
        return;
    const QString reading = S.CurrentSample[0].RawText[3];
    if (!vb::IsNumeric(reading)) {
        Beep();
        Say(710); // "Live reading not available!"
        return;
    }
    // The spread follows when the acquired value differs from what this
    // field held.
    QLineEdit* f = ValSerb[index];
    const QString before = f->text();
    ValueField::Leave(f, SettingText(vb::Val(reading)), S.EcuParams.TankVars[index].CurrentText);
    if (SettingNumber(f->text()) != SettingNumber(before))
        editor_->MarkEdited({ControlName("ValSerb", index)});
    tankRules(index, before);
}

void Imposta::ConfR_Click()
{
    if (look::IsLocked(ConfR))
        return;
    const int index = ConfR->currentIndex();
    if (index == 0 || index == 1)
        showRelay(index);
}

void Imposta::Livello_MouseMove(int k, Qt::MouseButtons buttons, double x, double y)
{
    if (k < 0 || k > 4 || !Livello[k]->isEnabled())
        return;
    const TankBar bar = BarraS->Bar();
    const double emptyTop = BarValueToY(float(SettingNumber(ValSerb[0]->text())), bar);
    const double fullTop = BarValueToY(float(SettingNumber(ValSerb[1]->text())), bar);
    if (!(buttons & Qt::LeftButton))
        return;
    if (x >= 0) {
        std::array<double, 5> tops{};
        for (int i = 0; i < 5; ++i)
            tops[i] = Livello[i]->Top();
        const double top = DragMarkerTop(k, Livello[k]->Top() + y, tops, emptyTop, fullTop, bar);
        Livello[k]->SetTop(top);
        const auto twip = static_cast<int16_t>(vb::RoundHalfEven(top));
        ValSerb[k + 2]->setText(SettingText(BarYToValue(twip, bar)));
    }
    look::SetBackColor(ValSerb[k + 2], look::Red);
    editor_->MarkEdited({ControlName("ValSerb", k + 2)});
}

// ---------------------------------------------------------------- checks

// The settings pages' checks are the parameter pages' ones (settings page k
// is checked page 9 + k), on what the page's controls show. On failure the
// technician is sent to the bad field; a hidden duty cycle cannot take the
// focus, the relay choice that hides it does.
bool Imposta::checkPage()
{
    Segnalazione->clear();
    const auto page = CheckedPage(int(CheckedPage::ChangingOver) + S.TuningPage);
    const PageCheck check =
        CheckParamPage(page, S.EcuParams, {}, [this](const ControlRef& c) { return controls_.Value(c); });
    if (check.ok())
        return true;
    const ControlRef at[] = {check.faults.front().control};
    if (!editor_->ShowFault(check.textId, at, {}))
        editor_->Reach(ConfR);
    return false;
}

std::array<double, 7> Imposta::tankValues() const
{
    std::array<double, 7> v{};
    for (int i = 0; i < 7; ++i)
        v[i] = SettingNumber(ValSerb[i]->text());
    return v;
}

// ---------------------------------------------------------------- fields

namespace {
const SettingsControl* bindingNamed(const QString& name)
{
    for (const SettingsControl& c : kRecordControls)
        if (nameOf(c) == name)
            return &c;
    return nullptr;
}
} // namespace

void Imposta::bindEditing()
{
    std::vector<EditRow> rows;
    for (const SettingsControl& c : kRecordControls)
        rows.push_back(c.edit);
    EditHooks hooks;
    hooks.record = [](const ControlRef& ref) -> EditRecord {
        const SettingsControl* c = bindingNamed(ref.name);
        if (!c)
            return {};
        const SettingVar& v = PageRecords(S.EcuParams, c->page)[c->record];
        return {&v.Format, &v.CurrentText, double(c->listBase)};
    };
    hooks.entered = [this](const ControlRef& ref) { tankEntered(controls_.Control(ref.name)); };
    hooks.left = [this](const ControlRef& ref) {
        const SettingsControl* c = bindingNamed(ref.name);
        if (c->page == kTankPage)
            tankRules(c->record, SavedTankText);
    };
    editor_ = new PageEditor(this, rows, std::move(hooks));
    editor_->KeepsFocus(true);
}

// A tank level left (or acquired) at its value now: a level between its
// neighbours moves its marker, one outside them gets back the text it had;
// an empty or full level that changed spreads the others between them.
void Imposta::tankRules(int index, const QString& compareWith)
{
    QLineEdit* f = ValSerb[index];
    const double value = SettingNumber(f->text());
    if (index >= 2) {
        const Bounds b = TankTypingBounds(index, tankValues(), S.EcuParams.TankVars[6].MaxValue);
        if (value >= b.low && value <= b.high)
            placeMarker(index, float(value));
        else
            f->setText(SavedTankText);
        return;
    }
    if (value == SettingNumber(compareWith))
        return;
    const std::array<float, 5> levels =
        SpreadTankLevels(SettingNumber(ValSerb[0]->text()), SettingNumber(ValSerb[1]->text()));
    for (int field : {2, 6, 3, 4, 5}) {
        const float level = levels[field - 2];
        ValSerb[field]->setText(SettingText(level));
        look::SetBackColor(ValSerb[field], look::Red);
        editor_->MarkEdited({ControlName("ValSerb", field)});
        placeMarker(field, level);
    }
}

// ---------------------------------------------------------------- opening and replies

std::vector<ControlRef> SettingsPageControls(int page)
{
    std::vector<ControlRef> refs;
    for (const SettingsControl& c : kRecordControls)
        if (c.page == page)
            refs.push_back({nameOf(c)});
    // Where Enter goes first (the engine checks every name it may go to).
    for (const SettingsControl& c : kRecordControls)
        if (c.page == page)
            refs.push_back({QString::fromLatin1(c.edit.next).section(u'|', 0, 0)});
    return refs;
}

QString SettingsRecordName(int page, int k)
{
    const SettingsControl* c = recordControlOf(page, k);
    if (!c)
        return {};
    QString name = Txt(c->caption).replace(u'\n', u' ').trimmed();
    if (name.endsWith(u':'))
        name.chop(1);
    return name.trimmed();
}

void OpenSettingsWindow(int item, const QString& caption)
{
    if (item < 0 || item > 6 || item == 4)
        return;
    S.TuningPage = item <= 3 ? item : item - 1;
    OpenModal(new Imposta(), StripAmpersand(caption));
}

namespace {

Imposta* window()
{
    return FindWindow<Imposta>();
}

SequenceStep readStep(int k, const QByteArray& frame)
{
    Imposta* w = window();
    if (!w) {
        EndOperation(true);
        return SequenceStep::Stop;
    }
    // The dispatcher has checked the payload: two hex digits per byte.
    w->ShowReadReply(k, ReplyPayload(frame).toLongLong(nullptr, 16));
    return SequenceStep::Next;
}

void readDone()
{
    EndOperation(true);
    if (Imposta* w = window())
        w->ReadDone();
}

Sequence writeSequence(int code)
{
    Sequence s;
    s.step = [code](int k, const QByteArray& frame) {
        Imposta* w = window();
        if (!IsGoodAck(frame)) {
            EndOperation(true);
            if (w)
                w->WriteRefused();
            return SequenceStep::Stop;
        }
        if (w)
            w->WriteAcknowledged(code, k);
        return SequenceStep::Next;
    };
    s.done = [] {
        EndOperation(true);
        if (Imposta* w = window())
            w->WriteDone();
    };
    return s;
}

// ---- writes in doubt, read back

constexpr int kTpsMinimumName = 932;
constexpr int kCouldNotBeReadText = 942;
// A store that stopped before its last frame.
constexpr int kNotAllWrittenText = 980;
// The T.P.S. minimum, which no page shows: taking it again is the way.
constexpr int kTakeAgainText = 981;

// The faces of the buttons that write: how the notice's advice names them.
constexpr int kStoreFace = 117, kResetFace = 109, kDefaultFace = 111, kTpsMinimumFace = 157;

int faceOf(int code)
{
    return code == PendSetReset ? kResetFace : code == PendSetDefault ? kDefaultFace : kStoreFace;
}

// A record as the technician knows it.
QString recordName(const SettingRecord& at)
{
    return SettingsRecordName(at.page, at.k);
}

// Stored value `raw` of a record as its control shows it: a list's entry,
// a box's number.
QString recordValue(const SettingRecord& at, int64_t raw)
{
    const double shown = ShownFromRaw(at.page, at.k, raw);
    const QStringList entries = listEntries(at.page, at.k);
    const SettingsControl* c = recordControlOf(at.page, at.k);
    const int index = int(shown) - (c ? c->listBase : 0);
    if (!entries.isEmpty() && index >= 0 && index < entries.size())
        return entries[index];
    return SettingText(shown).trimmed();
}

// A store's frame that never went out carries the stored value the ECU was
// last known to hold (read, acknowledged or read back): leaving it unsent
// changed nothing. A record shown as unknown holds nothing known.
bool unsentHeld(const QByteArray& frame)
{
    const std::optional<SettingRecord> at = SettingRecordAt(S.EcuParams, CommandField(frame, 2), CommandField(frame, 5));
    if (!at)
        return false;
    const Imposta* w = window();
    if (w && at->page == S.TuningPage && w->RecordUnknown(at->k))
        return false;
    const SettingVar& v = PageRecords(S.EcuParams, at->page)[at->k];
    return v.CurrentRaw >= 0 && HeldNumber(WriteOfFrame(frame).written) == v.CurrentRaw;
}

// A store, reset or default whose writes were put in doubt, read back: each
// record takes what the ECU holds, and the page shows it while it is on
// show; a record that could not be read shows "?" and keeps what the last
// reply or read showed. The notice names the values that matter (not as
// written, not read, not written) and one line for the rest. The window's
// status line says the settlement's outcome only while it still belongs to
// this write, and only when there is something to say: a store found
// complete ends as one that went through.
Settled settleStore(const Settlement& settlement)
{
    Imposta* w = window();
    const bool onShow = w && !WindowGoing(w);
    const int code = settlement.code;
    std::vector<NoticeLine> lines;
    for (const WriteReadBack& write : settlement.writes) {
        const std::optional<SettingRecord> at = SettingRecordAt(S.EcuParams, write.address, write.count);
        if (!at) {
            Settlement one = settlement;
            one.writes = {write};
            one.unsent.clear();
            for (NoticeLine& line : SettleValueLines(one))
                lines.push_back(std::move(line));
            continue;
        }
        const int64_t held = write.Known() ? HeldNumber(*write.held) : -1;
        if (write.Known())
            ApplySettingReadBack(S.EcuParams, at->page, at->k, held);
        // A later write of the record, held while the ECU was read back,
        // shows what it writes there itself (its acknowledgement takes
        // what the field shows).
        if (onShow && at->page == S.TuningPage && !w->PendingWriteCovers(at->k))
            w->ShowReadBack(at->k, write.Known());
        const QString name = recordName(*at);
        lines.push_back(HeldValueLine(
            write, name, [&at](const QByteArray& digits) { return recordValue(*at, HeldNumber(digits)); },
            !listEntries(at->page, at->k).isEmpty(), Txt(kCouldNotBeReadText).arg(name)));
    }
    for (const QByteArray& frame : settlement.unsent) {
        const std::optional<SettingRecord> at =
            SettingRecordAt(S.EcuParams, CommandField(frame, 2), CommandField(frame, 5));
        // A frame never sent that carried what the ECU holds: its record
        // shows that value (an earlier read-back may have left it to this
        // write, which never reached it).
        if (at && onShow && at->page == S.TuningPage && settlement.UnsentHeld(frame) && !w->PendingWriteCovers(at->k))
            w->ShowReadBack(at->k, true);
        lines.push_back(
            UnsentNoticeLine(settlement, frame, at ? recordName(*at) : CellsName('I', WriteOfFrame(frame).address)));
    }
    QString text = NoticeLines(lines);
    // A store's value is entered again and stored (a value never sent
    // still shows in its field); a reset or the defaults write what they
    // wrote at the press of their button again.
    const QString advice = AdviceLine(settlement, code == PendSetStore ? Again::Enter : Again::Press, faceOf(code));
    if (!advice.isEmpty())
        text += QLatin1Char('\n') + advice;
    if (!settlement.AllKnown())
        text += QLatin1Char('\n') + Txt(kUnknownValueText);
    if (onShow && settlement.latest) {
        switch (settlement.Outcome()) {
        case SettleOutcome::NotRead: w->Say(kUnknownValueText); break;
        case SettleOutcome::NotAllWritten: w->Say(kNotAllWrittenText); break;
        case SettleOutcome::Differs: w->Say(kReadBackText); break;
        case SettleOutcome::Done:
            // Every value as the store meant it: the frames a refusal or a
            // missing answer cut off carried what the ECU holds.
            w->WriteDone();
            break;
        case SettleOutcome::AsTold: break;
        }
    }
    return text;
}

// The T.P.S. minimum in doubt, read back: the T.P.S. page says what the ECU
// holds (the window shows no stored minimum of its own), unless it holds
// the value as written; a refusal told of it that the read shows wrong is
// taken back, as a good answer leaves the line. The minimum is taken from
// the live reading by its button: the advice names that button.
Settled settleTpsMinimum(const Settlement& settlement)
{
    const QString name = Txt(kTpsMinimumName);
    std::vector<NoticeLine> lines;
    const ShownDigits number = [](const QByteArray& digits) { return QString::number(HeldNumber(digits)); };
    for (const WriteReadBack& write : settlement.writes)
        lines.push_back(HeldValueLine(write, name, number, false,
                                      Txt(kTakeAgainText).arg(name, AgainAdvice(Again::Press, kTpsMinimumFace))));
    const QString said = NoticeLines(lines);
    const QString advice = AdviceLine(settlement, Again::Press, kTpsMinimumFace);
    const QString text = advice.isEmpty() ? said : said + QLatin1Char('\n') + advice;
    Imposta* w = window();
    if (w && !WindowGoing(w) && S.TuningPage == 1 && settlement.latest) {
        switch (settlement.Outcome()) {
        case SettleOutcome::NotRead:
        case SettleOutcome::NotAllWritten:
        case SettleOutcome::Differs: w->SayText(said); break;
        case SettleOutcome::Done: w->SayText(QString()); break;
        case SettleOutcome::AsTold: break;
        }
    }
    return text;
}

} // namespace

void RegisterSettingsCases()
{
    Sequence read;
    read.step = readStep;
    read.done = readDone;
    RegisterSequence(PendSetLoad, 'l', read);
    RegisterFinalReply(PendTpsMin, 'i', [](const QByteArray& frame) {
        EndOperation(true);
        if (Imposta* w = window())
            w->TpsMinAnswered(IsGoodAck(frame));
    });
    RegisterSettleCase(PendTpsMin, settleTpsMinimum, {.oneValue = true});
    for (int code : {PendSetStore, PendSetReset, PendSetDefault}) {
        RegisterSequence(code, 'i', writeSequence(code));
        RegisterSettleCase(code, settleStore, {.unsentHeld = unsentHeld});
    }
}
