/*
 * Builds and runs the program's main window: a menu bar, a toolbar and a status strip made from
 * the MainCommands() rows, with the live graphs window maximised inside an MDI area. buildMenus
 * records, for each row index, the QAction it made and the row of the item that holds its menu.
 * Captions, enabling and dispatch all reach a command through those two parallel vectors. A menu
 * item with a toolbar key goes through MenuPrincipale_ButtonClick, as the button does; that either
 * pops up the submenu or calls runCommand, where the row's checks run in order before its act.
 * Load must follow the constructor, since its captions look up the actions and buttons the
 * constructor made.
 */
#include "app/Tavo.h"

#include "app/MenuCommands.h"
#include "core/Archives.h"
#include "core/Dialog.h"
#include "core/Look.h"
#include "core/Messaggio.h"
#include "core/Profile.h"
#include "core/SceltaLingua.h"
#include "core/SharedApp.h"
#include "core/SharedEcu.h"
#include "core/SharedLive.h"
#include "core/SharedProcs.h"
#include "core/SharedSelfCal.h"
#include "core/TextLine.h"
#include "core/TipoComp.h"
#include "core/Serial.h"
#include "core/Startup.h"
#include "core/Timers.h"
#include "core/Ui.h"
#include "core/Widgets.h"
#include "core/Windows.h"
#include "live/Grafici.h"
#include "live/Live.h"
#include "live/Recording.h"
#include "platform/Resources.h"
#include "platform/System.h"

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

#include <algorithm>
#include <span>
#include <vector>
SHARED_STATE(SharedApp, SharedEcu, SharedLive, SharedSelfCal);

namespace {
// The one main window that the services and MainWindow() reach: set by the constructor, and
// cleared only by the destructor of that same window.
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
    // Label1, RxOK and RxKO are tested because these services are installed before buildStatusArea
    // creates them.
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
    // A recording stopped from elsewhere goes through the Chiudi_File button's click, so it takes
    // the technician's path: its row has no checks and reaches stopRecording through runCommand.
    // Nothing happens when no such button exists.
    services.StopRecording = [] {
        if (g_main)
            if (ToolbarButton* stop = g_main->Button("Chiudi_File"))
                g_main->MenuPrincipale_ButtonClick(*stop);
    };
    services.RecordingStarted = [] {
        if (g_main)
            g_main->showRecording();
    };
    // Greyed while the ECU is read at its connection, and its menus and
    // live window while a self-calibration runs, what it shows still reads.
    look::ReadableWhenDisabled(this);
    Mdi = new QMdiArea(this);
    setCentralWidget(Mdi);
    // commandItems_ and commandParents_ are filled here, one entry per row, before anything
    // indexes them by row.
    buildMenus();
    buildToolbar();
    buildStatusArea();
}

Tavo::~Tavo()
{
    // Only the registered window clears the pointer and empties every service, so destroying
    // another Tavo leaves the registered one served.
    if (g_main == this) {
        g_main = nullptr;
        MainServices() = {};
    }
}

void Tavo::buildMenus()
{
    const std::span<const MainCommand> commands = MainCommands();
    // The menu each submenu row opened, by the items it holds.
    std::vector<std::pair<MenuItems, QMenu*>> menus;
    auto menuOf = [&menus](MenuItems items) -> QMenu* {
        for (const auto& [held, menu] : menus)
            if (held == items)
                return menu;
        return nullptr;
    };
    for (size_t row = 0; row < commands.size(); ++row) {
        const MainCommand& c = commands[row];
        int parent = -1;
        // The parent is the last earlier row whose submenu is this row's menu, and menu bar rows
        // skip the search, keeping -1. For example, the Shift+F1 row under Menuprog gets the row
        // of text 118, whose own parent is the EEPROM title, text 104.
        for (size_t p = 0; p < row && c.menu != &Tavo::MainMenu; ++p)
            if (commands[p].sub == c.menu)
                parent = static_cast<int>(p);
        // Null for MainMenu, which no row holds as a submenu, so such items go on the menu bar;
        // any other menu must have been made by an earlier row.
        QMenu* holder = menuOf(c.menu);
        QAction* item = nullptr;
        if (c.sub) {
            QMenu* sub = holder ? holder->addMenu(QString()) : menuBar()->addMenu(QString());
            menus.emplace_back(c.sub, sub);
            // The submenu's own action stands for the row, so its text, enabling and visibility
            // apply to the whole submenu.
            item = sub->menuAction();
        } else {
            item = holder ? holder->addAction(QString()) : menuBar()->addAction(QString());
            if (c.text == 0)
                item->setSeparator(true);
        }
        (this->*c.menu).push_back(item);
        commandItems_.push_back(item);
        commandParents_.push_back(parent);
        if (c.shortcut.key() != Qt::Key_unknown)
            item->setShortcut(QKeySequence(c.shortcut));
        // Never items stay disabled for the whole run, and Recording items start disabled because
        // no recording runs at start.
        if (c.enabled == CommandEnabled::Never || c.enabled == CommandEnabled::Recording)
            item->setEnabled(false);
        // Only leaf items with a text are connected, since a submenu item opens its menu by itself
        // and a separator cannot be chosen; row is captured by value.
        if (!c.sub && c.text != 0)
            connect(item, &QAction::triggered, this, [this, row] { chooseCommand(static_cast<int>(row)); });
    }
}

