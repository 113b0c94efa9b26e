#include "tuning/MessaP.h"

#include "core/Commands.h"
#include "core/Messaggio.h"
#include "core/PendingCodes.h"
#include "core/Replies.h"
#include "core/SharedApp.h"
#include "core/SharedEcu.h"
#include "core/SharedLink.h"
#include "core/SharedLive.h"
#include "core/SharedProcs.h"
#include "core/Vb.h"
#include "core/Widgets.h"
#include "core/Windows.h"
#include "ecu/Decoder.h"
#include "platform/System.h"
#include "tuning/Colors.h"

#include <QComboBox>
#include <QFocusEvent>
#include <QFrame>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QTimer>

#include <algorithm>

SHARED_STATE(SharedApp, SharedLink, SharedEcu, SharedLive);

using namespace tuning;

namespace {

// Layout in twips.
constexpr int kFrameX = 360;
constexpr int kFrameWidth = 6135;
constexpr int kFrameHeight = 5820;
constexpr int kRunningX = 2160;
constexpr int kStoredX = 4080;
constexpr int kStoredXCutOff = 4320;
constexpr int kBoxWidth = 1095;
constexpr int kBoxHeight = 285;
constexpr int kFirstRowY = 720;
constexpr int kGridWidth = 2040;
constexpr int kGridRowHeight = 240; // nine rows fill a full-load grid, six the pump map

void place(QWidget* w, double x, double y, double width, double height)
{
    w->setGeometry(Tw(x), Tw(y), Tw(width), Tw(height));
}

// "ValCut(2)" -> ("ValCut", 2); a name without an index gives -1.
std::pair<QString, int> splitName(const QString& name)
{
    const qsizetype open = name.indexOf(u'(');
    if (open < 0 || !name.endsWith(u')'))
        return {name, -1};
    return {name.left(open), name.mid(open + 1, name.size() - open - 2).toInt()};
}

bool focusReasonCounts(const QFocusEvent* e)
{
    // Focus that comes and goes with another window or a list's drop-down is
    // no move between the window's controls.
    return e->reason() != Qt::ActiveWindowFocusReason && e->reason() != Qt::PopupFocusReason;
}

bool isFocusKey(const QKeyEvent* e)
{
    return e->key() == Qt::Key_Tab || e->key() == Qt::Key_Backtab;
}

bool isEnter(const QKeyEvent* e)
{
    return e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
}

// A key that carries a character (a key press of the old window system);
// movement keys carry none and reach the control as they are.
bool isCharacterKey(const QKeyEvent* e)
{
    return !e->text().isEmpty() && !isFocusKey(e) && e->key() != Qt::Key_Delete;
}

QTableWidgetItem* itemAt(QTableWidget* grid, int row, int column)
{
    QTableWidgetItem* item = grid->item(row, column);
    if (!item) {
        item = new QTableWidgetItem();
        item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        grid->setItem(row, column, item);
    }
    return item;
}

} // namespace

// ---------------------------------------------------------------- panel

ThresholdPanel::ThresholdPanel(QWidget* parent) : QWidget(parent)
{
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(192, 192, 192));
    setPalette(pal);
}

void ThresholdPanel::DblClick()
{
    hide();
}

void ThresholdPanel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setPen(QPen(kDarkBlue, 2));
    for (int k = 0; k < 5; ++k) {
        const int x = Tw(1200 + 1200 * k);
        p.drawLine(x, Tw(480), x, Tw(3360));
        const int y = Tw(480 + 720 * k);
        p.drawLine(Tw(1200), y, Tw(6000), y);
    }
}

void ThresholdPanel::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Only the panel's own surface: a box or caption inside it is no part of it.
    if (!childAt(event->position().toPoint()))
        DblClick();
}

// ---------------------------------------------------------------- load

MessaP::MessaP(QWidget* parent) : TavoDialog(Name, parent), page_(S.TuningPage)
{
    setModal(true);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    SetCloseBox(CloseBox::Never);
    setFixedSize(Tw(7050), Tw(7950));

    buildCommon();
    buildPage0();
    buildPage1();
    buildPage2();
    buildPage3();
    buildPage4();
    buildPlainPage(5, 30, "ValFG", "FGDef", 0, 2);
    buildPlainPage(6, 35, "ValFreq", "FreqDef", 0, 3);
    buildPlainPage(7, 38, "ValStechio", "StechioDef", 0, 3);
    buildPage8();
    buildGrids();

    // Column headings: the running column white, the stored column red (the
    // column whose values the ECU's RAM holds).
    for (int i = 0; i < 18; ++i) {
        LabTxt[i]->setText(Txt(i % 2 == 0 ? 370 : 371));
        SetBackColor(LabTxt[i], i % 2 == 0 ? kWhite : kRed);
    }

    if (page_ >= 0 && page_ < kPageCount)
        MP1[page_]->setVisible(true);

    S.CommandQueue.clear();
    S.ServiceKeyword = QString(6, u' '); // a keyword typed before no longer matches

    records_ = PageRecords(S.EcuParams, page_, S.EcuVariant);
    setUpPage();
    if (ReadOnly())
        applyReadOnlyLocks();

    const QByteArray queue = PageReadQueue(records_);
    if (queue.isEmpty())
        return;
    MP1[page_]->setEnabled(false);
    setEnabled(false);
    StartOperation(PendTuneLoad, queue, true);
}

bool MessaP::ReadOnly() const
{
    return ReadOnlyTuning(S.EcuVariant, S.EditionLuma);
}

bool MessaP::SelfAdapting() const
{
    return TpsSelfAdapting(S.EcuParams);
}

int MessaP::rowY(int row) const
{
    return kFirstRowY + row * pitch_;
}

QLineEdit* MessaP::valueBox(QWidget* parent, const QString& name)
{
    auto* box = new QLineEdit(parent);
    box->setObjectName(name);
    box->setMaxLength(8);
    box->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QFont f = box->font();
    f.setBold(true);
    box->setFont(f);
    box->setContextMenuPolicy(Qt::NoContextMenu); // only typed keys reach the value
    box->setAcceptDrops(false);
    box->installEventFilter(this);
    SetBackColor(box, kWhite);
    SetForeColor(box, kBlack);
    return box;
}

QLabel* MessaP::storedLabel(QWidget* parent, const QString& name)
{
    auto* l = new QLabel(parent);
    l->setObjectName(name);
    l->setTextFormat(Qt::PlainText);
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    SetBackColor(l, kBlack);
    SetForeColor(l, kGreen);
    return l;
}

QLabel* MessaP::caption(QWidget* parent, int index)
{
    auto* l = new QLabel(parent);
    l->setObjectName(QStringLiteral("LabMP(%1)").arg(index));
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    l->setAlignment(Qt::AlignRight | Qt::AlignBottom);
    LabMP[index] = l;
    return l;
}

QComboBox* MessaP::list(QWidget* parent, const QString& name)
{
    auto* box = new QComboBox(parent);
    box->setObjectName(name);
    box->setEditable(false);
    box->installEventFilter(this);
    SetBackColor(box, kWhite);
    return box;
}

QPushButton* MessaP::button(QWidget* parent, const QString& name)
{
    auto* b = new QPushButton(parent);
    b->setObjectName(name);
    b->setAutoDefault(false); // Enter belongs to the fields
    return b;
}

void MessaP::buildCommon()
{
    for (int p = 0; p < kPageCount; ++p) {
        auto* frame = new QFrame(this);
        frame->setObjectName(QStringLiteral("MP1(%1)").arg(p));
        place(frame, kFrameX, 0, kFrameWidth, kFrameHeight);
        frame->setVisible(false);
        frame->setEnabled(false);
        MP1[p] = frame;
        const int storedX = p == 1 ? kStoredXCutOff : kStoredX;
        for (int k = 0; k < 2; ++k) {
            auto* head = new QLabel(frame);
            head->setObjectName(QStringLiteral("LabTxt(%1)").arg(2 * p + k));
            head->setAlignment(Qt::AlignCenter);
            head->setWordWrap(true);
            head->setFrameShape(QFrame::Box);
            place(head, k == 0 ? kRunningX : storedX, 120, kBoxWidth, 495);
            LabTxt[2 * p + k] = head;
        }
    }

    struct Face {
        QPushButton** slot;
        const char* name;
        int face;
        const char* key;
        int x, y;
    };
    const Face faces[] = {
        {&Applica[0], "Applica(0)", 133, "F1", 1800, 6480},
        {&Applica[1], "Applica(1)", 135, "F2", 3960, 6480},
        {&InMemor, "InMemor", 137, "F5", 1800, 7200},
        {&Esci, "Esci", 103, "ESC", 3960, 7200},
    };
    for (const Face& f : faces) {
        QPushButton* b = button(this, QLatin1String(f.name));
        SetButtonFaces(b, f.face, f.face + 1);
        b->setToolTip(QLatin1String(f.key));
        place(b, f.x, f.y, 1695, 615);
        b->setEnabled(false);
        b->installEventFilter(this); // its focus closes the map grids
        *f.slot = b;
    }
    connect(Applica[0], &QPushButton::clicked, this, [this] { Applica_Click(0); });
    connect(Applica[1], &QPushButton::clicked, this, [this] { Applica_Click(1); });
    connect(InMemor, &QPushButton::clicked, this, [this] { InMemor_Click(); });
    connect(Esci, &QPushButton::clicked, this, [this] { Esci_Click(); });
    MapKey(Qt::Key_F1, Applica[0]);
    MapKey(Qt::Key_F2, Applica[1]);
    MapKey(Qt::Key_F5, InMemor);
    MapKey(Qt::Key_Escape, Esci);

    CreateStatusLabel();
    place(Segnalazione, 120, 5880, 6615, 375);

    LeggoTPS = new QTimer(this);
    LeggoTPS->setObjectName("LeggoTPS");
    LeggoTPS->setInterval(3000);
    connect(LeggoTPS, &QTimer::timeout, this, [this] { LeggoTPS_Timer(); });
}

