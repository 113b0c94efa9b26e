// The main window: menus, toolbar, status area and the program's timers.
#pragma once
#include "core/TextLine.h"

#include <QMainWindow>
#include <QPointer>
#include <functional>
#include <vector>

class QLabel;
class QMdiArea;
class QMenu;
class QStatusBar;
class QToolBar;
class Lamp;
class Grafici;

// The windows that the menus and the toolbar open, each opened by its row
// of the window table in app/MenuCommands.cpp.
enum class MenuWindow {
    Infor, SceltaLingua, ConfSer, TipoComp, Ident, Memorf,
    CancFileD, CancFile, Programma, MessaP, Imposta, AutoTarOff, ManTarOff, MessaPOff,
    Infile, InEEPROM, Anomalie, Salvat, SalvatP, Ripri, RipriP,
};

// One entry of the toolbar: a command button with its key, or a separator.
struct ToolbarButton {
    QString Key;          // empty for a separator
    QAction* Action = nullptr;
    bool Separator = false;
};

class Tavo : public QMainWindow {
    Q_OBJECT
public:
    static constexpr char Name[] = "Tavo";

    explicit Tavo(QWidget* parent = nullptr);
    ~Tavo() override;

    // The window's load: brings the whole program up.
    void Load();

    void ApplyMainCaptions();

    // Toolbar button by key (case ignored); nullptr when none.
    ToolbarButton* Button(const QString& key);
    // The toolbar's click handler: the command of the button's key (case
    // ignored; another key does nothing); a button whose item holds a
    // submenu pops that submenu up at the button.
    void MenuPrincipale_ButtonClick(ToolbarButton& button);

    // The one place where the menus and the toolbar open a window: modal,
    // captioned `caption` (empty: the window captions itself), the focus
    // given back to the main window after. A window that is not part of the
    // program opens nothing.
    void OpenMenuWindow(MenuWindow window, const QString& caption);
    // Told of every window a command opens, before it opens; answering true
    // opens nothing (tests).
    std::function<bool(MenuWindow, const QString&)> MenuWindowRequested;

    // Window captions from menu captions: "Parent - Item" (each trimmed),
    // every "&" removed.
    static QString TwoPartCaption(const QAction* parent, const QAction* item);

    // Where a toolbar button pops its submenu up: the centre of the button,
    // in global coordinates.
    QPoint PopupPoint(const ToolbarButton& button) const;


    // Status panel "VisReg".
    void SetStatusPanel(const QString& text);
    QString StatusPanel() const;

    // Menu bar titles 0..8 and the items of each menu, in their order (built
    // from MainCommands()).
    std::vector<QAction*> MainMenu;
    std::vector<QAction*> MenuDati, MenuEEPROM, Menuprog, MenuPunto, MenuImp, MenuOff, MenuUtil;
    std::vector<QAction*> MenuSEE, MenuREE, MenuSD, MenuRD, MenuConf;

    QToolBar* MenuPrincipale = nullptr;
    std::vector<ToolbarButton> Buttons; // indexes 1..23 are Buttons[0..22]
    QLabel* Logo = nullptr;
    QStatusBar* Diagnosi = nullptr;
    Lamp* RxKO = nullptr;
    Lamp* RxOK = nullptr;
    TextLine* Label1 = nullptr; // the receive echo
    QLabel* StatoProg = nullptr;
    QMdiArea* Mdi = nullptr;
    QPointer<Grafici> LiveWindow;

    // Menus, toolbar and live window enabled or not (EnableMainControls):
    // every title and toolbar button but the quit button, the recording
    // commands by the recording state.
    void EnableControls(bool enabled);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // Per row of MainCommands(): its item, and the row whose submenu holds
    // it (-1 under the menu bar).
    std::vector<QAction*> commandItems_;
    std::vector<int> commandParents_;

    void showRecordingState(bool recording, bool enabled);
    void stopRecording();
    void showRecording();
    void popupSubmenu(ToolbarButton& button, QAction* holder);
    int commandOfKey(const QString& key) const;
    QString commandCaption(int row) const;
    void chooseCommand(int row);
    void runCommand(int row);
    void buildMenus();
    void buildToolbar();
    void buildStatusArea();
};

// The main window, once it exists.
Tavo* MainWindow();

// Menus, toolbar and live window enabled or not (EnableMainControls).
void EnableTavoControls(Tavo* w, bool enabled);
