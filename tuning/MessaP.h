// The tuning window: one page of the connected ECU's control parameters
// (S.TuningPage, 0..8, fixed while the window is open), each parameter with
// its running value (RAM; column "Modification value", edited here) beside
// its stored value (EEPROM; column "Initial value").
//
// Opening builds the page and reads it (code 81, window disabled until the
// last reply); the page model (tuning/TuningModel.h) says which record goes
// to which control. After the read the page is usable and, on pages 0, 1 and
// 3 as their modes require, LeggoTPS re-reads every 3 seconds the values the
// ECU changes by itself (code 121, window left enabled).
//
// Read-only (an OEM ECU or the LUMA edition): fields, lists and maps black
// with green text and locked, the apply, store and reset buttons disabled.
//
// Writing (tuning/TuningWrites.h builds the frames, tuning/TuningChecks.h
// checks the page first):
//   F1 Applica(0) checks the page and puts the running column into the RAM
//      (code 100); F2 Applica(1) puts the stored values back into the RAM
//      (101); F5 InMemor checks and writes each value into the RAM and then
//      the EEPROM (110); F8 ApplicaR tries a new stepper reset in the RAM
//      (103, page 0). Each good acknowledgement marks its record: the running
//      control white and CurrentText (RAM), the stored control and
//      InitialText (EEPROM). A refused or missing acknowledgement ends the
//      operation with "Writing: interrupted!"; what was acknowledged stays.
//   Esc Esci leaves: at once when read-only or when the page shows the
//      stored values; otherwise it asks, and Yes writes the stored values back
//      into the RAM (120) and closes after the last acknowledgement.
// Nothing starts while another operation is pending, except the stepper
// reset, which takes over from a refresh.
//
// Keys: F1 Applica(0), F2 Applica(1), F5 InMemor, F8 ApplicaR, Esc Esci, each
// only without Shift, Ctrl or Alt and while its button is enabled; the box
// being typed in is finished first, as leaving it would. The close box never
// closes the window.
//
// The map grids open by their buttons with every row in sight (rows of 240
// twips, no scroll bars), above the status line and the buttons under it.
#pragma once
#include "core/Dialog.h"
#include "core/PageEditor.h"
#include "tuning/TuningChecks.h"
#include "tuning/TuningModel.h"
#include "tuning/TuningWrites.h"

#include <array>
#include <functional>
#include <optional>
#include <vector>

class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollBar;
class QTableWidget;
class QTimer;

// A lambda-threshold table's panel (B_Lam, B_LamDef): the 4 x 4 grid drawn
// on a grey surface; a double-click on the surface itself (not on a box or
// caption inside it) hides it.
class ThresholdPanel : public QWidget {
    Q_OBJECT
public:
    explicit ThresholdPanel(QWidget* parent = nullptr);
    void DblClick(); // what a double-click on the surface does: hide

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
};

class MessaP : public TavoDialog {
    Q_OBJECT
public:
    static constexpr char Name[] = "MessaP";

    // Form_Load: the page of S.TuningPage built, its texts reset and its read
    // started (the window stays disabled until the read ends).
    explicit MessaP(QWidget* parent = nullptr);

    int Page() const { return page_; }
    bool ReadOnly() const;     // an OEM ECU or the LUMA edition
    bool SelfAdapting() const; // the T.P.S. setting is not "0"

    // The page's records in read order (the page model bound to S.EcuParams).
    std::vector<tuning::PageRecord>& Records() { return records_; }

    // ---- controls (names as the program's other windows and its tests use them)
    std::array<QFrame*, 9> MP1{};
    std::array<QLabel*, 18> LabTxt{}; // 2p running heading, 2p + 1 stored heading of page p
    std::array<QLabel*, 52> LabMP{};  // row captions
    std::array<QPushButton*, 2> Applica{};
    QPushButton* InMemor = nullptr;
    QPushButton* Esci = nullptr;
    QTimer* LeggoTPS = nullptr; // 3000 ms, off until the read ends