void MessaP::buildPage0()
{
    QFrame* f = MP1[0];
    pitch_ = 600;
    for (int i = 0; i < 4; ++i) {
        place(caption(f, i), 60, rowY(i) + kBoxHeight - pitch_, 2040, pitch_);
        ValLam[i] = valueBox(f, QStringLiteral("ValLam(%1)").arg(i));
        place(ValLam[i], kRunningX, rowY(i), kBoxWidth, kBoxHeight);
        LamDef[i] = storedLabel(f, QStringLiteral("LamDef(%1)").arg(i));
        place(LamDef[i], kStoredX, rowY(i), kBoxWidth, kBoxHeight);
    }
    // The threshold-map buttons stand where the threshold pair stands.
    SoglieLam = button(f, "SoglieLam");
    place(SoglieLam, kRunningX, rowY(0), 1500, 375);
    SoglieLamDef = button(f, "SoglieLamDef");
    place(SoglieLamDef, kStoredX, rowY(0), 1500, 375);
    connect(SoglieLam, &QPushButton::clicked, this, [this] { SoglieLam_Click(); });
    connect(SoglieLamDef, &QPushButton::clicked, this, [this] { SoglieLamDef_Click(); });

    // The control-mode row.
    place(caption(f, 34), 60, rowY(4) + kBoxHeight - pitch_, 2040, pitch_);
    ScelgoMAP = list(f, "ScelgoMAP");
    place(ScelgoMAP, kRunningX, rowY(4), 1815, kBoxHeight + 60);
    LamDef[6] = storedLabel(f, "LamDef(6)");
    place(LamDef[6], kStoredX, rowY(4), 1995, kBoxHeight);
    connect(ScelgoMAP, &QComboBox::activated, this, [this] { ScelgoMAP_Click(); });

    // The stepper actuator's box: the running reset and the new one.
    BoxR = new QGroupBox(f);
    BoxR->setObjectName("BoxR");
    const int boxTop = rowY(5) - 120;
    place(BoxR, 0, boxTop, kFrameWidth, 1500);
    place(caption(BoxR, 32), 60, 420 + kBoxHeight - pitch_, 2040, pitch_);
    LamDef[5] = storedLabel(BoxR, "LamDef(5)");
    place(LamDef[5], kRunningX, 420, kBoxWidth, kBoxHeight);
    LamDef[4] = storedLabel(BoxR, "LamDef(4)");
    place(LamDef[4], kStoredX, 420, kBoxWidth, kBoxHeight);
    place(caption(BoxR, 33), 60, 1020 + kBoxHeight - pitch_, 2040, pitch_);
    ValLam[4] = valueBox(BoxR, "ValLam(4)");
    place(ValLam[4], kRunningX, 1020, kBoxWidth, kBoxHeight);
    ApplicaR = button(BoxR, "ApplicaR");
    SetButtonFaces(ApplicaR, 141, 142);
    ApplicaR->setToolTip("F8");
    place(ApplicaR, kStoredX, 900, 1695, 525);
    ApplicaR->setEnabled(false);
    connect(ApplicaR, &QPushButton::clicked, this, [this] { ApplicaR_Click(); });
    MapKey(Qt::Key_F8, ApplicaR);

    // The two lambda-threshold tables, over the page.
    for (int t = 0; t < 2; ++t) {
        auto* panel = new ThresholdPanel(this);
        panel->setObjectName(t == 0 ? "B_Lam" : "B_LamDef");
        place(panel, kFrameX, 0, 6615, 4335);
        panel->hide();
        (t == 0 ? B_Lam : B_LamDef) = panel;
        auto* title = new QLabel(panel);
        title->setObjectName(QStringLiteral("LabLa(%1)").arg(t == 0 ? 0 : 3));
        place(title, 120, 120, 1000, kBoxHeight);
        LabLa[t == 0 ? 0 : 3] = title;
        auto* revs = new QLabel(panel);
        revs->setObjectName(QStringLiteral("LabLa(%1)").arg(t == 0 ? 1 : 2));
        place(revs, 5400, 3960, 1100, kBoxHeight);
        LabLa[t == 0 ? 1 : 2] = revs;
    }
    for (int i = 0; i < 16; ++i) {
        const int column = i / 4, row = i % 4;
        const int x = 1320 + 1200 * column;
        T_LamInf[i] = valueBox(B_Lam, QStringLiteral("T_LamInf(%1)").arg(i));
        place(T_LamInf[i], x, 2700 - 720 * row, 975, kBoxHeight);
        T_LamSup[i] = valueBox(B_Lam, QStringLiteral("T_LamSup(%1)").arg(i));
        place(T_LamSup[i], x, 3020 - 720 * row, 975, kBoxHeight);
        T_LamInfDef[i] = storedLabel(B_LamDef, QStringLiteral("T_LamInfDef(%1)").arg(i));
        place(T_LamInfDef[i], x, 2700 - 720 * row, 975, 255);
        T_LamSupDef[i] = storedLabel(B_LamDef, QStringLiteral("T_LamSupDef(%1)").arg(i));
        place(T_LamSupDef[i], x, 3020 - 720 * row, 975, 255);
    }
    for (int k = 0; k < 5; ++k) {
        LabTPS[k] = valueBox(B_Lam, QStringLiteral("LabTPS(%1)").arg(k));
        place(LabTPS[k], 120, 3240 - 720 * k, 960, kBoxHeight);
        LabRPM[k] = valueBox(B_Lam, QStringLiteral("LabRPM(%1)").arg(k));
        place(LabRPM[k], 720 + 1200 * k, 3600, 960, kBoxHeight);
        LabTPSDef[k] = storedLabel(B_LamDef, QStringLiteral("LabTPSDef(%1)").arg(k));
        place(LabTPSDef[k], 120, 3240 - 720 * k, 960, 255);
        LabRPMDef[k] = storedLabel(B_LamDef, QStringLiteral("LabRPMDef(%1)").arg(k));
        place(LabRPMDef[k], 720 + 1200 * k, 3600, 960, 255);
        for (QLineEdit* axis : {LabTPS[k], LabRPM[k]}) {
            axis->setAlignment(Qt::AlignCenter);
            SetForeColor(axis, kDarkBlue);
        }
        for (QLabel* axis : {LabTPSDef[k], LabRPMDef[k]})
            axis->setAlignment(Qt::AlignCenter);
    }
    // The axes' ends belong to other pages: shown, never edited here.
    for (QLineEdit* end : {LabTPS[0], LabTPS[4], LabRPM[0], LabRPM[4]})
        SetLocked(end, true);
    LabRPM[0]->setText("0");
    LabRPMDef[0]->setText("0");

    // Hidden and disabled until the page's mode shows them.
    for (QWidget* w : std::initializer_list<QWidget*>{ScelgoMAP, LabMP[34], LamDef[6], SoglieLam, SoglieLamDef}) {
        w->setVisible(false);
        w->setEnabled(false);
    }
}

void MessaP::buildPage1()
{
    QFrame* f = MP1[1];
    pitch_ = 720;
    place(caption(f, 4), 60, rowY(0) + kBoxHeight - pitch_, 2040, pitch_);
    StepCut = list(f, "StepCut");
    place(StepCut, kRunningX, rowY(0), 2100, kBoxHeight + 60);
    CutDef[0] = storedLabel(f, "CutDef(0)");
    place(CutDef[0], kStoredXCutOff, rowY(0), kFrameWidth - kStoredXCutOff - 60, kBoxHeight);
    for (int n = 1; n <= 5; ++n) {
        place(caption(f, 4 + n), 60, rowY(n) + kBoxHeight - pitch_, 2040, pitch_);
        ValCut[n] = valueBox(f, QStringLiteral("ValCut(%1)").arg(n));
        place(ValCut[n], kRunningX, rowY(n), kBoxWidth, kBoxHeight);
        CutDef[n] = storedLabel(f, QStringLiteral("CutDef(%1)").arg(n));
        place(CutDef[n], kStoredXCutOff, rowY(n), kBoxWidth, kBoxHeight);
    }
    for (int n = 4; n <= 5; ++n) {
        CutVis[n] = storedLabel(f, QStringLiteral("CutVis(%1)").arg(n));
        place(CutVis[n], kRunningX, rowY(n), kBoxWidth, kBoxHeight);
        CutVis[n]->setVisible(false);
        CutVis[n]->setEnabled(false);
    }
}

void MessaP::buildPage2()
{
    QFrame* f = MP1[2];
    pitch_ = 720;
    for (int n = 0; n < 5; ++n) {
        place(caption(f, 10 + n), 60, rowY(n) + kBoxHeight - pitch_, 2040, pitch_);
        ValMin[n] = valueBox(f, QStringLiteral("ValMin(%1)").arg(n));
        place(ValMin[n], kRunningX, rowY(n), kBoxWidth, kBoxHeight);
        MinDef[n] = storedLabel(f, QStringLiteral("MinDef(%1)").arg(n));
        place(MinDef[n], kStoredX, rowY(n), kBoxWidth, kBoxHeight);
    }
    BarraMin = new QScrollBar(Qt::Horizontal, f);
    BarraMin->setObjectName("BarraMin");
    BarraMin->setRange(1, 10);
    BarraMin->setValue(1);
    BarraMin->setPageStep(1);
    BarraMin->setFocusPolicy(Qt::StrongFocus);
    BarraMin->installEventFilter(this);
    place(BarraMin, kRunningX + kBoxWidth + 60, rowY(3), kStoredX - kRunningX - kBoxWidth - 120, kBoxHeight);
    // The bar shows its position in the box; the record is not touched.
    connect(BarraMin, &QScrollBar::valueChanged, this, [this](int value) {
        ValMin[3]->setText(vb::RightAlign(vb::FormatInt(value), ValMin[3]->maxLength()));
    });
}

