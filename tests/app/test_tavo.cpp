// The main window: captions by language and edition, enabling, side windows.
#include "core/SharedApp.h"
#include "core/SharedLink.h"
#include "core/SharedLive.h"
#include "core/Ui.h"
#include "app/Startup.h"
#include "app/Tavo.h"
#include "core/Startup.h"
#include "core/Timers.h"
#include "core/Windows.h"
#include "live/Grafici.h"
#include "live/Live.h"
#include "support/Frames.h"
#include "support/TestEnv.h"
#include "support/Ticks.h"

#include <QMdiArea>
#include <QMdiSubWindow>

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QDialog>
#include <QPointer>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {
namespace TAVO_TEST_FILE {

SHARED_STATE(SharedApp, SharedLink, SharedLive);

namespace {
struct Visibility {
    bool tuningTitles;   // MainMenu(2), MainMenu(3) and their buttons
    bool tuning6to9;
    bool settings4to6;
    const char* suffix;
};

void expectEdition(Tavo& w, const Visibility& v)
{
    EXPECT_EQ(w.MainMenu[2]->isVisible(), v.tuningTitles);
    EXPECT_EQ(w.MainMenu[3]->isVisible(), v.tuningTitles);
    EXPECT_EQ(w.Button("Messa_Punto")->Action->isVisible(), v.tuningTitles);
    EXPECT_EQ(w.Button("Impostazioni")->Action->isVisible(), v.tuningTitles);
    for (int i = 6; i <= 9; ++i)
        EXPECT_EQ(w.MenuPunto[i]->isVisible(), v.tuning6to9) << i;
    EXPECT_TRUE(w.MenuPunto[10]->isVisible());
    EXPECT_TRUE(w.MenuPunto[11]->isVisible());
    for (int i = 4; i <= 6; ++i)
        EXPECT_EQ(w.MenuImp[i]->isVisible(), v.settings4to6) << i;
    EXPECT_TRUE(w.windowTitle().endsWith(v.suffix) || QString(v.suffix).isEmpty());
    if (QString(v.suffix).isEmpty()) {
        EXPECT_FALSE(w.windowTitle().endsWith(")"));
    }
}
} // namespace

TEST(ApplyMainCaptions, EnglishCaptionsAndTooltips)
{
    TestEnv env;
    Tavo w;
    w.ApplyMainCaptions();
    EXPECT_EQ(w.windowTitle(), "O R Z - TAVO INTERFACE");
    EXPECT_EQ(w.MainMenu[0]->text(), "Ac&quisition");
    EXPECT_EQ(w.MainMenu[8]->text(), "&Info");
    EXPECT_EQ(w.MenuDati[0]->text(), "Storage &start");
    EXPECT_EQ(w.MenuDati[4]->text(), "&Quit");
    EXPECT_EQ(w.MenuEEPROM[3]->text(), "&Setup");
    EXPECT_EQ(w.Menuprog[1]->text(), "&ORZ setting up");
    EXPECT_EQ(w.MenuPunto[11]->text(), "ECU &identification");
    EXPECT_EQ(w.MenuOff[3]->text(), "&EEPROM file visualisation");
    EXPECT_EQ(w.MenuUtil[9]->text(), "&Diagram updating");
    for (auto* arr : {&w.MenuSEE, &w.MenuREE, &w.MenuSD, &w.MenuRD}) {
        EXPECT_EQ((*arr)[0]->text(), "&Total");
        EXPECT_EQ((*arr)[1]->text(), "&Partial");
    }
    EXPECT_EQ(w.MenuConf[2]->text(), "Computer &type");
    EXPECT_EQ(w.Button("Apri_File")->Action->toolTip(), "Acquisition - Storage start");
    EXPECT_EQ(w.Button("Chiudi_File")->Action->toolTip(), "Acquisition - Storage end");
    EXPECT_EQ(w.Button("EEprom_Prog")->Action->toolTip(), "EEPROM - Programming");
    EXPECT_EQ(w.Button("Anomalie")->Action->toolTip(), "Defects");
    EXPECT_EQ(w.Button("Esci")->Action->toolTip(), "Quit");
    EXPECT_EQ(w.Buttons.size(), 23u);
    EXPECT_FALSE(w.MenuDati[1]->isEnabled());
    EXPECT_FALSE(w.Button("Chiudi_File")->Action->isEnabled());
    EXPECT_FALSE(w.MenuUtil[7]->isEnabled());
    EXPECT_FALSE(w.MenuUtil[9]->isEnabled());
    EXPECT_TRUE(w.MenuDati[3]->isSeparator());
    EXPECT_TRUE(w.MenuPunto[6]->isSeparator());
    EXPECT_TRUE(w.MenuPunto[10]->text().isEmpty()) << "a separator shows no label";
}

TEST(ApplyMainCaptions, EnglishMenuTreeItemByItem)
{
    TestEnv env("ZED");
    Tavo w;
    w.ApplyMainCaptions();
    struct Row {
        std::vector<QAction*> Tavo::*array;
        QStringList captions;
    };
    const Row rows[] = {
        {&Tavo::MainMenu, {"Ac&quisition", "&EEPROM", "&Setting up", "&Parameters", "&Offline", "&Defects",
                           "&Utilities", "&Configuration", "&Info"}},
        {&Tavo::MenuDati, {"Storage &start", "Storage &end", "&Clear acquisition file", "-", "&Quit"}},
        {&Tavo::MenuEEPROM, {"&Save on file", "&Programming", "&Clear EEPROM file", "&Setup"}},
        {&Tavo::Menuprog, {"&Personalised setting up", "&ORZ setting up"}},
        {&Tavo::MenuPunto, {"&Lambda control in normal load", "&Cut-off", "&Idle speed", "&Full load", "&Pumping",
                            "&Out-of-the-revs threshold conditions", "-", "&Control frequency", "&Stoichiometry",
                            "Self-&adaptativity", "-", "ECU &identification"}},
        {&Tavo::MenuImp, {"Chan&ging over", "&T.P.S.", "&Lambda emul.", "Tan&k", "-", "St&rategy after cut-off",
                          "Full load &inhibition"}},
        {&Tavo::MenuOff, {"&First acquisition", "&Manual settings", "-", "&EEPROM file visualisation"}},
        {&Tavo::MenuUtil, {"&Save EEPROM", "&Reset EEPROM", "Save &ACQUISITIONS", "Rese&t ACQUISITIONS",
                           "Save records t&otally", "Reset records tota&lly", "-", "&Consultation of diagrams", "-",
                           "&Diagram updating"}},
        {&Tavo::MenuConf, {"&Language", "&Serial", "Computer &type"}},
    };
    for (const Row& r : rows) {
        QStringList got;
        for (QAction* a : w.*r.array)
            got << (a->isSeparator() ? QString("-") : a->text());
        EXPECT_EQ(got.join(" | ").toStdString(), r.captions.join(" | ").toStdString());
    }
}

TEST(ApplyMainCaptions, EveryLanguageCaptionsEveryItem)
{
    for (int lang = 1; lang <= 4; ++lang) {
        TestEnv env("ZED");
        S.LanguageIndex = lang;
        Tavo w;
        w.ApplyMainCaptions();
        for (auto* arr : {&w.MainMenu, &w.MenuDati, &w.MenuEEPROM, &w.Menuprog, &w.MenuPunto, &w.MenuImp,
                          &w.MenuOff, &w.MenuUtil, &w.MenuSEE, &w.MenuConf})
            for (QAction* a : *arr)
                EXPECT_FALSE(a->text().isEmpty() && !a->isSeparator()) << "language " << lang;
        EXPECT_TRUE(w.windowTitle().endsWith(" (ZED)"));
    }
}

TEST(ApplyMainCaptions, EditionsShowAndHide)
{
    struct Case {
        const char* edition;
        Visibility v;
    };
    const Case cases[] = {
        {"", {true, false, false, ""}},
        {"NOLT", {false, false, false, ""}},
        {"LUMA", {true, false, false, ""}},
        {"ZED", {true, true, true, " (ZED)"}},
        {"OEM", {true, false, true, " (OEM)"}},
    };
    for (const Case& c : cases) {
        TestEnv env(c.edition);
        Tavo w;
        w.ApplyMainCaptions();
        SCOPED_TRACE(c.edition);
        expectEdition(w, c.v);
    }
}

TEST(EnableMainControls, RecordingStateAndQuitButton)
{
    TestEnv env("NOLT");
    Tavo w;
    w.ApplyMainCaptions();

    EnableMainControls(false);
    EXPECT_TRUE(w.Button("Esci")->Action->isEnabled());
    EXPECT_FALSE(w.Button("EEprom_File")->Action->isEnabled());
    EXPECT_FALSE(w.MainMenu[0]->isEnabled());

    EnableMainControls(true);
    // Enabling does not bring back what the edition hides.
    EXPECT_FALSE(w.MainMenu[2]->isVisible());
    EXPECT_FALSE(w.Button("Messa_Punto")->Action->isVisible());
    EXPECT_TRUE(w.MainMenu[0]->isEnabled());
    EXPECT_TRUE(w.Button("Apri_File")->Action->isEnabled());
    EXPECT_FALSE(w.Button("Chiudi_File")->Action->isEnabled());

    S.RecordingPath = env.path("x.DAT");
    EnableMainControls(false);
    EXPECT_FALSE(w.Button("Apri_File")->Action->isEnabled());
    EXPECT_FALSE(w.MenuDati[0]->isEnabled());
    EXPECT_FALSE(w.Button("Chiudi_File")->Action->isEnabled());
    EXPECT_FALSE(w.MenuDati[1]->isEnabled());
    EnableMainControls(true);
    EXPECT_FALSE(w.Button("Apri_File")->Action->isEnabled());
    EXPECT_FALSE(w.MenuDati[0]->isEnabled());
    EXPECT_TRUE(w.Button("Chiudi_File")->Action->isEnabled());
    EXPECT_TRUE(w.MenuDati[1]->isEnabled());
}

TEST(MenuShortcuts, OnlyItemsThatCanBeChosenFire)
{
    struct Case {
        const char* edition;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        std::vector<QAction*> Tavo::*array;
        int index;
        bool fires; // with the menu titles enabled; never while they are disabled
    };
    const Case cases[] = {
        {"", Qt::Key_F1, Qt::NoModifier, &Tavo::MenuPunto, 0, true},
        {"", Qt::Key_F6, Qt::NoModifier, &Tavo::MenuPunto, 5, true},
        {"", Qt::Key_F7, Qt::NoModifier, &Tavo::MenuPunto, 7, false},
        {"OEM", Qt::Key_F9, Qt::NoModifier, &Tavo::MenuPunto, 9, false},
        {"ZED", Qt::Key_F7, Qt::NoModifier, &Tavo::MenuPunto, 7, true},
        {"", Qt::Key_F12, Qt::NoModifier, &Tavo::MenuPunto, 11, true},
        {"NOLT", Qt::Key_F1, Qt::NoModifier, &Tavo::MenuPunto, 0, false},
        {"NOLT", Qt::Key_F12, Qt::NoModifier, &Tavo::MenuPunto, 11, false},
        {"", Qt::Key_F12, Qt::ShiftModifier, &Tavo::MenuEEPROM, 0, true},
        {"NOLT", Qt::Key_F1, Qt::ShiftModifier, &Tavo::Menuprog, 0, true},
        {"", Qt::Key_F2, Qt::ShiftModifier, &Tavo::Menuprog, 1, true},
    };
    for (const Case& c : cases) {
        TestEnv env(c.edition);
        Tavo w;
        w.ApplyMainCaptions();
        w.show();
        w.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
        QAction* item = (w.*c.array)[c.index];
        item->disconnect(&w); // count the choice without opening a window
        QSignalSpy chosen(item, &QAction::triggered);
        SCOPED_TRACE(QString("%1 %2 %3").arg(c.edition).arg(QKeySequence(c.key | c.modifiers).toString()).arg(c.index).toStdString());

        QTest::keyClick(&w, c.key, c.modifiers);
        EXPECT_EQ(chosen.count(), c.fires ? 1 : 0);

        // While a self-calibration procedure runs the titles are disabled,
        // and nothing below them can be chosen.
        EnableMainControls(false);
        QTest::keyClick(&w, c.key, c.modifiers);
        EXPECT_EQ(chosen.count(), c.fires ? 1 : 0);

        EnableMainControls(true);
        QTest::keyClick(&w, c.key, c.modifiers);
        EXPECT_EQ(chosen.count(), c.fires ? 2 : 0);
    }
}

TEST(CloseSideWindows, ClosesAllButMainAndLiveWindows)
{
    TestEnv env;
    Tavo w;
    QPointer<QWidget> live = new QWidget();
    RegisterWindow(live, "Grafici");
    QPointer<QDialog> side = new QDialog();
    RegisterWindow(side, "Ident");
    QPointer<QDialog> modal = new QDialog();
    RegisterWindow(modal, "ConfSer");
    int result = -1;
    Later([&] { CloseSideWindows(); });
    result = modal->exec();
    Settle();
    EXPECT_EQ(result, QDialog::Rejected);
    EXPECT_TRUE(side.isNull());
    EXPECT_TRUE(modal.isNull());
    EXPECT_FALSE(live.isNull());
    EXPECT_EQ(FindWindow<Tavo>(), &w);
    delete live;
}

TEST(TavoClose, EndsARunningRecordingFirst)
{
    TestEnv env;
    auto* w = new Tavo();
    QDir().mkpath(env.path("ARCHIVI/DIR_DATI/FIAT/PUNTO"));
    S.RecordingPath = env.path("ARCHIVI/DIR_DATI/FIAT/PUNTO/AB123CD.DAT");
    S.RecordingIndex = 3;
    w->close();
    EXPECT_TRUE(S.MainClosing);
    EXPECT_TRUE(S.RecordingPath.isEmpty());
    EXPECT_EQ(S.RecordingIndex, -1);
    EXPECT_EQ(QFileInfo(env.path("ARCHIVI/DIR_DATI/FIAT/PUNTO/AB123CD.DAT")).size(), 170 + 298 + 4 * 234);
    delete w;
}

namespace {

// Counts the layout requests any widget receives.
struct LayoutRequests : QObject {
    int count = 0;
    QStringList receivers;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::LayoutRequest && watched->isWidgetType()) {
            ++count;
            receivers << watched->metaObject()->className();
        }
        return false;
    }
};

