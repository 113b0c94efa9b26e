#include "offline/MessaPOff.h"

#include "core/SharedApp.h"
#include "core/SharedEcu.h"
#include "core/SharedProcs.h"
#include "core/TabRows.h"
#include "core/ArchiveLists.h"
#include "core/ParamTypes.h"
#include "core/Vb.h"
#include "core/Widgets.h"
#include "core/Windows.h"
#include "offline/Look.h"
#include "offline/OfflineArchive.h"
#include "offline/OfflineDecode.h"
#include "platform/Resources.h"
#include "platform/System.h"

#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTableWidget>

SHARED_STATE(SharedApp, SharedEcu);

namespace {

// ---------------------------------------------------------------- building

void place(QWidget* w, int left, int top, int width, int height)
{
    w->setGeometry(Tw(left), Tw(top), Tw(width), Tw(height));
}

// Twips the tab control is taller than its first design, and the window
// with it: its tabs stand five to a row (up to four rows) above pages laid
// out as tall as a single row of tabs left them.
constexpr int kTabRowsExtra = 1050;

QString indexed(const char* name, int i)
{
    return QStringLiteral("%1(%2)").arg(QLatin1String(name)).arg(i);
}

QLabel* newLabel(QWidget* parent, const QString& name)
{
    auto* l = new QLabel(parent);
    l->setObjectName(name);
    l->setTextFormat(Qt::PlainText);
    return l;
}

// A caption: blue, bold (the window's face), right-aligned, wrapped.
QLabel* newCaption(QWidget* parent, const QString& name)
{
    QLabel* l = newLabel(parent, name);
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, look::Blue);
    l->setPalette(pal);
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    l->setWordWrap(true);
    return l;
}

// A bordered value label: `back` background, `fore` text.
QLabel* newValueLabel(QWidget* parent, const QString& name, const QColor& back, const QColor& fore)
{
    QLabel* l = newLabel(parent, name);
    l->setFrameStyle(QFrame::Box | QFrame::Plain);
    look::SetBackColor(l, back);
    look::SetForeColor(l, fore);
    return l;
}

// A value box: at most 8 characters, right-aligned; only typed keys reach it.
QLineEdit* newValueBox(QWidget* parent, const QString& name)
{
    auto* b = new QLineEdit(parent);
    b->setObjectName(name);
    b->setMaxLength(8);
    b->setAlignment(Qt::AlignRight);
    b->setContextMenuPolicy(Qt::NoContextMenu);
    b->setAcceptDrops(false);
    return b;
}

QComboBox* newCombo(QWidget* parent, const QString& name)
{
    auto* c = new QComboBox(parent);
    c->setObjectName(name);
    c->setEditable(false);
    return c;
}

QPushButton* newButton(QWidget* parent, const QString& name)
{
    auto* b = new QPushButton(parent);
    b->setObjectName(name);
    b->setAutoDefault(false); // Enter belongs to the controls
    b->setDefault(false);
    return b;
}

// Rows of "caption : control" on a tab page, in twips.
struct Rows {
    int left = 120;
    int captionWidth = 4200;
    int top = 120;
    int pitch = 600;

    int controlLeft() const { return left + captionWidth + 60; }
    int rowTop(int row) const { return top + row * pitch; }
    void caption(QLabel* label, int row) const { place(label, left, rowTop(row), captionWidth, pitch); }
    void control(QWidget* w, int row, int width = 1095, int height = 300) const
    {
        place(w, controlLeft(), rowTop(row) + (pitch - height) / 2, width, height);
    }
    void unit(QLabel* label, int row) const
    {
        place(label, controlLeft() + 1095 + 60, rowTop(row) + (pitch - 300) / 2, 600, 300);
        label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    }
};

// The character code a key brings (0 for keys that bring none: movement,
// Tab, Delete, function keys).
int keyAscii(const QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Delete:
        return 0;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return 13;
    case Qt::Key_Backspace:
        return 8;
    case Qt::Key_Escape:
        return 27;
    default:
        break;
    }
    const QString text = event->text();
    if (text.size() != 1)
        return 0;
    return text[0].unicode();
}

bool isDigit(int ascii)
{
    return ascii >= '0' && ascii <= '9';
}

// "Shown": enabled, then visible; "hidden": disabled, then invisible.
void showControl(QWidget* w, bool shown)
{
    w->setEnabled(shown);
    w->setVisible(shown);
}

void setBox(QLineEdit* box, const OfflineBox& value, bool editable)
{
    box->setText(value.Text);
    box->setToolTip(value.ToolTip);
    look::PaintEditable(box, editable);
}

void setIndex(QComboBox* combo, int index)
{
    const QSignalBlocker quiet(combo);
    combo->setCurrentIndex(index);
}

QTableWidgetItem* cell(QTableWidget* grid, int row, int column)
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

// ---------------------------------------------------------------- load

MessaPOff::MessaPOff(QWidget* parent) : TavoDialog(Name, parent)
{
    setModal(true);
    setWindowFlag(Qt::WindowMaximizeButtonHint, false);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setFixedSize(Tw(11880), Tw(8565 + kTabRowsExtra));
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    setAutoFillBackground(true);
    QFont face = ProgramFont(8);
    face.setBold(true);
    setFont(face);
    SetCloseBox(CloseBox::Never);

    buildWindow();
    buildCard();
    buildTabs();
    applyEditionGates();
    wireHandlers();
    ShowVehicleChoice();
    FillVehicleList();
}

// The base class hides the window on its way out, which moves the focus; by
// then this part of the object is gone, and so must its focus handler be.
MessaPOff::~MessaPOff()
{
    disconnect(qApp, &QApplication::focusChanged, this, &MessaPOff::onFocusChanged);
}

void MessaPOff::buildWindow()
{
    ElencoEsi = new QListWidget(this);
    ElencoEsi->setObjectName("ElencoEsi");
    ElencoEsi->setSelectionMode(QAbstractItemView::SingleSelection);
    place(ElencoEsi, 120, 120, 11655, 1035);
    NomeEsi = new QListWidget(this);
    NomeEsi->setObjectName("NomeEsi");
    NomeEsi->setVisible(false);
    NomeEsi->setEnabled(false);

    // Holds the path only: it lies under the card and the tabs.
    LabF = newLabel(this, "LabF");
    place(LabF, 120, 1320, 11655, 255);
    LabF->setVisible(false);

    CreateStatusLabel();
    place(Segnalazione, 120, 7440 + kTabRowsExtra, 11055, 375);

    Rinomina = newButton(this, "Rinomina");
    Rinomina->setToolTip("F5");
    place(Rinomina, 1560, 8040 + kTabRowsExtra, 1575, 375);
    Seleziona = newButton(this, "Seleziona");
    Seleziona->setToolTip("F1");
    place(Seleziona, 3720, 8040 + kTabRowsExtra, 1575, 375);
    Salva = newButton(this, "Salva");
    Salva->setToolTip("F5");
    place(Salva, 3720, 8040 + kTabRowsExtra, 1575, 375);
    Stampa = newButton(this, "Stampa");
    Stampa->setToolTip("F8");
    // Connected before anything else: the printout reads the boxes, and
    // the box being edited is left first, as a click on the button leaves it.
    connect(Stampa, &QPushButton::clicked, this, [this] { CommitFocusedBox(); });
    place(Stampa, 5880, 8040 + kTabRowsExtra, 1575, 375);
    Esci = newButton(this, "Esci");
    Esci->setToolTip("ESC");
    place(Esci, 8040, 8040 + kTabRowsExtra, 1575, 375);

    SetButtonFaces(Rinomina, 155, 156);
    SetButtonFaces(Salva, 117, 118);
    SetButtonFaces(Esci, 103, 104);
    SetButtonFaces(Seleziona, 147, 148);
    SetButtonFaces(Stampa, 153, 154);
    for (QPushButton* b : {Rinomina, Salva, Stampa}) {
        b->setEnabled(false);
        b->setVisible(false);
    }

    // The window's keys reach the focused control as well.
    MapKey(Qt::Key_F1, Seleziona, true);
    MapKey(Qt::Key_F5, Salva, true);
    MapKey(Qt::Key_F8, Stampa, true);
    MapKey(Qt::Key_Escape, Esci, true);
}