void MessaP::buildPage3()
{
    QFrame* f = MP1[3];
    pitch_ = 600;
    const int wideStored = kFrameWidth - kStoredX - 60;
    // Rows from the top: entry mode, control mode, T.P.S. entry, T.P.S. exit,
    // entry map, lean, rich, control map.
    for (int row = 0; row < 8; ++row)
        place(caption(f, 15 + row), 60, rowY(row) + kBoxHeight - pitch_, 2040, pitch_);
    PCConf = list(f, "PCConf");
    place(PCConf, kRunningX, rowY(0), 1860, kBoxHeight + 60);
    PCFunz = list(f, "PCFunz");
    place(PCFunz, kRunningX, rowY(1), 1860, kBoxHeight + 60);
    connect(PCConf, &QComboBox::activated, this, [this] { PCConf_Click(); });
    connect(PCFunz, &QComboBox::activated, this, [this] { PCFunz_Click(); });
    PCDef[0] = storedLabel(f, "PCDef(0)");
    place(PCDef[0], kStoredX, rowY(0), wideStored, kBoxHeight);
    PCDef[1] = storedLabel(f, "PCDef(1)");
    place(PCDef[1], kStoredX, rowY(1), wideStored, kBoxHeight);
    const int rowOf[6] = {0, 1, 2, 3, 5, 6};
    for (int n = 2; n <= 5; ++n) {
        ValPC[n] = valueBox(f, QStringLiteral("ValPC(%1)").arg(n));
        place(ValPC[n], kRunningX, rowY(rowOf[n]), kBoxWidth, kBoxHeight);
        PCDef[n] = storedLabel(f, QStringLiteral("PCDef(%1)").arg(n));
        place(PCDef[n], kStoredX, rowY(rowOf[n]), kBoxWidth, kBoxHeight);
    }
    for (int n = 2; n <= 3; ++n) {
        PCVis[n] = storedLabel(f, QStringLiteral("PCVis(%1)").arg(n));
        place(PCVis[n], kRunningX, rowY(rowOf[n]), kBoxWidth, kBoxHeight);
        PCVis[n]->setVisible(false);
        PCVis[n]->setEnabled(false);
    }
    Giri[0] = button(f, "Giri(0)");
    place(Giri[0], kRunningX, rowY(4) - 60, 1560, 405);
    GiriDef[0] = button(f, "GiriDef(0)");
    place(GiriDef[0], kStoredX, rowY(4) - 60, 1560, 405);
    Motor[0] = button(f, "Motor(0)");
    place(Motor[0], kRunningX, rowY(7) - 60, 1560, 405);
    MotorDef[0] = button(f, "MotorDef(0)");
    place(MotorDef[0], kStoredX, rowY(7) - 60, 1560, 405);
    for (QPushButton* b : {Giri[0], GiriDef[0], Motor[0], MotorDef[0]}) {
        b->setVisible(false);
        b->setEnabled(false);
        b->installEventFilter(this); // its focus closes the map grids
    }
    connect(Giri[0], &QPushButton::clicked, this, [this] { Giri_Click(0); });
    connect(GiriDef[0], &QPushButton::clicked, this, [this] { GiriDef_Click(0); });
    connect(Motor[0], &QPushButton::clicked, this, [this] { Motor_Click(0); });
    connect(MotorDef[0], &QPushButton::clicked, this, [this] { MotorDef_Click(0); });
}

void MessaP::buildPage4()
{
    QFrame* f = MP1[4];
    pitch_ = 720;
    for (int n = 0; n < 3; ++n) {
        place(caption(f, 23 + n), 60, rowY(n) + kBoxHeight - pitch_, 2040, pitch_);
        ValPmp[n] = valueBox(f, QStringLiteral("ValPmp(%1)").arg(n));
        place(ValPmp[n], kRunningX, rowY(n), kBoxWidth, kBoxHeight);
        PmpDef[n] = storedLabel(f, QStringLiteral("PmpDef(%1)").arg(n));
        place(PmpDef[n], kStoredX, rowY(n), kBoxWidth, kBoxHeight);
    }
    for (int u = 0; u < 2; ++u) { // the units of the two times
        QLabel* unit = caption(f, 28 + u);
        unit->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        place(unit, kStoredX + kBoxWidth + 60, rowY(1 + u), 840, kBoxHeight);
    }
    place(caption(f, 26), 60, rowY(3) + kBoxHeight - pitch_, 2040, pitch_);
    TipoPomp = list(f, "TipoPomp");
    place(TipoPomp, kRunningX, rowY(3), 1500, kBoxHeight + 60);
    PmpDef[3] = storedLabel(f, "PmpDef(3)");
    place(PmpDef[3], kStoredX, rowY(3), 1500, kBoxHeight);
    place(caption(f, 27), 60, rowY(4) + kBoxHeight - pitch_, 2040, pitch_);
    GiriPa = button(f, "GiriPa");
    place(GiriPa, kRunningX, rowY(4) - 60, 1560, 405);
    GiriPDef = button(f, "GiriPDef");
    place(GiriPDef, kStoredX, rowY(4) - 60, 1560, 405);
    connect(GiriPa, &QPushButton::clicked, this, [this] { GiriPa_Click(); });
    connect(GiriPDef, &QPushButton::clicked, this, [this] { GiriPDef_Click(); });
}

void MessaP::buildPlainPage(int page, int firstCaption, const char* running, const char* stored, int first, int count)
{
    QFrame* f = MP1[page];
    pitch_ = 720;
    for (int n = first; n < first + count; ++n) {
        const int row = n - first;
        place(caption(f, firstCaption + row), 60, rowY(row) + kBoxHeight - pitch_, 2040, pitch_);
        QLineEdit* box = valueBox(f, QStringLiteral("%1(%2)").arg(QLatin1String(running)).arg(n));
        place(box, kRunningX, rowY(row), kBoxWidth, kBoxHeight);
        QLabel* def = storedLabel(f, QStringLiteral("%1(%2)").arg(QLatin1String(stored)).arg(n));
        place(def, kStoredX, rowY(row), kBoxWidth, kBoxHeight);
        switch (page) {
        case 5: ValFG[n] = box; FGDef[n] = def; break;
        case 6: ValFreq[n] = box; FreqDef[n] = def; break;
        case 7: ValStechio[n] = box; StechioDef[n] = def; break;
        case 8: ValAuto[n] = box; AutoDef[n] = def; break;
        default: break;
        }
    }
}

void MessaP::buildPage8()
{
    QFrame* f = MP1[8];
    pitch_ = 460;
    place(caption(f, 41), 60, rowY(0) + kBoxHeight - pitch_, 2040, pitch_);
    TipoAA = list(f, "TipoAA");
    place(TipoAA, kRunningX, rowY(0), 1500, kBoxHeight + 60);
    AutoDef[0] = storedLabel(f, "AutoDef(0)");
    place(AutoDef[0], kStoredX, rowY(0), 1500, kBoxHeight);
    // Rows 1..10 as a plain page with this page's pitch.
    for (int n = 1; n <= 10; ++n) {
        place(caption(f, 41 + n), 60, rowY(n) + kBoxHeight - pitch_, 2040, pitch_);
        ValAuto[n] = valueBox(f, QStringLiteral("ValAuto(%1)").arg(n));
        place(ValAuto[n], kRunningX, rowY(n), kBoxWidth, kBoxHeight);
        AutoDef[n] = storedLabel(f, QStringLiteral("AutoDef(%1)").arg(n));
        place(AutoDef[n], kStoredX, rowY(n), kBoxWidth, kBoxHeight);
    }
}

void MessaP::buildGrids()
{
    const char* names[4] = {"Giri_TPS", "Giri_TPSDef", "Giri_STEP", "Giri_STEPDef"};
    QTableWidget** targets[4] = {&Giri_TPS, &Giri_TPSDef, &Giri_STEP, &Giri_STEPDef};
    for (int g = 0; g < 4; ++g) {
        auto* grid = new QTableWidget(9, 2, this);
        grid->setObjectName(QLatin1String(names[g]));
        grid->horizontalHeader()->hide();
        grid->verticalHeader()->hide();
        grid->setEditTriggers(QAbstractItemView::NoEditTriggers); // the cell editor is the key handler
        grid->setSelectionMode(QAbstractItemView::SingleSelection);
        grid->setTabKeyNavigation(false);
        grid->setContextMenuPolicy(Qt::NoContextMenu);
        // Every row and both columns inside the grid's own rectangle: no
        // frame to eat into it, rows of a fixed height, no scroll bars.
        grid->setFrameShape(QFrame::NoFrame);
        grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        grid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        grid->verticalHeader()->setMinimumSectionSize(1);
        grid->verticalHeader()->setDefaultSectionSize(Tw(kGridRowHeight));
        grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        grid->horizontalHeader()->setMinimumSectionSize(1);
        grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        place(grid, 0, 0, kGridWidth, 2325);
        const bool running = g % 2 == 0;
        SetBackColor(grid, running ? kWhite : kBlack);
        SetForeColor(grid, running ? kBlack : kGreen);
        grid->hide();
        grid->installEventFilter(this);
        *targets[g] = grid;
    }
    for (QTableWidget* editable : {Giri_TPS, Giri_STEP}) {
        connect(editable, &QTableWidget::currentCellChanged, this,
                [this, editable](int, int, int previousRow, int previousColumn) {
                    if (previousRow >= 1 && previousColumn >= 0)
                        leaveCell(editable, previousRow, previousColumn);
                });
    }
}