// The main window with the live window in its working area, as the load
// leaves them, without a line: no readout is due, and the time a test takes
// is no lost link.
struct LiveState {
    LiveState()
    {
        EnsureAppIni();
        ResetLiveState();
        InitConversionTable();
        S.InitialReadoutDue = false;
        Timers().TimeOutDati.setHandler({});
    }
    TestEnv env;
};
struct LiveMain : LiveState {
    LiveMain()
    {
        w.ApplyMainCaptions();
        w.LiveWindow = new Grafici();
        w.Mdi->addSubWindow(w.LiveWindow, Qt::FramelessWindowHint)->showMaximized();
    }
    ~LiveMain() { S.MainClosing = true; }
    Tavo w;
};

// A live frame; `n` changes the readings.
QByteArray liveFrame(int n)
{
    return F("D" + QByteArray::number(1500 + n) + "120" "000" "060" "180" "110" "0" "0" "0" "1" "0" "2" "1" "4");
}

} // namespace

// Streaming live data costs a repaint of what changed and nothing more: the
// receive echo is set once a tick, with the buffer as the tick's last pass
// found it, and neither it nor a new value lays out the status strip, the
// value frame or the main window.
TEST(LiveTick, EchoesOnceAndLaysNothingOut)
{
    LiveMain live;
    Tavo& w = live.w;
    w.resize(1000, 700);
    w.show();
    auto tick = [](const QByteArray& received) {
        S.RxBuffer += received;
        Timers().Elaborazione.fire();
        // Every layout request it posted delivered, and so counted.
        Settle();
    };
    tick(liveFrame(0)); // the first values and lamps, their layouts done

    QStringList echoes;
    const auto echo = MainServices().Echo;
    MainServices().Echo = [&](const QString& text) {
        echoes << text;
        echo(text);
    };
    LayoutRequests requests;
    qApp->installEventFilter(&requests);
    tick(liveFrame(1));
    // Over a second of frames at once: the stale ones give way in one tick.
    QByteArray backlog;
    for (int n = 2; n < 17; ++n)
        backlog += liveFrame(n);
    tick(backlog);
    tick(liveFrame(17));
    qApp->removeEventFilter(&requests);

    EXPECT_EQ(requests.count, 0) << requests.receivers.join(", ").toStdString();
    ASSERT_EQ(echoes.size(), 3);
    // The backlog's last pass began at the frame it handed on, the first
    // one after the stale frames it dropped.
    QString lastPass = QString::fromLatin1(backlog.mid(backlog.indexOf(liveFrame(6))));
    lastPass.replace(QChar(0x02), QChar(0xb7)).replace(QChar(0x03), QChar(0xb7));
    EXPECT_EQ(echoes[1], lastPass);
    EXPECT_EQ(w.Label1->text(), echoes[2]);
    EXPECT_EQ(w.LiveWindow->DatiMot[0]->text().trimmed(), "1507");
}