void MessaPOff::buildCard()
{
    Scheda = new QGroupBox(Txt(322), this);
    Scheda->setObjectName("Scheda");
    place(Scheda, 120, 1200, 11655, 2655);

    struct CardPlace {
        int text, left, top, width, height;
    };
    const CardPlace places[9] = {
        {302, 1800, 360, 3135, 285}, {303, 8400, 360, 3135, 285},  {304, 1800, 720, 855, 285},
        {305, 8400, 720, 3135, 285}, {306, 1800, 1080, 3135, 285}, {307, 8400, 1080, 3135, 285},
        {308, 1800, 1440, 3135, 285}, {309, 1800, 1800, 9735, 735}, {329, 8400, 1440, 2175, 285},
    };
    for (int k = 0; k < 9; ++k) {
        const CardPlace& p = places[k];
        LabScheda[k] = newCaption(Scheda, indexed("LabScheda", k));
        LabScheda[k]->setText(Txt(p.text));
        LabScheda[k]->setWordWrap(false);
        // The caption ends beside its value and starts no further left than
        // the box's edge.
        const int captionLeft = std::max(60, p.left - 3360);
        place(LabScheda[k], captionLeft, p.top, p.left - 60 - captionLeft, 285);
        Inf_Scheda[k] = newValueLabel(Scheda, indexed("Inf_Scheda", k), look::White, look::Black);
        place(Inf_Scheda[k], p.left, p.top, p.width, p.height);
    }
    Inf_Scheda[7]->setWordWrap(true);
    Inf_Scheda[7]->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    T_E = newValueLabel(Scheda, "T_E", look::White, look::Black);
    place(T_E, 10680, 1440, 855, 285);
}

void MessaPOff::buildTabs()
{
    // Five tabs to a row, every one on show and one click away.
    Cartelle = new TabRows(this, 5);
    Cartelle->setObjectName("Cartelle");
    place(Cartelle, 120, 1320, 11655, 5895 + kTabRowsExtra);
    for (int t = 0; t < 18; ++t) {
        Pages[t] = new QWidget();
        Pages[t]->setObjectName(indexed("Pagina", t));
        // Captions: 580.. for the tuning tabs, 655.. for the settings tabs,
        // 589.. for the last three.
        const int text = t <= 8 ? 580 + t : t <= 14 ? 646 + t : 574 + t;
        Cartelle->addTab(Pages[t], Txt(text));
    }
    Cartelle->setCurrentIndex(17);
    // A click on a tab takes the focus, as the tab control always did: the
    // control left on the page loses it before the page goes.
    Cartelle->tabBar()->setFocusPolicy(Qt::StrongFocus);

    buildLambdaTab();
    buildCutOffTab();
    buildIdleTab();
    buildFullLoadTab();
    buildPumpingTab();
    buildSimpleTabs();
    buildSettingsTabs();
    buildCalibrationTabs();
}

void MessaPOff::buildLambdaTab()
{
    QWidget* page = Pages[0];
    const Rows rows{120, 3000};
    LabMP[33] = newCaption(page, indexed("LabMP", 33));
    LabMP[33]->setText(Txt(602));
    rows.caption(LabMP[33], 0);
    ScelgoMAP = newCombo(page, "ScelgoMAP");
    ScelgoMAP->addItems({Txt(598), Txt(599)});
    rows.control(ScelgoMAP, 0, 1575);
    // The box as wide as its longest entry needs, its right edge kept clear
    // of the threshold map that opens beside it; its caption ends before it.
    if (const int need = ScelgoMAP->sizeHint().width(); need > ScelgoMAP->width()) {
        const int right = std::max(ScelgoMAP->geometry().right() + 1, Tw(4800 - 60));
        ScelgoMAP->setGeometry(right - need, ScelgoMAP->y(), need, ScelgoMAP->height());
        LabMP[33]->setGeometry(LabMP[33]->x(), LabMP[33]->y(), ScelgoMAP->x() - Tw(60) - LabMP[33]->x(),
                               LabMP[33]->height());
    }
    LabMP[33]->setVisible(false);
    ScelgoMAP->setVisible(false);

    const int texts[4] = {372, 373, 374, 375};
    for (int k = 0; k < 4; ++k) {
        LabMP[k] = newCaption(page, indexed("LabMP", k));
        LabMP[k]->setText(Txt(texts[k]));
        rows.caption(LabMP[k], k + 1);
        ValLam[k] = newValueBox(page, indexed("ValLam", k));
        rows.control(ValLam[k], k + 1);
    }
    SoglieLam = newButton(page, "SoglieLam");
    SoglieLam->setText(Txt(596));
    SoglieLam->setToolTip("F5");
    rows.control(SoglieLam, 1, 1575, 375);
    showControl(SoglieLam, false);

    BoxR = new QGroupBox(Txt(365), page);
    BoxR->setObjectName("BoxR");
    place(BoxR, 120, rows.rowTop(5), 4620, 900);
    LabMP[32] = newCaption(BoxR, indexed("LabMP", 32));
    LabMP[32]->setText(Txt(448));
    place(LabMP[32], 60, 210, 3240, 600);
    ValLam[4] = newValueBox(BoxR, indexed("ValLam", 4));
    place(ValLam[4], 3360, 360, 1095, 300);

    // The threshold map, laid out as the tuning window and the printed sheet
    // lay it: RPM bands across (cell i in column i / 4), T.P.S. bands from
    // the bottom up (row i mod 4), each cell the lean threshold over the rich
    // one; the T.P.S. breakpoints down the left, the RPM ones along the
    // bottom.
    B_Lam = new QFrame(page);
    B_Lam->setObjectName("B_Lam");
    B_Lam->setFrameStyle(QFrame::Box | QFrame::Plain);
    look::SetBackColor(B_Lam, look::White);
    place(B_Lam, 4800, 60, 6615, 4335);
    LabLa[3] = newCaption(B_Lam, indexed("LabLa", 3));
    LabLa[3]->setText(Txt(241));
    LabLa[3]->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    place(LabLa[3], 120, 120, 1000, 285);
    LabLa[2] = newCaption(B_Lam, indexed("LabLa", 2));
    LabLa[2]->setText(Txt(245));
    LabLa[2]->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    place(LabLa[2], 5400, 3960, 1100, 285);
    for (int j = 0; j < 5; ++j) {
        LabTPS[j] = newValueBox(B_Lam, indexed("LabTPS", j));
        place(LabTPS[j], 120, 3240 - 720 * j, 960, 285);
        LabRPM[j] = newValueBox(B_Lam, indexed("LabRPM", j));
        place(LabRPM[j], 720 + 1200 * j, 3600, 960, 285);
    }
    LabRPM[0]->setText("0");
    for (int i = 0; i < 16; ++i) {
        const int x = 1320 + 1200 * (i / 4);
        const int row = i % 4;
        T_LamInf[i] = newValueBox(B_Lam, indexed("T_LamInf", i));
        place(T_LamInf[i], x, 2700 - 720 * row, 975, 285);
        T_LamSup[i] = newValueBox(B_Lam, indexed("T_LamSup", i));
        place(T_LamSup[i], x, 3020 - 720 * row, 975, 285);
    }
    // The ends show values of other tabs: never edited here.
    for (QLineEdit* end : {LabTPS[0], LabTPS[4], LabRPM[0], LabRPM[4]})
        look::SetLocked(end, true);
    B_Lam->setVisible(false);
}

