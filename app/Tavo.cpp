#include "app/Tavo.h"

#include "archive/Openers.h"
#include "core/Archives.h"
#include "core/ConfSer.h"
#include "core/Dialog.h"
#include "core/Serial.h"
#include "core/Shared.h"
#include "core/Startup.h"
#include "core/Timers.h"
#include "core/Ui.h"
#include "core/Widgets.h"
#include "core/Windows.h"
#include "ecu/Ident.h"
#include "live/Grafici.h"
#include "live/Live.h"
#include "live/Recording.h"
#include "offline/MessaPOff.h"
#include "platform/Resources.h"
#include "platform/System.h"
#include "settings/Imposta.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPointer>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>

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

    // The items that act as toolbar keys.
    connect(MenuDati[0], &QAction::triggered, this, [this] { if (auto* b = Button("Apri_File")) MenuPrincipale_ButtonClick(*b); });
    connect(MenuDati[1], &QAction::triggered, this, [this] { if (auto* b = Button("Chiudi_File")) MenuPrincipale_ButtonClick(*b); });
    connect(MenuDati[4], &QAction::triggered, this, [this] { if (auto* b = Button("Esci")) MenuPrincipale_ButtonClick(*b); });
    connect(MenuEEPROM[0], &QAction::triggered, this, [this] { if (auto* b = Button("EEprom_File")) MenuPrincipale_ButtonClick(*b); });
    connect(MenuEEPROM[3], &QAction::triggered, this, [this] { if (auto* b = Button("EEprom_Setup")) MenuPrincipale_ButtonClick(*b); });
    connect(MainMenu[5], &QAction::triggered, this, [this] { if (auto* b = Button("Anomalie")) MenuPrincipale_ButtonClick(*b); });
    connect(MenuConf[1], &QAction::triggered, this, [this] { MenuConf_Click(1); });
    connect(MenuPunto[11], &QAction::triggered, this, [this] { MenuPunto_Click(11); });
    for (int i : {0, 1, 2, 3, 5, 6})
        connect(MenuImp[i], &QAction::triggered, this, [this, i] {
            if (!LightEcuRefused())
                OpenSettingsWindow(i, MenuImp[i]->text());
        });
    connect(MenuOff[3], &QAction::triggered, this, [this] {
        if (!LightEcuRefused())
            OpenOfflineEditor(StripAmpersand(MenuOff[3]->text()));
    });

    // The archive maintenance items: delete, total and partial backup and restore.
    auto twoPart = [](QAction* title, QAction* item) {
        return StripAmpersand(title->text().trimmed() + " - " + item->text().trimmed());
    };
    connect(MenuEEPROM[2], &QAction::triggered, this, [=, this] { OpenCancFile(twoPart(MainMenu[1], MenuEEPROM[2])); });
    connect(MenuDati[2], &QAction::triggered, this, [=, this] { OpenCancFileD(twoPart(MainMenu[0], MenuDati[2])); });
    connect(MenuSEE[0], &QAction::triggered, this, [=, this] { OpenSalvat(1, twoPart(MainMenu[6], MenuUtil[0])); });
    connect(MenuSD[0], &QAction::triggered, this, [=, this] { OpenSalvat(2, twoPart(MainMenu[6], MenuUtil[2])); });
    connect(MenuUtil[4], &QAction::triggered, this, [=, this] { OpenSalvat(3, twoPart(MainMenu[6], MenuUtil[4])); });
    connect(MenuREE[0], &QAction::triggered, this, [=, this] { OpenRipri(1, twoPart(MainMenu[6], MenuUtil[1])); });
    connect(MenuRD[0], &QAction::triggered, this, [=, this] { OpenRipri(2, twoPart(MainMenu[6], MenuUtil[3])); });
    connect(MenuUtil[5], &QAction::triggered, this, [=, this] { OpenRipri(3, twoPart(MainMenu[6], MenuUtil[5])); });
    connect(MenuSEE[1], &QAction::triggered, this, [=, this] { OpenSalvatP(1, twoPart(MainMenu[6], MenuUtil[0])); });
    connect(MenuSD[1], &QAction::triggered, this, [=, this] { OpenSalvatP(2, twoPart(MainMenu[6], MenuUtil[2])); });
    connect(MenuREE[1], &QAction::triggered, this, [=, this] { OpenRipriP(1, twoPart(MainMenu[6], MenuUtil[1])); });
    connect(MenuRD[1], &QAction::triggered, this, [=, this] { OpenRipriP(2, twoPart(MainMenu[6], MenuUtil[3])); });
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

void Tavo::MenuPrincipale_ButtonClick(ToolbarButton& button)
{
    const QString key = button.Key.trimmed().toUpper();
    if (key == "ESCI")
        close();
}

void Tavo::MenuConf_Click(int index)
{
    // The configuration dialogs are not offered while the ECU runs a
    // self-calibration procedure.
    if (S.SpecialMode != -1)
        return;
    if (index != 1)
        return;
    if (LightEcuRefused())
        return;
    OpenModal(new ConfSer(), StripAmpersand(MainMenu[7]->text().trimmed() + " - " + MenuConf[1]->text().trimmed()));
}

void Tavo::MenuPunto_Click(int index)
{
    const int last = static_cast<int>(MenuPunto.size()) - 1;
    if (index != last)
        return;
    if (LightEcuRefused())
        return;
    OpenModal(new Ident(), StripAmpersand(MenuPunto[index]->text()));
}

void Tavo::closeEvent(QCloseEvent* event)
{
    S.MainClosing = true;
    // A running recording is written out before the program ends, so that
    // quitting never loses the samples still in memory.
    if (!S.RecordingPath.isEmpty()) {
        FlushRecording();
        S.RecordingIndex = -1;
        S.RecordingPath.clear();
    }
    event->accept();
    QApplication::closeAllWindows();
    QApplication::quit();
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