// The main window as the start shows it: it asks to be maximised, and where
// nothing maximises it (a bare X server has no window manager) it still lies
// over the whole of the screen's free area, every graph whole on the screen.
TEST(ShowMainWindow, FillsTheScreenWhereNothingMaximisesIt)
{
    LiveMain live;
    Tavo& w = live.w;
    ShowMainWindow(&w, false);
    EXPECT_TRUE(w.windowState() & Qt::WindowMaximized);
    // Where no window manager acts on that request, the window keeps the
    // place it was given.
    w.showNormal();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    Settle();
    const QRect area = w.screen()->availableGeometry();
    // With its frame, where the platform draws one (no window manager, no frame).
    const QRect placed = w.frameGeometry();
    EXPECT_TRUE(placed.contains(area)) << placed.width() << "x" << placed.height() << " at " << placed.x() << ","
                                       << placed.y();
    for (QWidget* pane : w.LiveWindow->Pann_Grafico) {
        ASSERT_TRUE(pane->isVisible()) << pane->objectName().toStdString();
        // No parent cuts it (the live window, the working area, the main
        // window), and it lies on the screen.
        QRect shown = pane->rect();
        QPoint at;
        for (const QWidget* p = pane; !p->isWindow(); p = p->parentWidget()) {
            at += p->pos();
            shown &= p->parentWidget()->rect().translated(-at);
        }
        const auto text = [](const QRect& r) {
            return QString("%1x%2 at %3,%4").arg(r.width()).arg(r.height()).arg(r.x()).arg(r.y()).toStdString();
        };
        EXPECT_EQ(text(shown), text(pane->rect())) << pane->objectName().toStdString();
        EXPECT_TRUE(area.contains(QRect(pane->mapToGlobal(QPoint(0, 0)), pane->size())))
            << pane->objectName().toStdString();
    }
}