void MessaPOff::buildCutOffTab()
{
    QWidget* page = Pages[1];
    const Rows rows;
    LabMP[4] = newCaption(page, indexed("LabMP", 4));
    LabMP[4]->setText(Txt(376));
    rows.caption(LabMP[4], 0);
    StepCut = newCombo(page, "StepCut");
    StepCut->addItems({Txt(382), Txt(383), Txt(384), Txt(385)});
    rows.control(StepCut, 0, 3300);
    for (int k = 1; k <= 5; ++k) {
        LabMP[4 + k] = newCaption(page, indexed("LabMP", 4 + k));
        LabMP[4 + k]->setText(Txt(376 + k));
        rows.caption(LabMP[4 + k], k);
        ValCut[k] = newValueBox(page, indexed("ValCut", k));
        rows.control(ValCut[k], k);
    }
    for (int k : {4, 5}) {
        CutVis[k] = newValueLabel(page, indexed("CutVis", k), look::Black, look::Green);
        CutVis[k]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        CutVis[k]->setGeometry(ValCut[k]->geometry());
        showControl(CutVis[k], false);
    }
}

void MessaPOff::buildIdleTab()
{
    QWidget* page = Pages[2];
    const Rows rows;
    for (int k = 0; k < 3; ++k) {
        LabMP[10 + k] = newCaption(page, indexed("LabMP", 10 + k));
        LabMP[10 + k]->setText(Txt(386 + k));
        rows.caption(LabMP[10 + k], k);
        ValMin[k] = newValueBox(page, indexed("ValMin", k));
        rows.control(ValMin[k], k);
    }
    LabMP[13] = newCaption(page, indexed("LabMP", 13));
    LabMP[13]->setText(Txt(389));
    rows.caption(LabMP[13], 3);
    BarraMin = new QScrollBar(Qt::Horizontal, page);
    BarraMin->setObjectName("BarraMin");
    BarraMin->setRange(1, 10);
    BarraMin->setValue(1);
    BarraMin->setFocusPolicy(Qt::StrongFocus);
    rows.control(BarraMin, 3, 1815, 255);
    ValMin[3] = newValueBox(page, indexed("ValMin", 3));
    rows.control(ValMin[3], 4);
    LabMP[14] = newCaption(page, indexed("LabMP", 14));
    LabMP[14]->setText(Txt(390));
    rows.caption(LabMP[14], 5);
    ValMin[4] = newValueBox(page, indexed("ValMin", 4));
    rows.control(ValMin[4], 5);
}

QTableWidget* MessaPOff::makeGrid(QWidget* page, int rowCount, int headerRight, int headerLeft)
{
    auto* grid = new QTableWidget(page);
    grid->setColumnCount(2);
    grid->setRowCount(rowCount);
    grid->horizontalHeader()->setVisible(false);
    grid->verticalHeader()->setVisible(false);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers); // the key handlers edit the cells
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setSelectionBehavior(QAbstractItemView::SelectItems);
    grid->setTabKeyNavigation(false);
    grid->setContextMenuPolicy(Qt::NoContextMenu);
    grid->verticalHeader()->setMinimumSectionSize(1);
    grid->verticalHeader()->setDefaultSectionSize(Tw(255));
    grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    grid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    grid->setAcceptDrops(false);
    grid->setDragEnabled(false);
    for (int r = 0; r < rowCount; ++r)
        for (int c = 0; c < 2; ++c)
            cell(grid, r, c);
    // Row 0 is the fixed header: grey, never the current cell.
    for (int c = 0; c < 2; ++c) {
        QTableWidgetItem* head = cell(grid, 0, c);
        head->setText(Txt(c == 0 ? headerLeft : headerRight));
        head->setBackground(look::Grey);
        head->setForeground(Qt::black);
        head->setTextAlignment(Qt::AlignCenter);
        head->setFlags(Qt::ItemIsEnabled);
    }
    {
        const QSignalBlocker quiet(grid);
        grid->setCurrentCell(1, 0);
    }
    grid->setVisible(false);
    return grid;
}

void MessaPOff::buildFullLoadTab()
{
    QWidget* page = Pages[3];
    const Rows rows{120, 3000};
    const int captionOf[8] = {391, 392, 393, 394, 395, 396, 397, 398};
    for (int k = 0; k < 8; ++k) {
        LabMP[15 + k] = newCaption(page, indexed("LabMP", 15 + k));
        LabMP[15 + k]->setText(Txt(captionOf[k]));
        rows.caption(LabMP[15 + k], k);
    }
    PCConf = newCombo(page, "PCConf");
    PCConf->addItems({Txt(403), Txt(404)});
    rows.control(PCConf, 0, 2700);
    PCFunz = newCombo(page, "PCFunz");
    PCFunz->addItems({Txt(405), Txt(406)});
    rows.control(PCFunz, 1, 2700);
    const int boxRow[6] = {0, 0, 2, 3, 5, 6};
    for (int k = 2; k <= 5; ++k) {
        ValPC[k] = newValueBox(page, indexed("ValPC", k));
        rows.control(ValPC[k], boxRow[k]);
    }
    for (int k : {2, 3}) {
        PCVis[k] = newValueLabel(page, indexed("PCVis", k), look::Black, look::Green);
        PCVis[k]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        PCVis[k]->setGeometry(ValPC[k]->geometry());
        showControl(PCVis[k], false);
    }
    Giri[0] = newButton(page, indexed("Giri", 0));
    Giri[0]->setText(Txt(400));
    rows.control(Giri[0], 4, 1335, 375);
    showControl(Giri[0], false);
    Motor[0] = newButton(page, indexed("Motor", 0));
    Motor[0]->setText(Txt(402));
    rows.control(Motor[0], 7, 1335, 375);
    showControl(Motor[0], false);

    Giri_TPS = makeGrid(page, 9, 408);
    Giri_TPS->setObjectName("Giri_TPS");
    place(Giri_TPS, 4560, 1620, 2040, 2325);
    Giri_STEP = makeGrid(page, 9, 409);
    Giri_STEP->setObjectName("Giri_STEP");
    place(Giri_STEP, 7080, 3060, 2040, 2325);
}

void MessaPOff::buildPumpingTab()
{
    QWidget* page = Pages[4];
    const Rows rows{120, 3000};
    for (int k = 0; k < 5; ++k) {
        LabMP[23 + k] = newCaption(page, indexed("LabMP", 23 + k));
        LabMP[23 + k]->setText(Txt(410 + k));
        rows.caption(LabMP[23 + k], k);
    }
    for (int k = 0; k < 3; ++k) {
        ValPmp[k] = newValueBox(page, indexed("ValPmp", k));
        rows.control(ValPmp[k], k);
    }
    for (int k : {28, 29}) {
        LabMP[k] = newCaption(page, indexed("LabMP", k));
        LabMP[k]->setText(Txt(417));
        rows.unit(LabMP[k], k - 27);
    }
    TipoPomp = newCombo(page, "TipoPomp");
    TipoPomp->addItems({Txt(418), Txt(419)});
    rows.control(TipoPomp, 3, 1335);
    GiriP = newButton(page, "GiriP");
    GiriP->setText(Txt(416));
    rows.control(GiriP, 4, 1575, 375);

    Pomp = makeGrid(page, 6, 421, 420);
    Pomp->setObjectName("Pomp");
    place(Pomp, 4920, 2880, 2040, 1605);
}

