// The label editors: a label map's 512 cells as rows (address, name, size)
// on 11 tabs of 48 rows (the last 32), saved whole into the map's label file.
// LabEEPROM edits the EEPROM map into CONFEE.INI, LabRAM the RAM map into
// the file chosen in the RAM viewer.
//
// Only the tab on show holds its rows: row 0 of each tab belongs to the
// window's design, rows 1..47 are made when the tab is built and removed when
// another tab is chosen. Every edit goes straight into the shared table.
#pragma once
#include "core/Dialog.h"
#include "core/LabelTable.h"
#include "memview/LabelMap.h"

#include <QString>
#include <array>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TabRows;

class LabelEditor : public TavoDialog {
    Q_OBJECT
public:
    TabRows* CartellaEE = nullptr;
    std::array<QWidget*, LabelTabs> BoxPag{};
    // IndEEPROM[n - 1], NomeVar[n - 1], NByte[n - 1]: the arrays of tab n
    // (address labels, name boxes, size boxes); null where a row does not
    // exist.
    std::array<std::array<QLabel*, LabelRowsPerTab>, LabelTabs> IndEEPROM{};
    std::array<std::array<QLineEdit*, LabelRowsPerTab>, LabelTabs> NomeVar{};
    std::array<std::array<QComboBox*, LabelRowsPerTab>, LabelTabs> NByte{};
    QPushButton* Salva = nullptr;
    QPushButton* Esci = nullptr;

    // Build tab `Pagina` (0..10) from the table.
    void CostrPagina(int Pagina);
    // The tab control's click, given the tab shown before.
    void CartellaEE_Click(int previousTab);
    // Save: the whole map into its label file, then the window closes; a
    // failed write is told and the window stays open.
    void Salva_Click();
    // Exit: the window closes, nothing written.
    void Esci_Click();

    // The rows' events (tab 0..10, row 0..47).
    void NByte_Click(int tab, int row);    // the size box's choice changed
    void NByte_Enter(int tab, int row);    // Enter in the size box
    void NomeVar_GotFocus(int tab, int row);
    void NomeVar_LostFocus(int tab, int row);

    int ShownTab() const;
    // The cell of a row, and its address as the label shows it ("002FH : ").
    int RowCell(int tab, int row) const { return LabelRowsPerTab * tab + row; }
    QString AddressCaption(int cell) const;

    virtual LabelTable& Table() const = 0;
    virtual int MapSize() const = 0;
    virtual QString LabelFile() const = 0;
    virtual int AddressBase() const = 0;

protected:
    LabelEditor(const char* name, int captionId, QWidget* parent);
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void makeRow(int tab, int row);
    void tearDown(int tab);
    void onTabChanged(int index);
    void storeFocusedName();
    void setChoice(QComboBox* box, int code);
    void showRow(int tab, int row, bool enabled);
    bool locate(QObject* watched, int& tab, int& row) const;
    void focusFirstRow(int tab);
    int shownTab_ = 0;
};

class LabEEPROM : public LabelEditor {
    Q_OBJECT
public:
    static constexpr char Name[] = "LabEEPROM";
    explicit LabEEPROM(QWidget* parent = nullptr);
    LabelTable& Table() const override;
    int MapSize() const override;
    QString LabelFile() const override;
    int AddressBase() const override { return 0; }
};

class LabRAM : public LabelEditor {
    Q_OBJECT
public:
    static constexpr char Name[] = "LabRAM";
    explicit LabRAM(QWidget* parent = nullptr);
    LabelTable& Table() const override;
    int MapSize() const override;
    QString LabelFile() const override;
    int AddressBase() const override { return 64; }
};

// A label editor shown maximised and modal; unloaded when it returns.
void OpenLabelEditor(LabelEditor* editor);
