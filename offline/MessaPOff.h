// The offline editor: the technician picks an archived vehicle, sees its
// card, opens its archived EEPROM image and finds it decoded onto eighteen
// tabs (nine tuning pages, six settings pages, the first-acquisition and
// manual-setting results and the ECU identification). The window never
// talks to the ECU: it works on the EEPROM archive and its image files.
//
// Two states: vehicle choice (card, list, Seleziona) and image editing
// (tabs, Rinomina, Stampa, and Salva in the ZED and OEM editions). A
// successful selection enters the second; the list taking the focus returns
// to the first, keeping the tabs as they are.
//
// What each control holds once an image is decoded (DecodeOfflineImage):
// value boxes hold the value right-aligned in 8 characters ("#0"), a
// tooltip "min - max" with the limits of their record in S.OfflineParams,
// and are white/black/unlocked when OfflineEditAllowed(ImageClass), else
// black/green/locked (look::PaintEditable, core/Look.h). Combo boxes
// hold a list index (-1: the byte was no entry) and take the same look.
//
//   tab 0  ValLam(0..4)       LambdaVars[0..4] (lean, rich, doubling steps,
//                             steps per check, stepper reset = the byte at
//                             the address byte 64 holds)
//          ScelgoMAP          LambdaVars[5]: 1 map ("Configuration"), 0
//                             "Standard"; shown only for class 1 and 2
//          LabTPS(0..4)       TpsAxisVars[0..4]; ends 0 and 4 always locked
//          LabRPM(1..4)       RpmAxisVars[0..3]; LabRPM(0) is "0"; 4 locked
//          T_LamInf(0..15)    LeanCellVars, tooltip "Lean =  min - max"
//          T_LamSup(0..15)    RichCellVars, tooltip "Rich =  min - max"
//                             (class 0 leaves mode, axes and cells as an
//                             earlier image left them, and lays the tab out
//                             for the two thresholds)
//   tab 1  StepCut            CutOffVars[0] (index, -1 outside 0..3)
//          ValCut(1..5)       CutOffVars[1..5]; CutVis(4), CutVis(5) the
//                             texts of ValCut(4), ValCut(5)
//   tab 2  ValMin(0..4)       IdleVars[0..4]; ValMin(3) and IdleVars[3]'s
//                             texts hold BarraMin's position 1..10
//          BarraMin           that position (enabled when editable)
//   tab 3  PCConf, PCFunz     FullLoadVars[0], [1] (index, -1 outside 0..1)
//          ValPC(2..5)        FullLoadVars[2..5]; PCVis(2), PCVis(3) the
//                             texts of ValPC(2), ValPC(3)
//          Giri_TPS           rows 1..8: column 0 RPM FullLoadMapVars[r-1][0],
//                             column 1 T.P.S. FullLoadMapVars[r-1][1]
//          Giri_STEP          rows 1..8: column 0 the same RPM, column 1
//                             STEP FullLoadMapVars[r-1][2]
//                             (row 0 of every grid is its header; cells are
//                             QTableWidgetItems: item(row, column)->text())
//   tab 4  ValPmp(0..2)       PumpVars[0..2] (raw, raw x 16/100, raw x 0.83/100)
//          TipoPomp           PumpVars[3] (0 or 1)
//          Pomp               rows 1..5: column 0 RPM (stored byte x 256)
//                             PumpMapVars[r-1][0], column 1 steps [r-1][1]
//   tab 5  ValFG(0..1)        OverRevVars[0..1]
//   tab 6  ValFreq(0..2)      FrequencyVars[0..2]
//   tab 7  ValStechio(0..2)   StoichVars[0..2]
//   tab 8  TipoAA             SelfAdaptVars[0] (0, 1, 2 for 0/other, 170, 255)
//          ValAuto(1..10)     SelfAdaptVars[1..10]
//   tab 9  ValCom(0..4)       SwitchoverVars[0..4] (ValCom(2) = stored / 120)
//   tab 10 TipoTPS            TpsSetVars[0] (0 or 1)
//          Adatta             TpsSetVars[1] - 48 (the record holds 48..50)
//   tab 11 ConfR              LambdaEmuVars[0] (0 or 1)
//          ValEMU(1)          LambdaEmuVars[1]; with LabMP(45) shown for ConfR 0
//   tab 12 ValSerb(0..6)      TankVars[0..6] (tooltips name the neighbours)
//   tab 13 ValRCO(0)          CutOffReentryVars[0]
//   tab 14 ValInibiz(0..1)    FullLoadInhibitVars[0..1]
//   tab 15 TPSTar(0..2), GiriTar(0), LambdaTar(0..3), MotorinoTar(0): the
//          first-acquisition values as text (labels)
//   tab 16 DatiTar(0..6): the manual-setting values as text (labels); on
//          both tabs the bytes that other tabs edit show as the save would
//          write them
//   tab 17 InfCentra(0..4): serial number, lot, product code, ECU
//          information, testing section; InfCentra(5) and LabId(10) the
//          plate, shown for class 1 only; DatiCentr(0..4) the identification
//          code (make, model, vehicle type, EEPROM version, sensor type) for
//          every image of class 1 or 2, in every edition; BoxC shown only in
//          the ZED edition for class 1 and 2
//
// The pop-ups B_Lam, Giri_TPS, Giri_STEP and Pomp are hidden after every
// decoding and shown by SoglieLam, Giri(0), Motor(0) and GiriP.
//
// Focus handlers (GotFocus, LostFocus, LeaveCell on focus loss) run only
// when the focus moves between this window's own controls, never when a
// message box or a drop-down list takes it or gives it back.
//
// Editing (the value boxes, lists and map grids of tabs 0 to 14) follows
// the parameter pages' engine (core/PageEditor.h): a box reached by Tab,
// Enter or a click shows its value selected for typing over; digits,
// Backspace and Space (which empties the box) are the only keys a box
// takes; Enter moves on along its tab. Leaving a box writes its value "#0"
// right-aligned in 8 and paints it red when it differs from its record's
// CurrentText; some boxes then move a neighbour's limit, show their value
// in a second place (the labels over the self-adapting thresholds, the
// threshold map's end breakpoints, the idle control frequency on both of
// its tabs) or keep the tank levels in order. Nothing is refused while
// typing: the page checks refuse wrong values when the image is saved
// (offline/OfflineChecks.h), and the save writes only what the technician
// edited (offline/OfflineSave.h). Salva, Rinomina, Stampa (and F5, F8)
// first finish the leaving of the box that has the focus, as a click on
// them does.
#pragma once
#include "archive/CardFiles.h"
#include "core/Dialog.h"
#include "core/PageEditor.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <array>
#include <functional>
#include <optional>
#include <span>