void MessaPOff::buildSimpleTabs()
{
    const Rows rows;
    auto boxes = [&](QWidget* page, const char* name, QLineEdit** out, int count, int firstCaption,
                     int firstText, int firstIndex = 0) {
        for (int k = 0; k < count; ++k) {
            const int c = firstCaption + k;
            LabMP[c] = newCaption(page, indexed("LabMP", c));
            LabMP[c]->setText(Txt(firstText + k));
            rows.caption(LabMP[c], k);
            out[k] = newValueBox(page, indexed(name, firstIndex + k));
            rows.control(out[k], k);
        }
    };
    boxes(Pages[5], "ValFG", ValFG.data(), 2, 30, 422);
    boxes(Pages[6], "ValFreq", ValFreq.data(), 3, 53, 621);
    boxes(Pages[7], "ValStechio", ValStechio.data(), 3, 56, 625);

    // Self-adaptivity: the type and five values, then five more beside them.
    QWidget* page = Pages[8];
    const Rows left{120, 3300};
    const Rows right{5760, 4200};
    LabMP[59] = newCaption(page, indexed("LabMP", 59));
    LabMP[59]->setText(Txt(633));
    left.caption(LabMP[59], 0);
    TipoAA = newCombo(page, "TipoAA");
    TipoAA->addItems({Txt(630), Txt(631), Txt(632)});
    left.control(TipoAA, 0, 1575);
    for (int k = 1; k <= 10; ++k) {
        const Rows& side = k <= 5 ? left : right;
        const int row = k <= 5 ? k : k - 6;
        LabMP[59 + k] = newCaption(page, indexed("LabMP", 59 + k));
        LabMP[59 + k]->setText(Txt(633 + k));
        side.caption(LabMP[59 + k], row);
        ValAuto[k] = newValueBox(page, indexed("ValAuto", k));
        side.control(ValAuto[k], row);
    }

    // Changing over, with the units of the three times.
    boxes(Pages[9], "ValCom", ValCom.data(), 5, 34, 424);
    const int unitText[3] = {429, 430, 430};
    for (int k = 0; k < 3; ++k) {
        LabMP[39 + k] = newCaption(Pages[9], indexed("LabMP", 39 + k));
        LabMP[39 + k]->setText(Txt(unitText[k]));
        rows.unit(LabMP[39 + k], 2 + k);
    }
}

void MessaPOff::buildSettingsTabs()
{
    const Rows rows;
    QWidget* tps = Pages[10];
    LabMP[42] = newCaption(tps, indexed("LabMP", 42));
    LabMP[42]->setText(Txt(431));
    rows.caption(LabMP[42], 0);
    TipoTPS = newCombo(tps, "TipoTPS");
    TipoTPS->addItems({Txt(433), Txt(434)});
    rows.control(TipoTPS, 0, 1575);
    LabMP[43] = newCaption(tps, indexed("LabMP", 43));
    LabMP[43]->setText(Txt(432));
    rows.caption(LabMP[43], 1);
    Adatta = newCombo(tps, "Adatta");
    Adatta->addItems({Txt(435), Txt(436), Txt(509)});
    rows.control(Adatta, 1, 2400);

    QWidget* emu = Pages[11];
    LabMP[44] = newCaption(emu, indexed("LabMP", 44));
    LabMP[44]->setText(Txt(437));
    rows.caption(LabMP[44], 0);
    ConfR = newCombo(emu, "ConfR");
    ConfR->addItems({"NP", "NC1/NC2"}); // fixed codes, not translated
    rows.control(ConfR, 0, 1575);
    LabMP[45] = newCaption(emu, indexed("LabMP", 45));
    LabMP[45]->setText(Txt(438));
    rows.caption(LabMP[45], 1);
    ValEMU[1] = newValueBox(emu, indexed("ValEMU", 1));
    rows.control(ValEMU[1], 1);

    // Tank levels from top to bottom: empty, full, extra-full, 3, 2, 1, low.
    QWidget* tank = Pages[12];
    const int boxOfRow[7] = {0, 1, 6, 5, 4, 3, 2};
    for (int r = 0; r < 7; ++r) {
        LabMP[46 + r] = newCaption(tank, indexed("LabMP", 46 + r));
        LabMP[46 + r]->setText(Txt(439 + r));
        rows.caption(LabMP[46 + r], r);
        const int k = boxOfRow[r];
        ValSerb[k] = newValueBox(tank, indexed("ValSerb", k));
        rows.control(ValSerb[k], r);
    }

    LabMP[70] = newCaption(Pages[13], indexed("LabMP", 70));
    LabMP[70]->setText(Txt(646));
    rows.caption(LabMP[70], 0);
    ValRCO[0] = newValueBox(Pages[13], indexed("ValRCO", 0));
    rows.control(ValRCO[0], 0);

    for (int k = 0; k < 2; ++k) {
        LabMP[71 + k] = newCaption(Pages[14], indexed("LabMP", 71 + k));
        LabMP[71 + k]->setText(Txt(650 + k));
        rows.caption(LabMP[71 + k], k);
        ValInibiz[k] = newValueBox(Pages[14], indexed("ValInibiz", k));
        rows.control(ValInibiz[k], k);
    }
}

