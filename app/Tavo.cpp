#include "app/Tavo.h"

#include "archive/Openers.h"
#include "core/Archives.h"
#include "core/ConfSer.h"
#include "core/Dialog.h"
#include "core/Infor.h"
#include "core/Messaggio.h"
#include "core/SceltaLingua.h"
#include "core/SharedApp.h"
#include "core/SharedEcu.h"
#include "core/SharedLive.h"
#include "core/SharedProcs.h"
#include "core/SharedSelfCal.h"
#include "core/TipoComp.h"
#include "core/Serial.h"
#include "core/Startup.h"
#include "core/Timers.h"
#include "core/Ui.h"
#include "core/Widgets.h"
#include "core/Windows.h"
#include "ecu/EepromArchive.h"
#include "ecu/Ident.h"
#include "live/Grafici.h"
#include "live/Live.h"
#include "live/Memorf.h"
#include "live/Recording.h"
#include "offline/MessaPOff.h"
#include "platform/Resources.h"
#include "platform/System.h"
#include "settings/Anomalie.h"
#include "settings/CalibrationReadouts.h"
#include "settings/Imposta.h"
#include "tuning/MessaP.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>

SHARED_STATE(SharedApp, SharedEcu, SharedLive, SharedSelfCal);

namespace {
Tavo* g_main = nullptr;
}

Tavo* MainWindow()
{
    return g_main;
}

Tavo::Tavo(QWidget* parent) : QMainWindow(parent)
{
    g_main = this;
    RegisterWindow(this, Name);
    MainWindowServices& services = MainServices();
    services.Window = [] { return static_cast<QWidget*>(g_main); };
    services.EnableControls = [](bool on) {
        if (g_main)
            EnableTavoControls(g_main, on);
    };
    services.Echo = [](const QString& text) {
        if (g_main && g_main->Label1)
            g_main->Label1->setText(text);
    };
    services.Lamps = [](const QColor& ok, const QColor& ko) {
        if (!g_main)
            return;
        if (g_main->RxOK)
            g_main->RxOK->setFillColor(ok);
        if (g_main->RxKO)
            g_main->RxKO->setFillColor(ko);
    };
    services.StopRecording = [] {
        if (g_main)
            if (ToolbarButton* stop = g_main->Button("Chiudi_File"))
                g_main->MenuPrincipale_ButtonClick(*stop);
    };
    services.RecordingStarted = [] {
        if (g_main)
            g_main->showRecording();
    };
    Mdi = new QMdiArea(this);
    setCentralWidget(Mdi);
    buildMenus();
    buildToolbar();
    buildStatusArea();
}

Tavo::~Tavo()
{
    if (g_main == this) {
        g_main = nullptr;
        MainServices() = {};
    }
}

QMenu* Tavo::addTitle(int index)
{
    Q_UNUSED(index);
    QMenu* m = menuBar()->addMenu(QString());
    MainMenu.push_back(m->menuAction());
    return m;
}

std::vector<QAction*> Tavo::addItems(QMenu* menu, int count, std::initializer_list<int> separators)
{
    std::vector<QAction*> items;
    for (int i = 0; i < count; ++i) {
        QAction* a = menu->addAction(QString());
        if (std::find(separators.begin(), separators.end(), i) != separators.end())
            a->setSeparator(true);
        items.push_back(a);
    }
    return items;
}

