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
#include "core/Look.h"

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
#include <QPointer>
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
constexpr int kListHeight = kBoxHeight + 60;
constexpr int kCaptionX = 60;
constexpr int kCaptionWidth = 2040;
constexpr int kFirstRowY = 720;
constexpr int kGridWidth = 2040;
constexpr int kGridRowHeight = 240; // nine rows fill a full-load grid, six the pump map

// A page's rows stand `pitch` apart from the first row down. A row's caption
// is as tall as the pitch and ends where the row's box ends.
constexpr int RowY(int pitch, int row)
{
    return kFirstRowY + row * pitch;
}
constexpr int CaptionY(int pitch, int row)
{
    return RowY(pitch, row) + kBoxHeight - pitch;
}
// A map button stands a little above its row.
constexpr int ButtonY(int pitch, int row)
{
    return RowY(pitch, row) - 60;
}
// The stepper box's rows (in the box): the running reset, then the new one.
constexpr int kResetRowY = 420;
constexpr int kNewResetRowY = 1020;
// The threshold map: columns by RPM, rows by T.P.S. from the bottom.
constexpr int CellX(int column)
{
    return 1320 + 1200 * column;
}
constexpr int LeanY(int row)
{
    return 2700 - 720 * row;
}
constexpr int RichY(int row)
{
    return 3020 - 720 * row;
}
constexpr int TpsY(int k)
{
    return 3240 - 720 * k;
}
constexpr int RpmX(int k)
{
    return 720 + 1200 * k;
}

// A write of the page refused: a value it shows as unknown would go back.
constexpr int kUnknownValueText = 939;

constexpr int kLambdaPitch = 600;
constexpr int kPlainPitch = 720;
constexpr int kFullLoadPitch = 600;
constexpr int kSelfAdaptPitch = 460;

// What every page shares: the nine page frames with their two column
// headings (the running column's, then the stored column's), the buttons,
// the status line, the threshold panels and the map grids (placed again
// where their button opens them).
constexpr LayoutRow kCommonLayout[] = {
    {"MP1", 0, kFrameX, 0, kFrameWidth, kFrameHeight, 0},
    {"LabTxt", 0, kRunningX, 120, kBoxWidth, 495, 370},
    {"LabTxt", 1, kStoredX, 120, kBoxWidth, 495, 371},
    {"MP1", 1, kFrameX, 0, kFrameWidth, kFrameHeight, 0},
    {"LabTxt", 2, kRunningX, 120, kBoxWidth, 495, 370},
    {"LabTxt", 3, kStoredXCutOff, 120, kBoxWidth, 495, 371},
    {"MP1", 2, kFrameX, 0, kFrameWidth, kFrameHeight, 0},
    {"LabTxt", 4, kRunningX, 120, kBoxWidth, 495, 370},
    {"LabTxt", 5, kStoredX, 120, kBoxWidth, 495, 371},
    {"MP1", 3, kFrameX, 0, kFrameWidth, kFrameHeight, 0},
    {"LabTxt", 6, kRunningX, 120, kBoxWidth, 495, 370},
    {"LabTxt", 7, kStoredX, 120, kBoxWidth, 495, 371},
    {"MP1", 4, kFrameX, 0, kFrameWidth, kFrameHeight, 0},
    {"LabTxt", 8, kRunningX, 120, kBoxWidth, 495, 370},
    {"LabTxt", 9, kStoredX, 120, kBoxWidth, 495, 371},
    {"MP1", 5, kFrameX, 0, kFrameWidth, kFrameHeight, 0},
    {"LabTxt", 10, kRunningX, 120, kBoxWidth, 495, 370},
    {"LabTxt", 11, kStoredX, 120, kBoxWidth, 495, 371},
    {"MP1", 6, kFrameX, 0, kFrameWidth, kFrameHeight, 0},
    {"LabTxt", 12, kRunningX, 120, kBoxWidth, 495, 370},
    {"LabTxt", 13, kStoredX, 120, kBoxWidth, 495, 371},
    {"MP1", 7, kFrameX, 0, kFrameWidth, kFrameHeight, 0},
    {"LabTxt", 14, kRunningX, 120, kBoxWidth, 495, 370},
    {"LabTxt", 15, kStoredX, 120, kBoxWidth, 495, 371},
    {"MP1", 8, kFrameX, 0, kFrameWidth, kFrameHeight, 0},
    {"LabTxt", 16, kRunningX, 120, kBoxWidth, 495, 370},
    {"LabTxt", 17, kStoredX, 120, kBoxWidth, 495, 371},
    // The faces are pictures of words (SetButtonFaces), not captions.
    {"Applica", 0, 1800, 6480, 1695, 615, 0},
    {"Applica", 1, 3960, 6480, 1695, 615, 0},
    {"InMemor", -1, 1800, 7200, 1695, 615, 0},
    {"Esci", -1, 3960, 7200, 1695, 615, 0},
    {"Segnalazione", -1, 120, 5880, 6615, 375, 0},
    {"B_Lam", -1, kFrameX, 0, 6615, 4335, 0},
    {"B_LamDef", -1, kFrameX, 0, 6615, 4335, 0},
    {"Giri_TPS", -1, 0, 0, kGridWidth, 2325, 0},
    {"Giri_TPSDef", -1, 0, 0, kGridWidth, 2325, 0},
    {"Giri_STEP", -1, 0, 0, kGridWidth, 2325, 0},
    {"Giri_STEPDef", -1, 0, 0, kGridWidth, 2325, 0},
};

// Page 0, lambda control: the standard pair (or, in its place, the buttons
// of the threshold maps), the two step counts, the control mode, and the
// stepper box with the running reset and the new one (rows in the box).
constexpr LayoutRow kLambdaLayout[] = {
    {"LabMP", 0, kCaptionX, CaptionY(kLambdaPitch, 0), kCaptionWidth, kLambdaPitch, 372},
    {"ValLam", 0, kRunningX, RowY(kLambdaPitch, 0), kBoxWidth, kBoxHeight, 0},
    {"LamDef", 0, kStoredX, RowY(kLambdaPitch, 0), kBoxWidth, kBoxHeight, 0},
    {"SoglieLam", -1, kRunningX, RowY(kLambdaPitch, 0), 1500, 375, 596},
    {"SoglieLamDef", -1, kStoredX, RowY(kLambdaPitch, 0), 1500, 375, 597},
    {"LabMP", 1, kCaptionX, CaptionY(kLambdaPitch, 1), kCaptionWidth, kLambdaPitch, 373},
    {"ValLam", 1, kRunningX, RowY(kLambdaPitch, 1), kBoxWidth, kBoxHeight, 0},
    {"LamDef", 1, kStoredX, RowY(kLambdaPitch, 1), kBoxWidth, kBoxHeight, 0},
    {"LabMP", 2, kCaptionX, CaptionY(kLambdaPitch, 2), kCaptionWidth, kLambdaPitch, 374},
    {"ValLam", 2, kRunningX, RowY(kLambdaPitch, 2), kBoxWidth, kBoxHeight, 0},
    {"LamDef", 2, kStoredX, RowY(kLambdaPitch, 2), kBoxWidth, kBoxHeight, 0},
    {"LabMP", 3, kCaptionX, CaptionY(kLambdaPitch, 3), kCaptionWidth, kLambdaPitch, 375},
    {"ValLam", 3, kRunningX, RowY(kLambdaPitch, 3), kBoxWidth, kBoxHeight, 0},
    {"LamDef", 3, kStoredX, RowY(kLambdaPitch, 3), kBoxWidth, kBoxHeight, 0},
    {"LabMP", 34, kCaptionX, CaptionY(kLambdaPitch, 4), kCaptionWidth, kLambdaPitch, 602},
    {"ScelgoMAP", -1, kRunningX, RowY(kLambdaPitch, 4), 1815, kListHeight, 0},
    {"LamDef", 6, kStoredX, RowY(kLambdaPitch, 4), 1995, kBoxHeight, 0},
    {"BoxR", -1, 0, RowY(kLambdaPitch, 5) - 120, kFrameWidth, 1500, 365},
    {"LabMP", 32, kCaptionX, kResetRowY + kBoxHeight - kLambdaPitch, kCaptionWidth, kLambdaPitch, 448},
    {"LamDef", 5, kRunningX, kResetRowY, kBoxWidth, kBoxHeight, 0},
    {"LamDef", 4, kStoredX, kResetRowY, kBoxWidth, kBoxHeight, 0},
    {"LabMP", 33, kCaptionX, kNewResetRowY + kBoxHeight - kLambdaPitch, kCaptionWidth, kLambdaPitch, 449},
    {"ValLam", 4, kRunningX, kNewResetRowY, kBoxWidth, kBoxHeight, 0},
    {"ApplicaR", -1, kStoredX, 900, 1695, 525, 0},
};

