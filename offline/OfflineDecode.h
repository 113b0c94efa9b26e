// Decoding an archived EEPROM image for the offline editor, without a
// window: what kind of ECU the image belongs to, the records of the offline
// parameter set (values, limits) and what every control of the editor's
// tabs shows. The editor window (MessaPOff) applies the result; the
// printout and the save read the same records.
//
// The offline editor reads some cells differently from the connected-ECU
// decoder, which it builds on:
// - fuel overlap time shown in tenths of a second (stored value / 120);
// - stepper reset: byte 64 holds the address of the value, not the value;
// - list values (control mode, cut-off step position, full-load modes,
//   pumping type, relay, T.P.S. type and self-adapting T.P.S.) become list
//   indexes, with fixed answers for bytes outside the list;
// - the idle control frequency shown on a 1..10 scale (the position the
//   scroll bar takes);
// - pumping times scaled (x 16 / 100 and x 0.83 / 100);
// - limits taken from the neighbouring parameter of the same page.
// It never touches the connected ECU's state (its records, its kind, the
// live display's switchover threshold).
#pragma once
#include "core/ParamPage.h"

#include <QByteArray>
#include <QString>
#include <array>
#include <vector>

struct ParamSet;

// What one text box shows: its value text (right-aligned in 8 characters)
// and its tooltip (the limits).
struct OfflineBox {
    QString Text;
    QString ToolTip;
};

// One pop-up grid's data cells: [row][column], row 0 (the header) unused.
template <int Rows> using OfflineGridCells = std::array<std::array<QString, 2>, Rows>;

// The decoded image: image kind and the contents of the editor's controls,
// by control name and index (arrays are indexed as the controls are;
// indexes the window does not have stay empty).
struct OfflineDecoding {
    int ImageClass = 0;       // 0 AFTM, 1 S_OEM, 2 OEM (as EcuVariant)
    int ImageLight = 0;       // 1: light ECU family
    bool EditAllowed = false; // OfflineEditAllowed(ImageClass)

    // Tab 9, changing over.
    std::array<OfflineBox, 5> ValCom;

    // Tab 0, lambda. The control mode, both axes and the 32 map cells exist
    // only in images with an identification (HasMap); an image without one
    // leaves whatever an earlier image put there.
    std::array<OfflineBox, 5> ValLam;
    bool HasMap = false;
    int ScelgoMAP = -1;                  // 1 "Configuration" (map), 0 "Standard"
    std::array<OfflineBox, 5> LabTPS;    // T.P.S. breakpoints
    std::array<OfflineBox, 5> LabRPM;    // [0] is the fixed origin "0": not decoded
    std::array<OfflineBox, 16> T_LamInf; // lean threshold of map cell i
    std::array<OfflineBox, 16> T_LamSup; // rich threshold of map cell i

    // Tab 1, cut-off.
    int StepCut = -1;
    std::array<OfflineBox, 6> ValCut; // 1..5

    // Tab 2, idle speed.
    std::array<OfflineBox, 5> ValMin;
    int BarraMin = 1;

    // Tab 3, full load.
    int PCConf = -1;
    int PCFunz = -1;
    std::array<OfflineBox, 6> ValPC; // 2..5
    OfflineGridCells<9> Giri_TPS;    // rows 1..8: RPM, T.P.S.
    OfflineGridCells<9> Giri_STEP;   // rows 1..8: RPM, STEP

    // Tab 4, pumping.
    std::array<OfflineBox, 3> ValPmp;
    int TipoPomp = 0;
    OfflineGridCells<6> Pomp; // rows 1..5: RPM, steps

    // Tabs 5 to 8.
    std::array<OfflineBox, 2> ValFG;
    std::array<OfflineBox, 3> ValFreq;
    std::array<OfflineBox, 3> ValStechio;
    int TipoAA = 0;
    std::array<OfflineBox, 11> ValAuto; // 1..10

    // Settings tabs 10 to 14.
    int TipoTPS = 0;
    int Adatta = 1;
    int ConfR = 0;
    std::array<OfflineBox, 2> ValEMU; // 1
    std::array<OfflineBox, 7> ValSerb;
    std::array<OfflineBox, 1> ValRCO;
    std::array<OfflineBox, 2> ValInibiz;

