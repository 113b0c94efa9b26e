#include "offline/MessaPOff.h"

#include "core/SharedApp.h"
#include "core/SharedEcu.h"
#include "core/SharedProcs.h"
#include "core/TabRows.h"
#include "core/ArchiveLists.h"
#include "core/ParamPage.h"
#include "core/ParamTypes.h"
#include "core/Vb.h"
#include "core/Widgets.h"
#include "core/Windows.h"
#include "core/Look.h"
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

// "EEPROM file not opened: the file of the card's last save could not be
// put in place:"
constexpr int kImageWaitsText = 952;

// The vehicle of line `row` of the list: its card's own make and model, as
// the line keeps them (cards that differ only in letter case may look alike
// on the lines), and its FILE.
struct ListedVehicle {
    QString make, model, file;
};
ListedVehicle listedVehicle(const QListWidget* list, const QListWidget* twin, int row)
{
    const QStringList card = ListedCard(list->item(row));
    return {card.value(0), card.value(1), vb::Trim(twin->item(row)->text())};
}

// ---------------------------------------------------------------- building

// Twips the tab control is taller than its first design, and the window
// with it: its tabs stand five to a row (up to four rows) above pages laid
// out as tall as a single row of tabs left them.
constexpr int kTabRowsExtra = 1050;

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
    look::SetForeColor(l, look::Blue);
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

QPushButton* newButton(QWidget* parent, const QString& name)
{
    auto* b = new QPushButton(parent);
    b->setObjectName(name);
    b->setAutoDefault(false); // Enter belongs to the controls
    b->setDefault(false);
    return b;
}

// ---------------------------------------------------------------- layout
//
// Every control of the window in twips, its caption id beside it. The tab
// pages stand in rows of "caption : control" (captions right-aligned before
// the controls, rows 600 twips apart, controls centred in their row; unit
// captions after the boxes); the pop-up maps and frames keep their own
// places.

// The window: vehicle list, path, message line, buttons, tabs.
constexpr LayoutRow kWindowRows[] = {
    {"ElencoEsi", -1, 120, 120, 11655, 1035, 0},
    {"LabF", -1, 120, 1320, 11655, 255, 0},
    {"Segnalazione", -1, 120, 8490, 11055, 375, 0},
    {"Rinomina", -1, 1560, 9090, 1575, 375, 0},
    {"Seleziona", -1, 3720, 9090, 1575, 375, 0},
    {"Salva", -1, 3720, 9090, 1575, 375, 0},
    {"Stampa", -1, 5880, 9090, 1575, 375, 0},
    {"Esci", -1, 8040, 9090, 1575, 375, 0},
    {"Cartelle", -1, 120, 1320, 11655, 6945, 0},
};

// Without Salva (neither the ZED nor the OEM edition) Stampa takes its place.
constexpr LayoutRow kPlainEditionRows[] = {
    {"Stampa", -1, 3720, 9090, 1575, 375, 0},
};

// The vehicle card: each caption ends beside its value.
constexpr LayoutRow kCardRows[] = {
    {"Scheda", -1, 120, 1200, 11655, 2655, 322},
    {"LabScheda", 0, 60, 360, 1680, 285, 302},
    {"Inf_Scheda", 0, 1800, 360, 3135, 285, 0},
    {"LabScheda", 1, 5040, 360, 3300, 285, 303},
    {"Inf_Scheda", 1, 8400, 360, 3135, 285, 0},
    {"LabScheda", 2, 60, 720, 1680, 285, 304},
    {"Inf_Scheda", 2, 1800, 720, 855, 285, 0},
    {"LabScheda", 3, 5040, 720, 3300, 285, 305},
    {"Inf_Scheda", 3, 8400, 720, 3135, 285, 0},
    {"LabScheda", 4, 60, 1080, 1680, 285, 306},
    {"Inf_Scheda", 4, 1800, 1080, 3135, 285, 0},
    {"LabScheda", 5, 5040, 1080, 3300, 285, 307},
    {"Inf_Scheda", 5, 8400, 1080, 3135, 285, 0},
    {"LabScheda", 6, 60, 1440, 1680, 285, 308},
    {"Inf_Scheda", 6, 1800, 1440, 3135, 285, 0},
    {"LabScheda", 7, 60, 1800, 1680, 285, 309},
    {"Inf_Scheda", 7, 1800, 1800, 9735, 735, 0},
    {"LabScheda", 8, 5040, 1440, 3300, 285, 329},
    {"Inf_Scheda", 8, 8400, 1440, 2175, 285, 0},
    {"T_E", -1, 10680, 1440, 855, 285, 0},
};

