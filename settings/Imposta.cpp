#include "settings/Imposta.h"

#include "core/Commands.h"
#include "core/Messaggio.h"
#include "core/PendingCodes.h"
#include "core/Replies.h"
#include "core/Sequence.h"
#include "core/SharedApp.h"
#include "core/SharedEcu.h"
#include "core/SharedLive.h"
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

SHARED_STATE(SharedApp, SharedEcu, SharedLive);

namespace {

const QColor kWhite(255, 255, 255);
const QColor kRed(255, 0, 0);
const QColor kBlack(0, 0, 0);
const QColor kGreen(0, 255, 0);


// Geometry of the tank page (twips, from the page's top left).
constexpr double kFieldLeft = 2200, kFieldWidth = 1100, kFieldHeight = 300;
constexpr double kLabelLeft = 60, kLabelWidth = 2080, kLabelHeight = 480;
constexpr double kMarkerRightX = 3735, kMarkerLeftX = 3480;
constexpr double kLegendLeft = 4200, kLegendStep = 180, kLampSize = 135;

QString plainNumber(double v)
{
    if (v == double(int64_t(v)))
        return QString::number(int64_t(v));
    return QString::number(v, 'g', 15);
}

void place(QWidget* w, double left, double top, double width, double height)
{
    w->setGeometry(Tw(left), Tw(top), std::max(1, Tw(width)), std::max(1, Tw(height)));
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
    place(this, left_, top_, kMarkerHeight, kMarkerHeight);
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
        MP1[p]->setObjectName(QStringLiteral("MP1(%1)").arg(p));
        MP1[p]->setFrameShape(QFrame::StyledPanel);
        MP1[p]->setVisible(false);
    }
    auto label = [this](int i, QWidget* parent) {
        auto* l = new QLabel(parent);
        l->setObjectName(QStringLiteral("LabMP(%1)").arg(i));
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

QLineEdit* Imposta::newField(QWidget* parent, const QString& name)
{
    auto* f = new QLineEdit(parent);
    f->setObjectName(name);
    f->setMaxLength(8);
    f->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QFont font = f->font();
    font.setBold(true);
    f->setFont(font);
    f->setContextMenuPolicy(Qt::NoContextMenu); // only typed keys reach the value
    f->setAcceptDrops(false);
    f->setFixedWidth(Tw(kFieldWidth));
    setBack(f, kWhite);
    f->installEventFilter(this);
    return f;
}

QComboBox* Imposta::newList(QWidget* parent, const QString& name)
{
    auto* c = new QComboBox(parent);
    c->setObjectName(name);
    c->setEditable(false);
    setBack(c, kWhite);
    c->installEventFilter(this);
    return c;
}

void Imposta::lockControl(QWidget* control)
{
    if (!control)
        return;
    control->setProperty("locked", true);
    if (auto* f = qobject_cast<QLineEdit*>(control))
        f->setReadOnly(true);
    QPalette pal = control->palette();
    for (auto role : {QPalette::Text, QPalette::ButtonText, QPalette::WindowText})
        pal.setColor(role, kGreen);
    control->setPalette(pal);
    setBack(control, kBlack);
}

void Imposta::setBack(QWidget* control, const QColor& color)
{
    if (!control)
        return;
    QPalette pal = control->palette();
    pal.setColor(QPalette::Base, color);
    pal.setColor(QPalette::Button, color);
    control->setPalette(pal);
    control->setProperty("backColor", color);
}

QColor Imposta::BackColor(const QWidget* control)
{
    return control ? control->property("backColor").value<QColor>() : QColor();
}

// Page 0: fuel switchover.
void Imposta::buildPage0()
{
    auto* grid = new QGridLayout(MP1[0]);
    auto& recs = S.EcuParams.SwitchoverVars;
    for (int k = 0; k < 5; ++k) {
        LabMP[k]->setText(Txt(424 + k));
        ValCom[k] = newField(MP1[0], QStringLiteral("ValCom(%1)").arg(k));
        ValCom[k]->setToolTip(plainNumber(recs[k].MinValue) + " - " + plainNumber(recs[k].MaxValue));
        if (readOnly_)
            lockControl(ValCom[k]);
        grid->addWidget(LabMP[k], k, 0, Qt::AlignRight | Qt::AlignVCenter);
        grid->addWidget(ValCom[k], k, 1);
    }
    LabMP[5]->setText(Txt(429));
    LabMP[6]->setText(Txt(430));
    LabMP[7]->setText(Txt(430));
    grid->addWidget(LabMP[5], 2, 2);
    grid->addWidget(LabMP[6], 3, 2);
    grid->addWidget(LabMP[7], 4, 2);
}

// Page 1: T.P.S. type, self-adapting T.P.S. and the T.P.S. minimum.
void Imposta::buildPage1()
{
    auto* grid = new QGridLayout(MP1[1]);
    LabMP[8]->setText(Txt(431));
    LabMP[9]->setText(Txt(432));
    TipoTPS = newList(MP1[1], "TipoTPS");
    TipoTPS->addItems({Txt(433), Txt(434)});
    TipoTPS->setCurrentIndex(-1);
    Adatta = newList(MP1[1], "Adatta");
    Adatta->addItems({Txt(435), Txt(436), Txt(509)});
    Adatta->setCurrentIndex(-1);
    if (!S.EcuIdPresent)
        Adatta->setEnabled(false);
    if (readOnly_) {
        lockControl(TipoTPS);
        lockControl(Adatta);
    }
    grid->addWidget(LabMP[8], 0, 0, Qt::AlignRight | Qt::AlignVCenter);
    grid->addWidget(TipoTPS, 0, 1);
    grid->addWidget(LabMP[9], 1, 0, Qt::AlignRight | Qt::AlignVCenter);
    grid->addWidget(Adatta, 1, 1);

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
    {
        QPalette pal = TpsVis->palette();
        pal.setColor(QPalette::Window, kBlack);
        pal.setColor(QPalette::WindowText, kGreen);
        TpsVis->setPalette(pal);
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
    auto* grid = new QGridLayout(MP1[2]);
    LabMP[10]->setText(Txt(437));
    LabMP[11]->setText(Txt(438));
    ConfR = newList(MP1[2], "ConfR");
    ConfR->addItems({QStringLiteral("NP"), QStringLiteral("NC1/NC2")});
    ConfR->setCurrentIndex(-1);
    connect(ConfR, &QComboBox::currentIndexChanged, this, [this] { ConfR_Click(); });
    ValEMU[1] = newField(MP1[2], "ValEMU(1)");
    const SettingVar& duty = S.EcuParams.LambdaEmuVars[1];
    ValEMU[1]->setToolTip(plainNumber(duty.MinValue) + " - " + plainNumber(duty.MaxValue));
    if (readOnly_) {
        lockControl(ConfR);
        lockControl(ValEMU[1]);
    }
    grid->addWidget(LabMP[10], 0, 0, Qt::AlignRight | Qt::AlignVCenter);
    grid->addWidget(ConfR, 0, 1);
    grid->addWidget(LabMP[11], 1, 0, Qt::AlignRight | Qt::AlignVCenter);
    grid->addWidget(ValEMU[1], 1, 1);
}

// Page 3: the tank level sensor, laid out in twips around the level bar.
void Imposta::buildPage3()
{
    QFrame* page = MP1[3];
    page->setFixedSize(Tw(5200), Tw(4300));
    const auto& recs = S.EcuParams.TankVars;

    // Fields from top to bottom: empty, full, extrafull, level 3, level 2,
    // level 1, low fuel; the two acquisitions above empty and full.
    struct Row {
        int field;
        double top;
    };
    const Row rows[7] = {{0, 600}, {1, 1380}, {6, 2040}, {5, 2400}, {4, 2760}, {3, 3120}, {2, 3480}};
    const int labelOfField[7] = {12, 13, 18, 17, 16, 15, 14};
    for (const Row& r : rows) {
        QLabel* l = LabMP[labelOfField[r.field]];
        const bool twoLines = r.field <= 1;
        place(l, kLabelLeft, r.top - (twoLines ? kLabelHeight - kFieldHeight : 0), kLabelWidth,
              twoLines ? kLabelHeight : kFieldHeight);
        l->setAlignment(Qt::AlignRight | Qt::AlignBottom);
        ValSerb[r.field] = newField(page, QStringLiteral("ValSerb(%1)").arg(r.field));
        place(ValSerb[r.field], kFieldLeft, r.top, kFieldWidth, kFieldHeight);
    }
    for (int j = 0; j < 7; ++j)
        LabMP[12 + j]->setText(Txt(439 + j));

    for (int i = 0; i < 2; ++i) {
        Acquisisci[i] = new QPushButton(Txt(446 + i), page);
        Acquisisci[i]->setObjectName(QStringLiteral("Acquisisci(%1)").arg(i));
        Acquisisci[i]->setAutoDefault(false);
        place(Acquisisci[i], kFieldLeft, i == 0 ? 200 : 980, kFieldWidth, 360);
        connect(Acquisisci[i], &QPushButton::clicked, this, [this, i] { Acquisisci_Click(i); });
    }

    ValSerb[0]->setToolTip(plainNumber(recs[0].MinValue) + " - " + Txt(465));
    for (int i = 1; i <= 5; ++i)
        ValSerb[i]->setToolTip(Txt(459 + i));
    ValSerb[6]->setToolTip(Txt(466) + " - " + plainNumber(recs[6].MaxValue));

    BarraS = new LevelBar(page);
    place(BarraS, BarraS->X, BarraS->Y1, 2, BarraS->Y2 - BarraS->Y1);
    for (int i = 0; i < 2; ++i) {
        CirS[i] = new Lamp(page);
        CirS[i]->setObjectName(QStringLiteral("CirS(%1)").arg(i));
        CirS[i]->setFillColor(Qt::black);
        CirS[i]->setFixedSize(Tw(kLampSize), Tw(kLampSize));
        place(CirS[i], 3660, i == 0 ? BarraS->Y2 : BarraS->Y1 - kLampSize, kLampSize, kLampSize);
    }
    for (int k = 0; k < 5; ++k) {
        const bool right = k % 2 == 0;
        Livello[k] = new LevelMarker(page, right ? kMarkerRightX : kMarkerLeftX, right);
        Livello[k]->setObjectName(QStringLiteral("Livello(%1)").arg(k));
        connect(Livello[k], &LevelMarker::MouseMove, this,
                [this, k](Qt::MouseButtons b, double x, double y) { Livello_MouseMove(k, b, x, y); });
    }

    // The legend: lamps by level, a fixed picture.
    struct LegendRow {
        const char* name;
        int count;
        double top;
    };
    const LegendRow legend[6] = {{"LedMax", 4, 2040}, {"LedLive", 4, 2400}, {"LedLiv3", 3, 2760},
                                 {"LedLiv2", 2, 3120}, {"LedLiv1", 1, 3480}, {"LedRis", 1, 3840}};
    for (const LegendRow& row : legend) {
        for (int j = 0; j < row.count; ++j) {
            auto* lamp = new Lamp(page);
            lamp->setObjectName(row.count > 1 ? QStringLiteral("%1(%2)").arg(QLatin1String(row.name)).arg(j)
                                              : QString::fromLatin1(row.name));
            lamp->setFillColor(kGreen);
            lamp->setFixedSize(Tw(kLampSize), Tw(kLampSize));
            place(lamp, kLegendLeft + j * kLegendStep, row.top, kLampSize, kLampSize);
        }
    }

    if (readOnly_) {
        for (QLineEdit* f : ValSerb)
            lockControl(f);
        for (LevelMarker* m : Livello)
            m->setEnabled(false);
        for (QPushButton* b : Acquisisci)
            b->setEnabled(false);
    }
}

// Page 4: cut-off re-entry.
void Imposta::buildPage4()
{
    auto* grid = new QGridLayout(MP1[4]);
    LabMP[26]->setText(Txt(646));
    ValRCO[0] = newField(MP1[4], "ValRCO(0)");
    const SettingVar& v = S.EcuParams.CutOffReentryVars[0];
    ValRCO[0]->setToolTip(plainNumber(v.MinValue) + "-" + plainNumber(v.MaxValue));
    if (readOnly_)
        lockControl(ValRCO[0]);
    grid->addWidget(LabMP[26], 0, 0, Qt::AlignRight | Qt::AlignVCenter);
    grid->addWidget(ValRCO[0], 0, 1);
}

// Page 5: full-load inhibition.
void Imposta::buildPage5()
{
    auto* grid = new QGridLayout(MP1[5]);
    for (int k = 0; k < 2; ++k) {
        LabMP[19 + k]->setText(Txt(650 + k));
        ValInibiz[k] = newField(MP1[5], QStringLiteral("ValInibiz(%1)").arg(k));
        const SettingVar& v = S.EcuParams.FullLoadInhibitVars[k];
        ValInibiz[k]->setToolTip(plainNumber(v.MinValue) + "-" + plainNumber(v.MaxValue));
        if (readOnly_)
            lockControl(ValInibiz[k]);
        grid->addWidget(LabMP[19 + k], k, 0, Qt::AlignRight | Qt::AlignVCenter);
        grid->addWidget(ValInibiz[k], k, 1);
    }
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
        restoringFocus_ = true;
        target->setFocus(Qt::OtherFocusReason);
        restoringFocus_ = false;
    }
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
    const QString text = SettingText(shown);
    switch (page) {
    case 0:
        ValCom[k]->setText(text);
        break;
    case 1:
        if (k == 0)
            TipoTPS->setCurrentIndex(int(shown));
        else
            Adatta->setCurrentIndex(int(shown) - 48);
        break;
    case 2:
        if (k == 0) {
            ConfR->setCurrentIndex(int(shown));
            showRelay(int(shown));
        } else {
            ValEMU[1]->setText(text);
        }
        break;
    case 3:
        ValSerb[k]->setText(text);
        if (k >= 2)
            placeMarker(k, float(shown));
        break;
    case 4:
        ValRCO[k]->setText(text);
        break;
    case 5:
        ValInibiz[k]->setText(text);
        break;
    default:
        break;
    }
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

QWidget* Imposta::recordControl(int k) const
{
    switch (S.TuningPage) {
    case 0: return k < 5 ? ValCom[k] : nullptr;
    case 1: return k == 0 ? TipoTPS : k == 1 ? Adatta : nullptr;
    case 2: return k == 0 ? static_cast<QWidget*>(ConfR) : k == 1 ? ValEMU[1] : nullptr;
    case 3: return k < 7 ? ValSerb[k] : nullptr;
    case 4: return k < 1 ? ValRCO[k] : nullptr;
    case 5: return k < 2 ? ValInibiz[k] : nullptr;
    default: return nullptr;
    }
}

// The page's controls as numbers, in record order.
std::vector<double> Imposta::pageValues() const
{
    auto num = [](const QLineEdit* f) { return SettingNumber(f->text()); };
    switch (S.TuningPage) {
    case 0: return {num(ValCom[0]), num(ValCom[1]), num(ValCom[2]), num(ValCom[3]), num(ValCom[4])};
    case 1: return {double(TipoTPS->currentIndex()), double(Adatta->currentIndex() + 48)};
    case 2: return {double(ConfR->currentIndex()), num(ValEMU[1])};
    case 3: {
        std::vector<double> v;
        for (const QLineEdit* f : ValSerb)
            v.push_back(num(f));
        return v;
    }
    case 4: return {num(ValRCO[0])};
    case 5: return {num(ValInibiz[0]), num(ValInibiz[1])};
    default: return {};
    }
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
    if (auto* f = qobject_cast<QLineEdit*>(control)) {
        f->setText(v.CurrentText);
    } else if (control == Adatta) {
        Adatta->setCurrentIndex(value - 48);
    } else if (auto* list = qobject_cast<QComboBox*>(control)) {
        list->setCurrentIndex(value);
    }
    if (page == 2 && k == 0)
        showRelay(ConfR->currentIndex());
    if (page == 3 && k >= 2)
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
    setBack(recordControl(k), kWhite);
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
    if (raw >= 0)
        v.CurrentRaw = int32_t(raw);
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
    setBusy(false); // the restart text stays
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
    writes_ = PlanSettingsWrite(S.EcuParams, page, kind, pageValues());
    const QByteArray frames = SettingsWriteQueue(S.EcuParams, page, writes_);
    if (frames.isEmpty())
        return;
    Say(513);
    setBusy(true);
    StartOperation(code, frames, true);
}

void Imposta::Applica_Click(int index)
{
    Segnalazione->clear();
    if (index == 1) {
        startWrite(PendSetReset, SettingsWrite::Reset);
        return;
    }
    bool ok = false;
    switch (S.TuningPage) {
    case 0: ok = CtrlCommutazione(); break;
    case 1: ok = CtrlTPS(); break;
    case 2: ok = CtrlEmuLambda(); break;
    case 3: ok = CtrlSerbatoio(); break;
    case 4: ok = CtrlRienCO(); break;
    case 5: ok = CtrlInibiz(); break;
    default: break;
    }
    if (ok)
        startWrite(PendSetStore, SettingsWrite::Store);
}

void Imposta::InMemor_Click()
{
    startWrite(PendSetDefault, SettingsWrite::Default);
}

void Imposta::Esci_Click()
{
    if (readOnly_) {
        UnloadWindow(this);
        return;
    }
    const int page = S.TuningPage;
    const auto records = PageRecords(S.EcuParams, page);
    const std::vector<double> values = pageValues();
    bool changed = false;
    for (int k = 0; k < int(records.size()) && k < int(values.size()) && !changed; ++k) {
        if (!read_[k])
            continue; // a value never read is no change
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
    if (index < 0 || index > 1 || ValSerb[index]->property("locked").toBool())
        return;
    const QString reading = S.CurrentSample[0].RawText[3];
    if (!vb::IsNumeric(reading)) {
        Beep();
        Say(710); // "Live reading not available!"
        return;
    }
    // The spread follows when the acquired value differs from what this
    // field held.
    const QString before = ValSerb[index]->text();
    ValSerb[index]->setText(SettingText(vb::Val(reading)));
    tankLostFocus(index, before);
}

void Imposta::ConfR_Click()
{
    if (ConfR->property("locked").toBool())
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
    setBack(ValSerb[k + 2], kRed);
}

// ---------------------------------------------------------------- checks

bool Imposta::CtrlCommutazione()
{
    Segnalazione->clear();
    const int bad = FirstOutOfLimits(S.EcuParams.SwitchoverVars, pageValues());
    if (bad < 0)
        return true;
    ValCom[bad]->setFocus();
    Say(515);
    return false;
}

bool Imposta::CtrlRienCO()
{
    Segnalazione->clear();
    const int bad = FirstOutOfLimits(S.EcuParams.CutOffReentryVars, {SettingNumber(ValRCO[0]->text())});
    if (bad < 0)
        return true;
    ValRCO[bad]->setFocus();
    Say(647);
    return false;
}

bool Imposta::CtrlInibiz()
{
    Segnalazione->clear();
    const int bad = FirstOutOfLimits(S.EcuParams.FullLoadInhibitVars,
                                     {SettingNumber(ValInibiz[0]->text()), SettingNumber(ValInibiz[1]->text())});
    if (bad < 0)
        return true;
    ValInibiz[bad]->setFocus();
    Say(652);
    return false;
}

bool Imposta::CtrlTPS()
{
    Segnalazione->clear();
    const int index = TipoTPS->currentIndex();
    if (index >= 0 && index < TipoTPS->count())
        return true;
    TipoTPS->setFocus();
    Say(517);
    return false;
}

bool Imposta::CtrlEmuLambda()
{
    Segnalazione->clear();
    const int index = ConfR->currentIndex();
    if (index < 0 || index >= ConfR->count()) {
        ConfR->setFocus();
        Say(516);
        return false;
    }
    const SettingVar& duty = S.EcuParams.LambdaEmuVars[1];
    const double value = SettingNumber(ValEMU[1]->text());
    if (value >= duty.MinValue && value <= duty.MaxValue)
        return true;
    // A hidden duty cycle cannot take the focus: the relay choice that hides it does.
    if (ValEMU[1]->isVisible() && ValEMU[1]->isEnabled())
        ValEMU[1]->setFocus();
    else
        ConfR->setFocus();
    Say(516);
    return false;
}

std::array<double, 7> Imposta::tankValues() const
{
    std::array<double, 7> v{};
    for (int i = 0; i < 7; ++i)
        v[i] = SettingNumber(ValSerb[i]->text());
    return v;
}

bool Imposta::CtrlSerbatoio()
{
    Segnalazione->clear();
    const auto& recs = S.EcuParams.TankVars;
    const int bad = TankCheckFailure(tankValues(), recs[0].MinValue, recs[6].MaxValue);
    if (bad < 0)
        return true;
    ValSerb[bad]->setFocus();
    Say(518);
    return false;
}

// ---------------------------------------------------------------- fields

Imposta::Control Imposta::controlOf(QObject* watched) const
{
    auto find = [watched](const auto& array, Kind kind) -> Control {
        for (int i = 0; i < int(array.size()); ++i)
            if (array[i] && array[i] == watched)
                return {kind, i};
        return {};
    };
    for (Control c : {find(ValCom, Kind::ValCom), find(ValEMU, Kind::ValEMU), find(ValSerb, Kind::ValSerb),
                      find(ValRCO, Kind::ValRCO), find(ValInibiz, Kind::ValInibiz)})
        if (c.kind != Kind::None)
            return c;
    if (watched && watched == TipoTPS)
        return {Kind::TipoTPS, 0};
    if (watched && watched == Adatta)
        return {Kind::Adatta, 1};
    if (watched && watched == ConfR)
        return {Kind::ConfR, 0};
    return {};
}

QLineEdit* Imposta::field(Kind kind, int index) const
{
    switch (kind) {
    case Kind::ValCom: return ValCom[index];
    case Kind::ValEMU: return ValEMU[index];
    case Kind::ValSerb: return ValSerb[index];
    case Kind::ValRCO: return ValRCO[index];
    case Kind::ValInibiz: return ValInibiz[index];
    default: return nullptr;
    }
}

namespace {
SettingVar& recordOf(int kindPage, int index)
{
    return PageRecords(S.EcuParams, kindPage)[index];
}
} // namespace

void Imposta::moveFocusTo(QWidget* target)
{
    // Towards a control that cannot take the focus the focus stays.
    if (target && target->isEnabled() && target->isVisible())
        target->setFocus(Qt::TabFocusReason);
}

void Imposta::fieldGotFocus(Kind kind, int index)
{
    QLineEdit* f = field(kind, index);
    if (!f || f->property("locked").toBool())
        return;
    if (kind == Kind::ValSerb)
        SavedTankText = f->text();
    f->setText(vb::Trim(f->text()));
}

bool Imposta::fieldKey(Kind kind, int index, QKeyEvent* event)
{
    QLineEdit* f = field(kind, index);
    const bool locked = f->property("locked").toBool();
    const int key = event->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        if (locked)
            return true;
        QWidget* next = Applica[0];
        switch (kind) {
        case Kind::ValCom:
            if (index < 4)
                next = ValCom[index + 1];
            break;
        case Kind::ValInibiz:
            if (index < 1)
                next = ValInibiz[index + 1];
            break;
        case Kind::ValSerb: {
            const int order[7] = {1, 6, -1, 2, 3, 4, 5}; // 0 -> 1 -> 6 -> 5 -> 4 -> 3 -> 2 -> store
            if (order[index] >= 0)
                next = ValSerb[order[index]];
            break;
        }
        default:
            break;
        }
        moveFocusTo(next);
        return true;
    }
    // Keys without a character edit or move as usual (a locked field
    // refuses the edits itself).
    if (key == Qt::Key_Backspace || key == Qt::Key_Delete || key == Qt::Key_Tab || key == Qt::Key_Backtab)
        return false;
    if (event->matches(QKeySequence::Paste) || event->matches(QKeySequence::Cut))
        return true;
    const QString text = event->text();
    if (text.isEmpty())
        return false;
    if (locked || text.size() != 1)
        return true;
    const QChar c = text[0];
    if (c >= u'0' && c <= u'9')
        return false;
    if (c == u' ') {
        f->clear();
        return true;
    }
    if ((c == u'-' || c == u'.') && (kind == Kind::ValCom || kind == Kind::ValEMU)) {
        const int page = kind == Kind::ValCom ? 0 : 2;
        return !recordOf(page, index).Format.contains(c);
    }
    return true;
}

void Imposta::fieldLostFocus(Kind kind, int index)
{
    QLineEdit* f = field(kind, index);
    if (!f || f->property("locked").toBool())
        return;
    if (kind == Kind::ValSerb) {
        tankLostFocus(index, SavedTankText);
        return;
    }
    const int page = kind == Kind::ValCom ? 0 : kind == Kind::ValEMU ? 2 : kind == Kind::ValRCO ? 4 : 5;
    const double value = SettingNumber(f->text());
    f->setText(SettingText(value));
    if (value != SettingNumber(recordOf(page, index).CurrentText))
        setBack(f, kRed);
}

void Imposta::tankLostFocus(int index, const QString& compareWith)
{
    QLineEdit* f = ValSerb[index];
    const double value = SettingNumber(f->text());
    f->setText(SettingText(value));
    if (value != SettingNumber(S.EcuParams.TankVars[index].CurrentText))
        setBack(f, kRed);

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
        setBack(ValSerb[field], kRed);
        placeMarker(field, level);
    }
}

bool Imposta::listKey(Kind kind, QKeyEvent* event)
{
    QComboBox* list = kind == Kind::TipoTPS ? TipoTPS : kind == Kind::Adatta ? Adatta : ConfR;
    const int key = event->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        QWidget* next = Applica[0];
        if (kind == Kind::TipoTPS && Adatta->isEnabled())
            next = Adatta;
        else if (kind == Kind::Adatta && MemorTPS->isEnabled())
            next = MemorTPS;
        moveFocusTo(next);
        return true;
    }
    if (key == Qt::Key_Tab || key == Qt::Key_Backtab)
        return false;
    if (list->property("locked").toBool())
        return true;
    // No typing in a list: a choice is made with the mouse or the arrow keys.
    return !event->text().isEmpty() && event->text().at(0).isPrint();
}

void Imposta::listLostFocus(Kind kind)
{
    QComboBox* list = nullptr;
    const SettingVar* record = nullptr;
    if (kind == Kind::ConfR) {
        list = ConfR;
        record = &S.EcuParams.LambdaEmuVars[0];
    } else if (kind == Kind::TipoTPS) {
        list = TipoTPS;
        record = &S.EcuParams.TpsSetVars[0];
    } else {
        return; // the self-adapting T.P.S. is not marked
    }
    if (list->currentIndex() != SettingNumber(record->CurrentText))
        setBack(list, kRed);
}

bool Imposta::eventFilter(QObject* watched, QEvent* event)
{
    const Control c = controlOf(watched);
    if (c.kind == Kind::None)
        return TavoDialog::eventFilter(watched, event);
    const bool isList = c.kind == Kind::TipoTPS || c.kind == Kind::Adatta || c.kind == Kind::ConfR;

    switch (event->type()) {
    case QEvent::KeyPress: {
        auto* key = static_cast<QKeyEvent*>(event);
        return isList ? listKey(c.kind, key) : fieldKey(c.kind, c.index, key);
    }
    case QEvent::ShortcutOverride: {
        // Paste and cut must reach the key filter, not the field.
        auto* key = static_cast<QKeyEvent*>(event);
        if (!isList && (key->matches(QKeySequence::Paste) || key->matches(QKeySequence::Cut))) {
            event->accept();
            return true;
        }
        break;
    }
    case QEvent::FocusIn: {
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        if (restoringFocus_ || reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason)
            break;
        if (!isList)
            fieldGotFocus(c.kind, c.index);
        break;
    }
    case QEvent::FocusOut: {
        // Leaving the window (another window, a list's popup) or the window
        // being disabled by an operation is not leaving the field.
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        if (!isEnabled() || reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason)
            break;
        if (isList)
            listLostFocus(c.kind);
        else
            fieldLostFocus(c.kind, c.index);
        break;
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
        if (isList && watched->property("locked").toBool())
            return true; // a locked list keeps its choice
        break;
    default:
        break;
    }
    return TavoDialog::eventFilter(watched, event);
}

// ---------------------------------------------------------------- opening and replies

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

} // namespace

void RegisterSettingsCases()
{
    Sequence read;
    read.step = readStep;
    read.done = readDone;
    RegisterSequence(PendSetLoad, 'l', read);
    RegisterReplyCase(PendTpsMin, 'i', [](const QByteArray& frame) {
        EndOperation(true);
        if (Imposta* w = window())
            w->TpsMinAnswered(IsGoodAck(frame));
    });
    for (int code : {PendSetStore, PendSetReset, PendSetDefault})
        RegisterSequence(code, 'i', writeSequence(code));
}