// The page's own set-up: captions, lists, tooltips, modes, and its records'
// texts reset.
void MessaP::setUpPage()
{
    auto captions = [this](int first, int last, int firstText) {
        for (int i = first; i <= last; ++i)
            LabMP[i]->setText(Txt(firstText + i - first));
    };
    auto fill = [](QComboBox* box, std::initializer_list<int> texts) {
        box->clear();
        for (int id : texts)
            box->addItem(Txt(id));
        box->setCurrentIndex(-1);
    };
    auto& p = S.EcuParams;
    const bool selfAdapting = SelfAdapting();

    switch (page_) {
    case 0:
        captions(0, 3, 372);
        LabMP[32]->setText(Txt(448));
        LabMP[33]->setText(Txt(449));
        LabMP[34]->setText(Txt(602));
        BoxR->setTitle(Txt(365));
        LabLa[0]->setText(Txt(241));
        LabLa[3]->setText(Txt(241));
        LabLa[1]->setText(Txt(245));
        LabLa[2]->setText(Txt(245));
        SoglieLam->setText(Txt(596));
        SoglieLamDef->setText(Txt(597));
        fill(ScelgoMAP, {598, 599});
        for (int k = 1; k <= 3; ++k) {
            LabTPS[k]->setToolTip(PlainLimits(p.TpsAxisVars[k]));
            LabRPM[k]->setToolTip(PlainLimits(p.RpmAxisVars[k - 1]));
        }
        for (int i = 0; i < 16; ++i) {
            T_LamSup[i]->setToolTip(Txt(592) + PlainLimits(p.RichCellVars[i]));
            T_LamInf[i]->setToolTip(Txt(593) + PlainLimits(p.LeanCellVars[i]));
        }
        if (S.EcuVariant != 0) { // the control-mode row
            for (QWidget* w : std::initializer_list<QWidget*>{LabMP[34], ScelgoMAP, LamDef[6]}) {
                w->setEnabled(true);
                w->setVisible(true);
            }
        }
        if (!S.EcuIdPresent) { // no factory identification: no new reset
            ValLam[4]->setVisible(false);
            ValLam[4]->setEnabled(false);
            LabMP[33]->setVisible(false);
            ApplicaR->setVisible(false);
            ApplicaR->setEnabled(false);
        }
        break;
    case 1:
        captions(4, 9, 376);
        fill(StepCut, {382, 383, 384, 385});
        if (selfAdapting) {
            for (int n = 4; n <= 5; ++n) {
                ValCut[n]->setEnabled(false);
                ValCut[n]->setVisible(false);
                CutVis[n]->setEnabled(true);
                CutVis[n]->setVisible(true);
            }
        }
        break;
    case 2:
        captions(10, 14, 386);
        break;
    case 3:
        captions(15, 22, 391);
        Giri[0]->setText(Txt(399));
        GiriDef[0]->setText(Txt(400));
        Motor[0]->setText(Txt(401));
        MotorDef[0]->setText(Txt(402));
        fill(PCConf, {403, 404});
        fill(PCFunz, {405, 406});
        if (selfAdapting) {
            for (int n = 2; n <= 3; ++n) {
                ValPC[n]->setEnabled(false);
                ValPC[n]->setVisible(false);
                PCVis[n]->setEnabled(true);
                PCVis[n]->setVisible(true);
            }
        }
        for (QTableWidget* g : {Giri_STEP, Giri_STEPDef, Giri_TPS, Giri_TPSDef})
            g->setRowCount(9);
        break;
    case 4:
        captions(23, 27, 410);
        LabMP[28]->setText(Txt(417));
        LabMP[29]->setText(Txt(417));
        GiriPa->setText(Txt(415));
        GiriPDef->setText(Txt(416));
        fill(TipoPomp, {418, 419});
        for (int n = 0; n < 3; ++n)
            ValPmp[n]->setToolTip(vb::FormatInt(p.PumpVars[n].MinValue) + " - " + vb::FormatInt(p.PumpVars[n].MaxValue));
        for (QTableWidget* g : {Giri_TPS, Giri_TPSDef})
            g->setRowCount(6);
        break;
    case 5:
        captions(30, 31, 422);
        break;
    case 6:
        captions(35, 37, 621);
        for (int n = 0; n < 3; ++n)
            ValFreq[n]->setToolTip(PlainLimits(p.FrequencyVars[n]));
        break;
    case 7:
        captions(38, 40, 625);
        for (int n = 0; n < 3; ++n)
            ValStechio[n]->setToolTip(PlainLimits(p.StoichVars[n]));
        break;
    case 8:
        captions(41, 51, 633);
        fill(TipoAA, {630, 631, 632});
        for (int n = 1; n <= 10; ++n)
            ValAuto[n]->setToolTip(PlainLimits(p.SelfAdaptVars[n]));
        break;
    default:
        break;
    }

    // Every cell exists, the heading row grey and out of reach; the current
    // cell starts on the first map row.
    for (QTableWidget* g : {Giri_TPS, Giri_TPSDef, Giri_STEP, Giri_STEPDef}) {
        for (int r = 0; r < g->rowCount(); ++r)
            for (int c = 0; c < 2; ++c) {
                QTableWidgetItem* item = itemAt(g, r, c);
                if (r == 0) {
                    item->setFlags(Qt::NoItemFlags);
                    item->setBackground(QColor(192, 192, 192));
                    item->setForeground(QColor(0, 0, 0));
                    item->setTextAlignment(Qt::AlignCenter);
                }
            }
        const QSignalBlocker quiet(g);
        g->setCurrentCell(1, 0);
    }

    ResetPageTexts(records_);
}

void MessaP::applyReadOnlyLocks()
{
    std::vector<QWidget*> locked;
    switch (page_) {
    case 0:
        locked.assign(ValLam.begin(), ValLam.end());
        if (S.EcuVariant != 0)
            locked.push_back(ScelgoMAP);
        break;
    case 1:
        locked.assign(ValCut.begin() + 1, ValCut.end());
        locked.push_back(StepCut);
        break;
    case 2:
        locked.assign(ValMin.begin(), ValMin.end());
        BarraMin->setEnabled(false);
        break;
    case 3:
        locked.assign(ValPC.begin() + 2, ValPC.end());
        locked.push_back(PCConf);
        locked.push_back(PCFunz);
        break;
    case 4:
        locked.assign(ValPmp.begin(), ValPmp.end());
        locked.push_back(TipoPomp);
        break;
    case 5:
        locked.assign(ValFG.begin(), ValFG.end());
        break;
    case 6:
        locked.assign(ValFreq.begin(), ValFreq.end());
        break;
    case 7:
        locked.assign(ValStechio.begin(), ValStechio.end());
        break;
    case 8:
        locked.assign(ValAuto.begin() + 1, ValAuto.end());
        locked.push_back(TipoAA);
        break;
    default:
        break;
    }
    for (QWidget* w : locked)
        LockReadOnly(w);
    ApplicaR->setEnabled(false);
}

// ---------------------------------------------------------------- controls

QWidget* MessaP::ControlWidget(const QString& name) const
{
    return qobject_cast<QWidget*>(FindControl(const_cast<MessaP*>(this), name));
}

QTableWidget* MessaP::Grid(const QString& name) const
{
    return qobject_cast<QTableWidget*>(ControlWidget(name));
}

double MessaP::ControlValue(const ControlRef& ref) const
{
    if (!ref.isCell())
        if (auto* list = qobject_cast<QComboBox*>(ControlWidget(ref.name)))
            return list->currentIndex();
    return ValueOf(ControlText(ref));
}

QString MessaP::ControlText(const ControlRef& ref) const
{
    if (ref.isCell()) {
        QTableWidget* g = Grid(ref.name);
        QTableWidgetItem* item = g ? g->item(ref.row, ref.column) : nullptr;
        return item ? item->text() : QString();
    }
    QWidget* w = ControlWidget(ref.name);
    if (auto* box = qobject_cast<QLineEdit*>(w))
        return box->text();
    if (auto* label = qobject_cast<QLabel*>(w))
        return label->text();
    if (auto* list = qobject_cast<QComboBox*>(w))
        return list->currentText();
    if (auto* bar = qobject_cast<QScrollBar*>(w))
        return QString::number(bar->value());
    return {};
}

void MessaP::SetControlText(const ControlRef& ref, const QString& text)
{
    if (ref.isCell()) {
        if (QTableWidget* g = Grid(ref.name); g && ref.row < g->rowCount() && ref.column < g->columnCount())
            itemAt(g, ref.row, ref.column)->setText(text);
        return;
    }
    QWidget* w = ControlWidget(ref.name);
    if (auto* box = qobject_cast<QLineEdit*>(w))
        box->setText(text);
    else if (auto* label = qobject_cast<QLabel*>(w)) {
        label->setText(text);
        AlignByValue(label);
    }
}

void MessaP::setListIndex(QComboBox* box, int index)
{
    {
        const QSignalBlocker quiet(box);
        box->setCurrentIndex(index >= 0 && index < box->count() ? index : -1);
    }
    // Setting the index runs the list's click, as a choice would.
    if (box == ScelgoMAP)
        ScelgoMAP_Click();
    else if (box == PCConf)
        PCConf_Click();
    else if (box == PCFunz)
        PCFunz_Click();
}