// Tab 0, lambda: the control mode, the thresholds (or the map button), the
// stepper reset in its frame, and the threshold map that opens beside them.
constexpr LayoutRow kLambdaRows[] = {
    {"LabMP", 33, 120, 120, 3000, 600, 602},
    {"ScelgoMAP", -1, 3180, 270, 1575, 300, 0},
    {"LabMP", 0, 120, 720, 3000, 600, 372},
    {"ValLam", 0, 3180, 870, 1095, 300, 0},
    {"LabMP", 1, 120, 1320, 3000, 600, 373},
    {"ValLam", 1, 3180, 1470, 1095, 300, 0},
    {"LabMP", 2, 120, 1920, 3000, 600, 374},
    {"ValLam", 2, 3180, 2070, 1095, 300, 0},
    {"LabMP", 3, 120, 2520, 3000, 600, 375},
    {"ValLam", 3, 3180, 2670, 1095, 300, 0},
    {"SoglieLam", -1, 3180, 832, 1575, 375, 596},
    {"BoxR", -1, 120, 3120, 4620, 900, 365},
    {"LabMP", 32, 60, 210, 3240, 600, 448},
    {"ValLam", 4, 3360, 360, 1095, 300, 0},
    {"B_Lam", -1, 4800, 60, 6615, 4335, 0},
    {"LabLa", 3, 120, 120, 1000, 285, 241},
    {"LabLa", 2, 5400, 3960, 1100, 285, 245},
    {"LabTPS", 0, 120, 3240, 960, 285, 0},
    {"LabTPS", 1, 120, 2520, 960, 285, 0},
    {"LabTPS", 2, 120, 1800, 960, 285, 0},
    {"LabTPS", 3, 120, 1080, 960, 285, 0},
    {"LabTPS", 4, 120, 360, 960, 285, 0},
    {"LabRPM", 0, 720, 3600, 960, 285, 0},
    {"LabRPM", 1, 1920, 3600, 960, 285, 0},
    {"LabRPM", 2, 3120, 3600, 960, 285, 0},
    {"LabRPM", 3, 4320, 3600, 960, 285, 0},
    {"LabRPM", 4, 5520, 3600, 960, 285, 0},
    {"T_LamInf", 0, 1320, 2700, 975, 285, 0},
    {"T_LamSup", 0, 1320, 3020, 975, 285, 0},
    {"T_LamInf", 1, 1320, 1980, 975, 285, 0},
    {"T_LamSup", 1, 1320, 2300, 975, 285, 0},
    {"T_LamInf", 2, 1320, 1260, 975, 285, 0},
    {"T_LamSup", 2, 1320, 1580, 975, 285, 0},
    {"T_LamInf", 3, 1320, 540, 975, 285, 0},
    {"T_LamSup", 3, 1320, 860, 975, 285, 0},
    {"T_LamInf", 4, 2520, 2700, 975, 285, 0},
    {"T_LamSup", 4, 2520, 3020, 975, 285, 0},
    {"T_LamInf", 5, 2520, 1980, 975, 285, 0},
    {"T_LamSup", 5, 2520, 2300, 975, 285, 0},
    {"T_LamInf", 6, 2520, 1260, 975, 285, 0},
    {"T_LamSup", 6, 2520, 1580, 975, 285, 0},
    {"T_LamInf", 7, 2520, 540, 975, 285, 0},
    {"T_LamSup", 7, 2520, 860, 975, 285, 0},
    {"T_LamInf", 8, 3720, 2700, 975, 285, 0},
    {"T_LamSup", 8, 3720, 3020, 975, 285, 0},
    {"T_LamInf", 9, 3720, 1980, 975, 285, 0},
    {"T_LamSup", 9, 3720, 2300, 975, 285, 0},
    {"T_LamInf", 10, 3720, 1260, 975, 285, 0},
    {"T_LamSup", 10, 3720, 1580, 975, 285, 0},
    {"T_LamInf", 11, 3720, 540, 975, 285, 0},
    {"T_LamSup", 11, 3720, 860, 975, 285, 0},
    {"T_LamInf", 12, 4920, 2700, 975, 285, 0},
    {"T_LamSup", 12, 4920, 3020, 975, 285, 0},
    {"T_LamInf", 13, 4920, 1980, 975, 285, 0},
    {"T_LamSup", 13, 4920, 2300, 975, 285, 0},
    {"T_LamInf", 14, 4920, 1260, 975, 285, 0},
    {"T_LamSup", 14, 4920, 1580, 975, 285, 0},
    {"T_LamInf", 15, 4920, 540, 975, 285, 0},
    {"T_LamSup", 15, 4920, 860, 975, 285, 0},
};

// Tab 1, cut-off; the labels over the self-adapting thresholds lie on their
// boxes.
constexpr LayoutRow kCutOffRows[] = {
    {"LabMP", 4, 120, 120, 4200, 600, 376},
    {"StepCut", -1, 4380, 270, 3300, 300, 0},
    {"LabMP", 5, 120, 720, 4200, 600, 377},
    {"ValCut", 1, 4380, 870, 1095, 300, 0},
    {"LabMP", 6, 120, 1320, 4200, 600, 378},
    {"ValCut", 2, 4380, 1470, 1095, 300, 0},
    {"LabMP", 7, 120, 1920, 4200, 600, 379},
    {"ValCut", 3, 4380, 2070, 1095, 300, 0},
    {"LabMP", 8, 120, 2520, 4200, 600, 380},
    {"ValCut", 4, 4380, 2670, 1095, 300, 0},
    {"LabMP", 9, 120, 3120, 4200, 600, 381},
    {"ValCut", 5, 4380, 3270, 1095, 300, 0},
    {"CutVis", 4, 4380, 2670, 1095, 300, 0},
    {"CutVis", 5, 4380, 3270, 1095, 300, 0},
};

// Tab 2, idle speed: the control frequency's bar above its box.
constexpr LayoutRow kIdleRows[] = {
    {"LabMP", 10, 120, 120, 4200, 600, 386},
    {"ValMin", 0, 4380, 270, 1095, 300, 0},
    {"LabMP", 11, 120, 720, 4200, 600, 387},
    {"ValMin", 1, 4380, 870, 1095, 300, 0},
    {"LabMP", 12, 120, 1320, 4200, 600, 388},
    {"ValMin", 2, 4380, 1470, 1095, 300, 0},
    {"LabMP", 13, 120, 1920, 4200, 600, 389},
    {"BarraMin", -1, 4380, 2092, 1815, 255, 0},
    {"ValMin", 3, 4380, 2670, 1095, 300, 0},
    {"LabMP", 14, 120, 3120, 4200, 600, 390},
    {"ValMin", 4, 4380, 3270, 1095, 300, 0},
};

// Tab 3, full load: the two modes, the thresholds (labels over the
// self-adapting ones) and the buttons of the two map grids.
constexpr LayoutRow kFullLoadRows[] = {
    {"LabMP", 15, 120, 120, 3000, 600, 391},
    {"LabMP", 16, 120, 720, 3000, 600, 392},
    {"LabMP", 17, 120, 1320, 3000, 600, 393},
    {"LabMP", 18, 120, 1920, 3000, 600, 394},
    {"LabMP", 19, 120, 2520, 3000, 600, 395},
    {"LabMP", 20, 120, 3120, 3000, 600, 396},
    {"LabMP", 21, 120, 3720, 3000, 600, 397},
    {"LabMP", 22, 120, 4320, 3000, 600, 398},
    {"PCConf", -1, 3180, 270, 2700, 300, 0},
    {"PCFunz", -1, 3180, 870, 2700, 300, 0},
    {"ValPC", 2, 3180, 1470, 1095, 300, 0},
    {"ValPC", 3, 3180, 2070, 1095, 300, 0},
    {"ValPC", 4, 3180, 3270, 1095, 300, 0},
    {"ValPC", 5, 3180, 3870, 1095, 300, 0},
    {"PCVis", 2, 3180, 1470, 1095, 300, 0},
    {"PCVis", 3, 3180, 2070, 1095, 300, 0},
    {"Giri", 0, 3180, 2632, 1335, 375, 400},
    {"Motor", 0, 3180, 4432, 1335, 375, 402},
    {"Giri_TPS", -1, 4560, 1620, 2040, 2325, 0},
    {"Giri_STEP", -1, 7080, 3060, 2040, 2325, 0},
};