void Tavo::buildMenus()
{
    QMenu* acquisition = addTitle(0);
    QMenu* eeprom = addTitle(1);
    QMenu* tuning = addTitle(2);
    QMenu* settings = addTitle(3);
    QMenu* offline = addTitle(4);
    MainMenu.push_back(menuBar()->addAction(QString())); // 5: acts when clicked
    QMenu* utilities = addTitle(6);
    QMenu* configuration = addTitle(7);
    MainMenu.push_back(menuBar()->addAction(QString())); // 8: acts when clicked

    MenuDati = addItems(acquisition, 5, {3});
    MenuDati[1]->setEnabled(false);

    MenuEEPROM.push_back(eeprom->addAction(QString()));
    QMenu* prog = eeprom->addMenu(QString());
    MenuEEPROM.push_back(prog->menuAction());
    MenuEEPROM.push_back(eeprom->addAction(QString()));
    MenuEEPROM.push_back(eeprom->addAction(QString()));
    MenuEEPROM[0]->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F12));
    Menuprog = addItems(prog, 2, {});
    Menuprog[0]->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F1));
    Menuprog[1]->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F2));

    MenuPunto = addItems(tuning, 12, {6, 10});
    const Qt::Key fkeys[] = {Qt::Key_F1, Qt::Key_F2, Qt::Key_F3, Qt::Key_F4, Qt::Key_F5, Qt::Key_F6};
    for (int i = 0; i < 6; ++i)
        MenuPunto[i]->setShortcut(QKeySequence(fkeys[i]));
    MenuPunto[7]->setShortcut(QKeySequence(Qt::Key_F7));
    MenuPunto[8]->setShortcut(QKeySequence(Qt::Key_F8));
    MenuPunto[9]->setShortcut(QKeySequence(Qt::Key_F9));
    MenuPunto[11]->setShortcut(QKeySequence(Qt::Key_F12));

    MenuImp = addItems(settings, 7, {4});
    MenuOff = addItems(offline, 4, {2});

    for (int i = 0; i < 10; ++i) {
        if (i < 4) {
            QMenu* sub = utilities->addMenu(QString());
            MenuUtil.push_back(sub->menuAction());
            std::vector<QAction*> two = addItems(sub, 2, {});
            (i == 0 ? MenuSEE : i == 1 ? MenuREE : i == 2 ? MenuSD : MenuRD) = two;
        } else {
            QAction* a = utilities->addAction(QString());
            if (i == 6 || i == 8)
                a->setSeparator(true);
            MenuUtil.push_back(a);
        }
    }
    MenuUtil[7]->setEnabled(false);
    MenuUtil[9]->setEnabled(false);

    MenuConf = addItems(configuration, 3, {});

    auto connectItems = [this](std::vector<QAction*>& items, void (Tavo::*handler)(int)) {
        for (size_t i = 0; i < items.size(); ++i) {
            if (items[i]->isSeparator() || items[i]->menu())
                continue; // a submenu only opens
            const int index = static_cast<int>(i);
            connect(items[i], &QAction::triggered, this, [this, handler, index] { (this->*handler)(index); });
        }
    };
    connectItems(MainMenu, &Tavo::MainMenu_Click);
    connectItems(MenuDati, &Tavo::MenuDati_Click);
    connectItems(MenuEEPROM, &Tavo::MenuEEPROM_Click);
    connectItems(Menuprog, &Tavo::Menuprog_Click);
    connectItems(MenuPunto, &Tavo::MenuPunto_Click);
    connectItems(MenuImp, &Tavo::MenuImp_Click);
    connectItems(MenuOff, &Tavo::MenuOff_Click);
    connectItems(MenuUtil, &Tavo::MenuUtil_Click);
    connectItems(MenuSEE, &Tavo::MenuSEE_Click);
    connectItems(MenuREE, &Tavo::MenuREE_Click);
    connectItems(MenuSD, &Tavo::MenuSD_Click);
    connectItems(MenuRD, &Tavo::MenuRD_Click);
    connectItems(MenuConf, &Tavo::MenuConf_Click);
}

