// What the two memory viewers share: 512 cells of memory shown as named
// variables on 7 tabs of 80 cells (5 columns of 16), in hexadecimal or
// decimal, a whole-memory read, the double-click into the cell editor and
// the label editor's command.
//
// Only the tab on show holds its controls: element 0 of each tab's label and
// box arrays belongs to the window's design, elements 1..79 are made when the
// tab is built and removed when another tab is chosen.
#pragma once
#include "core/Dialog.h"
#include "core/LabelTable.h"
#include "ecu/HexImage.h"

#include <QString>
#include <array>
#include <functional>
#include <set>

class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QMenuBar;
class TabRows;
class QWidget;

constexpr int ViewerTabs = 7;
constexpr int ViewerCellsPerTab = 80;

// Twips the viewers are wider than their first design: each column of a tab
// holds a name of 8 letters and a value box that shows the widest value of
// 4 bytes (-2147483648) whole in the program's font.
constexpr int ViewerExtraWidth = 1860;

// True when frames can reach the ECU: the serial port is open (or a test
// takes the line).
bool ViewerLineOpen();

class MemoryViewer : public TavoDialog {
    Q_OBJECT
public:
    QMenuBar* Menu = nullptr;
    std::array<QMenu*, 1> MenuP{};  // the File menu
    QLabel* LEE = nullptr;
    QComboBox* TipoVis = nullptr;   // 0 hexadecimal, 1 decimal
    TabRows* CartellaEE = nullptr;
    std::array<QWidget*, ViewerTabs> BoxPag{};
    // IndEEPROM[n - 1] is the label array IndEEPROMn of tab n, NomeVar[n - 1]
    // the value-box array NomeVarn; null where a control does not exist.
    std::array<std::array<QLabel*, ViewerCellsPerTab>, ViewerTabs> IndEEPROM{};
    std::array<std::array<QLineEdit*, ViewerCellsPerTab>, ViewerTabs> NomeVar{};

    // The window's table and its number of cells, its memory ('F' EEPROM,
    // 'R' RAM) and the address of cell 0.
    virtual LabelTable& Table() const = 0;
    virtual int ImageSize() const = 0;
    virtual char Memory() const = 0;
    int CellAddress(int cell) const { return (Memory() == 'R' ? 64 : 0) + cell; }
    // The image file on show: ImageFile, or FILERAM.DAT for the RAM.
    virtual QString ImagePath() const = 0;

    // Build tab `page` (0..6): names, boxes empty, covered cells hidden.
    void BuildViewerPage(int page);
    // The tab control's click, given the tab shown before: that tab torn
    // down, the tab on show built and filled. Run with the tab on show, it
    // rebuilds and refills it.
    void CartellaEE_Click(int previousTab);
    // The display mode changed: the tab on show filled again.
    void TipoVis_Click();
    // Double-click on box `index` of tab `tab`: the cell editor for the
    // variable of that box, when the box shows a value.
    void NomeVar_DblClick(int tab, int index);

    int ShownTab() const;
    int DisplayMode() const;
    // The box of a cell, when its tab is on show (PatchImageValue's lookup).
    QLineEdit* ValueBox(int tab, int index) const;

    // A read of the whole memory is starting: the image's values are blanked
    // and the tab on show emptied (the image file is deleted now), and the
    // File menu, the tabs and the display mode disabled until it ends.
    void ReadStarting();
    // The File menu, the tabs and the display mode enabled or disabled.
    void EnableReadControls(bool enabled);
    // After a write in doubt: the cell's value could not be read back from
    // the ECU (shown as "?" until the memory is read again), or it was.
    void SetCellUnknown(int cell, bool unknown);
    bool CellUnknown(int cell) const;
    // The cells that show "?" (each a variable's first cell).
    const std::set<int>& UnknownCells() const { return unknownCells_; }
    // The image on show is no longer the ECU's (a file opened): none does.
    void ForgetUnknownCells();
    // The read's image loaded into the table and shown; anything but Ok
    // (the values blank) when the file was refused.
    ImageRead LoadAndShowImage();

    void OperationInterrupted(int code, int textId) override;
    void Unloading() override;

protected:
    MemoryViewer(const char* name, int clientHeight, int tabTop, int statusTop, QWidget* parent);
    // The client area below the menu bar, where the controls are placed.
    QWidget* Client = nullptr;
    // The window's load, common part: captions, TipoVis filled, "Decimal"
    // chosen without filling any box, tab 1 on show.
    void LoadCommon(int captionId);
    // Ends the window's own read when it is still running (the window goes).
    void EndOwnRead();

    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

    virtual int ReadCode() const = 0;
    virtual int WriteCode() const = 0;
    // The text a read ends with when its image could not be written.
    virtual int ReadNotStoredText() const = 0;
    // The engine's hook for a read whose image cannot be written: the read
    // then ends with ReadNotStoredText, a full disk named.
    std::function<void(int fileError)> ScratchWriteFailedHook();

private:
    int scratchError_ = 0;
    std::set<int> unknownCells_;
    void tearDownPage(int page);
    void onTabChanged(int index);
    int shownTab_ = 0;
    bool building_ = false;
};