// Tab 4, pumping, with the units of two times and the RPM map grid.
constexpr LayoutRow kPumpingRows[] = {
    {"LabMP", 23, 120, 120, 3000, 600, 410},
    {"LabMP", 24, 120, 720, 3000, 600, 411},
    {"LabMP", 25, 120, 1320, 3000, 600, 412},
    {"LabMP", 26, 120, 1920, 3000, 600, 413},
    {"LabMP", 27, 120, 2520, 3000, 600, 414},
    {"ValPmp", 0, 3180, 270, 1095, 300, 0},
    {"ValPmp", 1, 3180, 870, 1095, 300, 0},
    {"ValPmp", 2, 3180, 1470, 1095, 300, 0},
    {"LabMP", 28, 4335, 870, 600, 300, 417},
    {"LabMP", 29, 4335, 1470, 600, 300, 417},
    {"TipoPomp", -1, 3180, 2070, 1335, 300, 0},
    {"GiriP", -1, 3180, 2632, 1575, 375, 416},
    {"Pomp", -1, 4920, 2880, 2040, 1605, 0},
};

// Tab 5, over-revs.
constexpr LayoutRow kOverRevRows[] = {
    {"LabMP", 30, 120, 120, 4200, 600, 422},
    {"ValFG", 0, 4380, 270, 1095, 300, 0},
    {"LabMP", 31, 120, 720, 4200, 600, 423},
    {"ValFG", 1, 4380, 870, 1095, 300, 0},
};

// Tab 6, control frequency.
constexpr LayoutRow kFrequencyRows[] = {
    {"LabMP", 53, 120, 120, 4200, 600, 621},
    {"ValFreq", 0, 4380, 270, 1095, 300, 0},
    {"LabMP", 54, 120, 720, 4200, 600, 622},
    {"ValFreq", 1, 4380, 870, 1095, 300, 0},
    {"LabMP", 55, 120, 1320, 4200, 600, 623},
    {"ValFreq", 2, 4380, 1470, 1095, 300, 0},
};

// Tab 7, stoichiometry.
constexpr LayoutRow kStoichRows[] = {
    {"LabMP", 56, 120, 120, 4200, 600, 625},
    {"ValStechio", 0, 4380, 270, 1095, 300, 0},
    {"LabMP", 57, 120, 720, 4200, 600, 626},
    {"ValStechio", 1, 4380, 870, 1095, 300, 0},
    {"LabMP", 58, 120, 1320, 4200, 600, 627},
    {"ValStechio", 2, 4380, 1470, 1095, 300, 0},
};

// Tab 8, self-adaptivity: the type and five values, then five more beside
// them.
constexpr LayoutRow kSelfAdaptRows[] = {
    {"LabMP", 59, 120, 120, 3300, 600, 633},
    {"TipoAA", -1, 3480, 270, 1575, 300, 0},
    {"LabMP", 60, 120, 720, 3300, 600, 634},
    {"ValAuto", 1, 3480, 870, 1095, 300, 0},
    {"LabMP", 61, 120, 1320, 3300, 600, 635},
    {"ValAuto", 2, 3480, 1470, 1095, 300, 0},
    {"LabMP", 62, 120, 1920, 3300, 600, 636},
    {"ValAuto", 3, 3480, 2070, 1095, 300, 0},
    {"LabMP", 63, 120, 2520, 3300, 600, 637},
    {"ValAuto", 4, 3480, 2670, 1095, 300, 0},
    {"LabMP", 64, 120, 3120, 3300, 600, 638},
    {"ValAuto", 5, 3480, 3270, 1095, 300, 0},
    {"LabMP", 65, 5760, 120, 4200, 600, 639},
    {"ValAuto", 6, 10020, 270, 1095, 300, 0},
    {"LabMP", 66, 5760, 720, 4200, 600, 640},
    {"ValAuto", 7, 10020, 870, 1095, 300, 0},
    {"LabMP", 67, 5760, 1320, 4200, 600, 641},
    {"ValAuto", 8, 10020, 1470, 1095, 300, 0},
    {"LabMP", 68, 5760, 1920, 4200, 600, 642},
    {"ValAuto", 9, 10020, 2070, 1095, 300, 0},
    {"LabMP", 69, 5760, 2520, 4200, 600, 643},
    {"ValAuto", 10, 10020, 2670, 1095, 300, 0},
};

// Tab 9, changing over, with the units of the three times.
constexpr LayoutRow kSwitchoverRows[] = {
    {"LabMP", 34, 120, 120, 4200, 600, 424},
    {"ValCom", 0, 4380, 270, 1095, 300, 0},
    {"LabMP", 35, 120, 720, 4200, 600, 425},
    {"ValCom", 1, 4380, 870, 1095, 300, 0},
    {"LabMP", 36, 120, 1320, 4200, 600, 426},
    {"ValCom", 2, 4380, 1470, 1095, 300, 0},
    {"LabMP", 37, 120, 1920, 4200, 600, 427},
    {"ValCom", 3, 4380, 2070, 1095, 300, 0},
    {"LabMP", 38, 120, 2520, 4200, 600, 428},
    {"ValCom", 4, 4380, 2670, 1095, 300, 0},
    {"LabMP", 39, 5535, 1470, 600, 300, 429},
    {"LabMP", 40, 5535, 2070, 600, 300, 430},
    {"LabMP", 41, 5535, 2670, 600, 300, 430},
};

// Tab 10, T.P.S.
constexpr LayoutRow kTpsRows[] = {
    {"LabMP", 42, 120, 120, 4200, 600, 431},
    {"TipoTPS", -1, 4380, 270, 1575, 300, 0},
    {"LabMP", 43, 120, 720, 4200, 600, 432},
    {"Adatta", -1, 4380, 870, 2400, 300, 0},
};

// Tab 11, lambda emulation.
constexpr LayoutRow kLambdaEmuRows[] = {
    {"LabMP", 44, 120, 120, 4200, 600, 437},
    {"ConfR", -1, 4380, 270, 1575, 300, 0},
    {"LabMP", 45, 120, 720, 4200, 600, 438},
    {"ValEMU", 1, 4380, 870, 1095, 300, 0},
};