// Page 1, cut-off: the step position, then five values (the T.P.S. pair
// shown by labels while learnt); the stored column stands further right.
constexpr LayoutRow kCutOffLayout[] = {
    {"LabMP", 4, kCaptionX, CaptionY(kPlainPitch, 0), kCaptionWidth, kPlainPitch, 376},
    {"StepCut", -1, kRunningX, RowY(kPlainPitch, 0), 2100, kListHeight, 0},
    {"CutDef", 0, kStoredXCutOff, RowY(kPlainPitch, 0), kFrameWidth - kStoredXCutOff - 60, kBoxHeight, 0},
    {"LabMP", 5, kCaptionX, CaptionY(kPlainPitch, 1), kCaptionWidth, kPlainPitch, 377},
    {"ValCut", 1, kRunningX, RowY(kPlainPitch, 1), kBoxWidth, kBoxHeight, 0},
    {"CutDef", 1, kStoredXCutOff, RowY(kPlainPitch, 1), kBoxWidth, kBoxHeight, 0},
    {"LabMP", 6, kCaptionX, CaptionY(kPlainPitch, 2), kCaptionWidth, kPlainPitch, 378},
    {"ValCut", 2, kRunningX, RowY(kPlainPitch, 2), kBoxWidth, kBoxHeight, 0},
    {"CutDef", 2, kStoredXCutOff, RowY(kPlainPitch, 2), kBoxWidth, kBoxHeight, 0},
    {"LabMP", 7, kCaptionX, CaptionY(kPlainPitch, 3), kCaptionWidth, kPlainPitch, 379},
    {"ValCut", 3, kRunningX, RowY(kPlainPitch, 3), kBoxWidth, kBoxHeight, 0},
    {"CutDef", 3, kStoredXCutOff, RowY(kPlainPitch, 3), kBoxWidth, kBoxHeight, 0},
    {"LabMP", 8, kCaptionX, CaptionY(kPlainPitch, 4), kCaptionWidth, kPlainPitch, 380},
    {"ValCut", 4, kRunningX, RowY(kPlainPitch, 4), kBoxWidth, kBoxHeight, 0},
    {"CutDef", 4, kStoredXCutOff, RowY(kPlainPitch, 4), kBoxWidth, kBoxHeight, 0},
    {"LabMP", 9, kCaptionX, CaptionY(kPlainPitch, 5), kCaptionWidth, kPlainPitch, 381},
    {"ValCut", 5, kRunningX, RowY(kPlainPitch, 5), kBoxWidth, kBoxHeight, 0},
    {"CutDef", 5, kStoredXCutOff, RowY(kPlainPitch, 5), kBoxWidth, kBoxHeight, 0},
    {"CutVis", 4, kRunningX, RowY(kPlainPitch, 4), kBoxWidth, kBoxHeight, 0},
    {"CutVis", 5, kRunningX, RowY(kPlainPitch, 5), kBoxWidth, kBoxHeight, 0},
};

// Page 2, idle: five values, the frequency's bar between its two columns.
constexpr LayoutRow kIdleLayout[] = {
    {"LabMP", 10, kCaptionX, CaptionY(kPlainPitch, 0), kCaptionWidth, kPlainPitch, 386},
    {"ValMin", 0, kRunningX, RowY(kPlainPitch, 0), kBoxWidth, kBoxHeight, 0},
    {"MinDef", 0, kStoredX, RowY(kPlainPitch, 0), kBoxWidth, kBoxHeight, 0},
    {"LabMP", 11, kCaptionX, CaptionY(kPlainPitch, 1), kCaptionWidth, kPlainPitch, 387},
    {"ValMin", 1, kRunningX, RowY(kPlainPitch, 1), kBoxWidth, kBoxHeight, 0},
    {"MinDef", 1, kStoredX, RowY(kPlainPitch, 1), kBoxWidth, kBoxHeight, 0},
    {"LabMP", 12, kCaptionX, CaptionY(kPlainPitch, 2), kCaptionWidth, kPlainPitch, 388},
    {"ValMin", 2, kRunningX, RowY(kPlainPitch, 2), kBoxWidth, kBoxHeight, 0},
    {"MinDef", 2, kStoredX, RowY(kPlainPitch, 2), kBoxWidth, kBoxHeight, 0},
    {"LabMP", 13, kCaptionX, CaptionY(kPlainPitch, 3), kCaptionWidth, kPlainPitch, 389},
    {"ValMin", 3, kRunningX, RowY(kPlainPitch, 3), kBoxWidth, kBoxHeight, 0},
    {"MinDef", 3, kStoredX, RowY(kPlainPitch, 3), kBoxWidth, kBoxHeight, 0},
    {"LabMP", 14, kCaptionX, CaptionY(kPlainPitch, 4), kCaptionWidth, kPlainPitch, 390},
    {"ValMin", 4, kRunningX, RowY(kPlainPitch, 4), kBoxWidth, kBoxHeight, 0},
    {"MinDef", 4, kStoredX, RowY(kPlainPitch, 4), kBoxWidth, kBoxHeight, 0},
    {"BarraMin", -1, kRunningX + kBoxWidth + 60, RowY(kPlainPitch, 3), kStoredX - kRunningX - kBoxWidth - 120, kBoxHeight, 0},
};

// Page 3, full load, rows from the top: entry mode, control mode, T.P.S.
// entry, T.P.S. exit, entry map, lean, rich, control map (the T.P.S. pair
// shown by labels while learnt).
constexpr LayoutRow kFullLoadLayout[] = {
    {"LabMP", 15, kCaptionX, CaptionY(kFullLoadPitch, 0), kCaptionWidth, kFullLoadPitch, 391},
    {"PCConf", -1, kRunningX, RowY(kFullLoadPitch, 0), 1860, kListHeight, 0},
    {"PCDef", 0, kStoredX, RowY(kFullLoadPitch, 0), kFrameWidth - kStoredX - 60, kBoxHeight, 0},
    {"LabMP", 16, kCaptionX, CaptionY(kFullLoadPitch, 1), kCaptionWidth, kFullLoadPitch, 392},
    {"PCFunz", -1, kRunningX, RowY(kFullLoadPitch, 1), 1860, kListHeight, 0},
    {"PCDef", 1, kStoredX, RowY(kFullLoadPitch, 1), kFrameWidth - kStoredX - 60, kBoxHeight, 0},
    {"LabMP", 17, kCaptionX, CaptionY(kFullLoadPitch, 2), kCaptionWidth, kFullLoadPitch, 393},
    {"ValPC", 2, kRunningX, RowY(kFullLoadPitch, 2), kBoxWidth, kBoxHeight, 0},
    {"PCVis", 2, kRunningX, RowY(kFullLoadPitch, 2), kBoxWidth, kBoxHeight, 0},
    {"PCDef", 2, kStoredX, RowY(kFullLoadPitch, 2), kBoxWidth, kBoxHeight, 0},
    {"LabMP", 18, kCaptionX, CaptionY(kFullLoadPitch, 3), kCaptionWidth, kFullLoadPitch, 394},
    {"ValPC", 3, kRunningX, RowY(kFullLoadPitch, 3), kBoxWidth, kBoxHeight, 0},
    {"PCVis", 3, kRunningX, RowY(kFullLoadPitch, 3), kBoxWidth, kBoxHeight, 0},
    {"PCDef", 3, kStoredX, RowY(kFullLoadPitch, 3), kBoxWidth, kBoxHeight, 0},
    {"LabMP", 19, kCaptionX, CaptionY(kFullLoadPitch, 4), kCaptionWidth, kFullLoadPitch, 395},
    {"Giri", 0, kRunningX, ButtonY(kFullLoadPitch, 4), 1560, 405, 399},
    {"GiriDef", 0, kStoredX, ButtonY(kFullLoadPitch, 4), 1560, 405, 400},
    {"LabMP", 20, kCaptionX, CaptionY(kFullLoadPitch, 5), kCaptionWidth, kFullLoadPitch, 396},
    {"ValPC", 4, kRunningX, RowY(kFullLoadPitch, 5), kBoxWidth, kBoxHeight, 0},
    {"PCDef", 4, kStoredX, RowY(kFullLoadPitch, 5), kBoxWidth, kBoxHeight, 0},
    {"LabMP", 21, kCaptionX, CaptionY(kFullLoadPitch, 6), kCaptionWidth, kFullLoadPitch, 397},
    {"ValPC", 5, kRunningX, RowY(kFullLoadPitch, 6), kBoxWidth, kBoxHeight, 0},
    {"PCDef", 5, kStoredX, RowY(kFullLoadPitch, 6), kBoxWidth, kBoxHeight, 0},
    {"LabMP", 22, kCaptionX, CaptionY(kFullLoadPitch, 7), kCaptionWidth, kFullLoadPitch, 398},
    {"Motor", 0, kRunningX, ButtonY(kFullLoadPitch, 7), 1560, 405, 401},
    {"MotorDef", 0, kStoredX, ButtonY(kFullLoadPitch, 7), 1560, 405, 402},
};