namespace offline {
struct OfflineEncoding;
}

class QComboBox;
class QFrame;
class QGroupBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QScrollBar;
class TabRows;
class QTableWidget;
class QWidget;
struct OfflineDecoding;
namespace offline {
struct OfflineStop;
}

class MessaPOff : public TavoDialog {
    Q_OBJECT
public:
    static constexpr char Name[] = "MessaPOff";

    // The window's load: captions, combo entries and grid headers for the
    // language, edition gates, the vehicle list filled.
    explicit MessaPOff(QWidget* parent = nullptr);
    ~MessaPOff() override;

    // ---- what the window binds by object name
    // The layout of tab `tab` (0..17): every control of its page, in twips,
    // with its caption id.
    static std::span<const LayoutRow> TabLayout(int tab);
    // Every other control the window names: its own controls and the
    // vehicle card (both editions' places), and every control it edits with
    // where Enter goes from it.
    static QList<ControlRef> ControlRefs();

    // ---- form variables shared with the save, the save-as and the printout
    QString ImagePath;     // full path of the image being edited (also in LabF)
    QByteArray ImageText;  // its 1024 hex digits
    int ImageClass = 0;    // 0 AFTM, 1 S_OEM, 2 OEM
    int ImageLight = 0;    // 1: light family

    // The card's ECU type code (TIPOEE as stored; Null when missing).
    QVariant CardTipoee;
    // The vehicle's card and image file as the editor opened them (or as it
    // last saved them): the save writes the file only while both still
    // stand so; a card or image stored over the vehicle meanwhile is not
    // written over.
    LoadedCard Opened;
    // The text of the tank level that last took the focus, before trimming.
    QString TankTextBefore;