// Under a window manager the window starts maximised; taken back to its
// normal size (the title bar's button, a double click), it lies inside the
// screen's free area and smaller than it, its title bar on the screen.
TEST(ShowMainWindow, KeepsANormalSizeInsideTheFreeArea)
{
    LiveMain live;
    Tavo& w = live.w;
    ShowMainWindow(&w, true);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    EXPECT_TRUE(w.windowState() & Qt::WindowMaximized);
    const QRect area = w.screen()->availableGeometry();
    EXPECT_TRUE(w.frameGeometry().contains(area));
    w.showNormal();
    Settle();
    const QRect normal = w.frameGeometry();
    const auto text = [](const QRect& r) {
        return QString("%1x%2 at %3,%4").arg(r.width()).arg(r.height()).arg(r.x()).arg(r.y()).toStdString();
    };
    EXPECT_TRUE(area.contains(normal)) << text(normal) << " in " << text(area);
    EXPECT_LT(normal.width(), area.width()) << text(normal);
    EXPECT_LT(normal.height(), area.height()) << text(normal);
    // Centred, about two thirds of the area each way.
    EXPECT_NEAR(normal.center().x(), area.center().x(), 2) << text(normal);
    EXPECT_NEAR(normal.center().y(), area.center().y(), 2) << text(normal);
    EXPECT_NEAR(normal.width(), area.width() * 2 / 3, 8) << text(normal);
    EXPECT_NEAR(normal.height(), area.height() * 2 / 3, 8) << text(normal);
}

} // namespace TAVO_TEST_FILE
} // namespace