// Tab 12, tank: levels from top to bottom: empty, full, extra-full, 3, 2, 1, low.
constexpr LayoutRow kTankRows[] = {
    {"LabMP", 46, 120, 120, 4200, 600, 439},
    {"ValSerb", 0, 4380, 270, 1095, 300, 0},
    {"LabMP", 47, 120, 720, 4200, 600, 440},
    {"ValSerb", 1, 4380, 870, 1095, 300, 0},
    {"LabMP", 48, 120, 1320, 4200, 600, 441},
    {"ValSerb", 6, 4380, 1470, 1095, 300, 0},
    {"LabMP", 49, 120, 1920, 4200, 600, 442},
    {"ValSerb", 5, 4380, 2070, 1095, 300, 0},
    {"LabMP", 50, 120, 2520, 4200, 600, 443},
    {"ValSerb", 4, 4380, 2670, 1095, 300, 0},
    {"LabMP", 51, 120, 3120, 4200, 600, 444},
    {"ValSerb", 3, 4380, 3270, 1095, 300, 0},
    {"LabMP", 52, 120, 3720, 4200, 600, 445},
    {"ValSerb", 2, 4380, 3870, 1095, 300, 0},
};

// Tab 13, after cut-off.
constexpr LayoutRow kReentryRows[] = {
    {"LabMP", 70, 120, 120, 4200, 600, 646},
    {"ValRCO", 0, 4380, 270, 1095, 300, 0},
};

// Tab 14, full-load inhibition.
constexpr LayoutRow kInhibitRows[] = {
    {"LabMP", 71, 120, 120, 4200, 600, 650},
    {"ValInibiz", 0, 4380, 270, 1095, 300, 0},
    {"LabMP", 72, 120, 720, 4200, 600, 651},
    {"ValInibiz", 1, 4380, 870, 1095, 300, 0},
};

// Tab 15, first acquisition: four frames, each item a caption over its value, two to a row.
constexpr LayoutRow kFirstAcquisitionRows[] = {
    {"BoxTar", 0, 120, 120, 2775, 1455, 241},
    {"BoxTar", 1, 3000, 120, 2415, 1455, 245},
    {"BoxTar", 2, 120, 1680, 2775, 1455, 247},
    {"BoxTar", 3, 3000, 1680, 2415, 1455, 252},
    {"LabTarati", 0, 120, 300, 1215, 255, 242},
    {"TPSTar", 0, 120, 555, 1215, 255, 0},
    {"LabTarati", 1, 1455, 300, 1215, 255, 243},
    {"TPSTar", 1, 1455, 555, 1215, 255, 0},
    {"LabTarati", 2, 120, 900, 1215, 255, 244},
    {"TPSTar", 2, 120, 1155, 1215, 255, 0},
    {"LabTarati", 3, 120, 300, 1215, 255, 246},
    {"GiriTar", 0, 120, 555, 1215, 255, 0},
    {"LabTarati", 4, 120, 300, 1215, 255, 248},
    {"LambdaTar", 0, 120, 555, 1215, 255, 0},
    {"LabTarati", 5, 1455, 300, 1215, 255, 249},
    {"LambdaTar", 1, 1455, 555, 1215, 255, 0},
    {"LabTarati", 6, 120, 900, 1215, 255, 250},
    {"LambdaTar", 2, 120, 1155, 1215, 255, 0},
    {"LabTarati", 7, 1455, 900, 1215, 255, 251},
    {"LambdaTar", 3, 1455, 1155, 1215, 255, 0},
    {"LabTarati", 8, 120, 300, 1215, 255, 253},
    {"MotorinoTar", 0, 120, 555, 1215, 255, 0},
};

// Tab 16, manual setting: the T.P.S. direction under the T.P.S. type.
constexpr LayoutRow kManualRows[] = {
    {"BoxTa", -1, 120, 120, 6360, 2400, 287},
    {"LabTaratiM", 0, 120, 300, 3000, 255, 288},
    {"DatiTar", 0, 1012, 555, 1215, 255, 0},
    {"LabTaratiM", 1, 120, 900, 3000, 255, 289},
    {"DatiTar", 1, 1012, 1155, 1215, 255, 0},
    {"LabTaratiM", 2, 120, 1500, 3000, 255, 290},
    {"DatiTar", 2, 1012, 1755, 1215, 255, 0},
    {"LabTaratiM", 3, 3240, 300, 3000, 255, 291},
    {"DatiTar", 3, 4132, 555, 1215, 255, 0},
    {"LabTaratiM", 4, 3240, 900, 3000, 255, 292},
    {"DatiTar", 4, 4132, 1155, 1215, 255, 0},
    {"LabTaratiM", 5, 3240, 1500, 3000, 255, 293},
    {"DatiTar", 5, 4132, 1755, 1215, 255, 0},
    {"DatiTar", 6, 4132, 2055, 1215, 255, 0},
};

// Tab 17, ECU identification; the identification code's boxes as wide as
// their cells.
constexpr LayoutRow kIdentificationRows[] = {
    {"LabId", 0, 120, 120, 3000, 420, 617},
    {"InfCentra", 0, 3180, 187, 3900, 285, 0},
    {"LabId", 1, 120, 540, 3000, 420, 618},
    {"InfCentra", 1, 3180, 607, 3900, 285, 0},
    {"LabId", 2, 120, 960, 3000, 420, 619},
    {"InfCentra", 2, 3180, 1027, 3900, 285, 0},
    {"LabId", 3, 120, 1380, 3000, 420, 610},
    {"InfCentra", 3, 3180, 1447, 3900, 285, 0},
    {"LabId", 4, 120, 1800, 3000, 420, 616},
    {"InfCentra", 4, 3180, 1867, 3900, 285, 0},
    {"LabId", 10, 120, 2220, 3000, 420, 329},
    {"InfCentra", 5, 3180, 2287, 3900, 285, 0},
    {"BoxC", -1, 7320, 120, 4080, 2400, 611},
    {"LabId", 5, 60, 300, 2640, 390, 302},
    {"DatiCentr", 0, 2760, 345, 480, 300, 0},
    {"LabId", 6, 60, 690, 2640, 390, 303},
    {"DatiCentr", 1, 2760, 735, 480, 300, 0},
    {"LabId", 7, 60, 1080, 2640, 390, 612},
    {"DatiCentr", 2, 2760, 1125, 840, 300, 0},
    {"LabId", 8, 60, 1470, 2640, 390, 613},
    {"DatiCentr", 3, 2760, 1515, 660, 300, 0},
    {"LabId", 9, 60, 1860, 2640, 390, 614},
    {"DatiCentr", 4, 2760, 1905, 480, 300, 0},
};

// The pages' tables by tab.
constexpr std::span<const LayoutRow> kTabLayouts[18] = {
    kLambdaRows,    kCutOffRows,    kIdleRows,      kFullLoadRows,         kPumpingRows, kOverRevRows,
    kFrequencyRows, kStoichRows,    kSelfAdaptRows, kSwitchoverRows,       kTpsRows,     kLambdaEmuRows,
    kTankRows,      kReentryRows,   kInhibitRows,   kFirstAcquisitionRows, kManualRows,  kIdentificationRows,
};