void MessaPOff::buildCalibrationTabs()
{
    auto greenValue = [](QWidget* parent, const QString& name) {
        QLabel* l = newValueLabel(parent, name, look::Black, look::Green);
        l->setAlignment(Qt::AlignCenter);
        return l;
    };
    auto topCaption = [](QWidget* parent, const QString& name, int text) {
        QLabel* l = newCaption(parent, name);
        l->setText(Txt(text));
        l->setAlignment(Qt::AlignCenter);
        l->setWordWrap(false);
        return l;
    };
    // Item k of a frame: caption over value, two to a row.
    auto item = [](QLabel* caption, QLabel* value, int k) {
        const int left = 120 + (k % 2) * 1335, top = 300 + (k / 2) * 600;
        place(caption, left, top, 1215, 255);
        place(value, left, top + 255, 1215, 255);
    };

    // Tab 15: first acquisition.
    QWidget* first = Pages[15];
    const int frameText[4] = {241, 245, 247, 252};
    const int framePlace[4][4] = {{120, 120, 2775, 1455}, {3000, 120, 2415, 1455},
                                  {120, 1680, 2775, 1455}, {3000, 1680, 2415, 1455}};
    for (int f = 0; f < 4; ++f) {
        BoxTar[f] = new QGroupBox(Txt(frameText[f]), first);
        BoxTar[f]->setObjectName(indexed("BoxTar", f));
        place(BoxTar[f], framePlace[f][0], framePlace[f][1], framePlace[f][2], framePlace[f][3]);
    }
    const int kCaption[9] = {242, 243, 244, 246, 248, 249, 250, 251, 253};
    for (int k = 0; k < 9; ++k) {
        const int frame = k < 3 ? 0 : k == 3 ? 1 : k < 8 ? 2 : 3;
        LabTarati[k] = topCaption(BoxTar[frame], indexed("LabTarati", k), kCaption[k]);
    }
    for (int k = 0; k < 3; ++k) {
        TPSTar[k] = greenValue(BoxTar[0], indexed("TPSTar", k));
        item(LabTarati[k], TPSTar[k], k);
    }
    GiriTar[0] = greenValue(BoxTar[1], indexed("GiriTar", 0));
    item(LabTarati[3], GiriTar[0], 0);
    for (int k = 0; k < 4; ++k) {
        LambdaTar[k] = greenValue(BoxTar[2], indexed("LambdaTar", k));
        item(LabTarati[4 + k], LambdaTar[k], k);
    }
    MotorinoTar[0] = greenValue(BoxTar[3], indexed("MotorinoTar", 0));
    item(LabTarati[8], MotorinoTar[0], 0);

    // Tab 16: manual setting; the T.P.S. direction under the T.P.S. type.
    BoxTa = new QGroupBox(Txt(287), Pages[16]);
    BoxTa->setObjectName("BoxTa");
    place(BoxTa, 120, 120, 6360, 2400);
    for (int k = 0; k < 7; ++k) {
        DatiTar[k] = greenValue(BoxTa, indexed("DatiTar", k));
        if (k < 6) {
            LabTaratiM[k] = topCaption(BoxTa, indexed("LabTaratiM", k), 288 + k);
            const int left = 120 + (k / 3) * 3120, top = 300 + (k % 3) * 600;
            place(LabTaratiM[k], left, top, 3000, 255);
            place(DatiTar[k], left + 892, top + 255, 1215, 255);
        }
    }
    place(DatiTar[6], 120 + 3120 + 892, 300 + 2 * 600 + 555, 1215, 255);

    // Tab 17: ECU identification.
    QWidget* id = Pages[17];
    const Rows rows{120, 3000, 120, 420};
    const int infoCaption[6] = {617, 618, 619, 610, 616, 329};
    const int captionIndex[6] = {0, 1, 2, 3, 4, 10};
    for (int k = 0; k < 6; ++k) {
        const int c = captionIndex[k];
        LabId[c] = newCaption(id, indexed("LabId", c));
        LabId[c]->setText(Txt(infoCaption[k]));
        LabId[c]->setWordWrap(false);
        rows.caption(LabId[c], k);
        InfCentra[k] = newValueLabel(id, indexed("InfCentra", k), look::Black, look::Green);
        rows.control(InfCentra[k], k, 3900, 285);
    }
    BoxC = new QGroupBox(Txt(611), id);
    BoxC->setObjectName("BoxC");
    place(BoxC, 7320, 120, 4080, 2400);
    const int codeCaption[5] = {302, 303, 612, 613, 614};
    const int codeLength[5] = {1, 1, 3, 2, 1};
    const Rows codeRows{60, 2640, 300, 390};
    for (int k = 0; k < 5; ++k) {
        LabId[5 + k] = newCaption(BoxC, indexed("LabId", 5 + k));
        LabId[5 + k]->setText(Txt(codeCaption[k]));
        LabId[5 + k]->setWordWrap(false);
        codeRows.caption(LabId[5 + k], k);
        auto* box = new QLineEdit(BoxC);
        box->setObjectName(indexed("DatiCentr", k));
        box->setMaxLength(codeLength[k]);
        box->setContextMenuPolicy(Qt::NoContextMenu);
        box->setAcceptDrops(false);
        look::PaintEditable(box, false);
        codeRows.control(box, k, 300 + 180 * codeLength[k], 300);
        DatiCentr[k] = box;
    }
}

void MessaPOff::applyEditionGates()
{
    if (!S.EditionZed)
        for (int t : {6, 7, 8}) {
            Cartelle->setTabEnabled(t, false);
            Cartelle->setTabVisible(t, false);
        }
    if (!S.EditionZed && !S.EditionOem) {
        Salva->setEnabled(false);
        Salva->setVisible(false);
        Stampa->move(Salva->pos());
        for (int t : {13, 14}) {
            Cartelle->setTabEnabled(t, false);
            Cartelle->setTabVisible(t, false);
        }
    }
}

void MessaPOff::wireHandlers()
{
    connect(ElencoEsi, &QListWidget::currentRowChanged, this, [this](int row) {
        if (row >= 0)
            ElencoEsi_Click();
    });
    connect(ElencoEsi, &QListWidget::itemDoubleClicked, this, [this] { Seleziona_Click(); });
    connect(Seleziona, &QPushButton::clicked, this, [this] { Seleziona_Click(); });
    connect(Esci, &QPushButton::clicked, this, [this] { Esci_Click(); });
    connect(Stampa, &QPushButton::clicked, this, [this] { Stampa_Click(); });
    connect(SoglieLam, &QPushButton::clicked, this, [this] { SoglieLam_Click(); });
    connect(Giri[0], &QPushButton::clicked, this, [this] { Giri_Click(0); });
    connect(Motor[0], &QPushButton::clicked, this, [this] { Motor_Click(0); });
    connect(GiriP, &QPushButton::clicked, this, [this] { GiriP_Click(); });
    connect(Cartelle, &TabRows::currentChanged, this, [this](int now) {
        const int left = currentTab_;
        currentTab_ = now;
        if (left != now)
            Cartelle_Click(left);
    });

    connect(ScelgoMAP, &QComboBox::activated, this, [this] { ScelgoMAP_Click(); });
    connect(Adatta, &QComboBox::activated, this, [this] { Adatta_Click(); });
    connect(ConfR, &QComboBox::activated, this, [this] { ConfR_Click(); });
    connect(PCConf, &QComboBox::activated, this, [this] { PCConf_Click(); });
    connect(PCFunz, &QComboBox::activated, this, [this] { PCFunz_Click(); });
    connect(BarraMin, &QScrollBar::valueChanged, this, [this] { BarraMin_Change(); });

    for (QTableWidget* grid : {Giri_TPS, Giri_STEP, Pomp}) {
        connect(grid, &QTableWidget::currentCellChanged, this,
                [this, grid](int row, int column, int previousRow, int previousColumn) {
                    if (previousRow >= 1)
                        Grid_LeaveCell(grid, previousRow, previousColumn);
                    // The header row is fixed: it never stays the current row.
                    if (row == 0 && grid->rowCount() > 1)
                        grid->setCurrentCell(1, column);
                });
        grid->installEventFilter(this);
        focus_[grid].lost = [this, grid] { Grid_LeaveCell(grid, grid->currentRow(), grid->currentColumn()); };
    }

    for (QComboBox* combo : {ScelgoMAP, StepCut, PCConf, PCFunz, TipoPomp, TipoAA, TipoTPS, Adatta, ConfR})
        focus_[combo].lost = [this, combo] { Combo_LostFocus(combo); };
    focus_[PCConf].got = [this] { PCConf_GotFocus(); };
    focus_[PCFunz].got = [this] { PCFunz_GotFocus(); };
    focus_[TipoPomp].got = [this] { TipoPomp_GotFocus(); };
    for (QComboBox* combo : {StepCut, TipoPomp, TipoAA, TipoTPS, Adatta})
        combo->installEventFilter(this);

    for (int k = 0; k < 5; ++k) {
        focus_[LabTPS[k]] = {[this, k] { LabTPS_GotFocus(k); }, [this, k] { LabTPS_LostFocus(k); }};
        focus_[LabRPM[k]] = {[this, k] { LabRPM_GotFocus(k); }, [this, k] { LabRPM_LostFocus(k); }};
        LabTPS[k]->installEventFilter(this);
        LabRPM[k]->installEventFilter(this);
    }
    BarraMin->installEventFilter(this);

    for (int k = 0; k < 5; ++k)
        focus_[ValLam[k]].got = [this, k] { ValLam_GotFocus(k); };
    for (int k = 2; k <= 5; ++k)
        focus_[ValPC[k]].got = [this, k] { ValPC_GotFocus(k); };
    for (int k = 0; k < 3; ++k)
        focus_[ValPmp[k]].got = [this, k] { ValPmp_GotFocus(k); };
    focus_[ElencoEsi].got = [this] { ElencoEsi_GotFocus(); };
    focus_[Esci].got = [this] { Esci_GotFocus(); };
    wireEditing();

    connect(qApp, &QApplication::focusChanged, this, &MessaPOff::onFocusChanged);
}

