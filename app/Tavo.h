// The main window: menus, toolbar, status area and the program's timers.
#pragma once
#include <QMainWindow>
#include <QPointer>
#include <vector>

class QLabel;
class QMdiArea;
class QMenu;
class QStatusBar;
class QToolBar;
class Lamp;
class Grafici;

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
    // pass their button.
    void MenuPrincipale_ButtonClick(ToolbarButton& button);

    // The Configuration menu's items (index 1: the serial settings dialog).
    void MenuConf_Click(int index);

    // The Setting up menu's items: items 0..5 and 7..9 open the tuning
    // window on their page; its last item opens the identification window.
    void MenuPunto_Click(int index);

    // The Offline menu's items 0 and 1: the calibration read-outs.
    void MenuOff_Click(int index);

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