void MessaP::setTooltipFor(const QString& control)
{
    PageRecord* r = RecordOfControl(records_, {control});
    QWidget* w = ControlWidget(control);
    if (r && w)
        w->setToolTip(LimitTooltip(*r->var));
}

void MessaP::moveFocus(QWidget* target)
{
    // A target that is hidden or disabled leaves the focus where it is.
    if (target && target->isVisibleTo(this) && target->isEnabled())
        target->setFocus(Qt::OtherFocusReason);
}

void MessaP::HideGrids()
{
    for (QTableWidget* g : {Giri_TPS, Giri_TPSDef, Giri_STEP, Giri_STEPDef}) {
        g->setVisible(false);
        g->setEnabled(false);
    }
}

// ---------------------------------------------------------------- page read

void MessaP::ShowEepromStep(int step, const QByteArray& frame)
{
    PageRecord* r = EepromStepRecord(records_, step);
    if (!r)
        return;
    const double shown = TakeEepromValue(*r, ReplyPayload(frame));
    const QString text = StoredCaption(*r, shown);
    for (const ControlRef& c : r->stored)
        SetControlText(c, text);

    // The stored modes lay out the stored column.
    const int index = int(shown);
    if (r->var == &S.EcuParams.LambdaVars[5]) {
        setListIndex(ScelgoMAP, index);
        LamDef[6]->setText(text);
        AlignByValue(LamDef[6]);
        const bool map = index == 1;
        if (index == 0 || map) {
            for (QWidget* w : std::initializer_list<QWidget*>{LamDef[0], LamDef[1]}) {
                w->setEnabled(!map);
                w->setVisible(!map);
            }
            SoglieLamDef->setEnabled(map);
            SoglieLamDef->setVisible(map);
        }
        if (map) {
            for (QWidget* w : std::initializer_list<QWidget*>{ValLam[0], ValLam[1]}) {
                w->setEnabled(false);
                w->setVisible(false);
            }
            SoglieLam->setEnabled(true);
            SoglieLam->setVisible(true);
        }
    } else if (r->var == &S.EcuParams.FullLoadVars[0]) {
        const bool map = index == 1;
        PCDef[2]->setVisible(!map);
        PCDef[3]->setVisible(!map);
        GiriDef[0]->setEnabled(map);
        GiriDef[0]->setVisible(map);
    } else if (r->var == &S.EcuParams.FullLoadVars[1]) {
        const bool map = index == 1;
        PCDef[4]->setVisible(!map);
        PCDef[5]->setVisible(!map);
        MotorDef[0]->setEnabled(map);
        MotorDef[0]->setVisible(map);
    }
}

void MessaP::ShowRamStep(int step, const QByteArray& frame)
{
    PageRecord* r = RamStepRecord(records_, step);
    if (!r)
        return;
    const double shown = TakeRamValue(*r, ReplyPayload(frame));
    for (const ControlRef& c : r->running) {
        QWidget* w = c.isCell() ? nullptr : ControlWidget(c.name);
        if (auto* box = qobject_cast<QComboBox*>(w))
            setListIndex(box, int(shown));
        else if (auto* bar = qobject_cast<QScrollBar*>(w))
            bar->setValue(int(vb::RoundHalfEven(shown))); // its change rewrites ValMin(3)
        else
            SetControlText(c, r->var->CurrentText);
    }
    if (!r->readsEeprom) // the stepper reset: the running value is the stored one too
        for (const ControlRef& c : r->stored)
            SetControlText(c, r->var->InitialText);

    ApplyReadLimits(S.EcuParams, page_, step);
    for (const QString& name : ReadTooltipControls(page_, step))
        setTooltipFor(name);
    // The labels shown instead of the T.P.S. boxes follow the boxes.
    if (page_ == 1 && (step == 4 || step == 5))
        CutVis[step]->setText(ValCut[step]->text());
    if (page_ == 3 && (step == 2 || step == 3))
        PCVis[step]->setText(ValPC[step]->text());
}

void MessaP::EndOfRead()
{
    EndOperation(true);
    const bool readOnly = ReadOnly();
    MP1[page_]->setEnabled(true);
    Esci->setEnabled(true);
    setEnabled(true);
    for (QPushButton* b : {Applica[0], Applica[1], InMemor})
        b->setEnabled(!readOnly);
    if (page_ == 0)
        ApplicaR->setEnabled(S.EcuIdPresent && !readOnly);
    captureShownValues();
    readComplete_ = true;
    if (RefreshAfterRead(page_, SelfAdapting(), readOnly))
        LeggoTPS->start();
}

void MessaP::captureShownValues()
{
    // What each running control shows for the number just read: while it
    // shows that, the number goes back unchanged.
    for (PageRecord& r : records_) {
        if (r.running.isEmpty() || r.var->CurrentRaw < 0)
            r.runningShown.reset();
        else
            r.runningShown = ControlValue(r.running.first());
    }
}

// ---------------------------------------------------------------- refresh

void MessaP::LeggoTPS_Timer()
{
    if (S.PendingCommand != PendIdle)
        return;
    const QByteArray queue = RefreshQueue(S.EcuParams, page_, SelfAdapting(), PCFunz->currentIndex(), ReadOnly());
    if (queue.isEmpty())
        return;
    // The window stays enabled: the buttons wait for the cycle's end.
    StartOperation(PendTuneRefresh, queue, true);
}

void MessaP::ShowRefreshStep(char letter, int step, const QByteArray& frame)
{
    std::optional<PageRecord> r = RefreshRecord(S.EcuParams, page_, letter, step);
    if (!r)
        return;
    const QString text = TakeRefreshValue(*r->var, ReplyPayload(frame));
    for (const ControlRef& c : r->running)
        SetControlText(c, text);
    for (const ControlRef& c : r->stored)
        SetControlText(c, text);
}

void MessaP::OperationInterrupted(int code, int textId)
{
    switch (code) {
    case PendTuneLoad:
        // Only leaving is possible: the page and its buttons stay disabled.
        Say(textId);
        Esci->setEnabled(true);
        setEnabled(true);
        LeggoTPS->stop();
        break;
    case PendTuneRefresh:
        // The window was never disabled; the values shown stay.
        Say(textId);
        LeggoTPS->stop();
        break;
    case PendTuneApply:
    case PendTuneApplyInitial:
    case PendTuneStepperReset:
    case PendTuneStore:
    case PendTuneRestore:
        // A refused or missing acknowledgement: what was acknowledged stays
        // marked, the rest keeps its red; the refresh waits for a good end.
        Say(textId);
        MP1[page_]->setEnabled(true);
        setEnabled(true);
        LeggoTPS->stop();
        break;
    default:
        TavoDialog::OperationInterrupted(code, textId);
        break;
    }
}

// ---------------------------------------------------------------- buttons

// The heading with the red background marks the column whose values the
// ECU's RAM holds: index 0 the running column, 1 the stored one.
void MessaP::paintHeadings(int redIndex)
{
    SetBackColor(LabTxt[2 * page_ + redIndex], kRed);
    SetBackColor(LabTxt[2 * page_ + 1 - redIndex], kWhite);
}

QChar MessaP::WorkingArea()
{
    const QString area = S.CurrentSample[0].RawText[5];
    return area.isEmpty() ? QChar() : area.back();
}

void MessaP::alignLambdaPage()
{
    // With an S_OEM ECU the standard pair lives in map cell 0's EEPROM
    // cells: before anything is written the pair and the map agree.
    if (page_ != 0 || S.EcuVariant != 1)
        return;
    std::vector<QLineEdit*> copies;
    switch (ScelgoMAP->currentIndex()) {
    case 1: // the map: the pair takes cell 0
        ValLam[0]->setText(T_LamInf[0]->text());
        ValLam[1]->setText(T_LamSup[0]->text());
        copies = {ValLam[0], ValLam[1]};
        break;
    case 0: // the standard pair: every cell takes it
        for (int k = 0; k < 16; ++k) {
            T_LamInf[k]->setText(ValLam[0]->text());
            T_LamSup[k]->setText(ValLam[1]->text());
            copies.push_back(T_LamInf[k]);
            copies.push_back(T_LamSup[k]);
        }
        break;
    default:
        return;
    }
    // A copied value counts as edited: it is written as it now reads.
    for (QLineEdit* box : copies)
        if (PageRecord* r = RecordOfControl(records_, {box->objectName()}))
            r->runningShown.reset();
}

bool MessaP::CheckCurrentPage()
{
    SayText(QString());
    const CheckResult result =
        CheckPage(page_, S.EcuParams, S.EcuVariant, [this](const ControlRef& c) { return ControlValue(c); });
    if (result.ok())
        return true;
    Say(result.textId);
    for (const CheckFault& fault : result.faults) {
        switch (fault.where) {
        case CheckFault::Where::Field:
            moveFocus(ControlWidget(fault.control.name)); // a hidden field: the message alone
            break;
        case CheckFault::Where::TableField:
            SoglieLam_Click();
            moveFocus(ControlWidget(fault.control.name));
            break;
        case CheckFault::Where::GridCell: {
            QTableWidget* grid = Grid(fault.control.name);
            if (!grid)
                break;
            if (page_ == 4)
                GiriPa_Click();
            else if (grid == Giri_TPS)
                Giri_Click(0);
            else
                Motor_Click(0);
            const QSignalBlocker quiet(grid); // selecting the cell edits nothing
            grid->setCurrentCell(fault.control.row, fault.control.column);
            break;
        }
        }
    }
    // Both full-load maps with a bad cell: the step map stands beside the
    // T.P.S. map instead of over it, so that both bad cells are in sight.
    if (Giri_TPS->isVisible() && Giri_STEP->isVisible() && Giri_TPS->geometry().intersects(Giri_STEP->geometry())) {
        const QRect tps = Giri_TPS->geometry();
        const int right = tps.right() + 1, left = tps.left() - Giri_STEP->width();
        Giri_STEP->move(right + Giri_STEP->width() <= width() ? right : std::max(0, left), Giri_STEP->y());
    }
    return false;
}

