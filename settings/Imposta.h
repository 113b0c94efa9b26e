// The settings window: one page of the connected ECU's installation
// parameters (TuningPage 0..5: fuel switchover, T.P.S., lambda emulation,
// tank level sensor, cut-off re-entry, full-load inhibition), read from the
// EEPROM as it opens, edited with the page's key rules and checks, and
// written back by store (F1), reset to the values read (F2) or default reset
// (F5). On the T.P.S. page of the ZED and OEM editions with an S_OEM or OEM
// ECU it also shows the live T.P.S. reading and stores it as the T.P.S.
// minimum.
//
// With an OEM ECU or in the LUMA edition the page is read-only: its fields
// are black and green and locked, and nothing but the T.P.S. minimum is
// written.
#pragma once
#include "core/Dialog.h"
#include "core/PageEditor.h"
#include "settings/SettingsModel.h"

#include <QString>
#include <QWidget>
#include <array>
#include <vector>

class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class Lamp;

// The tank page's level bar: a vertical line from Y1 to Y2 (twips).
class LevelBar : public QWidget {
    Q_OBJECT
public:
    explicit LevelBar(QWidget* parent = nullptr);
    double X = 3720, Y1 = 2040, Y2 = 4005;
    TankBar Bar() const { return {Y1, Y2}; }

protected:
    void paintEvent(QPaintEvent*) override;
};

// A level marker on the bar: its Top (twips) is its upper edge; a left
// button held while the pointer moves over it drags it.
class LevelMarker : public QWidget {
    Q_OBJECT
public:
    LevelMarker(QWidget* parent, double left, bool pointsLeft);
    double Top() const { return top_; }
    void SetTop(double twips);

signals:
    // X and Y of the pointer from the marker's upper left corner, in twips.
    void MouseMove(Qt::MouseButtons buttons, double x, double y);
    // A mouse button went down on the marker (a drag may follow).
    void Pressed(Qt::MouseButton button);

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    double left_;
    double top_ = 0;
    bool pointsLeft_;
};

class Imposta : public TavoDialog {
    Q_OBJECT
public:
    static constexpr char Name[] = "Imposta";

    // The window's load: the page TuningPage built and its read started
    // (window and page disabled until the last reply).
    explicit Imposta(QWidget* parent = nullptr);

    std::array<QFrame*, kSettingsPages> MP1{};
    std::array<QLabel*, 27> LabMP{}; // 0..21 and 26 are used
    std::array<QLineEdit*, 5> ValCom{};
    QComboBox* TipoTPS = nullptr;
    QComboBox* Adatta = nullptr;
    QComboBox* ConfR = nullptr;
    std::array<QLineEdit*, 2> ValEMU{}; // element 1 only
    std::array<QLineEdit*, 7> ValSerb{};
    std::array<QLineEdit*, 1> ValRCO{};
    std::array<QLineEdit*, 2> ValInibiz{};

    QGroupBox* BoxTPS = nullptr;
    QLabel* TpsVis = nullptr;
    QPushButton* MemorTPS = nullptr;

    std::array<QPushButton*, 2> Acquisisci{};
    LevelBar* BarraS = nullptr;
    std::array<LevelMarker*, 5> Livello{};
    std::array<Lamp*, 2> CirS{};

    std::array<QPushButton*, 2> Applica{};
    QPushButton* InMemor = nullptr;
    QPushButton* Esci = nullptr;
    QTimer* TimerTPS = nullptr;
    QTimer* Lampeggio = nullptr; // built stopped: the level lamps are a legend

    // The text a tank field had when it last received the focus.
    QString SavedTankText;

    bool ReadOnly() const { return readOnly_; }

    // The box being typed in is finished as leaving it finishes it (its
    // format, its mark, the tank page's rules) and keeps the focus: every
    // key and button that acts on the page runs this first, so that it acts
    // on what leaving the box with Tab would have left there.
    void CommitFocusedBox();

    // ---- buttons and timers
    void Applica_Click(int index);
    void InMemor_Click();
    void Esci_Click();
    void MemorTPS_Click();
    void TimerTPS_Timer();
    void Acquisisci_Click(int index);
    void ConfR_Click();
    void Livello_MouseMove(int k, Qt::MouseButtons buttons, double x, double y);

    // ---- what the replies do to the window
    void ShowReadReply(int k, int64_t raw);
    void ReadDone();
    void WriteAcknowledged(int code, int k);
    void WriteRefused();
    void WriteDone();
    void TpsMinAnswered(bool good);
    void OperationInterrupted(int code, int textId) override;
    // Record k of the page read back from the ECU after a write in doubt
    // (the parameter set holds what was read): its control shows it; when
    // the read failed, "?", locked, until a reset or default writes it or
    // the page is read again. A store is refused meanwhile: it has no value
    // to write for it.
    void ShowReadBack(int k, bool known);
    // True while a store of the window that writes record k is pending: its
    // own acknowledgement takes what the field shows there.
    bool PendingWriteCovers(int k) const;
    // Record k of the page on show could not be read back: it shows "?".
    bool RecordUnknown(int k) const { return k >= 0 && k < int(unknown_.size()) && unknown_[k]; }

private:

    void buildPage0();
    void buildPage1();
    void buildPage2();
    void buildPage3();
    void buildPage4();
    void buildPage5();
    QLineEdit* field(QWidget* parent, const QString& name);
    void bindEditing();
    bool checkPage();
    void tankRules(int index, const QString& compareWith);

    std::vector<double> pageValues() const;
    QWidget* recordControl(int k) const;
    void showCurrent(int k);
    void showRelay(int index);
    void placeMarker(int field, float value);
    void startWrite(int code, SettingsWrite kind);
    void setBusy(bool busy);
    void tankEntered(QWidget* control);
    void markKnown(int k);
    std::array<double, 7> tankValues() const;

    ControlBinder controls_{this};
    PageEditor* editor_ = nullptr;
    bool readOnly_ = false;
    bool tpsBox_ = false;             // the T.P.S. minimum group is offered
    std::array<bool, 7> read_{};      // records whose read reply came
    std::array<bool, 7> unknown_{};   // records the ECU could not be read back at
    std::vector<SettingWrite> writes_; // the sequence running
    QWidget* focusBeforeBusy_ = nullptr;
};

// The controls of `page` in record order, then the controls its Enter keys
// move the focus to: every name the window binds on that page.
std::vector<ControlRef> SettingsPageControls(int page);

// Record `k` of `page` as the technician knows it: its control's caption,
// without the line break and the colon that lay it out; empty past the
// page's last record.
QString SettingsRecordName(int page, int k);

// Opens the settings page of Settings menu item `item` (0..3 the pages of
// the same number, 5 and 6 pages 4 and 5) modally, captioned `caption`
// without its "&" characters.
void OpenSettingsWindow(int item, const QString& caption);

// Installs the reply cases of the settings window: the read (85 'l'), the
// T.P.S. minimum (89 'i') and the store, reset and default (115, 116, 119 'i'),
// and the settle cases of its writes put in doubt.
void RegisterSettingsCases();