// Page 4, pumping: three values (the two times with their unit), the pump
// type and the pump map's buttons.
constexpr LayoutRow kPumpingLayout[] = {
    {"LabMP", 23, kCaptionX, CaptionY(kPlainPitch, 0), kCaptionWidth, kPlainPitch, 410},
    {"ValPmp", 0, kRunningX, RowY(kPlainPitch, 0), kBoxWidth, kBoxHeight, 0},
    {"PmpDef", 0, kStoredX, RowY(kPlainPitch, 0), kBoxWidth, kBoxHeight, 0},
    {"LabMP", 24, kCaptionX, CaptionY(kPlainPitch, 1), kCaptionWidth, kPlainPitch, 411},
    {"ValPmp", 1, kRunningX, RowY(kPlainPitch, 1), kBoxWidth, kBoxHeight, 0},
    {"PmpDef", 1, kStoredX, RowY(kPlainPitch, 1), kBoxWidth, kBoxHeight, 0},
    {"LabMP", 28, kStoredX + kBoxWidth + 60, RowY(kPlainPitch, 1), 840, kBoxHeight, 417},
    {"LabMP", 25, kCaptionX, CaptionY(kPlainPitch, 2), kCaptionWidth, kPlainPitch, 412},
    {"ValPmp", 2, kRunningX, RowY(kPlainPitch, 2), kBoxWidth, kBoxHeight, 0},
    {"PmpDef", 2, kStoredX, RowY(kPlainPitch, 2), kBoxWidth, kBoxHeight, 0},
    {"LabMP", 29, kStoredX + kBoxWidth + 60, RowY(kPlainPitch, 2), 840, kBoxHeight, 417},
    {"LabMP", 26, kCaptionX, CaptionY(kPlainPitch, 3), kCaptionWidth, kPlainPitch, 413},
    {"TipoPomp", -1, kRunningX, RowY(kPlainPitch, 3), 1500, kListHeight, 0},
    {"PmpDef", 3, kStoredX, RowY(kPlainPitch, 3), 1500, kBoxHeight, 0},
    {"LabMP", 27, kCaptionX, CaptionY(kPlainPitch, 4), kCaptionWidth, kPlainPitch, 414},
    {"GiriPa", -1, kRunningX, ButtonY(kPlainPitch, 4), 1560, 405, 415},
    {"GiriPDef", -1, kStoredX, ButtonY(kPlainPitch, 4), 1560, 405, 416},
};

// Page 5, over-rev thresholds.
constexpr LayoutRow kOverRevLayout[] = {
    {"LabMP", 30, kCaptionX, CaptionY(kPlainPitch, 0), kCaptionWidth, kPlainPitch, 422},
    {"ValFG", 0, kRunningX, RowY(kPlainPitch, 0), kBoxWidth, kBoxHeight, 0},
    {"FGDef", 0, kStoredX, RowY(kPlainPitch, 0), kBoxWidth, kBoxHeight, 0},
    {"LabMP", 31, kCaptionX, CaptionY(kPlainPitch, 1), kCaptionWidth, kPlainPitch, 423},
    {"ValFG", 1, kRunningX, RowY(kPlainPitch, 1), kBoxWidth, kBoxHeight, 0},
    {"FGDef", 1, kStoredX, RowY(kPlainPitch, 1), kBoxWidth, kBoxHeight, 0},
};

// Page 6, control frequency.
constexpr LayoutRow kFrequencyLayout[] = {
    {"LabMP", 35, kCaptionX, CaptionY(kPlainPitch, 0), kCaptionWidth, kPlainPitch, 621},
    {"ValFreq", 0, kRunningX, RowY(kPlainPitch, 0), kBoxWidth, kBoxHeight, 0},
    {"FreqDef", 0, kStoredX, RowY(kPlainPitch, 0), kBoxWidth, kBoxHeight, 0},
    {"LabMP", 36, kCaptionX, CaptionY(kPlainPitch, 1), kCaptionWidth, kPlainPitch, 622},
    {"ValFreq", 1, kRunningX, RowY(kPlainPitch, 1), kBoxWidth, kBoxHeight, 0},
    {"FreqDef", 1, kStoredX, RowY(kPlainPitch, 1), kBoxWidth, kBoxHeight, 0},
    {"LabMP", 37, kCaptionX, CaptionY(kPlainPitch, 2), kCaptionWidth, kPlainPitch, 623},
    {"ValFreq", 2, kRunningX, RowY(kPlainPitch, 2), kBoxWidth, kBoxHeight, 0},
    {"FreqDef", 2, kStoredX, RowY(kPlainPitch, 2), kBoxWidth, kBoxHeight, 0},
};

// Page 7, stoichiometry.
constexpr LayoutRow kStoichLayout[] = {
    {"LabMP", 38, kCaptionX, CaptionY(kPlainPitch, 0), kCaptionWidth, kPlainPitch, 625},
    {"ValStechio", 0, kRunningX, RowY(kPlainPitch, 0), kBoxWidth, kBoxHeight, 0},
    {"StechioDef", 0, kStoredX, RowY(kPlainPitch, 0), kBoxWidth, kBoxHeight, 0},
    {"LabMP", 39, kCaptionX, CaptionY(kPlainPitch, 1), kCaptionWidth, kPlainPitch, 626},
    {"ValStechio", 1, kRunningX, RowY(kPlainPitch, 1), kBoxWidth, kBoxHeight, 0},
    {"StechioDef", 1, kStoredX, RowY(kPlainPitch, 1), kBoxWidth, kBoxHeight, 0},
    {"LabMP", 40, kCaptionX, CaptionY(kPlainPitch, 2), kCaptionWidth, kPlainPitch, 627},
    {"ValStechio", 2, kRunningX, RowY(kPlainPitch, 2), kBoxWidth, kBoxHeight, 0},
    {"StechioDef", 2, kStoredX, RowY(kPlainPitch, 2), kBoxWidth, kBoxHeight, 0},
};

// Page 8, self-adaptivity: the type, then ten values.
constexpr LayoutRow kSelfAdaptLayout[] = {
    {"LabMP", 41, kCaptionX, CaptionY(kSelfAdaptPitch, 0), kCaptionWidth, kSelfAdaptPitch, 633},
    {"TipoAA", -1, kRunningX, RowY(kSelfAdaptPitch, 0), 1500, kListHeight, 0},
    {"AutoDef", 0, kStoredX, RowY(kSelfAdaptPitch, 0), 1500, kBoxHeight, 0},
    {"LabMP", 42, kCaptionX, CaptionY(kSelfAdaptPitch, 1), kCaptionWidth, kSelfAdaptPitch, 634},
    {"ValAuto", 1, kRunningX, RowY(kSelfAdaptPitch, 1), kBoxWidth, kBoxHeight, 0},
    {"AutoDef", 1, kStoredX, RowY(kSelfAdaptPitch, 1), kBoxWidth, kBoxHeight, 0},
    {"LabMP", 43, kCaptionX, CaptionY(kSelfAdaptPitch, 2), kCaptionWidth, kSelfAdaptPitch, 635},
    {"ValAuto", 2, kRunningX, RowY(kSelfAdaptPitch, 2), kBoxWidth, kBoxHeight, 0},
    {"AutoDef", 2, kStoredX, RowY(kSelfAdaptPitch, 2), kBoxWidth, kBoxHeight, 0},
    {"LabMP", 44, kCaptionX, CaptionY(kSelfAdaptPitch, 3), kCaptionWidth, kSelfAdaptPitch, 636},
    {"ValAuto", 3, kRunningX, RowY(kSelfAdaptPitch, 3), kBoxWidth, kBoxHeight, 0},
    {"AutoDef", 3, kStoredX, RowY(kSelfAdaptPitch, 3), kBoxWidth, kBoxHeight, 0},
    {"LabMP", 45, kCaptionX, CaptionY(kSelfAdaptPitch, 4), kCaptionWidth, kSelfAdaptPitch, 637},
    {"ValAuto", 4, kRunningX, RowY(kSelfAdaptPitch, 4), kBoxWidth, kBoxHeight, 0},
    {"AutoDef", 4, kStoredX, RowY(kSelfAdaptPitch, 4), kBoxWidth, kBoxHeight, 0},
    {"LabMP", 46, kCaptionX, CaptionY(kSelfAdaptPitch, 5), kCaptionWidth, kSelfAdaptPitch, 638},
    {"ValAuto", 5, kRunningX, RowY(kSelfAdaptPitch, 5), kBoxWidth, kBoxHeight, 0},
    {"AutoDef", 5, kStoredX, RowY(kSelfAdaptPitch, 5), kBoxWidth, kBoxHeight, 0},
    {"LabMP", 47, kCaptionX, CaptionY(kSelfAdaptPitch, 6), kCaptionWidth, kSelfAdaptPitch, 639},
    {"ValAuto", 6, kRunningX, RowY(kSelfAdaptPitch, 6), kBoxWidth, kBoxHeight, 0},
    {"AutoDef", 6, kStoredX, RowY(kSelfAdaptPitch, 6), kBoxWidth, kBoxHeight, 0},
    {"LabMP", 48, kCaptionX, CaptionY(kSelfAdaptPitch, 7), kCaptionWidth, kSelfAdaptPitch, 640},
    {"ValAuto", 7, kRunningX, RowY(kSelfAdaptPitch, 7), kBoxWidth, kBoxHeight, 0},
    {"AutoDef", 7, kStoredX, RowY(kSelfAdaptPitch, 7), kBoxWidth, kBoxHeight, 0},
    {"LabMP", 49, kCaptionX, CaptionY(kSelfAdaptPitch, 8), kCaptionWidth, kSelfAdaptPitch, 641},
    {"ValAuto", 8, kRunningX, RowY(kSelfAdaptPitch, 8), kBoxWidth, kBoxHeight, 0},
    {"AutoDef", 8, kStoredX, RowY(kSelfAdaptPitch, 8), kBoxWidth, kBoxHeight, 0},
    {"LabMP", 50, kCaptionX, CaptionY(kSelfAdaptPitch, 9), kCaptionWidth, kSelfAdaptPitch, 642},
    {"ValAuto", 9, kRunningX, RowY(kSelfAdaptPitch, 9), kBoxWidth, kBoxHeight, 0},
    {"AutoDef", 9, kStoredX, RowY(kSelfAdaptPitch, 9), kBoxWidth, kBoxHeight, 0},
    {"LabMP", 51, kCaptionX, CaptionY(kSelfAdaptPitch, 10), kCaptionWidth, kSelfAdaptPitch, 643},
    {"ValAuto", 10, kRunningX, RowY(kSelfAdaptPitch, 10), kBoxWidth, kBoxHeight, 0},
    {"AutoDef", 10, kStoredX, RowY(kSelfAdaptPitch, 10), kBoxWidth, kBoxHeight, 0},
};