    // page 0
    std::array<QLineEdit*, 5> ValLam{};
    std::array<QLabel*, 7> LamDef{};
    QComboBox* ScelgoMAP = nullptr;
    QPushButton* SoglieLam = nullptr;
    QPushButton* SoglieLamDef = nullptr;
    QGroupBox* BoxR = nullptr;
    QPushButton* ApplicaR = nullptr;
    ThresholdPanel* B_Lam = nullptr;
    ThresholdPanel* B_LamDef = nullptr;
    std::array<QLineEdit*, 16> T_LamInf{};
    std::array<QLineEdit*, 16> T_LamSup{};
    std::array<QLabel*, 16> T_LamInfDef{};
    std::array<QLabel*, 16> T_LamSupDef{};
    std::array<QLineEdit*, 5> LabTPS{};
    std::array<QLineEdit*, 5> LabRPM{};
    std::array<QLabel*, 5> LabTPSDef{};
    std::array<QLabel*, 5> LabRPMDef{};
    std::array<QLabel*, 4> LabLa{};

    // page 1 (ValCut 1..5, CutVis 4..5)
    QComboBox* StepCut = nullptr;
    std::array<QLineEdit*, 6> ValCut{};
    std::array<QLabel*, 6> CutDef{};
    std::array<QLabel*, 6> CutVis{};

    // page 2
    std::array<QLineEdit*, 5> ValMin{};
    std::array<QLabel*, 5> MinDef{};
    QScrollBar* BarraMin = nullptr;

    // page 3 (ValPC 2..5, PCVis 2..3)
    QComboBox* PCConf = nullptr;
    QComboBox* PCFunz = nullptr;
    std::array<QLineEdit*, 6> ValPC{};
    std::array<QLabel*, 6> PCDef{};
    std::array<QLabel*, 4> PCVis{};
    std::array<QPushButton*, 1> Giri{};
    std::array<QPushButton*, 1> GiriDef{};
    std::array<QPushButton*, 1> Motor{};
    std::array<QPushButton*, 1> MotorDef{};

    // page 4
    std::array<QLineEdit*, 3> ValPmp{};
    std::array<QLabel*, 4> PmpDef{};
    QComboBox* TipoPomp = nullptr;
    QPushButton* GiriPa = nullptr;
    QPushButton* GiriPDef = nullptr;

    // pages 5 to 8 (ValAuto 1..10)
    std::array<QLineEdit*, 2> ValFG{};
    std::array<QLabel*, 2> FGDef{};
    std::array<QLineEdit*, 3> ValFreq{};
    std::array<QLabel*, 3> FreqDef{};
    std::array<QLineEdit*, 3> ValStechio{};
    std::array<QLabel*, 3> StechioDef{};
    QComboBox* TipoAA = nullptr;
    std::array<QLineEdit*, 11> ValAuto{};
    std::array<QLabel*, 11> AutoDef{};

    // map grids of pages 3 and 4 (children of the window; row 0 the headings)
    QTableWidget* Giri_TPS = nullptr;
    QTableWidget* Giri_TPSDef = nullptr;
    QTableWidget* Giri_STEP = nullptr;
    QTableWidget* Giri_STEPDef = nullptr;

    // ---- the page read (reply steps, in the order the replies come)
    void ShowEepromStep(int step, const QByteArray& frame);
    void ShowRamStep(int step, const QByteArray& frame);
    void EndOfRead();
    // ---- the refresh
    void LeggoTPS_Timer();
    void ShowRefreshStep(char letter, int step, const QByteArray& frame);

    // ---- write sequences: apply (100 running values, 101 stored values),
    // stepper reset (103), store (110), restore on exit (120)
    // A good acknowledgement ('w' or 'i', the index-th of its letter).
    void WriteAcknowledged(int code, char letter, int index);
    // The stepper position read back inside a sequence: its derived writes
    // join the queue.
    void StepperPositionRead(int code, const QByteArray& frame);
    // The last acknowledgement of a sequence came.
    void WriteSequenceEnded(int code);
    // The stepper reset's acknowledgement was good.
    void StepperResetDone();
    // The steps of the sequence last started (derived writes included).
    const std::vector<tuning::WriteStep>& WriteSteps() const { return plan_; }
    // A write of the window that ended without its answer (`code`) was read
    // back and found complete: the window goes on as at that write's end.
    void WriteEndsAsDone(int code);
    // True while a write sequence of the window that writes `var` is
    // pending: its own acknowledgements take what the controls show there
    // (the stepper reset's takes nothing from them).
    bool PendingWriteCovers(const TuneVar* var) const;
    // ---- writes in doubt, read back from the ECU (core/ReadBack.h)
    // The page's record of `var`, or nullptr.
    tuning::PageRecord* RecordOf(const TuneVar* var);
    // A write of the record's running value ('W', the RAM) or its stored
    // one ('I', the EEPROM) was put in doubt and read back: the page shows
    // what the ECU holds (`held`, hex digits) as the page read shows it, or,
    // where the read failed, the value as unknown.
    void ShowReadBack(tuning::PageRecord& record, char memory, const std::optional<QByteArray>& held);