void Tavo::buildToolbar()
{
    MenuPrincipale = addToolBar(QStringLiteral("MenuPrincipale"));
    MenuPrincipale->setObjectName("MenuPrincipale");
    MenuPrincipale->setMovable(false);
    MenuPrincipale->setIconSize(QSize(28, 28));
    // 23 buttons; an empty key is a separator.
    const char* keys[23] = {"", "Apri_File", "Chiudi_File", "", "EEprom_File", "EEprom_Prog", "EEprom_Setup", "",
                            "Messa_Punto", "Impostazioni", "", "", "Off_Line", "", "Anomalie", "", "Utilita", "",
                            "Configurazione", "", "", "", "Esci"};
    for (const char* k : keys) {
        ToolbarButton b;
        b.Key = QString::fromLatin1(k);
        if (b.Key.isEmpty()) {
            b.Separator = true;
            b.Action = MenuPrincipale->addSeparator();
        } else {
            b.Action = MenuPrincipale->addAction(QIcon(ToolbarPixmap(b.Key)), QString());
            b.Action->setObjectName(b.Key);
        }
        Buttons.push_back(b);
    }
    Button("Chiudi_File")->Action->setEnabled(false);
    for (auto& b : Buttons) {
        if (b.Separator)
            continue;
        const QString key = b.Key;
        connect(b.Action, &QAction::triggered, this, [this, key] {
            if (auto* btn = Button(key))
                MenuPrincipale_ButtonClick(*btn);
        });
    }
    auto* spacer = new QWidget(MenuPrincipale);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    MenuPrincipale->addWidget(spacer);
    Logo = new QLabel(MenuPrincipale);
    Logo->setObjectName("Logo");
    Logo->setPixmap(LogoPixmap());
    MenuPrincipale->addWidget(Logo);
}

void Tavo::buildStatusArea()
{
    Diagnosi = new QStatusBar(this);
    Diagnosi->setObjectName("Diagnosi");
    Diagnosi->setSizeGripEnabled(false);
    RxKO = new Lamp(Diagnosi);
    RxKO->setObjectName("RxKO");
    RxOK = new Lamp(Diagnosi);
    RxOK->setObjectName("RxOK");
    Label1 = new QLabel(Diagnosi);
    Label1->setObjectName("Label1");
    Label1->setAutoFillBackground(true);
    QPalette pal = Label1->palette();
    pal.setColor(QPalette::Window, Qt::white);
    Label1->setPalette(pal);
    Label1->setFrameStyle(QFrame::Box | QFrame::Plain);
    Label1->setTextFormat(Qt::PlainText);
    Label1->setMinimumWidth(200);
    Label1->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    StatoProg = new QLabel(Diagnosi);
    StatoProg->setObjectName("VisReg");
    StatoProg->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    StatoProg->setMinimumWidth(160);
    Diagnosi->addWidget(RxKO);
    Diagnosi->addWidget(RxOK);
    Diagnosi->addWidget(Label1, 3);
    Diagnosi->addWidget(StatoProg, 1);
    setStatusBar(Diagnosi);
}

ToolbarButton* Tavo::Button(const QString& key)
{
    for (auto& b : Buttons)
        if (!b.Separator && b.Key.compare(key, Qt::CaseInsensitive) == 0)
            return &b;
    return nullptr;
}

void Tavo::SetStatusPanel(const QString& text)
{
    StatoProg->setText(text);
}

QString Tavo::StatusPanel() const
{
    return StatoProg->text();
}

void Tavo::Load()
{
    ApplyMainCaptions();
    EnsureEepromArchive(S.AppFolder, "ARCHIVIO.MDB");
    EnsureDataArchive(S.AppFolder, "ARCHDATI.MDB");
    ResetLiveState();
    EnsureSerialConfig();
    OpenSerialPort();
    EnsureAppIni();
    InitConversionTable();

    auto& t = Timers();
    t.Elaborazione.setInterval(100);
    t.Elaborazione.setEnabled(true);

    LiveWindow = new Grafici();
    QMdiSubWindow* sub = Mdi->addSubWindow(LiveWindow, Qt::FramelessWindowHint);
    sub->showMaximized();

    SetStatusPanel(Txt(226));
}