// The lambda-threshold panels (B_Lam running, B_LamDef stored): the 4 x 4 map
// (a cell's lean box under its rich box; column by RPM, row by T.P.S.) and
// both axes.
constexpr LayoutRow kThresholdLayout[] = {
    {"LabLa", 0, 120, 120, 1000, kBoxHeight, 241},
    {"LabLa", 1, 5400, 3960, 1100, kBoxHeight, 245},
    {"LabLa", 3, 120, 120, 1000, kBoxHeight, 241},
    {"LabLa", 2, 5400, 3960, 1100, kBoxHeight, 245},
    {"T_LamInf", 0, CellX(0), LeanY(0), 975, kBoxHeight, 0},
    {"T_LamSup", 0, CellX(0), RichY(0), 975, kBoxHeight, 0},
    {"T_LamInfDef", 0, CellX(0), LeanY(0), 975, 255, 0},
    {"T_LamSupDef", 0, CellX(0), RichY(0), 975, 255, 0},
    {"T_LamInf", 1, CellX(0), LeanY(1), 975, kBoxHeight, 0},
    {"T_LamSup", 1, CellX(0), RichY(1), 975, kBoxHeight, 0},
    {"T_LamInfDef", 1, CellX(0), LeanY(1), 975, 255, 0},
    {"T_LamSupDef", 1, CellX(0), RichY(1), 975, 255, 0},
    {"T_LamInf", 2, CellX(0), LeanY(2), 975, kBoxHeight, 0},
    {"T_LamSup", 2, CellX(0), RichY(2), 975, kBoxHeight, 0},
    {"T_LamInfDef", 2, CellX(0), LeanY(2), 975, 255, 0},
    {"T_LamSupDef", 2, CellX(0), RichY(2), 975, 255, 0},
    {"T_LamInf", 3, CellX(0), LeanY(3), 975, kBoxHeight, 0},
    {"T_LamSup", 3, CellX(0), RichY(3), 975, kBoxHeight, 0},
    {"T_LamInfDef", 3, CellX(0), LeanY(3), 975, 255, 0},
    {"T_LamSupDef", 3, CellX(0), RichY(3), 975, 255, 0},
    {"T_LamInf", 4, CellX(1), LeanY(0), 975, kBoxHeight, 0},
    {"T_LamSup", 4, CellX(1), RichY(0), 975, kBoxHeight, 0},
    {"T_LamInfDef", 4, CellX(1), LeanY(0), 975, 255, 0},
    {"T_LamSupDef", 4, CellX(1), RichY(0), 975, 255, 0},
    {"T_LamInf", 5, CellX(1), LeanY(1), 975, kBoxHeight, 0},
    {"T_LamSup", 5, CellX(1), RichY(1), 975, kBoxHeight, 0},
    {"T_LamInfDef", 5, CellX(1), LeanY(1), 975, 255, 0},
    {"T_LamSupDef", 5, CellX(1), RichY(1), 975, 255, 0},
    {"T_LamInf", 6, CellX(1), LeanY(2), 975, kBoxHeight, 0},
    {"T_LamSup", 6, CellX(1), RichY(2), 975, kBoxHeight, 0},
    {"T_LamInfDef", 6, CellX(1), LeanY(2), 975, 255, 0},
    {"T_LamSupDef", 6, CellX(1), RichY(2), 975, 255, 0},
    {"T_LamInf", 7, CellX(1), LeanY(3), 975, kBoxHeight, 0},
    {"T_LamSup", 7, CellX(1), RichY(3), 975, kBoxHeight, 0},
    {"T_LamInfDef", 7, CellX(1), LeanY(3), 975, 255, 0},
    {"T_LamSupDef", 7, CellX(1), RichY(3), 975, 255, 0},
    {"T_LamInf", 8, CellX(2), LeanY(0), 975, kBoxHeight, 0},
    {"T_LamSup", 8, CellX(2), RichY(0), 975, kBoxHeight, 0},
    {"T_LamInfDef", 8, CellX(2), LeanY(0), 975, 255, 0},
    {"T_LamSupDef", 8, CellX(2), RichY(0), 975, 255, 0},
    {"T_LamInf", 9, CellX(2), LeanY(1), 975, kBoxHeight, 0},
    {"T_LamSup", 9, CellX(2), RichY(1), 975, kBoxHeight, 0},
    {"T_LamInfDef", 9, CellX(2), LeanY(1), 975, 255, 0},
    {"T_LamSupDef", 9, CellX(2), RichY(1), 975, 255, 0},
    {"T_LamInf", 10, CellX(2), LeanY(2), 975, kBoxHeight, 0},
    {"T_LamSup", 10, CellX(2), RichY(2), 975, kBoxHeight, 0},
    {"T_LamInfDef", 10, CellX(2), LeanY(2), 975, 255, 0},
    {"T_LamSupDef", 10, CellX(2), RichY(2), 975, 255, 0},
    {"T_LamInf", 11, CellX(2), LeanY(3), 975, kBoxHeight, 0},
    {"T_LamSup", 11, CellX(2), RichY(3), 975, kBoxHeight, 0},
    {"T_LamInfDef", 11, CellX(2), LeanY(3), 975, 255, 0},
    {"T_LamSupDef", 11, CellX(2), RichY(3), 975, 255, 0},
    {"T_LamInf", 12, CellX(3), LeanY(0), 975, kBoxHeight, 0},
    {"T_LamSup", 12, CellX(3), RichY(0), 975, kBoxHeight, 0},
    {"T_LamInfDef", 12, CellX(3), LeanY(0), 975, 255, 0},
    {"T_LamSupDef", 12, CellX(3), RichY(0), 975, 255, 0},
    {"T_LamInf", 13, CellX(3), LeanY(1), 975, kBoxHeight, 0},
    {"T_LamSup", 13, CellX(3), RichY(1), 975, kBoxHeight, 0},
    {"T_LamInfDef", 13, CellX(3), LeanY(1), 975, 255, 0},
    {"T_LamSupDef", 13, CellX(3), RichY(1), 975, 255, 0},
    {"T_LamInf", 14, CellX(3), LeanY(2), 975, kBoxHeight, 0},
    {"T_LamSup", 14, CellX(3), RichY(2), 975, kBoxHeight, 0},
    {"T_LamInfDef", 14, CellX(3), LeanY(2), 975, 255, 0},
    {"T_LamSupDef", 14, CellX(3), RichY(2), 975, 255, 0},
    {"T_LamInf", 15, CellX(3), LeanY(3), 975, kBoxHeight, 0},
    {"T_LamSup", 15, CellX(3), RichY(3), 975, kBoxHeight, 0},
    {"T_LamInfDef", 15, CellX(3), LeanY(3), 975, 255, 0},
    {"T_LamSupDef", 15, CellX(3), RichY(3), 975, 255, 0},
    {"LabTPS", 0, 120, TpsY(0), 960, kBoxHeight, 0},
    {"LabRPM", 0, RpmX(0), 3600, 960, kBoxHeight, 0},
    {"LabTPSDef", 0, 120, TpsY(0), 960, 255, 0},
    {"LabRPMDef", 0, RpmX(0), 3600, 960, 255, 0},
    {"LabTPS", 1, 120, TpsY(1), 960, kBoxHeight, 0},
    {"LabRPM", 1, RpmX(1), 3600, 960, kBoxHeight, 0},
    {"LabTPSDef", 1, 120, TpsY(1), 960, 255, 0},
    {"LabRPMDef", 1, RpmX(1), 3600, 960, 255, 0},
    {"LabTPS", 2, 120, TpsY(2), 960, kBoxHeight, 0},
    {"LabRPM", 2, RpmX(2), 3600, 960, kBoxHeight, 0},
    {"LabTPSDef", 2, 120, TpsY(2), 960, 255, 0},
    {"LabRPMDef", 2, RpmX(2), 3600, 960, 255, 0},
    {"LabTPS", 3, 120, TpsY(3), 960, kBoxHeight, 0},
    {"LabRPM", 3, RpmX(3), 3600, 960, kBoxHeight, 0},
    {"LabTPSDef", 3, 120, TpsY(3), 960, 255, 0},
    {"LabRPMDef", 3, RpmX(3), 3600, 960, 255, 0},
    {"LabTPS", 4, 120, TpsY(4), 960, kBoxHeight, 0},
    {"LabRPM", 4, RpmX(4), 3600, 960, kBoxHeight, 0},
    {"LabTPSDef", 4, 120, TpsY(4), 960, 255, 0},
    {"LabRPMDef", 4, RpmX(4), 3600, 960, 255, 0},
};

// Every page is built (only the window's own is shown), so every table is
// applied.
constexpr std::span<const LayoutRow> kLayouts[] = {
    kCommonLayout,  kLambdaLayout,  kThresholdLayout, kCutOffLayout, kIdleLayout, kFullLoadLayout,
    kPumpingLayout, kOverRevLayout, kFrequencyLayout, kStoichLayout, kSelfAdaptLayout,
};