    // ---- vehicle choice
    QListWidget* ElencoEsi = nullptr; // "MAKE model" entries
    QListWidget* NomeEsi = nullptr;   // hidden: FILE of the entry at the same index
    QGroupBox* Scheda = nullptr;      // the vehicle card
    std::array<QLabel*, 9> Inf_Scheda{};
    std::array<QLabel*, 9> LabScheda{};
    QLabel* T_E = nullptr;            // ECU type name of the card's TIPOEE
    QLabel* LabF = nullptr;           // ImagePath

    // ---- buttons
    QPushButton* Rinomina = nullptr;  // save under another vehicle
    QPushButton* Seleziona = nullptr; // open the selected vehicle's image (F1)
    QPushButton* Salva = nullptr;     // save the edited image (F5)
    QPushButton* Stampa = nullptr;    // print the tuning sheet (F8)
    QPushButton* Esci = nullptr;      // close (Esc)

    // ---- tabs
    TabRows* Cartelle = nullptr;
    std::array<QWidget*, 18> Pages{}; // the page of tab i
    std::array<QLabel*, 73> LabMP{};  // captions and units of tabs 0..14

    // tab 0
    std::array<QLineEdit*, 5> ValLam{};
    QComboBox* ScelgoMAP = nullptr;
    QPushButton* SoglieLam = nullptr;
    QGroupBox* BoxR = nullptr;
    QFrame* B_Lam = nullptr;
    std::array<QLineEdit*, 5> LabTPS{};
    std::array<QLineEdit*, 5> LabRPM{};
    std::array<QLineEdit*, 16> T_LamInf{};
    std::array<QLineEdit*, 16> T_LamSup{};
    std::array<QLabel*, 4> LabLa{}; // 2 " REVS ", 3 " T.P.S. "
    // tab 1
    QComboBox* StepCut = nullptr;
    std::array<QLineEdit*, 6> ValCut{}; // 1..5
    std::array<QLabel*, 6> CutVis{};    // 4, 5
    // tab 2
    std::array<QLineEdit*, 5> ValMin{};
    QScrollBar* BarraMin = nullptr;
    // tab 3
    QComboBox* PCConf = nullptr;
    QComboBox* PCFunz = nullptr;
    std::array<QLineEdit*, 6> ValPC{}; // 2..5
    std::array<QLabel*, 4> PCVis{};    // 2, 3
    std::array<QPushButton*, 1> Giri{};
    std::array<QPushButton*, 1> Motor{};
    QTableWidget* Giri_TPS = nullptr;
    QTableWidget* Giri_STEP = nullptr;
    // tab 4
    std::array<QLineEdit*, 3> ValPmp{};
    QComboBox* TipoPomp = nullptr;
    QPushButton* GiriP = nullptr;
    QTableWidget* Pomp = nullptr;
    // tabs 5..8
    std::array<QLineEdit*, 2> ValFG{};
    std::array<QLineEdit*, 3> ValFreq{};
    std::array<QLineEdit*, 3> ValStechio{};
    QComboBox* TipoAA = nullptr;
    std::array<QLineEdit*, 11> ValAuto{}; // 1..10
    // tabs 9..14
    std::array<QLineEdit*, 5> ValCom{};
    QComboBox* TipoTPS = nullptr;
    QComboBox* Adatta = nullptr;
    QComboBox* ConfR = nullptr;
    std::array<QLineEdit*, 2> ValEMU{}; // 1
    std::array<QLineEdit*, 7> ValSerb{};
    std::array<QLineEdit*, 1> ValRCO{};
    std::array<QLineEdit*, 2> ValInibiz{};
    // tab 15
    std::array<QGroupBox*, 4> BoxTar{};
    std::array<QLabel*, 9> LabTarati{};
    std::array<QLabel*, 3> TPSTar{};
    std::array<QLabel*, 1> GiriTar{};
    std::array<QLabel*, 4> LambdaTar{};
    std::array<QLabel*, 1> MotorinoTar{};
    // tab 16
    QGroupBox* BoxTa = nullptr;
    std::array<QLabel*, 6> LabTaratiM{};
    std::array<QLabel*, 7> DatiTar{};
    // tab 17
    std::array<QLabel*, 11> LabId{};
    std::array<QLabel*, 6> InfCentra{};
    QGroupBox* BoxC = nullptr;
    std::array<QLineEdit*, 5> DatiCentr{};

    // ---- the two states
    void ShowVehicleChoice();
    void ShowImageEditing();