// Got and lost focus follow the focus from one control of this window to
// another; a message box or a drop-down list taking the focus, or giving it
// back, runs neither.
void MessaPOff::onFocusChanged(QWidget* old, QWidget* now)
{
    if (!old || !now || old->window() != this || now->window() != this)
        return;
    // A control that vanished or was disabled (its tab page switched away)
    // hands the focus on by itself, which can land on the vehicle list; that
    // is no choice of the technician's, so the tabs keep the focus.
    const bool forced = now == ElencoEsi && (!old->isVisible() || !old->isEnabled()) && Cartelle->isVisible();
    if (const FocusHandlers* h = handlersOf(old); h && h->lost)
        h->lost();
    if (forced) {
        Cartelle->setFocus();
        return;
    }
    if (const FocusHandlers* h = handlersOf(now); h && h->got)
        h->got();
}

const MessaPOff::FocusHandlers* MessaPOff::handlersOf(QWidget* w) const
{
    for (; w && w != this; w = w->parentWidget()) {
        auto it = focus_.constFind(w);
        if (it != focus_.constEnd())
            return &it.value();
    }
    return nullptr;
}

bool MessaPOff::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return TavoDialog::eventFilter(watched, event);
    const int ascii = keyAscii(static_cast<QKeyEvent*>(event));

    for (QTableWidget* grid : {Giri_TPS, Giri_STEP, Pomp})
        if (watched == grid)
            return ascii != 0 && Grid_KeyPress(grid, ascii);
    for (int k = 0; k < 5; ++k) {
        if (watched == LabTPS[k])
            return ascii != 0 && LabTPS_KeyPress(k, ascii);
        if (watched == LabRPM[k])
            return ascii != 0 && LabRPM_KeyPress(k, ascii);
    }
    if (boxes_.contains(watched))
        return ascii != 0 && Box_KeyPress(static_cast<QLineEdit*>(watched), ascii);
    if (ascii == 0)
        return false; // movement keys act as usual
    if (watched == BarraMin) {
        if (ascii == 13)
            ValMin[3]->setFocus();
        return true;
    }
    // The list-only combo boxes take no character; Enter moves on.
    if (ascii == 13) {
        if (watched == StepCut)
            ValCut[1]->setFocus();
        else if (watched == TipoPomp)
            GiriP->setFocus();
        else if (watched == TipoAA)
            ValAuto[1]->setFocus();
        else if (watched == TipoTPS && Adatta->isEnabled())
            Adatta->setFocus();
    }
    return true;
}

// ---------------------------------------------------------------- states

void MessaPOff::ShowVehicleChoice()
{
    showControl(Scheda, true);
    showControl(Cartelle, false);
    showControl(Seleziona, true);
    showControl(Rinomina, false);
    showControl(Stampa, false);
    showControl(Salva, false);
}

void MessaPOff::ShowImageEditing()
{
    if (S.EditionZed || S.EditionOem) {
        Salva->setVisible(true);
        Salva->setEnabled(ImageClass != 2);
    } else {
        showControl(Salva, false);
    }
    showControl(Seleziona, false);
    showControl(Rinomina, true);
    showControl(Stampa, true);
    showControl(Scheda, false);
    showControl(Cartelle, true);
    Cartelle->setFocus();
}

// ---------------------------------------------------------------- list and selection

void MessaPOff::FillVehicleList()
{
    const QString result = FillArchiveLists(ArchiveList(ElencoEsi), ArchiveList(NomeEsi), 1, 1, 1, 1, 1,
                                            S.EditionZed ? 1 : 0, AppPath("ARCHIVI/ARCHIVIO.MDB"));
    SayText(result);
}

void MessaPOff::ElencoEsi_Click()
{
    const int row = ElencoEsi->currentRow();
    if (row < 0 || row >= NomeEsi->count())
        return;
    VehicleCard card;
    switch (ReadVehicleCard(ElencoEsi->item(row)->text(), NomeEsi->item(row)->text(), card)) {
    case ArchiveLookup::Found:
        for (int k = 0; k < 9; ++k)
            Inf_Scheda[k]->setText(card.Fields[k]);
        T_E->setText(EcuTypeName(card.Tipoee));
        CardTipoee = card.Tipoee;
        break;
    case ArchiveLookup::NotFound:
        break; // the card keeps what it showed
    case ArchiveLookup::Unavailable:
        Beep();
        Say(362);
        break;
    }
}

void MessaPOff::ElencoEsi_GotFocus()
{
    ShowVehicleChoice();
    SayText(QString());
}

void MessaPOff::Seleziona_Click()
{
    SayText(QString());
    showControl(Cartelle, false);
    showControl(Scheda, true);

    const int row = ElencoEsi->currentRow();
    if (row < 0 || row >= NomeEsi->count()) {
        Beep();
        Say(595);
        return;
    }
    auto refuse = [this](int text) {
        Beep();
        Say(text);
        ShowVehicleChoice();
    };
    QString path;
    const ArchiveLookup found =
        FindVehicleImage(ElencoEsi->item(row)->text(), vb::Trim(NomeEsi->item(row)->text()), path);
    if (found == ArchiveLookup::Unavailable)
        return refuse(362);
    if (!path.isEmpty()) {
        ImagePath = path;
        LabF->setText(path);
    }
    if (found == ArchiveLookup::NotFound)
        return refuse(313);

    QByteArray digits;
    switch (ReadImageDigits(path, digits)) {
    case ImageRead::Unreadable:
        return refuse(485);
    case ImageRead::NotAnImage:
        return refuse(NotAnImageText);
    case ImageRead::Ok:
        break;
    }
    ImageText = digits;
    DecodeOfflineImage(ImageText);
    ShowImageEditing();
}

void MessaPOff::Esci_Click()
{
    UnloadWindow(this);
}

void MessaPOff::Esci_GotFocus()
{
    hideGrid(Giri_TPS);
    hideGrid(Giri_STEP);
}

void MessaPOff::Cartelle_Click(int left)
{
    if (left == 0)
        B_Lam->setVisible(false);
    else if (left == 3) {
        Giri_TPS->setVisible(false);
        Giri_STEP->setVisible(false);
    } else if (left == 4)
        Pomp->setVisible(false);
}

// ---------------------------------------------------------------- decoding

void MessaPOff::DecodeOfflineImage(const QByteArray& imageText)
{
    const OfflineDecoding d = DecodeOfflineImageText(imageText, S.OfflineParams);
    ImageClass = d.ImageClass;
    ImageLight = d.ImageLight;
    decoding_ = true;
    applyDecoding(d);
    decoding_ = false;
}