bool MessaP::startWrite(int code, bool fromStored, bool store)
{
    WriteRequest rq;
    rq.page = page_;
    rq.variant = S.EcuVariant;
    rq.selfAdapting = SelfAdapting();
    rq.workingArea = WorkingArea(); // read once, as the sequence is built
    rq.store = store;
    rq.cells = EcuWorkingCells(S.EcuParams);
    if (fromStored) {
        rq.fullLoadLambda = ValueOf(S.EcuParams.FullLoadVars[1].InitialText) == 0;
        rq.raw = [](const PageRecord& r) { return StoredRaw(r); };
    } else {
        rq.fullLoadLambda = PCFunz->currentIndex() == 0;
        rq.raw = [this](const PageRecord& r) { return RunningRaw(r, ControlValue(r.running.first())); };
    }
    std::vector<WriteStep> plan = WritePlan(records_, rq);
    const QByteArray queue = PlanQueue(plan);
    if (queue.isEmpty())
        return false;
    plan_ = std::move(plan);
    if (fromStored) // no check ran to clear an earlier message
        SayText(QString());
    if (code != PendTuneStore) // the store's end restarts it; its ticks wait meanwhile
        LeggoTPS->stop();
    setEnabled(false);
    StartOperation(code, queue, true);
    return true;
}

void MessaP::Applica_Click(int index)
{
    CommitFocusedBox();
    HideGrids();
    B_Lam->hide();
    B_LamDef->hide();
    if (S.PendingCommand != PendIdle)
        return;
    paintHeadings(index);
    if (index == 0) {
        alignLambdaPage();
        if (!CheckCurrentPage())
            return;
    }
    startWrite(index == 0 ? PendTuneApply : PendTuneApplyInitial, index == 1, false);
}

void MessaP::InMemor_Click()
{
    CommitFocusedBox();
    if (S.PendingCommand != PendIdle)
        return;
    HideGrids();
    B_Lam->hide();
    B_LamDef->hide();
    paintHeadings(0);
    alignLambdaPage();
    if (!CheckCurrentPage())
        return;
    startWrite(PendTuneStore, false, true);
}

void MessaP::ApplicaR_Click()
{
    // It does not wait for a refresh in flight: its write takes over, and
    // the refresh's late reply finds no case under the new code.
    CommitFocusedBox();
    B_Lam->hide();
    B_LamDef->hide();
    const TuneVar& reset = S.EcuParams.LambdaVars[4];
    const double v = ValueOf(ValLam[4]->text());
    if (!(reset.MinValue <= v && v <= reset.MaxValue)) {
        Say(451);
        moveFocus(ValLam[4]);
        return;
    }
    SayText(QString());
    SetBackColor(LabTxt[0], kRed);
    SetBackColor(LabTxt[1], kWhite);
    WriteStep step;
    step.record = RecordOfControl(records_, {QStringLiteral("ValLam(4)")});
    step.raw = v;
    step.frame = WriteFrame('W', reset.RamAddr, reset.ByteCount, v);
    plan_ = {step};
    // The reset as the box shows it once left (it may still hold the focus,
    // trimmed for typing).
    resetText_ = ValueText(v);
    LeggoTPS->stop();
    setEnabled(false);
    StartOperation(PendTuneStepperReset, step.frame, true);
}

void MessaP::StepperResetDone()
{
    TuneVar& reset = S.EcuParams.LambdaVars[4];
    const int32_t held = plan_.empty() ? -1 : HeldValue(plan_.front().raw, reset.ByteCount);
    reset.CurrentText = vb::FixedLength(resetText_, 8);
    reset.InitialText = reset.CurrentText;
    reset.CurrentRaw = held;
    reset.InitialRaw = held;
    SetBackColor(ValLam[4], kWhite);
    LamDef[4]->setText(reset.InitialText);
    LamDef[5]->setText(reset.CurrentText);
    EndOperation(true);
    setEnabled(true);
    LeggoTPS->start();
}

void MessaP::runningLimits(const PageRecord& r)
{
    // The lambda pair bounds each other; the boxes show their limits.
    if (page_ != 0)
        return;
    auto& l = S.EcuParams.LambdaVars;
    for (int k = 0; k < 4; ++k) {
        if (r.var != &l[k])
            continue;
        if (k == 0)
            l[1].MinValue = ValueOf(l[0].CurrentText);
        else if (k == 1)
            l[0].MaxValue = ValueOf(l[1].CurrentText);
        ValLam[k]->setToolTip(LimitTooltip(l[k]));
    }
}

void MessaP::markRunning(WriteStep& step, bool fromStored)
{
    PageRecord& r = *step.record;
    TuneVar& v = *r.var;
    const ControlRef& c = r.running.first();
    QWidget* w = c.isCell() ? nullptr : ControlWidget(c.name);
    if (fromStored) {
        // The RAM holds the stored value again; the box keeps its text.
        v.CurrentText = v.InitialText;
        r.runningShown = ValueOf(v.InitialText);
    } else {
        auto* list = qobject_cast<QComboBox*>(w);
        v.CurrentText = list ? ValueText(list->currentIndex()) : vb::FixedLength(ControlText(c), 8);
        r.runningShown = ControlValue(c);
    }
    v.CurrentRaw = HeldValue(step.raw, v.ByteCount);
    // Grid cells keep their colours; so do the full-load mode lists when the
    // stored values go back.
    const bool mode = &v == &S.EcuParams.FullLoadVars[0] || &v == &S.EcuParams.FullLoadVars[1];
    if (w && !(fromStored && mode))
        SetBackColor(w, kWhite);
    runningLimits(r);
}

void MessaP::markStored(WriteStep& step)
{
    PageRecord& r = *step.record;
    TuneVar& v = *r.var;
    auto& p = S.EcuParams;
    const int32_t held = HeldValue(step.raw, v.ByteCount);
    const ControlRef& c = r.running.first();
    QWidget* w = c.isCell() ? nullptr : ControlWidget(c.name);
    auto* list = qobject_cast<QComboBox*>(w);
    auto show = [](QWidget* x, bool on) {
        x->setEnabled(on);
        x->setVisible(on);
    };

    if (&v == &p.LambdaVars[5]) { // the control mode: EEPROM only
        LamDef[6]->setText(ScelgoMAP->currentText());
        AlignByValue(LamDef[6]);
        v.CurrentText = ValueText(ScelgoMAP->currentIndex());
        v.InitialText = v.CurrentText;
        v.CurrentRaw = held;
        v.InitialRaw = held;
        r.runningShown = ScelgoMAP->currentIndex();
        const bool map = ScelgoMAP->currentIndex() == 1;
        show(LamDef[0], !map);
        show(LamDef[1], !map);
        show(SoglieLamDef, map);
        show(LamDef[6], map);
        return;
    }
    const bool lambdaMap = r.name.startsWith(QLatin1String("TpsAxisVars"))
                           || r.name.startsWith(QLatin1String("RpmAxisVars"))
                           || r.name.startsWith(QLatin1String("LeanCellVars"))
                           || r.name.startsWith(QLatin1String("RichCellVars"));
    if (lambdaMap) {
        v.CurrentText = vb::FixedLength(ControlText(c), 8);
        v.CurrentRaw = held;
    }
    // The stored column shows what was stored: a label the box's text or
    // the list's entry, a cell of a stored map the record's value.
    for (const ControlRef& s : r.stored)
        SetControlText(s, s.isCell() ? v.CurrentText : list ? list->currentText() : ControlText(c));
    v.InitialText = v.CurrentText;
    v.InitialRaw = held;

    // The stored full-load modes lay out the stored column.
    if (&v == &p.FullLoadVars[0]) {
        const bool map = ValueOf(v.CurrentText) == 1;
        PCDef[2]->setVisible(!map);
        PCDef[3]->setVisible(!map);
        show(GiriDef[0], map);
    } else if (&v == &p.FullLoadVars[1]) {
        const bool map = ValueOf(v.CurrentText) == 1;
        PCDef[4]->setVisible(!map);
        PCDef[5]->setVisible(!map);
        show(MotorDef[0], map);
    }
}

void MessaP::WriteAcknowledged(int code, char letter, int index)
{
    WriteStep* step = AcknowledgedStep(plan_, letter, index);
    // The working pair and the derived writes mark nothing.
    if (!step || step->kind != WriteKind::Record || !step->record)
        return;
    if (letter == 'i')
        markStored(*step);
    else
        markRunning(*step, code == PendTuneApplyInitial || code == PendTuneRestore);
}

void MessaP::StepperPositionRead(int code, const QByteArray& frame)
{
    const int position = HexToInt(ReplyPayload(frame).left(2));
    const bool stored = code == PendTuneApplyInitial || code == PendTuneRestore;
    double x = 0;
    if (page_ == 1)
        x = ValueOf(stored ? CutDef[1]->text() : ValCut[1]->text());
    else if (page_ == 2)
        x = ValueOf(stored ? MinDef[4]->text() : ValMin[4]->text());
    for (WriteStep& s : DerivedWrites(page_, position, x, EcuWorkingCells(S.EcuParams))) {
        S.CommandQueue += s.frame;
        plan_.push_back(std::move(s));
    }
}