void Tavo::ApplyMainCaptions()
{
    const QString edition = S.EditionText;
    const bool tuning = edition != "NOLT";

    QString caption = Txt(101);
    if (S.EditionZed)
        caption += " (ZED)";
    else if (S.EditionOem)
        caption += " (OEM)";
    setWindowTitle(caption);

    for (size_t i = 0; i < MainMenu.size(); ++i)
        MainMenu[i]->setText(Txt(103 + static_cast<int>(i)));

    for (int i : {2, 3}) {
        MainMenu[i]->setEnabled(tuning);
        MainMenu[i]->setVisible(tuning);
    }
    for (const char* key : {"Messa_Punto", "Impostazioni"}) {
        Button(key)->Action->setEnabled(tuning);
        Button(key)->Action->setVisible(tuning);
    }

    int id = 112;
    // Separators take their id too ("-") but show no text: a separator with
    // a text would be drawn as a labelled section.
    auto caption_items = [&id](std::vector<QAction*>& items) {
        for (QAction* a : items) {
            const QString text = Txt(id++);
            if (!a->isSeparator())
                a->setText(text);
        }
    };
    caption_items(MenuDati);
    caption_items(MenuEEPROM);
    caption_items(Menuprog);
    caption_items(MenuPunto);
    for (int i = 6; i <= 9; ++i)
        MenuPunto[i]->setVisible(S.EditionZed);
    MenuPunto[10]->setVisible(true);
    MenuPunto[11]->setVisible(true);
    caption_items(MenuOff);
    caption_items(MenuUtil);
    for (size_t j = 0; j < MenuSEE.size(); ++j) {
        const QString text = Txt(id++);
        MenuSEE[j]->setText(text);
        MenuREE[j]->setText(text);
        MenuSD[j]->setText(text);
        MenuRD[j]->setText(text);
    }
    caption_items(MenuConf);
    caption_items(MenuImp);
    for (int i = 4; i <= 6; ++i)
        MenuImp[i]->setVisible(S.EditionZed || S.EditionOem);

    auto join = [](QAction* a, QAction* b) {
        return StripAmpersand(a->text().trimmed() + " - " + b->text().trimmed());
    };
    auto alone = [](QAction* a) { return StripAmpersand(a->text().trimmed()); };
    Button("Apri_File")->Action->setToolTip(join(MainMenu[0], MenuDati[0]));
    Button("Chiudi_File")->Action->setToolTip(join(MainMenu[0], MenuDati[1]));
    Button("Esci")->Action->setToolTip(alone(MenuDati[4]));
    Button("EEprom_File")->Action->setToolTip(join(MainMenu[1], MenuEEPROM[0]));
    Button("EEprom_Prog")->Action->setToolTip(join(MainMenu[1], MenuEEPROM[1]));
    Button("EEprom_Setup")->Action->setToolTip(join(MainMenu[1], MenuEEPROM[3]));
    const char* single[] = {"Messa_Punto", "Impostazioni", "Off_Line", "Anomalie", "Utilita", "Configurazione"};
    for (int i = 0; i < 6; ++i)
        Button(single[i])->Action->setToolTip(alone(MainMenu[2 + i]));
}

QString Tavo::TwoPartCaption(const QAction* parent, const QAction* item)
{
    return StripAmpersand(parent->text().trimmed() + " - " + item->text().trimmed());
}

QString Tavo::OnePartCaption(const QAction* item)
{
    return StripAmpersand(item->text());
}

QPoint Tavo::PopupPoint(const ToolbarButton& button) const
{
    QWidget* face = MenuPrincipale->widgetForAction(button.Action);
    if (!face)
        return mapToGlobal(QPoint(0, 0));
    const QRect r = face->geometry();
    return MenuPrincipale->mapToGlobal(QPoint(r.left() + r.width() / 2, r.top() + r.height() / 2));
}

void Tavo::popupSubmenu(ToolbarButton& button, QAction* holder)
{
    // The items chosen there act exactly as from the menu bar: it is the
    // same menu.
    if (QMenu* menu = holder ? holder->menu() : nullptr)
        menu->popup(PopupPoint(button));
}