// How each control of the pages is edited: where Enter goes, the signs it
// may take ('-' only in the cut-off boxes; with the format "#0" of every
// record neither ever passes) and what differs. Every page is built, so
// every row binds.
constexpr EditRow kEditRows[] = {
    // page 0, and the threshold table: within a cell from the rich box up
    // to the lean box, then to the rich box of the next cell
    {"ValLam", 0, "ValLam(1)", "."},
    {"ValLam", 1, "ValLam(2)", "."},
    {"ValLam", 2, "ValLam(3)", "."},
    {"ValLam", 3, "ValLam(4)|Applica(0)", "."},
    {"ValLam", 4, "ApplicaR", "."},
    {"ScelgoMAP", -1, nullptr, "", NoMark | OwnKeys},
    {"LabTPS", 0, nullptr, "."},
    {"LabTPS", 1, "LabTPS(2)", "."},
    {"LabTPS", 2, "LabTPS(3)", "."},
    {"LabTPS", 3, "LabRPM(1)", "."},
    {"LabTPS", 4, nullptr, "."},
    {"LabRPM", 0, nullptr, "."},
    {"LabRPM", 1, "LabRPM(2)", "."},
    {"LabRPM", 2, "LabRPM(3)", "."},
    {"LabRPM", 3, "T_LamInf(0)", "."},
    {"LabRPM", 4, nullptr, "."},
    {"T_LamInf", 0, "T_LamSup(1)", "."},   {"T_LamSup", 0, "T_LamInf(0)", ".", TrimOnClick},
    {"T_LamInf", 1, "T_LamSup(2)", "."},   {"T_LamSup", 1, "T_LamInf(1)", ".", TrimOnClick},
    {"T_LamInf", 2, "T_LamSup(3)", "."},   {"T_LamSup", 2, "T_LamInf(2)", ".", TrimOnClick},
    {"T_LamInf", 3, "T_LamSup(4)", "."},   {"T_LamSup", 3, "T_LamInf(3)", ".", TrimOnClick},
    {"T_LamInf", 4, "T_LamSup(5)", "."},   {"T_LamSup", 4, "T_LamInf(4)", ".", TrimOnClick},
    {"T_LamInf", 5, "T_LamSup(6)", "."},   {"T_LamSup", 5, "T_LamInf(5)", ".", TrimOnClick},
    {"T_LamInf", 6, "T_LamSup(7)", "."},   {"T_LamSup", 6, "T_LamInf(6)", ".", TrimOnClick},
    {"T_LamInf", 7, "T_LamSup(8)", "."},   {"T_LamSup", 7, "T_LamInf(7)", ".", TrimOnClick},
    {"T_LamInf", 8, "T_LamSup(9)", "."},   {"T_LamSup", 8, "T_LamInf(8)", ".", TrimOnClick},
    {"T_LamInf", 9, "T_LamSup(10)", "."},  {"T_LamSup", 9, "T_LamInf(9)", ".", TrimOnClick},
    {"T_LamInf", 10, "T_LamSup(11)", "."}, {"T_LamSup", 10, "T_LamInf(10)", ".", TrimOnClick},
    {"T_LamInf", 11, "T_LamSup(12)", "."}, {"T_LamSup", 11, "T_LamInf(11)", ".", TrimOnClick},
    {"T_LamInf", 12, "T_LamSup(13)", "."}, {"T_LamSup", 12, "T_LamInf(12)", ".", TrimOnClick},
    {"T_LamInf", 13, "T_LamSup(14)", "."}, {"T_LamSup", 13, "T_LamInf(13)", ".", TrimOnClick},
    {"T_LamInf", 14, "T_LamSup(15)", "."}, {"T_LamSup", 14, "T_LamInf(14)", ".", TrimOnClick},
    {"T_LamInf", 15, "ValLam(2)", "."},    {"T_LamSup", 15, "T_LamInf(15)", ".", TrimOnClick},
    // page 1
    {"StepCut", -1, "ValCut(1)"},
    {"ValCut", 1, "ValCut(2)", ".-"},
    {"ValCut", 2, "ValCut(3)", ".-"},
    {"ValCut", 3, "ValCut(4)|Applica(0)", ".-"},
    {"ValCut", 4, "ValCut(5)", ".-"},
    {"ValCut", 5, "Applica(0)", ".-"},
    // page 2: the bar stands between the rich value and the frequency's box
    {"ValMin", 0, "ValMin(1)", "."},
    {"ValMin", 1, "ValMin(2)", "."},
    {"ValMin", 2, "BarraMin", "."},
    {"BarraMin", -1, "ValMin(3)"},
    {"ValMin", 3, "ValMin(4)", "."},
    {"ValMin", 4, "Applica(0)", "."},
    // page 3: the entry's thresholds or its map, then the control's
    // thresholds or its map
    {"PCConf", -1, "PCFunz"},
    {"PCFunz", -1, "Giri(0)|ValPC(2)|ValPC(4)|Motor(0)"},
    {"ValPC", 2, "ValPC(3)", "."},
    {"ValPC", 3, "ValPC(4)|Motor(0)", "."},
    {"ValPC", 4, "ValPC(5)", "."},
    {"ValPC", 5, "Applica(0)", "."},
    {"Giri_TPS", -1, nullptr, ".-"},
    {"Giri_STEP", -1, nullptr, ".-"},
    // page 4
    {"ValPmp", 0, "ValPmp(1)", "."},
    {"ValPmp", 1, "ValPmp(2)", "."},
    {"ValPmp", 2, "TipoPomp", "."},
    {"TipoPomp", -1, "GiriPa"},
    // pages 5 to 8
    {"ValFG", 0, "ValFG(1)", "."},
    {"ValFG", 1, "Applica(0)", "."},
    {"ValFreq", 0, "ValFreq(1)", "."},
    {"ValFreq", 1, "ValFreq(2)", "."},
    {"ValFreq", 2, "Applica(0)", "."},
    {"ValStechio", 0, "ValStechio(1)", "."},
    {"ValStechio", 1, "ValStechio(2)", "."},
    {"ValStechio", 2, "Applica(0)", "."},
    {"TipoAA", -1, "ValAuto(1)"},
    {"ValAuto", 1, "ValAuto(2)", "."},
    {"ValAuto", 2, "ValAuto(3)", "."},
    {"ValAuto", 3, "ValAuto(4)", "."},
    {"ValAuto", 4, "ValAuto(5)", "."},
    {"ValAuto", 5, "ValAuto(6)", "."},
    {"ValAuto", 6, "ValAuto(7)", "."},
    {"ValAuto", 7, "ValAuto(8)", "."},
    {"ValAuto", 8, "ValAuto(9)", "."},
    {"ValAuto", 9, "ValAuto(10)", "."},
    {"ValAuto", 10, "Applica(0)", "."},
};

bool focusReasonCounts(const QFocusEvent* e)
{
    // Focus that comes and goes with another window or a list's drop-down is
    // no move between the window's controls.
    return e->reason() != Qt::ActiveWindowFocusReason && e->reason() != Qt::PopupFocusReason;
}

} // namespace

// ---------------------------------------------------------------- panel

ThresholdPanel::ThresholdPanel(QWidget* parent) : QWidget(parent)
{
    look::SetBackColor(this, look::Grey);
}

void ThresholdPanel::DblClick()
{
    hide();
}

void ThresholdPanel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setPen(QPen(look::Blue, 2));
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

MessaP::MessaP(QWidget* parent) : TavoDialog(Name, parent), page_(S.TuningPage), controls_(this)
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
    for (std::span<const LayoutRow> rows : kLayouts)
        ApplyLayout(this, rows);
    bindEditing();

    // Column headings: the running column white, the stored column red (the
    // column whose values the ECU's RAM holds).
    for (int i = 0; i < 18; ++i)
        look::SetBackColor(LabTxt[i], i % 2 == 0 ? look::White : look::Red);

    if (page_ >= 0 && page_ < kPageCount)
        MP1[page_]->setVisible(true);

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

QLabel* MessaP::storedLabel(QWidget* parent, const QString& name)
{
    // Its value comes with the read and changes with each store: it fits
    // whatever it is given (a list's choice may be long).
    auto* l = new FittedLabel(parent);
    l->setObjectName(name);
    l->setTextFormat(Qt::PlainText);
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    look::SetBackColor(l, look::Black);
    look::SetForeColor(l, look::Green);
    return l;
}

QLabel* MessaP::caption(QWidget* parent, int index)
{
    auto* l = new QLabel(parent);
    l->setObjectName(ControlName("LabMP", index));
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    l->setAlignment(Qt::AlignRight | Qt::AlignBottom);
    LabMP[index] = l;
    return l;
}

QPushButton* MessaP::button(QWidget* parent, const QString& name)
{
    auto* b = new QPushButton(parent);
    b->setObjectName(name);
    b->setAutoDefault(false); // Enter belongs to the fields
    return b;
}