    // Tab 15, first acquisition.
    std::array<QString, 3> TPSTar;
    std::array<QString, 1> GiriTar;
    std::array<QString, 4> LambdaTar;
    std::array<QString, 1> MotorinoTar;
    // Tab 16, manual setting.
    std::array<QString, 7> DatiTar;
    // Tab 17, ECU identification. InfCentra(5) (the plate) is decoded and
    // shown only for an S_OEM image; the identification code boxes are
    // filled for every image with an identification, and their frame is
    // shown only in the ZED edition.
    std::array<QString, 6> InfCentra;
    bool PlateShown = false;
    bool IdCodeDecoded = false;
    std::array<QString, 5> DatiCentr;
    bool BoxCShown = false;
};

// Decode `imageText` (two hex digits a byte, no line ends; a shorter text
// reads 0 past its end) into `params` and the controls' contents. The
// records' address map is built afresh; texts and limits of every record are
// written, except the control mode, axes and map cells for an image without
// identification, which keep what they held.
OfflineDecoding DecodeOfflineImageText(const QByteArray& imageText, ParamSet& params);

// The value text of the offline editor: the tuning window's value text
// ("#0", right-aligned in 8 characters), so both editors show a value alike.
QString OfflineValueText(double value);

// The labels of the first-acquisition and manual-setting tabs of an image
// (TPSTar, GiriTar, LambdaTar, MotorinoTar and DatiTar; nothing else of the
// result is filled): the manual setting's reserve and full levels (bytes
// 113, 118), changing-over threshold (58-59), relay (2), overlap time in
// tenths (6-7), T.P.S. kind (16) and direction (17); the first
// acquisition's stepper (4), where the stepper reset is written when image
// byte 64 points there, among others.
OfflineDecoding CalibrationTexts(const QByteArray& imageText);

// A record's limits as a tooltip: "min - max", both "#0".
QString LimitsToolTip(double minValue, double maxValue);

// ---- the decoding by control name
//
// Every member of an OfflineDecoding that a control of the editor shows,
// by that control's name: value boxes ("ValCut(2)"), lists and the idle
// frequency bar ("StepCut", "BarraMin"), grid cells ({"Giri_TPS", row,
// column}, rows from 1) and the calibration and identification labels
// ("TPSTar(0)"). Only the indexes the editor has a control for are listed
// (no "ValCut(0)"); "LabRPM(0)", the RPM axis's fixed origin, is no decoded
// box: its value reads 0.

// One member and the control that shows it.
template <class T> struct OfflineField {
    ControlRef Control;
    T& Value;
};

// Every value box (with its limits tooltip), in the tabs' order.
std::vector<OfflineField<const OfflineBox>> OfflineBoxes(const OfflineDecoding& d);
std::vector<OfflineField<OfflineBox>> OfflineBoxes(OfflineDecoding& d);
// Every list's index and the bar's position.
std::vector<OfflineField<const int>> OfflineLists(const OfflineDecoding& d);
std::vector<OfflineField<int>> OfflineLists(OfflineDecoding& d);
// Every data cell of the three grids.
std::vector<OfflineField<const QString>> OfflineCells(const OfflineDecoding& d);
std::vector<OfflineField<QString>> OfflineCells(OfflineDecoding& d);
// Every label of the acquisition, manual-setting and identification tabs.
std::vector<OfflineField<const QString>> OfflineLabels(const OfflineDecoding& d);
std::vector<OfflineField<QString>> OfflineLabels(OfflineDecoding& d);
// The fields refer into the decoding: it must outlive them.
void OfflineBoxes(OfflineDecoding&&) = delete;
void OfflineLists(OfflineDecoding&&) = delete;
void OfflineCells(OfflineDecoding&&) = delete;
void OfflineLabels(OfflineDecoding&&) = delete;

// The value the control `ref` shows as the page checks read it: a list's
// index (the bar's position), any other control's leading number (blanks
// ignored, an empty text 0). A name (or cell) no control of the editor has
// throws UnknownControl.
double OfflineValue(const OfflineDecoding& d, const ControlRef& ref);