void Tavo::MenuPrincipale_ButtonClick(ToolbarButton& button)
{
    const QString key = button.Key.trimmed().toUpper();
    const QString tooltip = StripAmpersand(button.Action ? button.Action->toolTip() : QString());
    if (key == "APRI_FILE") {
        if (!LightEcuRefused())
            OpenMenuWindow(MenuWindow::Memorf, tooltip);
    } else if (key == "CHIUDI_FILE") {
        stopRecording();
    } else if (key == "EEPROM_FILE") {
        if (!LightEcuRefused())
            OpenMenuWindow(MenuWindow::Infile, tooltip);
    } else if (key == "EEPROM_PROG") {
        popupSubmenu(button, MenuEEPROM[1]);
    } else if (key == "EEPROM_SETUP") {
        if (LightEcuRefused())
            return;
        // Only an after-market ECU may be initialised.
        if (S.EcuVariant != 0) {
            Tell(601, Icon::Information);
            ActivateMainWindow();
            return;
        }
        OpenMenuWindow(MenuWindow::InEEPROM, tooltip);
    } else if (key == "MESSA_PUNTO") {
        popupSubmenu(button, MainMenu[2]);
    } else if (key == "IMPOSTAZIONI") {
        popupSubmenu(button, MainMenu[3]);
    } else if (key == "OFF_LINE") {
        popupSubmenu(button, MainMenu[4]);
    } else if (key == "ANOMALIE") {
        if (!LightEcuRefused())
            OpenMenuWindow(MenuWindow::Anomalie, tooltip);
    } else if (key == "UTILITA") {
        popupSubmenu(button, MainMenu[6]);
    } else if (key == "CONFIGURAZIONE") {
        popupSubmenu(button, MainMenu[7]);
    } else if (key == "ESCI") {
        // Closing the main window writes a running recording before the
        // program ends.
        close();
    }
}

void Tavo::stopRecording()
{
    Button("Apri_File")->Action->setEnabled(true);
    MenuDati[0]->setEnabled(true);
    Button("Chiudi_File")->Action->setEnabled(false);
    MenuDati[1]->setEnabled(false);
    SetStatusPanel(Txt(226));
    FlushRecording();
    S.RecordingIndex = -1;
    S.RecordingPath.clear();
}

void Tavo::showRecording()
{
    Button("Apri_File")->Action->setEnabled(false);
    MenuDati[0]->setEnabled(false);
    Button("Chiudi_File")->Action->setEnabled(true);
    MenuDati[1]->setEnabled(true);
    SetStatusPanel(Txt(227));
}

void Tavo::OpenMenuWindow(MenuWindow window, const QString& caption)
{
    if (MenuWindowRequested && MenuWindowRequested(window, caption))
        return;
    switch (window) {
    case MenuWindow::Infor: {
        auto* w = new Infor();
        OpenModal(w, w->windowTitle());
        break;
    }
    case MenuWindow::SceltaLingua:
        OpenModal(new SceltaLingua(), caption);
        break;
    case MenuWindow::ConfSer:
        OpenModal(new ConfSer(), caption);
        break;
    case MenuWindow::TipoComp:
        OpenModal(new TipoComp(), caption);
        break;
    case MenuWindow::Ident:
        OpenModal(new Ident(), caption);
        break;
    case MenuWindow::Memorf:
        OpenModal(new Memorf(), caption);
        break;
    // The windows of the EEPROM archive, tuning, settings, archive
    // maintenance and offline editor: each opener joins its case; until
    // then the command opens nothing.
    case MenuWindow::CancFileD:
        OpenCancFileD(caption);
        break;
    case MenuWindow::CancFile:
        OpenCancFile(caption);
        break;
    case MenuWindow::Programma:
        OpenProgramming(caption);
        break;
    case MenuWindow::MessaP:
        // The page set by the Setting up menu (its separator at 6 takes no page).
        OpenTuningWindow(S.TuningPage <= 5 ? S.TuningPage : S.TuningPage + 1, caption);
        break;
    case MenuWindow::Imposta:
        // The item of the page set by the Parameters menu (its separator at 4 takes no page).
        OpenSettingsWindow(S.TuningPage <= 3 ? S.TuningPage : S.TuningPage + 1, caption);
        break;
    case MenuWindow::AutoTarOff:
        OpenCalibrationReadout(0);
        break;
    case MenuWindow::ManTarOff:
        OpenCalibrationReadout(1);
        break;
    case MenuWindow::MessaPOff:
        OpenOfflineEditor(caption);
        break;
    case MenuWindow::Infile:
        OpenArchiveSave(caption);
        break;
    case MenuWindow::InEEPROM:
        OpenInitialising(caption);
        break;
    case MenuWindow::Anomalie:
        OpenFaultList(caption);
        break;
    case MenuWindow::Salvat:
        OpenSalvat(S.ArchiveKind, caption);
        break;
    case MenuWindow::SalvatP:
        OpenSalvatP(S.ArchiveKind, caption);
        break;
    case MenuWindow::Ripri:
        OpenRipri(S.ArchiveKind, caption);
        break;
    case MenuWindow::RipriP:
        OpenRipriP(S.ArchiveKind, caption);
        break;
    }
}