// The controls are made here and placed by the layout tables above.
void MessaP::buildCommon()
{
    for (int p = 0; p < kPageCount; ++p) {
        auto* frame = new QFrame(this);
        frame->setObjectName(ControlName("MP1", p));
        frame->setVisible(false);
        frame->setEnabled(false);
        MP1[p] = frame;
        for (int k = 0; k < 2; ++k) {
            auto* head = new QLabel(frame);
            head->setObjectName(ControlName("LabTxt", 2 * p + k));
            head->setAlignment(Qt::AlignCenter);
            head->setWordWrap(true);
            head->setFrameShape(QFrame::Box);
            LabTxt[2 * p + k] = head;
        }
    }

    struct Face {
        QPushButton** slot;
        const char* name;
        int face;
        const char* key;
    };
    const Face faces[] = {
        {&Applica[0], "Applica(0)", 133, "F1"},
        {&Applica[1], "Applica(1)", 135, "F2"},
        {&InMemor, "InMemor", 137, "F5"},
        {&Esci, "Esci", 103, "ESC"},
    };
    for (const Face& f : faces) {
        QPushButton* b = button(this, QLatin1String(f.name));
        SetButtonFaces(b, f.face, f.face + 1);
        b->setToolTip(QLatin1String(f.key));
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

    LeggoTPS = new QTimer(this);
    LeggoTPS->setObjectName("LeggoTPS");
    LeggoTPS->setInterval(3000);
    connect(LeggoTPS, &QTimer::timeout, this, [this] { LeggoTPS_Timer(); });
}

void MessaP::buildPage0()
{
    QFrame* f = MP1[0];
    for (int i = 0; i < 4; ++i) {
        caption(f, i);
        ValLam[i] = NewValueBox(f, ControlName("ValLam", i));
        LamDef[i] = storedLabel(f, ControlName("LamDef", i));
    }
    // The threshold-map buttons stand where the threshold pair stands.
    SoglieLam = button(f, "SoglieLam");
    SoglieLamDef = button(f, "SoglieLamDef");
    connect(SoglieLam, &QPushButton::clicked, this, [this] { SoglieLam_Click(); });
    connect(SoglieLamDef, &QPushButton::clicked, this, [this] { SoglieLamDef_Click(); });

    // The control-mode row.
    caption(f, 34);
    ScelgoMAP = NewValueList(f, "ScelgoMAP");
    LamDef[6] = storedLabel(f, "LamDef(6)");
    connect(ScelgoMAP, &QComboBox::activated, this, [this] { ScelgoMAP_Click(); });

    // The stepper actuator's box: the running reset and the new one.
    BoxR = new QGroupBox(f);
    BoxR->setObjectName("BoxR");
    caption(BoxR, 32);
    LamDef[5] = storedLabel(BoxR, "LamDef(5)");
    LamDef[4] = storedLabel(BoxR, "LamDef(4)");
    caption(BoxR, 33);
    ValLam[4] = NewValueBox(BoxR, "ValLam(4)");
    ApplicaR = button(BoxR, "ApplicaR");
    SetButtonFaces(ApplicaR, 141, 142);
    ApplicaR->setToolTip("F8");
    ApplicaR->setEnabled(false);
    connect(ApplicaR, &QPushButton::clicked, this, [this] { ApplicaR_Click(); });
    MapKey(Qt::Key_F8, ApplicaR);

    // The two lambda-threshold tables, over the page.
    for (int t = 0; t < 2; ++t) {
        auto* panel = new ThresholdPanel(this);
        panel->setObjectName(t == 0 ? "B_Lam" : "B_LamDef");
        panel->hide();
        (t == 0 ? B_Lam : B_LamDef) = panel;
        auto* title = new QLabel(panel);
        title->setObjectName(ControlName("LabLa", t == 0 ? 0 : 3));
        LabLa[t == 0 ? 0 : 3] = title;
        auto* revs = new QLabel(panel);
        revs->setObjectName(ControlName("LabLa", t == 0 ? 1 : 2));
        LabLa[t == 0 ? 1 : 2] = revs;
    }
    for (int i = 0; i < 16; ++i) {
        T_LamInf[i] = NewValueBox(B_Lam, ControlName("T_LamInf", i));
        T_LamSup[i] = NewValueBox(B_Lam, ControlName("T_LamSup", i));
        T_LamInfDef[i] = storedLabel(B_LamDef, ControlName("T_LamInfDef", i));
        T_LamSupDef[i] = storedLabel(B_LamDef, ControlName("T_LamSupDef", i));
    }
    for (int k = 0; k < 5; ++k) {
        LabTPS[k] = NewValueBox(B_Lam, ControlName("LabTPS", k));
        LabRPM[k] = NewValueBox(B_Lam, ControlName("LabRPM", k));
        LabTPSDef[k] = storedLabel(B_LamDef, ControlName("LabTPSDef", k));
        LabRPMDef[k] = storedLabel(B_LamDef, ControlName("LabRPMDef", k));
        for (QLineEdit* axis : {LabTPS[k], LabRPM[k]}) {
            axis->setAlignment(Qt::AlignCenter);
            look::SetForeColor(axis, look::Blue);
        }
        for (QLabel* axis : {LabTPSDef[k], LabRPMDef[k]})
            axis->setAlignment(Qt::AlignCenter);
    }
    // The axes' ends belong to other pages: shown, never edited here.
    for (QLineEdit* end : {LabTPS[0], LabTPS[4], LabRPM[0], LabRPM[4]})
        look::SetLocked(end, true);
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
    caption(f, 4);
    StepCut = NewValueList(f, "StepCut");
    CutDef[0] = storedLabel(f, "CutDef(0)");
    for (int n = 1; n <= 5; ++n) {
        caption(f, 4 + n);
        ValCut[n] = NewValueBox(f, ControlName("ValCut", n));
        CutDef[n] = storedLabel(f, ControlName("CutDef", n));
    }
    for (int n = 4; n <= 5; ++n) {
        CutVis[n] = storedLabel(f, ControlName("CutVis", n));
        CutVis[n]->setVisible(false);
        CutVis[n]->setEnabled(false);
    }
}

void MessaP::buildPage2()
{
    QFrame* f = MP1[2];
    for (int n = 0; n < 5; ++n) {
        caption(f, 10 + n);
        ValMin[n] = NewValueBox(f, ControlName("ValMin", n));
        MinDef[n] = storedLabel(f, ControlName("MinDef", n));
    }
    BarraMin = new QScrollBar(Qt::Horizontal, f);
    BarraMin->setObjectName("BarraMin");
    BarraMin->setRange(1, 10);
    BarraMin->setValue(1);
    BarraMin->setPageStep(1);
    BarraMin->setFocusPolicy(Qt::StrongFocus);
    // The bar shows its position in the box; the record is not touched.
    connect(BarraMin, &QScrollBar::valueChanged, this, [this](int value) {
        ValMin[3]->setText(vb::RightAlign(vb::FormatInt(value), ValMin[3]->maxLength()));
    });
}

void MessaP::buildPage3()
{
    QFrame* f = MP1[3];
    for (int row = 0; row < 8; ++row)
        caption(f, 15 + row);
    PCConf = NewValueList(f, "PCConf");
    PCFunz = NewValueList(f, "PCFunz");
    connect(PCConf, &QComboBox::activated, this, [this] { PCConf_Click(); });
    connect(PCFunz, &QComboBox::activated, this, [this] { PCFunz_Click(); });
    PCDef[0] = storedLabel(f, "PCDef(0)");
    PCDef[1] = storedLabel(f, "PCDef(1)");
    for (int n = 2; n <= 5; ++n) {
        ValPC[n] = NewValueBox(f, ControlName("ValPC", n));
        PCDef[n] = storedLabel(f, ControlName("PCDef", n));
    }
    for (int n = 2; n <= 3; ++n) {
        PCVis[n] = storedLabel(f, ControlName("PCVis", n));
        PCVis[n]->setVisible(false);
        PCVis[n]->setEnabled(false);
    }
    Giri[0] = button(f, "Giri(0)");
    GiriDef[0] = button(f, "GiriDef(0)");
    Motor[0] = button(f, "Motor(0)");
    MotorDef[0] = button(f, "MotorDef(0)");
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
    for (int n = 0; n < 3; ++n) {
        caption(f, 23 + n);
        ValPmp[n] = NewValueBox(f, ControlName("ValPmp", n));
        PmpDef[n] = storedLabel(f, ControlName("PmpDef", n));
    }
    for (int u = 0; u < 2; ++u) // the units of the two times
        caption(f, 28 + u)->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    caption(f, 26);
    TipoPomp = NewValueList(f, "TipoPomp");
    PmpDef[3] = storedLabel(f, "PmpDef(3)");
    caption(f, 27);
    GiriPa = button(f, "GiriPa");
    GiriPDef = button(f, "GiriPDef");
    connect(GiriPa, &QPushButton::clicked, this, [this] { GiriPa_Click(); });
    connect(GiriPDef, &QPushButton::clicked, this, [this] { GiriPDef_Click(); });
}

void MessaP::buildPlainPage(int page, int firstCaption, const char* running, const char* stored, int first, int count)
{
    QFrame* f = MP1[page];
    for (int n = first; n < first + count; ++n) {
        caption(f, firstCaption + n - first);
        QLineEdit* box = NewValueBox(f, ControlName(running, n));
        QLabel* def = storedLabel(f, ControlName(stored, n));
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
    caption(f, 41);
    TipoAA = NewValueList(f, "TipoAA");
    AutoDef[0] = storedLabel(f, "AutoDef(0)");
    for (int n = 1; n <= 10; ++n) {
        caption(f, 41 + n);
        ValAuto[n] = NewValueBox(f, ControlName("ValAuto", n));
        AutoDef[n] = storedLabel(f, ControlName("AutoDef", n));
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
        const bool running = g % 2 == 0;
        look::SetBackColor(grid, running ? look::White : look::Black);
        look::SetForeColor(grid, running ? look::Black : look::Green);
        grid->hide();
        *targets[g] = grid;
    }
}

// The page's own set-up (its captions come with the layout): lists,
// tooltips, modes, and its records' texts reset.
void MessaP::setUpPage()
{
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
        break;
    case 3:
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
        fill(TipoPomp, {418, 419});
        for (int n = 0; n < 3; ++n)
            ValPmp[n]->setToolTip(vb::FormatInt(p.PumpVars[n].MinValue) + " - " + vb::FormatInt(p.PumpVars[n].MaxValue));
        for (QTableWidget* g : {Giri_TPS, Giri_TPSDef})
            g->setRowCount(6);
        break;
    case 5:
        break;
    case 6:
        for (int n = 0; n < 3; ++n)
            ValFreq[n]->setToolTip(PlainLimits(p.FrequencyVars[n]));
        break;
    case 7:
        for (int n = 0; n < 3; ++n)
            ValStechio[n]->setToolTip(PlainLimits(p.StoichVars[n]));
        break;
    case 8:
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
                QTableWidgetItem* item = GridItem(g, r, c);
                if (r == 0) {
                    item->setFlags(Qt::NoItemFlags);
                    item->setBackground(look::Grey);
                    item->setForeground(look::Black);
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
        look::LockReadOnly(w);
    ApplicaR->setEnabled(false);
}

// ---------------------------------------------------------------- controls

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
    if (const PageRecord* r = RecordOfControl(records_, {control}))
        controls_.Control(control)->setToolTip(LimitTooltip(*r->var));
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
        controls_.SetText(c, text);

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
        QWidget* w = c.isCell() ? nullptr : controls_.Control(c.name);
        if (auto* box = qobject_cast<QComboBox*>(w))
            setListIndex(box, int(shown));
        else if (auto* bar = qobject_cast<QScrollBar*>(w))
            bar->setValue(int(vb::RoundHalfEven(shown))); // its change rewrites ValMin(3)
        else
            controls_.SetText(c, r->var->CurrentText);
    }
    if (!r->readsEeprom) // the stepper reset: the running value is the stored one too
        for (const ControlRef& c : r->stored)
            controls_.SetText(c, r->var->InitialText);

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
    // Each running control shows the number just read: until it is changed,
    // that number goes back unchanged.
    for (PageRecord& r : records_) {
        if (r.running.isEmpty() || r.var->CurrentRaw < 0)
            r.shownRaw.reset();
        else
            r.shownRaw = r.var->CurrentRaw;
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
        controls_.SetText(c, text);
    for (const ControlRef& c : r->stored)
        controls_.SetText(c, text);
    if (PageRecord* shown = RecordOf(r->var)) {
        shown->runningUnknown = false;
        shown->storedUnknown = false;
    }
}

// ---------------------------------------------------------------- doubts

namespace {

// The index of `r` among the page read's replies of its memory, or -1.
int readStepOf(std::vector<PageRecord>& records, const PageRecord& r, bool ram)
{
    for (int n = 0;; ++n) {
        const PageRecord* at = ram ? RamStepRecord(records, n) : EepromStepRecord(records, n);
        if (!at)
            return -1;
        if (at == &r)
            return n;
    }
}

} // namespace

PageRecord* MessaP::RecordOf(const TuneVar* var)
{
    for (PageRecord& r : records_)
        if (r.var == var)
            return &r;
    return nullptr;
}

void MessaP::ShowReadBack(PageRecord& r, char memory, const std::optional<QByteArray>& held)
{
    const bool ram = memory == 'W';
    // The running value is in the RAM (the control mode, which has no RAM
    // copy, in the EEPROM); the stepper reset's RAM value is its stored one
    // too.
    const bool running = ram || r.conversion == Conversion::ControlMode;
    const bool stored = !ram || !r.readsEeprom;
    if (!held) {
        showUnknown(r, running, stored);
        return;
    }
    if (const int step = readStepOf(records_, r, ram); step >= 0) {
        // Shown as the page read shows it, limits and modes with it.
        const QByteArray reply = QByteArray(1, '\x02') + (ram ? 'r' : 'l') + *held + '\x03';
        if (ram)
            ShowRamStep(step, reply);
        else
            ShowEepromStep(step, reply);
    }
    if (running) {
        // The control shows what the ECU runs, and goes back as that number.
        r.shownRaw = r.var->CurrentRaw;
        for (const ControlRef& c : r.running) {
            editor_->Untouched(c);
            QWidget* w = c.isCell() ? nullptr : controls_.Control(c.name);
            if (auto* list = qobject_cast<QComboBox*>(w))
                list->setPlaceholderText(QString());
            if (w && !qobject_cast<QLabel*>(w))
                look::SetBackColor(w, look::White);
        }
    }
    if (running)
        r.runningUnknown = false;
    if (stored)
        r.storedUnknown = false;
}

void MessaP::showUnknown(PageRecord& r, bool running, bool stored)
{
    if (running) {
        // Nothing of it goes back to the ECU until it is known again or the
        // technician gives a value of his own.
        r.runningUnknown = true;
        r.shownRaw.reset();
        for (const ControlRef& c : r.running) {
            editor_->Untouched(c);
            QWidget* w = c.isCell() ? nullptr : controls_.Control(c.name);
            if (auto* list = qobject_cast<QComboBox*>(w)) {
                list->setPlaceholderText(QStringLiteral("?"));
                setListIndex(list, -1);
            } else if (!qobject_cast<QScrollBar*>(w)) { // the bar's box says it
                controls_.SetText(c, UnknownText());
            }
            if (w && !qobject_cast<QLabel*>(w))
                look::SetBackColor(w, look::Red);
        }
    }
    if (stored) {
        r.storedUnknown = true;
        for (const ControlRef& c : r.stored)
            controls_.SetText(c, UnknownText());
    }
}

bool MessaP::showsUnknown(const PageRecord& r) const
{
    // A list shows no entry; a box or a cell "?" (also where a rule of the
    // page copied it).
    const ControlRef& c = r.running.first();
    if (const auto* list = qobject_cast<const QComboBox*>(c.isCell() ? nullptr : controls_.Control(c.name)))
        return r.runningUnknown && list->currentIndex() < 0;
    return IsUnknownText(controls_.Text(c));
}

void MessaP::typedOver(const ControlRef& control)
{
    // A value the technician types or chooses over an unknown one is his.
    if (PageRecord* r = RecordOfControl(records_, control); r && r->running.contains(control))
        r->runningUnknown = false;
}

bool MessaP::storedValueUnknown() const
{
    return std::any_of(records_.begin(), records_.end(), [](const PageRecord& r) { return r.storedUnknown; });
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
    look::SetBackColor(LabTxt[2 * page_ + redIndex], look::Red);
    look::SetBackColor(LabTxt[2 * page_ + 1 - redIndex], look::White);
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
        editor_->MarkEdited({box->objectName()});
}

bool MessaP::CheckCurrentPage()
{
    SayText(QString());
    const CheckResult result =
        CheckPage(page_, S.EcuParams, S.EcuVariant, [this](const ControlRef& c) { return controls_.Value(c); });
    if (result.ok())
        return true;
    std::vector<ControlRef> at;
    for (const CheckFault& fault : result.faults)
        at.push_back(fault.control);
    // A hidden field: the message alone.
    editor_->ShowFault(result.textId, at, [this, &result](const ControlRef& c) {
        for (const CheckFault& fault : result.faults) {
            if (!(fault.control == c))
                continue;
            if (fault.where == CheckFault::Where::TableField)
                SoglieLam_Click();
            else if (fault.where == CheckFault::Where::GridCell && page_ == 4)
                GiriPa_Click();
            else if (fault.where == CheckFault::Where::GridCell)
                controls_.Grid(c.name) == Giri_TPS ? Giri_Click(0) : Motor_Click(0);
            return;
        }
    });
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
    // A value the page shows as unknown is never written back.
    std::vector<ControlRef> unknown;
    if (fromStored) {
        rq.fullLoadLambda = ValueOf(S.EcuParams.FullLoadVars[1].InitialText) == 0;
        rq.raw = [&unknown](const PageRecord& r) {
            if (r.storedUnknown)
                unknown.push_back(r.stored.first());
            return StoredRaw(r);
        };
    } else {
        rq.fullLoadLambda = PCFunz->currentIndex() == 0;
        // An untouched control goes back as the number behind it; its value
        // is read all the same, so that a record bound to no control fails
        // before anything is sent.
        rq.raw = [this, &unknown](const PageRecord& r) {
            if (showsUnknown(r))
                unknown.push_back(r.running.first());
            return RunningRaw(r, controls_.Value(r.running.first()));
        };
    }
    std::vector<WriteStep> plan = WritePlan(records_, rq);
    if (!unknown.empty()) {
        Beep();
        editor_->ShowFault(kUnknownValueText, unknown, {});
        return false;
    }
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
        const ControlRef box[] = {{QStringLiteral("ValLam(4)")}};
        editor_->ShowFault(451, box, {});
        return;
    }
    SayText(QString());
    look::SetBackColor(LabTxt[0], look::Red);
    look::SetBackColor(LabTxt[1], look::White);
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
    look::SetBackColor(ValLam[4], look::White);
    ValLam[4]->setText(resetText_);
    LamDef[4]->setText(reset.InitialText);
    LamDef[5]->setText(reset.CurrentText);
    if (PageRecord* r = RecordOf(&reset)) {
        r->runningUnknown = false;
        r->storedUnknown = false;
    }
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
    QWidget* w = c.isCell() ? nullptr : controls_.Control(c.name);
    const int32_t held = HeldValue(step.raw, v.ByteCount);
    if (fromStored) {
        // The RAM holds the stored value again; the box keeps its text, and
        // what it shows still stands for the number it came from (a box
        // that showed the value as unknown shows it now).
        v.CurrentText = v.InitialText;
        if (r.runningUnknown) {
            for (const ControlRef& shown : r.running) {
                QWidget* control = shown.isCell() ? nullptr : controls_.Control(shown.name);
                if (auto* list = qobject_cast<QComboBox*>(control))
                    setListIndex(list, int(ValueOf(v.CurrentText)));
                else if (!qobject_cast<QScrollBar*>(control))
                    controls_.SetText(shown, v.CurrentText);
            }
            r.shownRaw = held;
        }
    } else {
        auto* list = qobject_cast<QComboBox*>(w);
        v.CurrentText = list ? ValueText(list->currentIndex()) : vb::FixedLength(controls_.Text(c), 8);
        r.shownRaw = held; // the control now shows what was written
        for (const ControlRef& shown : r.running)
            editor_->Untouched(shown);
    }
    v.CurrentRaw = held;
    r.runningUnknown = false;
    // Grid cells keep their colours; so do the full-load mode lists when the
    // stored values go back.
    const bool mode = &v == &S.EcuParams.FullLoadVars[0] || &v == &S.EcuParams.FullLoadVars[1];
    if (w && !(fromStored && mode))
        look::SetBackColor(w, look::White);
    runningLimits(r);
}

void MessaP::markStored(WriteStep& step)
{
    PageRecord& r = *step.record;
    TuneVar& v = *r.var;
    auto& p = S.EcuParams;
    const int32_t held = HeldValue(step.raw, v.ByteCount);
    const ControlRef& c = r.running.first();
    QWidget* w = c.isCell() ? nullptr : controls_.Control(c.name);
    auto* list = qobject_cast<QComboBox*>(w);
    auto show = [](QWidget* x, bool on) {
        x->setEnabled(on);
        x->setVisible(on);
    };

    r.storedUnknown = false;
    if (&v == &p.LambdaVars[5]) { // the control mode: EEPROM only
        r.runningUnknown = false;
        LamDef[6]->setText(ScelgoMAP->currentText());
        AlignByValue(LamDef[6]);
        v.CurrentText = ValueText(ScelgoMAP->currentIndex());
        v.InitialText = v.CurrentText;
        v.CurrentRaw = held;
        v.InitialRaw = held;
        r.shownRaw = held;
        editor_->Untouched(c);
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
        v.CurrentText = vb::FixedLength(controls_.Text(c), 8);
        v.CurrentRaw = held;
    }
    // The stored column shows what was stored: a label the box's text or
    // the list's entry, a cell of a stored map the record's value.
    for (const ControlRef& s : r.stored)
        controls_.SetText(s, s.isCell() ? v.CurrentText : list ? list->currentText() : controls_.Text(c));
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
        AddToQueue(s.frame);
        plan_.push_back(std::move(s));
    }
}