void Tavo::buildToolbar()
{
    MenuPrincipale = addToolBar(QStringLiteral("MenuPrincipale"));
    MenuPrincipale->setObjectName("MenuPrincipale");
    MenuPrincipale->setMovable(false);
    MenuPrincipale->setIconSize(QSize(28, 28));
    const std::span<const MainCommand> commands = MainCommands();
    // Buttons gets one entry per place, separators included, so the entry of a place stands at
    // index place - 1.
    for (int place = 1; place <= ToolbarLength(); ++place) {
        ToolbarButton b;
        const auto c = std::find_if(commands.begin(), commands.end(),
                                    [place](const MainCommand& c) { return c.button == place; });
        if (c == commands.end()) {
            b.Separator = true;
            b.Action = MenuPrincipale->addSeparator();
        } else {
            b.Key = QString::fromLatin1(c->key);
            b.Action = MenuPrincipale->addAction(QIcon(ToolbarPixmap(b.Key)), QString());
            b.Action->setObjectName(b.Key);
            if (c->enabled == CommandEnabled::Recording)
                b.Action->setEnabled(false);
            // The click finds its entry by key each time instead of holding a pointer, since
            // Buttons still grows in this loop and a pointer taken now could go stale.
            connect(b.Action, &QAction::triggered, this, [this, key = b.Key] {
                if (auto* btn = Button(key))
                    MenuPrincipale_ButtonClick(*btn);
            });
        }
        Buttons.push_back(b);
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
    // A new echo every tick repaints the echo alone: the strip and the
    // window are not laid out again for it.
    Label1 = new TextLine(Diagnosi);
    Label1->setObjectName("Label1");
    Label1->setAutoFillBackground(true);
    QPalette pal = Label1->palette();
    pal.setColor(QPalette::Window, Qt::white);
    Label1->setPalette(pal);
    Label1->setFrameStyle(QFrame::Box | QFrame::Plain);
    Label1->setMinimumWidth(200);
    StatoProg = new QLabel(Diagnosi);
    StatoProg->setObjectName("VisReg");
    StatoProg->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    StatoProg->setMinimumWidth(160);
    // The lamps come first, then the echo and the status panel, which share the spare width three
    // to one.
    Diagnosi->addWidget(RxKO);
    Diagnosi->addWidget(RxOK);
    Diagnosi->addWidget(Label1, 3);
    Diagnosi->addWidget(StatoProg, 1);
    setStatusBar(Diagnosi);
}

ToolbarButton* Tavo::Button(const QString& key)
{
    // Matched without regard to case, with separators skipped; the pointer points into Buttons and
    // is null when no button has key.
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
    // Captions come first: the menus and buttons already exist, and they need their texts before
    // the window is shown.
    ApplyMainCaptions();
    // What a first start could not make (a full disk) is told once, when
    // all of it has been tried.
    std::vector<FileNotMade> notMade;
    // A file is recorded only when its maker reported a non-zero error, and TellFilesNotMade
    // speaks once every maker has run.
    const auto tried = [&notMade](const QString& path, int error) {
        if (error)
            notMade.push_back({path, error});
    };
    int error = 0;
    EnsureEepromArchive(S.AppFolder, "ARCHIVIO.MDB", &error);
    tried(AppPath("ARCHIVI/ARCHIVIO.MDB"), error);
    EnsureDataArchive(S.AppFolder, "ARCHDATI.MDB", &error);
    tried(AppPath("ARCHIVI/ARCHDATI.MDB"), error);
    ResetLiveState();
    tried(ProfilePath(SerialConfigFile), EnsureSerialConfig());
    OpenSerialPort();
    tried(ProfilePath("TAVO.INI"), EnsureAppIni());
    TellFilesNotMade(notMade);
    InitConversionTable();

    auto& t = Timers();
    t.Elaborazione.setInterval(kTickMs);
    t.Elaborazione.setEnabled(true);

    LiveWindow = new Grafici();
    QMdiSubWindow* sub = Mdi->addSubWindow(LiveWindow, Qt::FramelessWindowHint);
    sub->showMaximized();

    // Text 226 is the panel's idle text, the same one stopRecording puts back.
    SetStatusPanel(Txt(226));
}

void Tavo::ApplyMainCaptions()
{
    const QString edition = S.EditionText;
    const bool tuning = edition != "NOLT";

    QString caption = Txt(101);
    // ZED is tested first, so an edition flagged both ways is captioned (ZED).
    if (S.EditionZed)
        caption += " (ZED)";
    else if (S.EditionOem)
        caption += " (OEM)";
    setWindowTitle(caption);

    const std::span<const MainCommand> commands = MainCommands();
    for (size_t row = 0; row < commands.size(); ++row) {
        const MainCommand& c = commands[row];
        QAction* item = commandItems_[row];
        // A separator shows no text: one with a text would be drawn as a
        // labelled section.
        if (c.text != 0)
            item->setText(Txt(c.text));
        // A row with a key must also have a button place, because Button(c.key) is dereferenced
        // without a test.
        QAction* button = c.key ? Button(c.key)->Action : nullptr;
        switch (c.shows) {
        case CommandShows::Always:
            break;
        // On NOLT, Tuning rows are hidden and disabled together with their button; Zed and
        // ZedOrOem rows are only hidden, and none of them has a button.
        case CommandShows::Tuning:
            for (QAction* a : {item, button}) {
                if (a) {
                    a->setEnabled(tuning);
                    a->setVisible(tuning);
                }
            }
            break;
        case CommandShows::Zed:
            item->setVisible(S.EditionZed);
            break;
        case CommandShows::ZedOrOem:
            item->setVisible(S.EditionZed || S.EditionOem);
            break;
        }
    }
    // A button's tooltip is the caption of the window its command opens,
    // once every item has its text.
    for (size_t row = 0; row < commands.size(); ++row)
        if (commands[row].key)
            Button(commands[row].key)->Action->setToolTip(commandCaption(static_cast<int>(row)));
}

QString Tavo::TwoPartCaption(const QAction* parent, const QAction* item)
{
    // Both parts are trimmed before joining, and ampersands are stripped from the joined text.
    return StripAmpersand(parent->text().trimmed() + " - " + item->text().trimmed());
}

QPoint Tavo::PopupPoint(const ToolbarButton& button) const
{
    // The button's centre in screen coordinates; when the toolbar has no widget for the action,
    // the main window's top-left corner is used instead.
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

int Tavo::commandOfKey(const QString& key) const
{
    const std::span<const MainCommand> commands = MainCommands();
    // The first row whose key matches the trimmed key, without regard to case, or -1 when none
    // does, as for a separator, whose key is empty.
    for (size_t row = 0; row < commands.size(); ++row)
        if (commands[row].key && key.trimmed().compare(QLatin1String(commands[row].key), Qt::CaseInsensitive) == 0)
            return static_cast<int>(row);
    return -1;
}

QString Tavo::commandCaption(int row) const
{
    const MainCommand& c = MainCommands()[row];
    const int parent = commandParents_[row];
    QAction* item = commandItems_[row];
    // For example, the partial EEPROM backup row (text 150 under MenuSEE) takes Parent, so it gets
    // its holder's WithParent caption, Txt(109) - Txt(139), the same as the total backup beside
    // it.
    switch (c.caption) {
    case CommandCaption::None:
        return {};
    case CommandCaption::Item:
        return StripAmpersand(item->text().trimmed());
    case CommandCaption::WithParent:
        if (parent < 0)
            return StripAmpersand(item->text().trimmed());
        return TwoPartCaption(commandItems_[parent], item);
    case CommandCaption::Parent:
        // The recursion ends because every parent is an earlier row; a Parent row without a parent
        // gets an empty caption.
        return parent < 0 ? QString() : commandCaption(parent);
    }
    return {};
}

void Tavo::MenuPrincipale_ButtonClick(ToolbarButton& button)
{
    const int row = commandOfKey(button.Key);
    if (row < 0)
        return;
    // The items chosen from a submenu popped up act exactly as from the menu
    // bar: it is the same menu.
    if (MainCommands()[row].sub)
        popupSubmenu(button, commandItems_[row]);
    else
        runCommand(row);
}

void Tavo::chooseCommand(int row)
{
    // An item that has a toolbar button acts as the button does.
    if (const char* key = MainCommands()[row].key) {
        // Leaf items with a key, such as Apri_File and Esci, go through their button, so the menu
        // and the button follow one path; when no button entry is found, nothing happens.
        if (ToolbarButton* b = Button(key))
            MenuPrincipale_ButtonClick(*b);
        return;
    }
    runCommand(row);
}

void Tavo::runCommand(int row)
{
    const MainCommand& c = MainCommands()[row];
    if (c.checks & TitleEnabled) {
        int title = row;
        // TitleEnabled climbs commandParents_ to the menu bar title: for an F1 page row that is
        // the Setting up title, which EnableControls and the NOLT edition disable, so the item
        // does nothing then.
        while (commandParents_[title] >= 0)
            title = commandParents_[title];
        if (!commandItems_[title]->isEnabled())
            return;
    }
    // Any SpecialMode other than -1 ends the command silently.
    if ((c.checks & NoSelfCalibration) && S.SpecialMode != -1)
        return;
    if ((c.checks & LightEcu) && LightEcuRefused())
        return;
    // A non-zero EcuVariant refuses the command with text 601 and brings the main window back to
    // the front.
    if ((c.checks & AfterMarketEcu) && S.EcuVariant != 0) {
        Tell(601, Icon::Information);
        ActivateMainWindow();
        return;
    }
    switch (c.act) {
    case CommandAct::Nothing:
        break;
    case CommandAct::Open:
        // The page and archive kind are stored only when the row sets them; otherwise S keeps the
        // values an earlier command left.
        if (c.page >= 0)
            S.TuningPage = c.page;
        if (c.archiveKind != 0)
            S.ArchiveKind = c.archiveKind;
        OpenMenuWindow(c.window, commandCaption(row));
        break;
    case CommandAct::ChooseLanguage:
        // ChosenLanguage starts at the current language, so afterwards it differs only if the
        // window stored another one.
        S.ChosenLanguage = S.LanguageIndex;
        OpenMenuWindow(c.window, commandCaption(row));
        // A new language applies from the next start.
        if (S.ChosenLanguage != S.LanguageIndex)
            close();
        break;
    case CommandAct::StopRecording:
        stopRecording();
        break;
    case CommandAct::Quit:
        // Closing the main window writes a running recording before the
        // program ends.
        close();
        break;
    }
}

void Tavo::showRecordingState(bool recording, bool enabled)
{
    const std::span<const MainCommand> commands = MainCommands();
    for (size_t row = 0; row < commands.size(); ++row) {
        const MainCommand& c = commands[row];
        if (c.enabled != CommandEnabled::NotRecording && c.enabled != CommandEnabled::Recording)
            continue;
        // For example, while recording with controls enabled, Chiudi_File and its button are on
        // and Apri_File's are off; with enabled false, both are off.
        const bool on = enabled && recording == (c.enabled == CommandEnabled::Recording);
        commandItems_[row]->setEnabled(on);
        if (c.key)
            Button(c.key)->Action->setEnabled(on);
    }
}

void Tavo::stopRecording()
{
    // RecordingPath is cleared only after the flush, and a non-empty path is what closeEvent and
    // EnableControls take as a running recording.
    showRecordingState(false, true);
    SetStatusPanel(Txt(226));
    FlushRecording();
    S.RecordingIndex = -1;
    S.RecordingPath.clear();
}

void Tavo::showRecording()
{
    showRecordingState(true, true);
    SetStatusPanel(Txt(227));
}

void Tavo::OpenMenuWindow(MenuWindow window, const QString& caption)
{
    // A MenuWindowRequested hook that is set and returns true takes the request, and the table
    // opener is skipped.
    if (MenuWindowRequested && MenuWindowRequested(window, caption))
        return;
    OpenCommandWindow(window, caption);
}

void Tavo::closeEvent(QCloseEvent* event)
{
    S.MainClosing = true;
    // A running recording is written out before the program ends, so that
    // quitting never loses the samples still in memory.
    if (!S.RecordingPath.isEmpty()) {
        // FlushReport::Now is passed here, while stopRecording's flush uses the default.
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

void Tavo::EnableControls(bool enabled)
{
    if (LiveWindow)
        LiveWindow->setEnabled(enabled);
    // Menu bar titles follow enabled, except one whose text is "-"; disabling a title disables its
    // whole menu, and the items under it are left as they are.
    for (QAction* m : MainMenu)
        if (m->text().trimmed() != "-")
            m->setEnabled(enabled);
    for (ToolbarButton& b : Buttons) {
        // Separators count as Always rows. The Esci button (Unlocked) is left as it is, so
        // quitting stays possible while the controls are locked, and showRecordingState below sets
        // the recording buttons.
        const int row = b.Separator ? -1 : commandOfKey(b.Key);
        const CommandEnabled rule = row < 0 ? CommandEnabled::Always : MainCommands()[row].enabled;
        if (rule == CommandEnabled::Always || rule == CommandEnabled::Never)
            b.Action->setEnabled(enabled);
    }
    showRecordingState(!S.RecordingPath.isEmpty(), enabled);
}

void EnableTavoControls(Tavo* w, bool enabled)
{
    w->EnableControls(enabled);
}