void Tavo::MainMenu_Click(int index)
{
    if (index == 5) {
        if (ToolbarButton* b = Button("Anomalie"))
            MenuPrincipale_ButtonClick(*b);
    } else if (index == 8) {
        OpenMenuWindow(MenuWindow::Infor, QString());
    }
}

void Tavo::MenuDati_Click(int index)
{
    const char* key = index == 0 ? "Apri_File" : index == 1 ? "Chiudi_File" : index == 4 ? "Esci" : nullptr;
    if (key) {
        if (ToolbarButton* b = Button(key))
            MenuPrincipale_ButtonClick(*b);
    } else if (index == 2 && !LightEcuRefused()) {
        OpenMenuWindow(MenuWindow::CancFileD, TwoPartCaption(MainMenu[0], MenuDati[2]));
    }
}

void Tavo::MenuEEPROM_Click(int index)
{
    const char* key = index == 0 ? "EEprom_File" : index == 3 ? "EEprom_Setup" : nullptr;
    if (key) {
        if (ToolbarButton* b = Button(key))
            MenuPrincipale_ButtonClick(*b);
    } else if (index == 2 && !LightEcuRefused()) {
        OpenMenuWindow(MenuWindow::CancFile, TwoPartCaption(MainMenu[1], MenuEEPROM[2]));
    }
}

void Tavo::Menuprog_Click(int index)
{
    // Item 1 ("ORZ setting up") is served by no window.
    if (index == 0 && !LightEcuRefused())
        OpenMenuWindow(MenuWindow::Programma, TwoPartCaption(MenuEEPROM[1], Menuprog[0]));
}

void Tavo::MenuPunto_Click(int index)
{
    // A locked or absent menu's items do not act, nor do their keys.
    if (!MainMenu[2]->isEnabled())
        return;
    const int last = static_cast<int>(MenuPunto.size()) - 1;
    if (index < 0 || index > last || MenuPunto[index]->isSeparator())
        return;
    if (LightEcuRefused())
        return;
    if (index == last) {
        OpenMenuWindow(MenuWindow::Ident, OnePartCaption(MenuPunto[index]));
        return;
    }
    // The separator at 6 takes no page number.
    S.TuningPage = index <= 5 ? index : index - 1;
    OpenMenuWindow(MenuWindow::MessaP, OnePartCaption(MenuPunto[index]));
}

void Tavo::MenuImp_Click(int index)
{
    if (index < 0 || index >= static_cast<int>(MenuImp.size()) || MenuImp[index]->isSeparator())
        return;
    if (LightEcuRefused())
        return;
    S.TuningPage = index <= 4 ? index : index - 1;
    OpenMenuWindow(MenuWindow::Imposta, OnePartCaption(MenuImp[index]));
}

void Tavo::MenuOff_Click(int index)
{
    if (index != 0 && index != 1 && index != 3)
        return;
    if (LightEcuRefused())
        return;
    if (index == 0)
        OpenMenuWindow(MenuWindow::AutoTarOff, QString());
    else if (index == 1)
        OpenMenuWindow(MenuWindow::ManTarOff, QString());
    else
        OpenMenuWindow(MenuWindow::MessaPOff, OnePartCaption(MenuOff[3]));
}