void MessaP::WriteSequenceEnded(int code)
{
    EndOperation(true);
    if (code == PendTuneRestore) { // the stored values run again: leave
        UnloadWindow(this);
        return;
    }
    setEnabled(true);
    if (RefreshAfterWrite(page_, SelfAdapting()))
        LeggoTPS->start();
}

void MessaP::Esci_Click()
{
    CommitFocusedBox();
    if (S.PendingCommand != PendIdle)
        return;
    if (ReadOnly() || !readComplete_) { // nothing can have been written
        LeggoTPS->stop();
        UnloadWindow(this);
        return;
    }
    HideGrids();
    B_Lam->hide();
    B_LamDef->hide();
    LeggoTPS->stop();
    const bool differs = PageDiffers(records_, page_, S.EcuVariant, SelfAdapting(),
                                     [this](const ControlRef& c) { return ControlValue(c); });
    if (!differs) {
        UnloadWindow(this);
        return;
    }
    Beep();
    const int answer = Ask(511, Buttons::YesNo, Icon::Question, 4, 170);
    if (FindWindow<MessaP>() != this) // the link went while the box was open
        return;
    if (answer == AnswerNo) {
        LeggoTPS->start();
        return;
    }
    if (answer == AnswerYes)
        startWrite(PendTuneRestore, true, false);
}

void MessaP::SoglieLam_Click()
{
    B_LamDef->hide();
    B_Lam->move(MP1[0]->x(), SoglieLam->mapTo(this, QPoint(0, 0)).y());
    B_Lam->show();
    B_Lam->raise();
    if (ReadOnly()) {
        for (auto* arr : {&LabTPS, &LabRPM})
            for (QLineEdit* w : *arr)
                LockReadOnly(w);
        for (auto* arr : {&T_LamInf, &T_LamSup})
            for (QLineEdit* w : *arr)
                LockReadOnly(w);
    }
}

void MessaP::SoglieLamDef_Click()
{
    B_Lam->hide();
    B_LamDef->move(MP1[0]->x(), SoglieLamDef->mapTo(this, QPoint(0, 0)).y());
    B_LamDef->show();
    B_LamDef->raise();
}

void MessaP::showGrid(QTableWidget* grid, QPushButton* at, const QString& head0, const QString& head1, int heightTw,
                      bool running)
{
    itemAt(grid, 0, 0)->setText(head0);
    itemAt(grid, 0, 1)->setText(head1);
    const int half = int(vb::RoundHalfEven(kGridWidth / 2.0));
    grid->setColumnWidth(0, Tw(half));
    grid->setColumnWidth(1, Tw(half));
    grid->resize(Tw(kGridWidth), Tw(heightTw));
    // The button's place in its page, taken as a place in the window: the
    // corner lands by the button's centre, shifted by the page's offset. A
    // grid that would reach the status line is raised so that it ends above
    // it: the message and the buttons below stay in sight.
    const int top = std::min(at->y() + at->height() / 2, Segnalazione->y() - grid->height());
    grid->move(at->x() + at->width() / 2, std::max(0, top));
    grid->setVisible(true);
    grid->setEnabled(true);
    grid->raise();
    if (running && ReadOnly()) {
        SetBackColor(grid, kBlack);
        SetForeColor(grid, kGreen);
    }
}

void MessaP::Giri_Click(int)
{
    showGrid(Giri_TPS, Giri[0], Txt(407), Txt(408), 2200, true);
}

void MessaP::GiriDef_Click(int)
{
    showGrid(Giri_TPSDef, GiriDef[0], Txt(407), Txt(408), 2200, false);
}

void MessaP::Motor_Click(int)
{
    showGrid(Giri_STEP, Motor[0], Txt(407), Txt(409), 2200, true);
}

void MessaP::MotorDef_Click(int)
{
    showGrid(Giri_STEPDef, MotorDef[0], QStringLiteral("Giri"), QStringLiteral("Pos. STEP"), 2200, false);
}

void MessaP::GiriPa_Click()
{
    showGrid(Giri_TPS, GiriPa, Txt(420), Txt(421), 1450, true);
}

void MessaP::GiriPDef_Click()
{
    showGrid(Giri_TPSDef, GiriPDef, Txt(420), Txt(421), 1450, false);
}

// ---------------------------------------------------------------- lists

void MessaP::ScelgoMAP_Click()
{
    switch (ScelgoMAP->currentIndex()) {
    case 1: // the threshold map
        for (QWidget* w : std::initializer_list<QWidget*>{ValLam[0], ValLam[1], LabMP[1]}) {
            w->setEnabled(false);
            w->setVisible(false);
        }
        LabMP[0]->setText(Txt(600));
        SoglieLam->setEnabled(true);
        SoglieLam->setVisible(true);
        break;
    case 0: // the standard pair
        for (QWidget* w : std::initializer_list<QWidget*>{ValLam[0], ValLam[1], LabMP[1]}) {
            w->setEnabled(true);
            w->setVisible(true);
        }
        LabMP[0]->setText(Txt(372));
        LabMP[1]->setText(Txt(373));
        SoglieLam->setEnabled(false);
        SoglieLam->setVisible(false);
        B_Lam->hide();
        break;
    default:
        break;
    }
}

void MessaP::PCConf_Click()
{
    auto show = [](QWidget* w, bool on) {
        w->setEnabled(on);
        w->setVisible(on);
    };
    switch (PCConf->currentIndex()) {
    case 1: // entry by the RPM-T.P.S. map
        for (int n = 2; n <= 3; ++n) {
            show(ValPC[n], false);
            show(PCVis[n], false);
        }
        show(Giri[0], true);
        break;
    case 0: { // entry by the T.P.S. thresholds, or the labels of the learnt ones
        const bool learnt = SelfAdapting();
        for (int n = 2; n <= 3; ++n) {
            show(ValPC[n], !learnt);
            show(PCVis[n], learnt);
        }
        show(Giri[0], false);
        break;
    }
    default:
        break;
    }
}

void MessaP::PCFunz_Click()
{
    auto show = [](QWidget* w, bool on) {
        w->setEnabled(on);
        w->setVisible(on);
    };
    switch (PCFunz->currentIndex()) {
    case 1: // control by the RPM-STEP map
        show(ValPC[4], false);
        show(ValPC[5], false);
        show(Motor[0], true);
        break;
    case 0: // control by the lambda sensor
        show(ValPC[4], true);
        show(ValPC[5], true);
        show(Motor[0], false);
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------- editing

bool MessaP::eventFilter(QObject* watched, QEvent* event)
{
    if (auto* box = qobject_cast<QLineEdit*>(watched)) {
        if (fieldEvent(box, event))
            return true;
    } else if (auto* combo = qobject_cast<QComboBox*>(watched)) {
        if (listEvent(combo, event))
            return true;
    } else if (watched == BarraMin && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (isEnter(key)) {
            moveFocus(ValMin[3]);
            return true;
        }
        if (isCharacterKey(key))
            return true; // typed characters do not move the bar
    } else if (watched == Giri_TPS || watched == Giri_STEP) {
        auto* grid = static_cast<QTableWidget*>(watched);
        if (event->type() == QEvent::KeyPress)
            return gridKey(grid, static_cast<QKeyEvent*>(event));
        if (event->type() == QEvent::FocusOut && focusReasonCounts(static_cast<QFocusEvent*>(event))
            && grid->currentRow() >= 1)
            leaveCell(grid, grid->currentRow(), grid->currentColumn());
    } else if (event->type() == QEvent::FocusIn && qobject_cast<QPushButton*>(watched)) {
        // The apply, store and exit buttons and the full-load map buttons
        // close the map grids when they get the focus.
        if (focusReasonCounts(static_cast<QFocusEvent*>(event)))
            HideGrids();
    }
    return TavoDialog::eventFilter(watched, event);
}

bool MessaP::fieldEvent(QLineEdit* box, QEvent* event)
{
    const auto [array, index] = splitName(box->objectName());
    switch (event->type()) {
    case QEvent::ShortcutOverride: {
        // Paste and cut must reach the key filter, not the box.
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->matches(QKeySequence::Paste) || key->matches(QKeySequence::Cut)) {
            event->accept();
            return true;
        }
        return false;
    }
    case QEvent::KeyPress:
        return fieldKey(box, static_cast<QKeyEvent*>(event));
    case QEvent::FocusIn: {
        if (!focusReasonCounts(static_cast<QFocusEvent*>(event)))
            return false;
        const bool locked = IsLocked(box);
        if (array == "ValLam" && !locked) {
            B_Lam->hide();
            B_LamDef->hide();
        } else if (array == "ValPC") {
            HideGrids();
        } else if (array == "ValPmp") {
            for (QTableWidget* g : {Giri_TPS, Giri_TPSDef}) {
                g->setVisible(false);
                g->setEnabled(false);
            }
        }
        enterField(box);
        return false;
    }
    case QEvent::MouseButtonPress:
        if (array == "T_LamSup" && !IsLocked(box))
            box->setText(vb::Trim(box->text()));
        return false;
    case QEvent::FocusOut:
        if (focusReasonCounts(static_cast<QFocusEvent*>(event)))
            fieldLeft(box);
        return false;
    default:
        return false;
    }
}

bool MessaP::fieldKey(QLineEdit* box, QKeyEvent* event)
{
    if (isFocusKey(event) || event->key() == Qt::Key_Delete)
        return false;
    if (event->matches(QKeySequence::Paste) || event->matches(QKeySequence::Cut))
        return true;
    const QString text = event->text();
    if (text.isEmpty())
        return false; // movement keys carry no character
    if (IsLocked(box))
        return true;
    if (isEnter(event)) {
        const auto [array, index] = splitName(box->objectName());
        moveFocus(fieldEnterTarget(array, index));
        return true;
    }
    if (event->key() == Qt::Key_Backspace)
        return false;
    if (text.size() != 1)
        return true;
    const QChar c = text[0];
    if (c >= u'0' && c <= u'9')
        return false;
    if (c == u' ') {
        box->clear();
        return true;
    }
    if (c == u'.' || c == u'-') {
        // Only a format that writes the character lets it in ("#0" never does).
        PageRecord* r = RecordOfControl(records_, {box->objectName()});
        const bool formatHas = r && r->var->Format.contains(c);
        const bool allowed = c == u'.' ? formatHas : formatHas && box->objectName().startsWith("ValCut");
        return !allowed;
    }
    return true;
}

void MessaP::enterField(QLineEdit* box)
{
    // The rich cells of the table trim when clicked, not when reached by keys.
    if (!IsLocked(box) && !box->objectName().startsWith(QLatin1String("T_LamSup")))
        box->setText(vb::Trim(box->text()));
}

void MessaP::CommitFocusedBox()
{
    QWidget* w = focusWidget();
    if (!w || w->window() != this || !w->isVisible())
        return;
    if (auto* box = qobject_cast<QLineEdit*>(w)) {
        fieldLeft(box);
        enterField(box); // it keeps the focus: entered again for typing
    } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
        listLeft(combo);
    } else if (w == Giri_TPS || w == Giri_STEP) {
        auto* grid = static_cast<QTableWidget*>(w);
        if (grid->currentRow() >= 1 && grid->currentColumn() >= 0)
            leaveCell(grid, grid->currentRow(), grid->currentColumn());
    }
}