    // The page's check (F1, F5): on failure its message, the focus or the
    // table or grid of the first bad field; false then.
    bool CheckCurrentPage();
    // The live working area: the last character of the live field.
    static QChar WorkingArea();

    // ---- buttons
    void Applica_Click(int index);
    void InMemor_Click();
    void ApplicaR_Click();
    void Esci_Click();
    void SoglieLam_Click();
    void SoglieLamDef_Click();
    void Giri_Click(int index);
    void GiriDef_Click(int index);
    void Motor_Click(int index);
    void MotorDef_Click(int index);
    void GiriPa_Click();
    void GiriPDef_Click();
    // ---- lists (also run when a reply sets their index)
    void ScelgoMAP_Click();
    void PCConf_Click();
    void PCFunz_Click();

    // A failed operation of the window: what it does to the page beyond the
    // engine's beep and data time-out.
    void OperationInterrupted(int code, int textId) override;

    // The window's controls by object name ("ValCut(2)", a cell of
    // "Giri_TPS"): what the page's records are shown in and read from. A
    // name no control has throws UnknownControl.
    const ControlBinder& Controls() const { return controls_; }

    // The box (or list, or map cell) being edited is finished as leaving it
    // would finish it: formatted, marked when changed, its partner's limit
    // narrowed. A box keeps the focus and is entered again. The buttons run
    // this first, so a key pressed while typing acts on the finished value.
    void CommitFocusedBox();

    // Every map grid hidden and disabled (the focus of most controls, an
    // apply or a store closes the pop-ups).
    void HideGrids();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildCommon();
    void buildPage0();
    void buildPage1();
    void buildPage2();
    void buildPage3();
    void buildPage4();
    void buildPlainPage(int page, int firstCaption, const char* running, const char* stored, int first, int count);
    void buildPage8();
    void buildGrids();
    void setUpPage();
    void applyReadOnlyLocks();

    QLabel* storedLabel(QWidget* parent, const QString& name);
    QLabel* caption(QWidget* parent, int index);
    QPushButton* button(QWidget* parent, const QString& name);

    void bindEditing();
    void fieldLeft(const QString& name);
    void cellLeft(const ControlRef& cell);
    void mirrorRpm(QTableWidget* grid, int row);
    void setListIndex(QComboBox* box, int index);
    void showGrid(QTableWidget* grid, QPushButton* at, const QString& head0, const QString& head1, int heightTw,
                  bool running);
    void setTooltipFor(const QString& control);
    void paintHeadings(int redIndex);
    void alignLambdaPage();
    bool startWrite(int code, bool fromStored, bool store);
    void captureShownValues();
    void markRunning(tuning::WriteStep& step, bool fromStored);
    void markStored(tuning::WriteStep& step);
    void runningLimits(const tuning::PageRecord& record);
    void showUnknown(tuning::PageRecord& record, bool running, bool stored);
    bool showsUnknown(const tuning::PageRecord& record) const;
    void typedOver(const ControlRef& control);
    bool storedValueUnknown() const;

    int page_ = 0;
    ControlBinder controls_;
    PageEditor* editor_ = nullptr;
    std::vector<tuning::PageRecord> records_;
    std::vector<tuning::WriteStep> plan_;
    QString resetText_;         // the new stepper reset as the box showed it at F8
    bool readComplete_ = false; // the page read ended: the page may have been written
};

// The tuning menu's items 0..5 and 7..9: pages 0..5 and 6..8 (the last three
// in the ZED edition only, none in the NOLT edition). A light-family ECU
// outside the ZED edition is refused first.
void OpenTuningWindow(int menuIndex, const QString& itemText);

// Installs the reply cases of the page read (81, 'l' and 'r'), of the
// refresh (121, 'r' and 'l') and of the write sequences (100, 101, 110, 120:
// 'w', 'r', and 'i' of 110; 103: 'w').
void RegisterTuningCases();