// "Shown": enabled, then visible; "hidden": disabled, then invisible.
void showControl(QWidget* w, bool shown)
{
    w->setEnabled(shown);
    w->setVisible(shown);
}

// A refused image leaves nothing of the vehicle opened before: no values on
// the tabs and no path, so that nothing shows, saves or prints another
// vehicle's values under the refused one's name.
void forgetImage(MessaPOff& w)
{
    w.ImagePath.clear();
    w.ImageText.clear();
    w.Opened = {};
    w.LabF->clear();
    for (QWidget* page : w.Pages) {
        for (QLineEdit* box : page->findChildren<QLineEdit*>()) {
            const QSignalBlocker quiet(box);
            box->clear();
            box->setToolTip(QString());
        }
        for (QComboBox* list : page->findChildren<QComboBox*>()) {
            const QSignalBlocker quiet(list);
            list->setCurrentIndex(-1);
        }
        for (QTableWidget* grid : page->findChildren<QTableWidget*>()) {
            const QSignalBlocker quiet(grid);
            for (int row = 1; row < grid->rowCount(); ++row) // row 0: the headers
                for (int column = 0; column < grid->columnCount(); ++column)
                    if (QTableWidgetItem* cell = grid->item(row, column))
                        cell->setText(QString());
        }
    }
    auto clearAll = [](const auto& labels) {
        for (QLabel* label : labels)
            if (label)
                label->clear();
    };
    clearAll(w.CutVis);
    clearAll(w.PCVis);
    clearAll(w.TPSTar);
    clearAll(w.GiriTar);
    clearAll(w.LambdaTar);
    clearAll(w.MotorinoTar);
    clearAll(w.DatiTar);
    clearAll(w.InfCentra);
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

std::span<const LayoutRow> MessaPOff::TabLayout(int tab)
{
    if (tab < 0 || tab >= int(std::size(kTabLayouts)))
        return {};
    return kTabLayouts[tab];
}

QList<ControlRef> MessaPOff::ControlRefs()
{
    QList<ControlRef> refs;
    using Rows = std::span<const LayoutRow>;
    for (Rows rows : {Rows(kWindowRows), Rows(kPlainEditionRows), Rows(kCardRows)})
        for (const LayoutRow& row : rows)
            refs.append({ControlName(row.name, row.index)});
    refs += editedRefs();
    return refs;
}

void MessaPOff::buildWindow()
{
    ElencoEsi = new QListWidget(this);
    ElencoEsi->setObjectName("ElencoEsi");
    ElencoEsi->setSelectionMode(QAbstractItemView::SingleSelection);
    NomeEsi = new QListWidget(this);
    NomeEsi->setObjectName("NomeEsi");
    NomeEsi->setVisible(false);
    NomeEsi->setEnabled(false);

    // Holds the path only: it lies under the card and the tabs.
    LabF = newLabel(this, "LabF");
    LabF->setVisible(false);

    CreateStatusLabel();

    Rinomina = newButton(this, "Rinomina");
    Rinomina->setToolTip("F5");
    Seleziona = newButton(this, "Seleziona");
    Seleziona->setToolTip("F1");
    Salva = newButton(this, "Salva");
    Salva->setToolTip("F5");
    Stampa = newButton(this, "Stampa");
    Stampa->setToolTip("F8");
    // Connected before anything else: the printout reads the boxes, and
    // the box being edited is left first, as a click on the button leaves it.
    connect(Stampa, &QPushButton::clicked, this, [this] { CommitFocusedBox(); });
    Esci = newButton(this, "Esci");
    Esci->setToolTip("ESC");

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
    Scheda = new QGroupBox(this);
    Scheda->setObjectName("Scheda");
    for (int k = 0; k < 9; ++k) {
        LabScheda[k] = newCaption(Scheda, ControlName("LabScheda", k));
        LabScheda[k]->setWordWrap(false);
        Inf_Scheda[k] = newValueLabel(Scheda, ControlName("Inf_Scheda", k), look::White, look::Black);
    }
    Inf_Scheda[7]->setWordWrap(true);
    Inf_Scheda[7]->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    T_E = newValueLabel(Scheda, "T_E", look::White, look::Black);
    ApplyLayout(Scheda, kCardRows);
}

void MessaPOff::buildTabs()
{
    // Five tabs to a row, every one on show and one click away.
    Cartelle = new TabRows(this, 5);
    Cartelle->setObjectName("Cartelle");
    // The window's own controls are all there now: the tabs are placed
    // before their pages are added, which the pages are laid out for.
    ApplyLayout(this, kWindowRows);
    for (int t = 0; t < 18; ++t) {
        Pages[t] = new QWidget();
        Pages[t]->setObjectName(ControlName("Pagina", t));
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
    LabMP[33] = newCaption(page, ControlName("LabMP", 33));
    ScelgoMAP = NewValueList(page, "ScelgoMAP");
    ScelgoMAP->addItems({Txt(598), Txt(599)});
    for (int k = 0; k < 4; ++k) {
        LabMP[k] = newCaption(page, ControlName("LabMP", k));
        ValLam[k] = NewValueBox(page, ControlName("ValLam", k));
    }
    SoglieLam = newButton(page, "SoglieLam");
    SoglieLam->setToolTip("F5");
    BoxR = new QGroupBox(page);
    BoxR->setObjectName("BoxR");
    LabMP[32] = newCaption(BoxR, ControlName("LabMP", 32));
    ValLam[4] = NewValueBox(BoxR, ControlName("ValLam", 4));

    // The threshold map, laid out as the tuning window and the printed sheet
    // lay it: RPM bands across (cell i in column i / 4), T.P.S. bands from
    // the bottom up (row i mod 4), each cell the lean threshold over the rich
    // one; the T.P.S. breakpoints down the left, the RPM ones along the
    // bottom.
    B_Lam = new QFrame(page);
    B_Lam->setObjectName("B_Lam");
    B_Lam->setFrameStyle(QFrame::Box | QFrame::Plain);
    look::SetBackColor(B_Lam, look::White);
    for (int k : {3, 2}) {
        LabLa[k] = newCaption(B_Lam, ControlName("LabLa", k));
        LabLa[k]->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    }
    for (int j = 0; j < 5; ++j) {
        LabTPS[j] = NewValueBox(B_Lam, ControlName("LabTPS", j));
        LabRPM[j] = NewValueBox(B_Lam, ControlName("LabRPM", j));
    }
    LabRPM[0]->setText("0");
    for (int i = 0; i < 16; ++i) {
        T_LamInf[i] = NewValueBox(B_Lam, ControlName("T_LamInf", i));
        T_LamSup[i] = NewValueBox(B_Lam, ControlName("T_LamSup", i));
    }
    ApplyLayout(page, TabLayout(0));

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
    showControl(SoglieLam, false);
    // The ends show values of other tabs: never edited here.
    for (QLineEdit* end : {LabTPS[0], LabTPS[4], LabRPM[0], LabRPM[4]})
        look::SetLocked(end, true);
    B_Lam->setVisible(false);
}

void MessaPOff::buildCutOffTab()
{
    QWidget* page = Pages[1];
    LabMP[4] = newCaption(page, ControlName("LabMP", 4));
    StepCut = NewValueList(page, "StepCut");
    StepCut->addItems({Txt(382), Txt(383), Txt(384), Txt(385)});
    for (int k = 1; k <= 5; ++k) {
        LabMP[4 + k] = newCaption(page, ControlName("LabMP", 4 + k));
        ValCut[k] = NewValueBox(page, ControlName("ValCut", k));
    }
    // Where the T.P.S. thresholds adapt by themselves, labels over the boxes
    // show them.
    for (int k : {4, 5}) {
        CutVis[k] = newValueLabel(page, ControlName("CutVis", k), look::Black, look::Green);
        CutVis[k]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        showControl(CutVis[k], false);
    }
    ApplyLayout(page, TabLayout(1));
}

void MessaPOff::buildIdleTab()
{
    QWidget* page = Pages[2];
    for (int k = 0; k < 3; ++k) {
        LabMP[10 + k] = newCaption(page, ControlName("LabMP", 10 + k));
        ValMin[k] = NewValueBox(page, ControlName("ValMin", k));
    }
    LabMP[13] = newCaption(page, ControlName("LabMP", 13));
    BarraMin = new QScrollBar(Qt::Horizontal, page);
    BarraMin->setObjectName("BarraMin");
    BarraMin->setRange(1, 10);
    BarraMin->setValue(1);
    BarraMin->setFocusPolicy(Qt::StrongFocus);
    ValMin[3] = NewValueBox(page, ControlName("ValMin", 3));
    LabMP[14] = newCaption(page, ControlName("LabMP", 14));
    ValMin[4] = NewValueBox(page, ControlName("ValMin", 4));
    ApplyLayout(page, TabLayout(2));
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
            GridItem(grid, r, c);
    // Row 0 is the fixed header: grey, never the current cell.
    for (int c = 0; c < 2; ++c) {
        QTableWidgetItem* head = GridItem(grid, 0, c);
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
    for (int k = 0; k < 8; ++k)
        LabMP[15 + k] = newCaption(page, ControlName("LabMP", 15 + k));
    PCConf = NewValueList(page, "PCConf");
    PCConf->addItems({Txt(403), Txt(404)});
    PCFunz = NewValueList(page, "PCFunz");
    PCFunz->addItems({Txt(405), Txt(406)});
    for (int k = 2; k <= 5; ++k)
        ValPC[k] = NewValueBox(page, ControlName("ValPC", k));
    for (int k : {2, 3}) {
        PCVis[k] = newValueLabel(page, ControlName("PCVis", k), look::Black, look::Green);
        PCVis[k]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        showControl(PCVis[k], false);
    }
    Giri[0] = newButton(page, ControlName("Giri", 0));
    Motor[0] = newButton(page, ControlName("Motor", 0));
    Giri_TPS = makeGrid(page, 9, 408);
    Giri_TPS->setObjectName("Giri_TPS");
    Giri_STEP = makeGrid(page, 9, 409);
    Giri_STEP->setObjectName("Giri_STEP");
    ApplyLayout(page, TabLayout(3));
    showControl(Giri[0], false);
    showControl(Motor[0], false);
}

void MessaPOff::buildPumpingTab()
{
    QWidget* page = Pages[4];
    for (int k = 0; k < 5; ++k)
        LabMP[23 + k] = newCaption(page, ControlName("LabMP", 23 + k));
    for (int k = 0; k < 3; ++k)
        ValPmp[k] = NewValueBox(page, ControlName("ValPmp", k));
    for (int k : {28, 29}) {
        LabMP[k] = newCaption(page, ControlName("LabMP", k));
        LabMP[k]->setAlignment(Qt::AlignLeft | Qt::AlignVCenter); // a unit after its box
    }
    TipoPomp = NewValueList(page, "TipoPomp");
    TipoPomp->addItems({Txt(418), Txt(419)});
    GiriP = newButton(page, "GiriP");
    Pomp = makeGrid(page, 6, 421, 420);
    Pomp->setObjectName("Pomp");
    ApplyLayout(page, TabLayout(4));
}

void MessaPOff::buildSimpleTabs()
{
    auto boxes = [](QWidget* page, const char* name, QLabel** captions, QLineEdit** out, int count,
                    int firstCaption, int firstIndex = 0) {
        for (int k = 0; k < count; ++k) {
            captions[firstCaption + k] = newCaption(page, ControlName("LabMP", firstCaption + k));
            out[k] = NewValueBox(page, ControlName(name, firstIndex + k));
        }
    };
    boxes(Pages[5], "ValFG", LabMP.data(), ValFG.data(), 2, 30);
    ApplyLayout(Pages[5], TabLayout(5));
    boxes(Pages[6], "ValFreq", LabMP.data(), ValFreq.data(), 3, 53);
    ApplyLayout(Pages[6], TabLayout(6));
    boxes(Pages[7], "ValStechio", LabMP.data(), ValStechio.data(), 3, 56);
    ApplyLayout(Pages[7], TabLayout(7));

    QWidget* page = Pages[8];
    LabMP[59] = newCaption(page, ControlName("LabMP", 59));
    TipoAA = NewValueList(page, "TipoAA");
    TipoAA->addItems({Txt(630), Txt(631), Txt(632)});
    boxes(page, "ValAuto", LabMP.data(), ValAuto.data() + 1, 10, 60, 1);
    ApplyLayout(page, TabLayout(8));

    boxes(Pages[9], "ValCom", LabMP.data(), ValCom.data(), 5, 34);
    for (int k = 0; k < 3; ++k) {
        LabMP[39 + k] = newCaption(Pages[9], ControlName("LabMP", 39 + k));
        LabMP[39 + k]->setAlignment(Qt::AlignLeft | Qt::AlignVCenter); // a unit after its box
    }
    ApplyLayout(Pages[9], TabLayout(9));
}

void MessaPOff::buildSettingsTabs()
{
    QWidget* tps = Pages[10];
    LabMP[42] = newCaption(tps, ControlName("LabMP", 42));
    TipoTPS = NewValueList(tps, "TipoTPS");
    TipoTPS->addItems({Txt(433), Txt(434)});
    LabMP[43] = newCaption(tps, ControlName("LabMP", 43));
    Adatta = NewValueList(tps, "Adatta");
    Adatta->addItems({Txt(435), Txt(436), Txt(509)});
    ApplyLayout(tps, TabLayout(10));

    QWidget* emu = Pages[11];
    LabMP[44] = newCaption(emu, ControlName("LabMP", 44));
    ConfR = NewValueList(emu, "ConfR");
    ConfR->addItems({"NP", "NC1/NC2"}); // fixed codes, not translated
    LabMP[45] = newCaption(emu, ControlName("LabMP", 45));
    ValEMU[1] = NewValueBox(emu, ControlName("ValEMU", 1));
    ApplyLayout(emu, TabLayout(11));

    // Tank levels from top to bottom: empty, full, extra-full, 3, 2, 1, low.
    QWidget* tank = Pages[12];
    const int boxOfRow[7] = {0, 1, 6, 5, 4, 3, 2};
    for (int r = 0; r < 7; ++r) {
        LabMP[46 + r] = newCaption(tank, ControlName("LabMP", 46 + r));
        ValSerb[boxOfRow[r]] = NewValueBox(tank, ControlName("ValSerb", boxOfRow[r]));
    }
    ApplyLayout(tank, TabLayout(12));

    LabMP[70] = newCaption(Pages[13], ControlName("LabMP", 70));
    ValRCO[0] = NewValueBox(Pages[13], ControlName("ValRCO", 0));
    ApplyLayout(Pages[13], TabLayout(13));

    for (int k = 0; k < 2; ++k) {
        LabMP[71 + k] = newCaption(Pages[14], ControlName("LabMP", 71 + k));
        ValInibiz[k] = NewValueBox(Pages[14], ControlName("ValInibiz", k));
    }
    ApplyLayout(Pages[14], TabLayout(14));
}

void MessaPOff::buildCalibrationTabs()
{
    auto greenValue = [](QWidget* parent, const QString& name) {
        QLabel* l = newValueLabel(parent, name, look::Black, look::Green);
        l->setAlignment(Qt::AlignCenter);
        return l;
    };
    auto topCaption = [](QWidget* parent, const QString& name) {
        QLabel* l = newCaption(parent, name);
        l->setAlignment(Qt::AlignCenter);
        l->setWordWrap(false);
        return l;
    };

    // Tab 15: first acquisition.
    QWidget* first = Pages[15];
    for (int f = 0; f < 4; ++f) {
        BoxTar[f] = new QGroupBox(first);
        BoxTar[f]->setObjectName(ControlName("BoxTar", f));
    }
    for (int k = 0; k < 9; ++k) {
        const int frame = k < 3 ? 0 : k == 3 ? 1 : k < 8 ? 2 : 3;
        LabTarati[k] = topCaption(BoxTar[frame], ControlName("LabTarati", k));
    }
    for (int k = 0; k < 3; ++k)
        TPSTar[k] = greenValue(BoxTar[0], ControlName("TPSTar", k));
    GiriTar[0] = greenValue(BoxTar[1], ControlName("GiriTar", 0));
    for (int k = 0; k < 4; ++k)
        LambdaTar[k] = greenValue(BoxTar[2], ControlName("LambdaTar", k));
    MotorinoTar[0] = greenValue(BoxTar[3], ControlName("MotorinoTar", 0));
    ApplyLayout(first, TabLayout(15));

    // Tab 16: manual setting.
    BoxTa = new QGroupBox(Pages[16]);
    BoxTa->setObjectName("BoxTa");
    for (int k = 0; k < 7; ++k) {
        DatiTar[k] = greenValue(BoxTa, ControlName("DatiTar", k));
        if (k < 6)
            LabTaratiM[k] = topCaption(BoxTa, ControlName("LabTaratiM", k));
    }
    ApplyLayout(Pages[16], TabLayout(16));

    // Tab 17: ECU identification.
    QWidget* id = Pages[17];
    for (int k = 0; k < 6; ++k) {
        const int c = k < 5 ? k : 10;
        LabId[c] = newCaption(id, ControlName("LabId", c));
        LabId[c]->setWordWrap(false);
        InfCentra[k] = newValueLabel(id, ControlName("InfCentra", k), look::Black, look::Green);
    }
    BoxC = new QGroupBox(id);
    BoxC->setObjectName("BoxC");
    const int codeLength[5] = {1, 1, 3, 2, 1};
    for (int k = 0; k < 5; ++k) {
        LabId[5 + k] = newCaption(BoxC, ControlName("LabId", 5 + k));
        LabId[5 + k]->setWordWrap(false);
        auto* box = new QLineEdit(BoxC);
        box->setObjectName(ControlName("DatiCentr", k));
        box->setMaxLength(codeLength[k]);
        box->setContextMenuPolicy(Qt::NoContextMenu);
        box->setAcceptDrops(false);
        look::PaintEditable(box, false);
        DatiCentr[k] = box;
    }
    ApplyLayout(id, TabLayout(17));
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
        ApplyLayout(this, kPlainEditionRows);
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

    gotFocus_[ElencoEsi] = [this] { ElencoEsi_GotFocus(); };
    gotFocus_[Esci] = [this] { Esci_GotFocus(); };
    wireEditing();

    connect(qApp, &QApplication::focusChanged, this, &MessaPOff::onFocusChanged);
}

// A got-focus handler follows the focus from one control of this window to
// another; a message box or a drop-down list taking the focus, or giving it
// back, runs none (the value controls' own moves are the editing engine's).
void MessaPOff::onFocusChanged(QWidget* old, QWidget* now)
{
    if (!old || !now || old->window() != this || now->window() != this)
        return;
    // A control that vanished or was disabled (its tab page switched away)
    // hands the focus on by itself, which can land on the vehicle list; that
    // is no choice of the technician's, so the tabs keep the focus.
    if (now == ElencoEsi && (!old->isVisible() || !old->isEnabled()) && Cartelle->isVisible()) {
        Cartelle->setFocus();
        return;
    }
    if (const std::function<void()>* got = gotFocusOf(now))
        (*got)();
}

const std::function<void()>* MessaPOff::gotFocusOf(QWidget* w) const
{
    for (; w && w != this; w = w->parentWidget()) {
        auto it = gotFocus_.constFind(w);
        if (it != gotFocus_.constEnd())
            return &it.value();
    }
    return nullptr;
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
    const ListedVehicle listed = listedVehicle(ElencoEsi, NomeEsi, row);
    switch (ReadVehicleCard(listed.make, listed.model, listed.file, card)) {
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
    auto refuseSaying = [this](const QString& text) {
        Beep();
        SayText(text);
        forgetImage(*this);
        ShowVehicleChoice();
    };
    auto refuse = [&refuseSaying](int text) { refuseSaying(Txt(text)); };
    // A save of the card still waiting for its image is settled first: the
    // image opened is the card's own, or nothing is opened and the status
    // line says why.
    OpenedImage opened;
    const ListedVehicle listed = listedVehicle(ElencoEsi, NomeEsi, row);
    switch (OpenVehicleImage(listed.make, listed.model, listed.file, opened)) {
    case ImageOpen::Unavailable:
        return refuse(362);
    case ImageOpen::NotFound:
        return refuse(313);
    case ImageOpen::Waiting:
        return refuseSaying(
            TextWithFittedPath(Segnalazione, Txt(kImageWaitsText) + " %1", opened.failedFile, opened.error));
    case ImageOpen::NotRead:
        return refuse(opened.read == ImageRead::NotAnImage ? NotAnImageText : 485);
    case ImageOpen::Opened:
        break;
    }
    // The card shown is the one opened (the settling may have put it back).
    for (int k = 0; k < 9; ++k)
        Inf_Scheda[k]->setText(opened.card.Fields[k]);
    T_E->setText(EcuTypeName(opened.card.Tipoee));
    CardTipoee = opened.card.Tipoee;
    Opened = opened.loaded;
    ImagePath = Opened.file.path;
    LabF->setText(ImagePath);
    ImageText = opened.digits;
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
    // What the tabs show now is the image: nothing edited yet.
    editor_->ClearEdits();
    editor_->SetCellsLocked(GridsReadOnly());
}

// The controls take the decoded values by their names: the boxes, the
// lists, the grids' cells and the labels; then each mode switch runs on the
// values in place.
void MessaPOff::applyDecoding(const OfflineDecoding& d)
{
    const bool editable = d.EditAllowed;
    const ControlBinder controls(this);
    // The control mode, the axes and the map cells only of an image that has
    // them: without, they keep what an earlier image put there.
    auto inImage = [&d](const ControlRef& ref) {
        static const QStringList mapOnly = {"ScelgoMAP", "LabTPS", "LabRPM", "T_LamInf", "T_LamSup"};
        return d.HasMap || !mapOnly.contains(ref.name.section(u'(', 0, 0));
    };

    for (const auto& field : OfflineBoxes(d)) {
        if (!inImage(field.Control))
            continue;
        auto* box = qobject_cast<QLineEdit*>(controls.Control(field.Control.name));
        if (!box)
            throw UnknownControl(field.Control.name + QStringLiteral(" (a value box)"), Name);
        setBox(box, field.Value, editable);
    }
    for (const auto& field : OfflineLists(d)) {
        if (!inImage(field.Control))
            continue;
        QWidget* w = controls.Control(field.Control.name);
        if (auto* combo = qobject_cast<QComboBox*>(w)) {
            setIndex(combo, field.Value);
            look::PaintEditable(combo, editable);
        } else if (auto* bar = qobject_cast<QScrollBar*>(w)) {
            // Its change handler writes the same text again.
            bar->setValue(field.Value);
            bar->setEnabled(editable);
        } else {
            throw UnknownControl(field.Control.name + QStringLiteral(" (a list)"), Name);
        }
    }
    {
        const QSignalBlocker quiet1(Giri_TPS), quiet2(Giri_STEP), quiet3(Pomp);
        for (const auto& field : OfflineCells(d))
            if (QTableWidgetItem* item = controls.Cell(field.Control))
                item->setText(field.Value);
    }
    for (QTableWidget* grid : {Giri_TPS, Giri_STEP, Pomp})
        look::PaintColours(grid, editable);
    for (const auto& field : OfflineLabels(d)) {
        const QString& name = field.Control.name;
        if ((name == u"InfCentra(5)" && !d.PlateShown) || (name.startsWith(u"DatiCentr(") && !d.IdCodeDecoded))
            continue;
        QWidget* w = controls.Control(name);
        if (auto* label = qobject_cast<QLabel*>(w))
            label->setText(field.Value);
        else if (auto* box = qobject_cast<QLineEdit*>(w))
            box->setText(field.Value);
        else
            throw UnknownControl(name + QStringLiteral(" (a label)"), Name);
    }

    // Lambda.
    if (!d.HasMap) {
        // No control mode in the image: the two thresholds are what it has.
        LabMP[33]->setVisible(false);
        showControl(ScelgoMAP, false);
        setThresholdLayout(false);
    } else {
        LabMP[33]->setVisible(true);
        showControl(ScelgoMAP, true);
        ScelgoMAP_Click();
        look::PaintColours(LabRPM[0], editable);
        for (QLineEdit* end : {LabTPS[0], LabTPS[4], LabRPM[0], LabRPM[4]})
            look::SetLocked(end, true);
    }
    // Cut-off and full load: the labels over the self-adapting thresholds.
    CutVis[4]->setText(ValCut[4]->text());
    CutVis[5]->setText(ValCut[5]->text());
    PCConf_Click();
    PCFunz_Click();
    PCVis[2]->setText(ValPC[2]->text());
    PCVis[3]->setText(ValPC[3]->text());
    // Lambda emulation, T.P.S.
    showControl(ValEMU[1], d.ConfR == 0);
    LabMP[45]->setVisible(d.ConfR == 0);
    VisAutoAA(Adatta->currentIndex());
    // Identification.
    LabId[10]->setVisible(d.PlateShown);
    InfCentra[5]->setVisible(d.PlateShown);
    showControl(BoxC, d.BoxCShown);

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
    GridItem(to, row, 0)->setText(GridItem(from, row, 0)->text());
}

void MessaPOff::BarraMin_Change()
{
    ValMin[3]->setText(OfflineValueText(BarraMin->value()));
    mirrorIdleToFrequency();
}

void OpenOfflineEditor(const QString& caption)
{
    OpenModal(new MessaPOff(), caption);
}