    // ---- list and selection
    void FillVehicleList();
    void ElencoEsi_Click();
    void ElencoEsi_GotFocus();
    void Seleziona_Click();
    // Decode an image onto the tabs; sets ImageClass and ImageLight.
    void DecodeOfflineImage(const QByteArray& imageText);

    void Esci_Click();
    void Esci_GotFocus();
    // Print the tuning sheet (F8); it lives with the printout, offline/print.
    void Stampa_Click();
    // The tab `left` was left.
    void Cartelle_Click(int left);

    // ---- mode switches and combo boxes
    void ScelgoMAP_Click();
    void SoglieLam_Click();
    void Adatta_Click();
    // Shows the T.P.S. thresholds of the cut-off and full-load tabs as
    // boxes or, for a self-adapting T.P.S. (entry 1 or 2), as labels.
    void VisAutoAA(int autoAA);
    void ConfR_Click();
    void PCConf_Click();
    void PCFunz_Click();
    // ---- map grids
    void Giri_Click(int index);
    void Motor_Click(int index);
    void GiriP_Click();
    // True when no key may change a grid's cells.
    bool GridsReadOnly() const;

    // ---- scroll bar of the idle control frequency
    void BarraMin_Change();

    // The leave rules of the control that has the focus, run now (it keeps
    // the focus, entered afresh).
    void CommitFocusedBox();

    // ---- saving
    // What the tabs show now, as the checks and the save read it.
    OfflineDecoding ControlValues() const;
    // Save the edited image over the archived file (F5).
    void Salva_Click();
    // Save it as a new vehicle of the archive (dialog AltroF1).
    void Rinomina_Click();

private:
    void buildWindow();
    void buildCard();
    void buildTabs();
    void buildLambdaTab();
    void buildCutOffTab();
    void buildIdleTab();
    void buildFullLoadTab();
    void buildPumpingTab();
    void buildSimpleTabs();
    void buildSettingsTabs();
    void buildCalibrationTabs();
    void applyEditionGates();
    void wireHandlers();
    void onFocusChanged(QWidget* old, QWidget* now);
    void setThresholdLayout(bool map);
    void applyDecoding(const OfflineDecoding& d);
    void showGrid(QTableWidget* grid);
    void hideGrid(QTableWidget* grid);
    void copyRpm(QTableWidget* from, int row);
    QTableWidget* makeGrid(QWidget* page, int rows, int headerRight, int headerLeft = 407);

    // What a control of the window (or one inside it) does when the focus
    // comes to it from another control of the window.
    QHash<QWidget*, std::function<void()>> gotFocus_;
    int currentTab_ = 17;

    // ---- editing (MessaPOffEdit.cpp)
    const std::function<void()>* gotFocusOf(QWidget* w) const;
    // Every control the window edits, with where Enter goes from it.
    static QList<ControlRef> editedRefs();
    void wireEditing();
    EditRecord recordOf(const ControlRef& c) const;
    void entered(const ControlRef& c);
    void boxRules(QLineEdit* box, const EditRow& row);
    void cellLeft(const ControlRef& cell);
    void tankRules(QLineEdit* box, int index);
    void mirrorIdleToFrequency();
    void mirrorFrequencyToIdle();
    void showLabelsAsSaved();
    bool checkResult(const std::optional<offline::OfflineStop>& stop);
    void applyStop(const offline::OfflineStop& stop);
    bool runPageChecks();
    // The good save's message, the focus given back to the editor after it.
    void tellSaved();
    void giveFocusBack(const QPointer<QWidget>& before);
    // The save of the edited image; false when it stopped with a message.
    bool saveImage();
    // Told when the vehicle changed since it was opened: nothing saved.
    void changedSinceOpened(bool cardChanged);
    void paintSavedWhite();
    // What a stored save leaves: the image and its records as written, the
    // edits cleared and painted white, the notice.
    void takeSaved(const offline::OfflineEncoding& encoding);
    // Whether the technician edited a control since the decoding or the
    // last save.
    std::function<bool(const ControlRef&)> edited() const;
    PageEditor* editor_ = nullptr;
    bool decoding_ = false;  // the decoder fills the controls
    bool mirroring_ = false; // one box of a pair is being written from the other
};

// The main window's opener: the editor, modal, with `caption` as its title.
void OpenOfflineEditor(const QString& caption);