void MessaP::WriteSequenceEnded(int code)
{
    EndOperation(true);
    WriteEndsAsDone(code);
}

bool MessaP::PendingWriteCovers(const TuneVar* var) const
{
    // (The stepper reset's acknowledgement shows the value it wrote, over
    // whatever a read-back showed meanwhile: it takes nothing from a control.)
    const int code = S.PendingCommand;
    if (!OwnOperationPending() || code == PendTuneLoad || code == PendTuneRefresh || code == PendTuneStepperReset)
        return false;
    return std::any_of(plan_.begin(), plan_.end(),
                       [var](const WriteStep& s) { return s.record && s.record->var == var; });
}

void MessaP::WriteEndsAsDone(int code)
{
    if (code == PendTuneRestore) { // the stored values run again: leave
        UnloadWindow(this);
        return;
    }
    setEnabled(true);
    // The stepper reset's refresh shows the position it sets.
    if (code == PendTuneStepperReset || RefreshAfterWrite(page_, SelfAdapting()))
        LeggoTPS->start();
}

void MessaP::Esci_Click()
{
    CommitFocusedBox();
    if (S.PendingCommand != PendIdle)
        return;
    // Nothing can have been written; or a stored value is not known, and
    // the stored values cannot be put back.
    if (ReadOnly() || !readComplete_ || storedValueUnknown()) {
        LeggoTPS->stop();
        UnloadWindow(this);
        return;
    }
    HideGrids();
    B_Lam->hide();
    B_LamDef->hide();
    LeggoTPS->stop();
    const bool differs = PageDiffers(records_, page_, S.EcuVariant, SelfAdapting(),
                                     [this](const ControlRef& c) { return controls_.Value(c); });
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
                look::LockReadOnly(w);
        for (auto* arr : {&T_LamInf, &T_LamSup})
            for (QLineEdit* w : *arr)
                look::LockReadOnly(w);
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
    GridItem(grid, 0, 0)->setText(head0);
    GridItem(grid, 0, 1)->setText(head1);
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
        look::SetBackColor(grid, look::Black);
        look::SetForeColor(grid, look::Green);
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

void MessaP::bindEditing()
{
    EditHooks hooks;
    hooks.record = [this](const ControlRef& c) -> EditRecord {
        const PageRecord* r = RecordOfControl(records_, c);
        if (!r)
            return {}; // a box of no record of the page: formatted, never marked
        return {&r->var->Format, &r->var->CurrentText};
    };
    hooks.entered = [this](const ControlRef& c) {
        // What the control stands under closes.
        const QString array = c.name.section(u'(', 0, 0);
        if (array == u"ValLam" && !look::IsLocked(controls_.Control(c.name))) {
            B_Lam->hide();
            B_LamDef->hide();
        } else if (array == u"ValPC" || c.name == u"PCConf" || c.name == u"PCFunz") {
            HideGrids();
        } else if (array == u"ValPmp" || c.name == u"TipoPomp") {
            for (QTableWidget* g : {Giri_TPS, Giri_TPSDef}) {
                g->setVisible(false);
                g->setEnabled(false);
            }
        }
    };
    hooks.left = [this](const ControlRef& c) {
        if (c.isCell())
            cellLeft(c);
        else
            fieldLeft(c.name);
        // Left without a value of the technician's: still unknown.
        if (const PageRecord* r = RecordOfControl(records_, c); r && r->runningUnknown && r->running.contains(c))
            controls_.SetText(c, UnknownText());
    };
    hooks.edited = [this](const ControlRef& c) {
        // The control no longer shows the number it came from (nor a value
        // not known).
        if (PageRecord* r = RecordOfControl(records_, c))
            r->shownRaw.reset();
        typedOver(c);
    };
    hooks.typedInCell = [this](const ControlRef& c) {
        typedOver(c);
        mirrorRpm(controls_.Grid(c.name), c.row);
    };
    editor_ = new PageEditor(this, kEditRows, std::move(hooks));
    for (QLineEdit* box : findChildren<QLineEdit*>())
        connect(box, &QLineEdit::textEdited, this, [this, box] { typedOver({box->objectName()}); });
    for (QComboBox* list : findChildren<QComboBox*>())
        connect(list, &QComboBox::activated, this, [this, list] { typedOver({list->objectName()}); });
    editor_->SetCellsLocked(ReadOnly());
}

bool MessaP::eventFilter(QObject* watched, QEvent* event)
{
    // The apply, store and exit buttons and the full-load map buttons close
    // the map grids when they get the focus.
    if (event->type() == QEvent::FocusIn && qobject_cast<QPushButton*>(watched)
        && focusReasonCounts(static_cast<QFocusEvent*>(event)))
        HideGrids();
    return TavoDialog::eventFilter(watched, event);
}

void MessaP::CommitFocusedBox()
{
    editor_->Commit();
}

void MessaP::fieldLeft(const QString& name)
{
    const double v = ValueOf(controls_.Text({name}));
    const QString partner = ApplyCoupledLimit(S.EcuParams, name, v);
    if (!partner.isEmpty())
        if (const PageRecord* pr = RecordOfControl(records_, {partner}))
            controls_.Control(partner)->setToolTip(LimitTooltip(*pr->var));
    if (name == u"ValMin(3)") {
        // The idle frequency is a position of the bar: kept within its range.
        const double clamped = std::clamp(v, double(BarraMin->minimum()), double(BarraMin->maximum()));
        ValMin[3]->setText(ValueText(clamped));
        BarraMin->setValue(int(vb::RoundHalfEven(clamped)));
    }
}

void MessaP::mirrorRpm(QTableWidget* grid, int row)
{
    // The two full-load maps share their RPM column.
    QTableWidget* other = grid == Giri_TPS ? Giri_STEP : Giri_TPS;
    if (row < other->rowCount())
        GridItem(other, row, 0)->setText(GridItem(grid, row, 0)->text());
}

void MessaP::cellLeft(const ControlRef& cell)
{
    QTableWidget* grid = controls_.Grid(cell.name);
    QTableWidgetItem* item = GridItem(grid, cell.row, cell.column);
    if (page_ == 4 && grid == Giri_TPS && cell.column == 0)
        item->setText(ValueText(RoundPumpRpm(ValueOf(item->text())))); // the ECU keeps RPM / 256
    else if (page_ == 3 && cell.column == 0)
        mirrorRpm(grid, cell.row);
}