void Tavo::openForUtilities(int kind, MenuWindow window, QAction* item)
{
    if (LightEcuRefused())
        return;
    S.ArchiveKind = kind;
    OpenMenuWindow(window, TwoPartCaption(MainMenu[6], item));
}

void Tavo::MenuUtil_Click(int index)
{
    // 0..3 hold submenus; 7 and 9 (the schematics) stay disabled for the
    // whole run and open nothing.
    if (index == 4)
        openForUtilities(3, MenuWindow::Salvat, MenuUtil[4]);
    else if (index == 5)
        openForUtilities(3, MenuWindow::Ripri, MenuUtil[5]);
}

void Tavo::MenuSEE_Click(int index)
{
    openForUtilities(1, index == 0 ? MenuWindow::Salvat : MenuWindow::SalvatP, MenuUtil[0]);
}

void Tavo::MenuREE_Click(int index)
{
    openForUtilities(1, index == 0 ? MenuWindow::Ripri : MenuWindow::RipriP, MenuUtil[1]);
}

void Tavo::MenuSD_Click(int index)
{
    openForUtilities(2, index == 0 ? MenuWindow::Salvat : MenuWindow::SalvatP, MenuUtil[2]);
}

void Tavo::MenuRD_Click(int index)
{
    openForUtilities(2, index == 0 ? MenuWindow::Ripri : MenuWindow::RipriP, MenuUtil[3]);
}

void Tavo::MenuConf_Click(int index)
{
    // The configuration dialogs are not offered while the ECU runs a
    // self-calibration procedure.
    if (S.SpecialMode != -1)
        return;
    const QString caption =
        index >= 0 && index < static_cast<int>(MenuConf.size()) ? TwoPartCaption(MainMenu[7], MenuConf[index]) : QString();
    if (index == 0) {
        S.ChosenLanguage = S.LanguageIndex;
        OpenMenuWindow(MenuWindow::SceltaLingua, caption);
        // A new language applies from the next start.
        if (S.ChosenLanguage != S.LanguageIndex)
            if (ToolbarButton* quit = Button("Esci"))
                MenuPrincipale_ButtonClick(*quit);
    } else if (index == 1 && !LightEcuRefused()) {
        OpenMenuWindow(MenuWindow::ConfSer, caption);
    } else if (index == 2 && !LightEcuRefused()) {
        OpenMenuWindow(MenuWindow::TipoComp, caption);
    }
}

void Tavo::closeEvent(QCloseEvent* event)
{
    S.MainClosing = true;
    // A running recording is written out before the program ends, so that
    // quitting never loses the samples still in memory.
    if (!S.RecordingPath.isEmpty()) {
        FlushRecording(FlushReport::Now);
        S.RecordingIndex = -1;
        S.RecordingPath.clear();
    }
    event->accept();
    // Then the program ends whatever is open: the other windows are closed
    // without a question, also one that refuses its close box (a running
    // self-calibration), and every dialog or box that waits is ended.
    EndProgram();
}

void EnableTavoControls(Tavo* w, bool enabled)
{
    if (w->LiveWindow)
        w->LiveWindow->setEnabled(enabled);
    for (QAction* m : w->MainMenu)
        if (m->text().trimmed() != "-")
            m->setEnabled(enabled);
    const bool recording = !S.RecordingPath.isEmpty();
    // Every button up to the third from last: the last separator and Esci stay.
    for (size_t i = 0; i + 2 < w->Buttons.size(); ++i) {
        ToolbarButton& b = w->Buttons[i];
        const QString key = b.Key.trimmed().toUpper();
        if (key == "APRI_FILE" || key == "CHIUDI_FILE")
            continue;
        b.Action->setEnabled(enabled);
    }
    w->Button("Apri_File")->Action->setEnabled(recording ? false : enabled);
    w->MenuDati[0]->setEnabled(recording ? false : enabled);
    w->Button("Chiudi_File")->Action->setEnabled(recording ? enabled : false);
    w->MenuDati[1]->setEnabled(recording ? enabled : false);
}