void MessaP::fieldLeft(QLineEdit* box)
{
    if (IsLocked(box))
        return;
    const QString name = box->objectName();
    const double v = ValueOf(box->text());
    box->setText(ValueText(v));
    PageRecord* r = RecordOfControl(records_, {name});
    if (r && ValueOf(box->text()) != ValueOf(r->var->CurrentText))
        SetBackColor(box, kRed);
    const QString partner = ApplyCoupledLimit(S.EcuParams, name, v);
    if (!partner.isEmpty()) {
        PageRecord* pr = RecordOfControl(records_, {partner});
        QWidget* w = ControlWidget(partner);
        if (pr && w)
            w->setToolTip(LimitTooltip(*pr->var));
    }
    if (box == ValMin[3]) {
        // The idle frequency is a position of the bar: kept within its range.
        const double clamped = std::clamp(v, double(BarraMin->minimum()), double(BarraMin->maximum()));
        box->setText(ValueText(clamped));
        BarraMin->setValue(int(vb::RoundHalfEven(clamped)));
    }
}

QWidget* MessaP::fieldEnterTarget(const QString& array, int i) const
{
    if (array == "ValLam") {
        if (i < 3)
            return ValLam[i + 1];
        if (i == 3)
            return ValLam[4]->isEnabled() ? static_cast<QWidget*>(ValLam[4]) : Applica[0];
        return ApplicaR;
    }
    if (array == "ValCut") {
        if (i < 3 || i == 4)
            return ValCut[i + 1];
        if (i == 3)
            return ValCut[4]->isEnabled() ? static_cast<QWidget*>(ValCut[4]) : Applica[0];
        return Applica[0];
    }
    if (array == "ValMin") {
        if (i == 2)
            return BarraMin;
        return i < 4 ? static_cast<QWidget*>(ValMin[i + 1]) : Applica[0];
    }
    if (array == "ValPC") {
        if (i == 2 || i == 4)
            return ValPC[i + 1];
        if (i == 3)
            return PCFunz->currentIndex() != 0 ? static_cast<QWidget*>(Motor[0]) : ValPC[4];
        return Applica[0];
    }
    if (array == "ValPmp")
        return i < 2 ? static_cast<QWidget*>(ValPmp[i + 1]) : TipoPomp;
    if (array == "ValFG")
        return i < 1 ? static_cast<QWidget*>(ValFG[1]) : Applica[0];
    if (array == "ValFreq")
        return i < 2 ? static_cast<QWidget*>(ValFreq[i + 1]) : Applica[0];
    if (array == "ValStechio")
        return i < 2 ? static_cast<QWidget*>(ValStechio[i + 1]) : Applica[0];
    if (array == "ValAuto")
        return i < 10 ? static_cast<QWidget*>(ValAuto[i + 1]) : Applica[0];
    // The threshold table: within a cell from the rich box up to the lean
    // box, then to the rich box of the next cell.
    if (array == "T_LamInf")
        return i < 15 ? static_cast<QWidget*>(T_LamSup[i + 1]) : ValLam[2];
    if (array == "T_LamSup")
        return T_LamInf[i];
    if (array == "LabTPS")
        return i < 3 ? static_cast<QWidget*>(LabTPS[i + 1]) : LabRPM[1];
    if (array == "LabRPM")
        return i < 3 ? static_cast<QWidget*>(LabRPM[i + 1]) : T_LamInf[0];
    return nullptr;
}

bool MessaP::listEvent(QComboBox* box, QEvent* event)
{
    const bool locked = IsLocked(box);
    switch (event->type()) {
    case QEvent::KeyPress: {
        auto* key = static_cast<QKeyEvent*>(event);
        if (isFocusKey(key))
            return false;
        if (box == ScelgoMAP) // no key filter of its own
            return locked;
        if (isEnter(key)) {
            moveFocus(listEnterTarget(box));
            return true;
        }
        // Characters never choose an entry; a locked list takes no key at all.
        return locked || isCharacterKey(key);
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
        return locked;
    case QEvent::FocusIn:
        if (!focusReasonCounts(static_cast<QFocusEvent*>(event)))
            return false;
        if (box == TipoPomp) {
            for (QTableWidget* g : {Giri_TPS, Giri_TPSDef}) {
                g->setVisible(false);
                g->setEnabled(false);
            }
        } else if (box == PCConf || box == PCFunz) {
            HideGrids();
        }
        return false;
    case QEvent::FocusOut:
        if (focusReasonCounts(static_cast<QFocusEvent*>(event)))
            listLeft(box);
        return false;
    default:
        return false;
    }
}

void MessaP::listLeft(QComboBox* box)
{
    if (IsLocked(box) || box == ScelgoMAP)
        return;
    if (PageRecord* r = RecordOfControl(records_, {box->objectName()});
        r && box->currentIndex() != ValueOf(r->var->CurrentText))
        SetBackColor(box, kRed);
}

QWidget* MessaP::listEnterTarget(QComboBox* box) const
{
    if (box == StepCut)
        return ValCut[1];
    if (box == TipoPomp)
        return GiriPa;
    if (box == TipoAA)
        return ValAuto[1];
    if (box == PCConf)
        return PCFunz;
    if (box == PCFunz) {
        if (PCConf->currentIndex() != 0)
            return Giri[0];
        if (ValPC[2]->isEnabled())
            return ValPC[2];
        if (ValPC[4]->isEnabled())
            return ValPC[4];
        return Motor[0];
    }
    return nullptr;
}

bool MessaP::gridKey(QTableWidget* grid, QKeyEvent* event)
{
    if (isFocusKey(event))
        return false;
    const QString typed = event->text();
    if (typed.isEmpty())
        return false; // movement keys move between cells
    if (ReadOnly())
        return true;
    const int row = grid->currentRow(), column = grid->currentColumn();
    if (row < 1 || column < 0)
        return true;
    QTableWidgetItem* item = itemAt(grid, row, column);
    QString t = item->text();
    if (isEnter(event)) {
        if (column < grid->columnCount() - 1)
            grid->setCurrentCell(row, column + 1);
        else if (row < grid->rowCount() - 1)
            grid->setCurrentCell(row + 1, 0);
        return true;
    }
    if (event->key() == Qt::Key_Backspace) {
        if (!t.isEmpty())
            item->setText(t.left(t.size() - 1));
        return true;
    }
    if (typed.size() != 1)
        return true;
    const QChar c = typed[0];
    if (c == u' ') {
        item->setText(QString());
        mirrorRpm(grid, row);
        return true;
    }
    if (c >= u'0' && c <= u'9') {
        if (t.size() < 8)
            item->setText(t + c);
        mirrorRpm(grid, row);
        return true;
    }
    if (c == u'.' || c == u'-') {
        // Only a format that writes the character lets it in ("#0" never does).
        const PageRecord* r = RecordOfControl(records_, {grid->objectName(), row, column});
        if (r && r->var->Format.contains(c)) {
            item->setText(t + c);
            return true;
        }
    }
    return true;
}

void MessaP::mirrorRpm(QTableWidget* grid, int row)
{
    // The two full-load maps share their RPM column.
    QTableWidget* other = grid == Giri_TPS ? Giri_STEP : Giri_TPS;
    if (row < other->rowCount())
        itemAt(other, row, 0)->setText(itemAt(grid, row, 0)->text());
}

void MessaP::leaveCell(QTableWidget* grid, int row, int column)
{
    if (ReadOnly() || row < 1 || row >= grid->rowCount())
        return;
    QTableWidgetItem* item = itemAt(grid, row, column);
    const double v = ValueOf(item->text());
    if (page_ == 4 && grid == Giri_TPS && column == 0) {
        item->setText(ValueText(RoundPumpRpm(v))); // the ECU keeps RPM / 256
        return;
    }
    item->setText(ValueText(v));
    if (page_ == 3 && column == 0)
        mirrorRpm(grid, row);
}