// The controls take the decoded values in the order the pages are read,
// each mode switch running once its value is in place.
void MessaPOff::applyDecoding(const OfflineDecoding& d)
{
    const bool editable = d.EditAllowed;

    for (int k = 0; k < 5; ++k)
        setBox(ValCom[k], d.ValCom[k], editable);

    // Lambda.
    for (int k = 0; k < 5; ++k)
        setBox(ValLam[k], d.ValLam[k], editable);
    if (!d.HasMap) {
        // No control mode in the image: the two thresholds are what it has.
        LabMP[33]->setVisible(false);
        showControl(ScelgoMAP, false);
        setThresholdLayout(false);
    } else {
        LabMP[33]->setVisible(true);
        showControl(ScelgoMAP, true);
        setIndex(ScelgoMAP, d.ScelgoMAP);
        ScelgoMAP_Click();
        look::PaintEditable(ScelgoMAP, editable);
        for (int k = 0; k < 5; ++k) {
            setBox(LabTPS[k], d.LabTPS[k], editable);
            if (k > 0)
                setBox(LabRPM[k], d.LabRPM[k], editable);
        }
        look::PaintColours(LabRPM[0], editable);
        for (QLineEdit* end : {LabTPS[0], LabTPS[4], LabRPM[0], LabRPM[4]})
            look::SetLocked(end, true);
        for (int k = 0; k < 16; ++k) {
            setBox(T_LamInf[k], d.T_LamInf[k], editable);
            setBox(T_LamSup[k], d.T_LamSup[k], editable);
        }
    }

    // Cut-off.
    setIndex(StepCut, d.StepCut);
    look::PaintEditable(StepCut, editable);
    for (int k = 1; k <= 5; ++k)
        setBox(ValCut[k], d.ValCut[k], editable);
    CutVis[4]->setText(ValCut[4]->text());
    CutVis[5]->setText(ValCut[5]->text());

    // Idle speed: the bar's change handler writes the same text again.
    for (int k = 0; k < 5; ++k)
        setBox(ValMin[k], d.ValMin[k], editable);
    BarraMin->setValue(d.BarraMin);
    BarraMin->setEnabled(editable);

    // Full load.
    setIndex(PCConf, d.PCConf);
    PCConf_Click();
    look::PaintEditable(PCConf, editable);
    setIndex(PCFunz, d.PCFunz);
    PCFunz_Click();
    look::PaintEditable(PCFunz, editable);
    for (int k = 2; k <= 5; ++k)
        setBox(ValPC[k], d.ValPC[k], editable);
    PCVis[2]->setText(ValPC[2]->text());
    PCVis[3]->setText(ValPC[3]->text());
    auto fillGrid = [editable](QTableWidget* grid, const auto& cells) {
        const QSignalBlocker quiet(grid);
        for (int r = 1; r < grid->rowCount(); ++r)
            for (int c = 0; c < 2; ++c)
                cell(grid, r, c)->setText(cells[r][c]);
        look::PaintColours(grid, editable);
    };
    fillGrid(Giri_TPS, d.Giri_TPS);
    fillGrid(Giri_STEP, d.Giri_STEP);

    // Pumping.
    for (int k = 0; k < 3; ++k)
        setBox(ValPmp[k], d.ValPmp[k], editable);
    setIndex(TipoPomp, d.TipoPomp);
    look::PaintEditable(TipoPomp, editable);
    fillGrid(Pomp, d.Pomp);

    // Over-revs, control frequency, stoichiometry, self-adaptivity.
    for (int k = 0; k < 2; ++k)
        setBox(ValFG[k], d.ValFG[k], editable);
    for (int k = 0; k < 3; ++k)
        setBox(ValFreq[k], d.ValFreq[k], editable);
    for (int k = 0; k < 3; ++k)
        setBox(ValStechio[k], d.ValStechio[k], editable);
    setIndex(TipoAA, d.TipoAA);
    look::PaintEditable(TipoAA, editable);
    for (int k = 1; k <= 10; ++k)
        setBox(ValAuto[k], d.ValAuto[k], editable);

    // Tank, lambda emulation, T.P.S., after cut-off, full-load inhibition.
    for (int k = 0; k < 7; ++k)
        setBox(ValSerb[k], d.ValSerb[k], editable);
    setIndex(ConfR, d.ConfR);
    showControl(ValEMU[1], d.ConfR == 0);
    LabMP[45]->setVisible(d.ConfR == 0);
    look::PaintEditable(ConfR, editable);
    setBox(ValEMU[1], d.ValEMU[1], editable);
    setIndex(TipoTPS, d.TipoTPS);
    look::PaintEditable(TipoTPS, editable);
    setIndex(Adatta, d.Adatta);
    VisAutoAA(Adatta->currentIndex());
    look::PaintEditable(Adatta, editable);
    setBox(ValRCO[0], d.ValRCO[0], editable);
    for (int k = 0; k < 2; ++k)
        setBox(ValInibiz[k], d.ValInibiz[k], editable);

    // First acquisition, identification, manual setting.
    for (int k = 0; k < 3; ++k)
        TPSTar[k]->setText(d.TPSTar[k]);
    GiriTar[0]->setText(d.GiriTar[0]);
    for (int k = 0; k < 4; ++k)
        LambdaTar[k]->setText(d.LambdaTar[k]);
    MotorinoTar[0]->setText(d.MotorinoTar[0]);
    for (int k = 0; k < 5; ++k)
        InfCentra[k]->setText(d.InfCentra[k]);
    LabId[10]->setVisible(d.PlateShown);
    InfCentra[5]->setVisible(d.PlateShown);
    if (d.PlateShown)
        InfCentra[5]->setText(d.InfCentra[5]);
    if (d.IdCodeDecoded)
        for (int k = 0; k < 5; ++k)
            DatiCentr[k]->setText(d.DatiCentr[k]);
    showControl(BoxC, d.BoxCShown);
    for (int k = 0; k < 7; ++k)
        DatiTar[k]->setText(d.DatiTar[k]);

    // The pop-ups start closed.
    B_Lam->setVisible(false);
    Giri_TPS->setVisible(false);
    Giri_STEP->setVisible(false);
    Pomp->setVisible(false);
}

// ---------------------------------------------------------------- mode switches

void MessaPOff::setThresholdLayout(bool map)
{
    showControl(ValLam[0], !map);
    showControl(ValLam[1], !map);
    LabMP[0]->setText(Txt(map ? 600 : 372));
    if (!map) {
        LabMP[1]->setText(Txt(373));
        LabMP[1]->setEnabled(true);
        LabMP[1]->setVisible(true);
    } else {
        LabMP[1]->setEnabled(false);
        LabMP[1]->setVisible(false);
    }
    showControl(SoglieLam, map);
    if (!map)
        B_Lam->setVisible(false);
}

void MessaPOff::ScelgoMAP_Click()
{
    const int entry = ScelgoMAP->currentIndex();
    if (entry == 0 || entry == 1)
        setThresholdLayout(entry == 1);
}

void MessaPOff::SoglieLam_Click()
{
    B_Lam->setVisible(true);
    B_Lam->raise();
}

void MessaPOff::Adatta_Click()
{
    VisAutoAA(Adatta->currentIndex());
}

void MessaPOff::VisAutoAA(int autoAA)
{
    // "Up to the minimum T.P.S." adapts the thresholds as "yes" does.
    const bool adapting = autoAA == 1 || autoAA == 2;
    const bool threshold = PCConf->currentIndex() == 0;
    for (int k : {2, 3})
        showControl(ValPC[k], !adapting && threshold);
    for (int k : {2, 3})
        showControl(PCVis[k], adapting && threshold);
    for (int k : {4, 5})
        showControl(ValCut[k], !adapting);
    for (int k : {4, 5})
        showControl(CutVis[k], adapting);
}

void MessaPOff::ConfR_Click()
{
    if (look::IsLocked(ConfR))
        return;
    const int entry = ConfR->currentIndex();
    if (entry != 0 && entry != 1)
        return;
    showControl(ValEMU[1], entry == 0);
    LabMP[45]->setVisible(entry == 0);
}

void MessaPOff::PCConf_Click()
{
    const int entry = PCConf->currentIndex();
    if (entry == 0) {
        for (int k : {2, 3})
            showControl(ValPC[k], true);
        hideGrid(Giri_TPS);
        const bool adapting = Adatta->currentIndex() != 0;
        for (int k : {2, 3}) {
            showControl(ValPC[k], !adapting);
            showControl(PCVis[k], adapting);
        }
        showControl(Giri[0], false);
    } else if (entry == 1) {
        for (int k : {2, 3}) {
            showControl(ValPC[k], false);
            showControl(PCVis[k], false);
        }
        showControl(Giri[0], true);
    }
}

void MessaPOff::PCFunz_Click()
{
    const int entry = PCFunz->currentIndex();
    if (entry == 0) {
        for (int k : {4, 5})
            showControl(ValPC[k], true);
        showControl(Motor[0], false);
        hideGrid(Giri_STEP);
    } else if (entry == 1) {
        for (int k : {4, 5})
            showControl(ValPC[k], false);
        showControl(Motor[0], true);
    }
}

