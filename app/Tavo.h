// The main window: menus, toolbar, status area and the program's timers.
#pragma once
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

// The windows that the menus and the toolbar open.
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
    // The toolbar's click handler; the menu items that act as toolbar keys
    // pass their button, and the graph reset passes Chiudi_File.
    void MenuPrincipale_ButtonClick(ToolbarButton& button);

    // The menus' items, by index. Titles and items that hold a submenu only
    // open it; separators do nothing.
    void MainMenu_Click(int index);   // 5 Defects (toolbar key), 8 Info
    void MenuDati_Click(int index);
    void MenuEEPROM_Click(int index);
    void Menuprog_Click(int index);
    void MenuPunto_Click(int index);  // the last item opens the identification window
    void MenuImp_Click(int index);
    void MenuOff_Click(int index);
    void MenuUtil_Click(int index);
    void MenuSEE_Click(int index);
    void MenuREE_Click(int index);
    void MenuSD_Click(int index);
    void MenuRD_Click(int index);
    void MenuConf_Click(int index);   // index 1: the serial settings dialog

    // The one place where the menus and the toolbar open a window: modal,
    // captioned `caption` (empty: the window captions itself), the focus
    // given back to the main window after. A window that is not part of the
    // program opens nothing.
    void OpenMenuWindow(MenuWindow window, const QString& caption);
    // Told of every window a command opens, before it opens; answering true
    // opens nothing (tests).
    std::function<bool(MenuWindow, const QString&)> MenuWindowRequested;

    // Window captions from menu captions: "Parent - Item" (each trimmed) or
    // the item alone, every "&" removed.
    static QString TwoPartCaption(const QAction* parent, const QAction* item);
    static QString OnePartCaption(const QAction* item);

    // Where a toolbar button pops its submenu up: the centre of the button,
    // in global coordinates.
    QPoint PopupPoint(const ToolbarButton& button) const;


    // Status panel "VisReg".
    void SetStatusPanel(const QString& text);
    QString StatusPanel() const;

    // Menu bar titles 0..8 and the item arrays, indexed as their captions.
    std::vector<QAction*> MainMenu;
    std::vector<QAction*> MenuDati, MenuEEPROM, Menuprog, MenuPunto, MenuImp, MenuOff, MenuUtil;
    std::vector<QAction*> MenuSEE, MenuREE, MenuSD, MenuRD, MenuConf;

    QToolBar* MenuPrincipale = nullptr;
    std::vector<ToolbarButton> Buttons; // indexes 1..23 are Buttons[0..22]
    QLabel* Logo = nullptr;
    QStatusBar* Diagnosi = nullptr;
    Lamp* RxKO = nullptr;
    Lamp* RxOK = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* StatoProg = nullptr;
    QMdiArea* Mdi = nullptr;
    QPointer<Grafici> LiveWindow;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void stopRecording();
    void showRecording();
    void popupSubmenu(ToolbarButton& button, QAction* holder);
    void openForUtilities(int kind, MenuWindow window, QAction* item);
    QMenu* addTitle(int index);
    std::vector<QAction*> addItems(QMenu* menu, int count, std::initializer_list<int> separators);
    void buildMenus();
    void buildToolbar();
    void buildStatusArea();
};

// The main window, once it exists.
Tavo* MainWindow();

// Menus, toolbar and live window enabled or not (EnableMainControls).
void EnableTavoControls(Tavo* w, bool enabled);