void MessaPOff::PCConf_GotFocus()
{
    hideGrid(Giri_TPS);
    hideGrid(Giri_STEP);
}

void MessaPOff::PCFunz_GotFocus()
{
    hideGrid(Giri_TPS);
    hideGrid(Giri_STEP);
}

void MessaPOff::TipoPomp_GotFocus()
{
    hideGrid(Pomp);
}

void MessaPOff::Combo_LostFocus(QComboBox* combo)
{
    // The record of each combo holds its list index; the self-adapting
    // T.P.S. record holds the character code of it.
    const ParamSet& p = S.OfflineParams;
    double stored = 0;
    if (combo == ScelgoMAP)
        stored = vb::Val(p.LambdaVars[5].CurrentText);
    else if (combo == StepCut)
        stored = vb::Val(p.CutOffVars[0].CurrentText);
    else if (combo == PCConf)
        stored = vb::Val(p.FullLoadVars[0].CurrentText);
    else if (combo == PCFunz)
        stored = vb::Val(p.FullLoadVars[1].CurrentText);
    else if (combo == TipoPomp)
        stored = vb::Val(p.PumpVars[3].CurrentText);
    else if (combo == TipoAA)
        stored = vb::Val(p.SelfAdaptVars[0].CurrentText);
    else if (combo == TipoTPS)
        stored = vb::Val(p.TpsSetVars[0].CurrentText);
    else if (combo == Adatta)
        stored = vb::Val(p.TpsSetVars[1].CurrentText) - 48;
    else if (combo == ConfR)
        stored = vb::Val(p.LambdaEmuVars[0].CurrentText);
    else
        return;
    if (combo->currentIndex() != stored)
        look::SetBackColor(combo, look::Red);
}

// ---------------------------------------------------------------- grids and axes

void MessaPOff::showGrid(QTableWidget* grid)
{
    const int half = (grid->width() + 1) / 2;
    grid->setColumnWidth(0, half);
    grid->setColumnWidth(1, half);
    grid->setVisible(true);
    grid->setEnabled(true);
    grid->raise();
}

void MessaPOff::hideGrid(QTableWidget* grid)
{
    grid->setEnabled(false);
    grid->setVisible(false);
}

void MessaPOff::Giri_Click(int)
{
    showGrid(Giri_TPS);
}

void MessaPOff::Motor_Click(int)
{
    showGrid(Giri_STEP);
}

void MessaPOff::GiriP_Click()
{
    showGrid(Pomp);
}

bool MessaPOff::GridsReadOnly() const
{
    return !OfflineEditAllowed(ImageClass);
}

void MessaPOff::copyRpm(QTableWidget* from, int row)
{
    QTableWidget* to = from == Giri_TPS ? Giri_STEP : Giri_TPS;
    cell(to, row, 0)->setText(cell(from, row, 0)->text());
}

bool MessaPOff::Grid_KeyPress(QTableWidget* grid, int keyAscii)
{
    if (GridsReadOnly())
        return true;
    const int row = grid->currentRow(), column = grid->currentColumn();
    if (row < 1 || column < 0)
        return true;
    QTableWidgetItem* item = cell(grid, row, column);
    if (keyAscii == ' ') {
        item->setText(QString());
    } else if (isDigit(keyAscii)) {
        if (item->text().size() < 8)
            item->setText(item->text() + QChar(keyAscii));
    } else if (keyAscii == 8) {
        QString text = item->text();
        text.chop(1);
        item->setText(text);
        return true;
    } else if (keyAscii == 13) {
        if (column + 1 < grid->columnCount())
            grid->setCurrentCell(row, column + 1);
        else if (row + 1 < grid->rowCount())
            grid->setCurrentCell(row + 1, 0);
        return true;
    } else {
        // Every value is a whole number: "." and "-" are refused like any
        // other character.
        return true;
    }
    if (grid != Pomp)
        copyRpm(grid, row); // both full-load maps show one RPM column
    return true;
}

void MessaPOff::Grid_LeaveCell(QTableWidget* grid, int row, int column)
{
    if (GridsReadOnly() || row < 1 || column < 0)
        return;
    QTableWidgetItem* item = cell(grid, row, column);
    double value = vb::Val(item->text());
    if (grid == Pomp && column == 0) {
        // The image keeps the pumping RPM in 256ths.
        const double whole = double(vb::RoundHalfEven(value));
        value = double(vb::RoundHalfEven(whole / 256)) * 256;
    }
    item->setText(OfflineValueText(value));
    if (grid != Pomp && column == 0)
        copyRpm(grid, row);
}

void MessaPOff::LabTPS_GotFocus(int index)
{
    if (index >= 1 && index <= 3 && !look::IsLocked(LabTPS[index]))
        LabTPS[index]->setText(vb::Trim(LabTPS[index]->text()));
}

void MessaPOff::LabRPM_GotFocus(int index)
{
    if (index >= 1 && index <= 3 && !look::IsLocked(LabRPM[index]))
        LabRPM[index]->setText(vb::Trim(LabRPM[index]->text()));
}

bool MessaPOff::axisKeyPress(std::array<QLineEdit*, 5>& boxes, int index, int keyAscii, bool tps)
{
    QLineEdit* box = boxes[index];
    if (look::IsLocked(box))
        return true;
    if (index == 0 || index == 4)
        return false;
    if (isDigit(keyAscii) || keyAscii == 8)
        return false;
    if (keyAscii == ' ') {
        box->clear();
        return true;
    }
    if (keyAscii == 13) {
        // T.P.S. 1, 2, 3, then RPM 1, 2, 3, then the first lean cell.
        if (index < 3)
            boxes[index + 1]->setFocus();
        else if (tps)
            LabRPM[1]->setFocus();
        else
            T_LamInf[0]->setFocus();
    }
    return true;
}

bool MessaPOff::LabTPS_KeyPress(int index, int keyAscii)
{
    return axisKeyPress(LabTPS, index, keyAscii, true);
}

bool MessaPOff::LabRPM_KeyPress(int index, int keyAscii)
{
    return axisKeyPress(LabRPM, index, keyAscii, false);
}

void MessaPOff::axisLostFocus(QLineEdit* box, double baseline)
{
    if (look::IsLocked(box))
        return;
    const QString text = OfflineValueText(vb::Val(box->text()));
    box->setText(text);
    if (vb::Val(text) != baseline)
        look::SetBackColor(box, look::Red);
}

void MessaPOff::LabTPS_LostFocus(int index)
{
    if (index >= 1 && index <= 3)
        axisLostFocus(LabTPS[index], vb::Val(S.OfflineParams.TpsAxisVars[index].CurrentText));
}

void MessaPOff::LabRPM_LostFocus(int index)
{
    if (index >= 1 && index <= 3)
        axisLostFocus(LabRPM[index], vb::Val(S.OfflineParams.RpmAxisVars[index - 1].CurrentText));
}

void MessaPOff::BarraMin_Change()
{
    ValMin[3]->setText(OfflineValueText(BarraMin->value()));
    mirrorIdleToFrequency();
}

// ---------------------------------------------------------------- pop-ups and value boxes

void MessaPOff::ValLam_GotFocus(int index)
{
    if (!look::IsLocked(ValLam[index]))
        B_Lam->setVisible(false);
}

void MessaPOff::ValPC_GotFocus(int)
{
    hideGrid(Giri_TPS);
    hideGrid(Giri_STEP);
}

void MessaPOff::ValPmp_GotFocus(int)
{
    hideGrid(Pomp);
}

void OpenOfflineEditor(const QString& caption)
{
    OpenModal(new MessaPOff(), caption);
}
