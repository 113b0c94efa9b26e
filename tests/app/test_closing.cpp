// Windows closed while they wait on a nested dialog or box: each window that
// opens a file, print or save-as dialog, a nested window or a box is driven
// to it as the technician does, and then the link goes (the data time-out's
// link reset) or the program is quit. Nothing may crash or be reported by the
// sanitizers, the window goes with everything nested in it, nothing is left
// half-written, and after a link loss the main window is usable again; a
// window that never uses the ECU (the offline editor, the archive windows)
// stays through the link loss with what it runs, and an edit in the offline
// editor outlives the loss and the reconnection. Quitting during a
// self-calibration ends the program loop with the running recording written.
#include "app/Tavo.h"
#include "archive/CancFile.h"
#include "core/Archives.h"
#include "core/ConfSer.h"
#include "core/Dialog.h"
#include "core/Infor.h"
#include "core/SceltaLingua.h"
#include "core/Messaggio.h"
#include "core/SharedApp.h"
#include "core/SharedEcu.h"
#include "core/SharedLink.h"
#include "core/SharedLive.h"
#include "core/SharedSelfCal.h"
#include "core/FrameCutter.h"
#include "core/TabRows.h"
#include "core/Timers.h"
#include "core/Windows.h"
#include "ecu/Infile.h"
#include "ecu/LeggoIn.h"
#include "live/Memorf.h"
#include "memview/LabelEditor.h"
#include "memview/LeggoEEPROM.h"
#include "memview/LeggoRAM.h"
#include "memview/Memview.h"
#include "memview/ModDati.h"
#include "offline/AltroF1.h"
#include "offline/MessaPOff.h"
#include "offline/print/TuningSheet.h"
#include "settings/AutoTar.h"
#include "support/SimEnv.h"
#include "support/TestEnv.h"
#include "tuning/MessaP.h"
#include "ecu/Decoder.h"

#include "archive/ArchiveData.h"
#include "offline/OfflineFixtures.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPrintDialog>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <gtest/gtest.h>

#include <memory>

namespace {
namespace TAVO_TEST_FILE {

SHARED_STATE(SharedApp, SharedLink, SharedEcu, SharedLive, SharedSelfCal);

using namespace archivetest;

namespace {

// Steps run one after the other on whichever event loop turns, modal ones
// included: each waits until its condition holds, then acts. The next step
// is watched before an action runs, since the action may itself wait in a
// modal loop. A step that never comes fails the test and ends every window,
// so that nothing waits forever.
class Steps {
public:
    void then(std::function<bool()> ready, std::function<void()> act)
    {
        steps_.push_back({std::move(ready), std::move(act)});
    }
    void start() { watch(0); }
    size_t done() const { return *done_; }

private:
    struct Step {
        std::function<bool()> ready;
        std::function<void()> act;
    };
    void watch(size_t i)
    {
        if (i >= steps_.size())
            return;
        auto started = std::make_shared<QElapsedTimer>();
        started->start();
        poll(i, started);
    }
    void poll(size_t i, std::shared_ptr<QElapsedTimer> started)
    {
        QTimer::singleShot(5, [this, i, started, alive = std::weak_ptr<size_t>(done_)] {
            if (alive.expired())
                return;
            if (!steps_[i].ready()) {
                if (started->elapsed() < 15000) {
                    poll(i, started);
                } else {
                    ADD_FAILURE() << "step " << i << " never came";
                    CloseWindowsExceptMain();
                }
                return;
            }
            *done_ = i + 1;
            watch(i + 1);
            steps_[i].act();
        });
    }
    std::vector<Step> steps_;
    std::shared_ptr<size_t> done_ = std::make_shared<size_t>(0);
};

template <class T> T* shown()
{
    T* w = FindWindow<T>();
    return w && w->isVisible() ? w : nullptr;
}

template <class T> T* modalOnTop()
{
    auto* w = qobject_cast<T*>(QApplication::activeModalWidget());
    return w && w->isVisible() ? w : nullptr;
}

void click(QAbstractButton* b)
{
    QTest::mouseClick(b, Qt::LeftButton);
}

void clickEntry(QListWidget* list, const QString& text)
{
    const auto found = list->findItems(text, Qt::MatchExactly);
    ASSERT_FALSE(found.isEmpty()) << text.toStdString();
    list->scrollToItem(found[0]);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(found[0]).center());
}

// The test's program: archives with one vehicle (FIAT Punto, P1) in each,
// its image and recording on disk, and the main window on show. Boxes are
// real windows here: they must be closed under their window.
struct Bench {
    TestEnv env{"ZED"};
    Tavo main;

    Bench()
    {
        SetMessageAnswerer({}); // the real boxes: the link loss or the quit closes them
        EXPECT_TRUE(EnsureEepromArchive(S.AppFolder, "ARCHIVIO.MDB"));
        EXPECT_TRUE(EnsureDataArchive(S.AppFolder, "ARCHDATI.MDB"));
        const Row card{{"MARCA", "FIAT"}, {"MODELLO", "Punto"}, {"FILE", "P1"}, {"ANNO", "2004"}, {"TIPOEE", "1"}};
        AddRows(env.path("ARCHIVI/ARCHIVIO.MDB"), "EEPROM", {card});
        AddRows(env.path("ARCHIVI/ARCHDATI.MDB"), "DATI", {card});
        env.writeFile(imageFile, ImageFileOf(OfflineFixture("AFTM")));
        env.writeFile("A.TVO", ImageFileOf(OfflineFixture("AFTM")));
        env.writeFile("B.TVO", "kept as it is");
        main.ApplyMainCaptions();
        main.show();
    }

    // What lies on disk of the archives and files the windows may write.
    QString disk() const
    {
        QStringList out;
        out << QString::number(ReadRows(env.path("ARCHIVI/ARCHIVIO.MDB"), "EEPROM").size())
            << QString::number(ReadRows(env.path("ARCHIVI/ARCHDATI.MDB"), "DATI").size());
        QDirIterator it(env.folder(), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            // The databases are compared by their rows; the language chosen
            // is written before the notice that tells of it.
            if (path.endsWith(".MDB", Qt::CaseInsensitive) || path.contains("-journal") || path.endsWith("TAVO.INI"))
                continue;
            QFile f(path);
            f.open(QIODevice::ReadOnly);
            out << QDir(env.folder()).relativeFilePath(path) + ":" + QString::number(qHash(f.readAll()));
        }
        out.sort();
        return out.join('\n');
    }

    static constexpr const char* imageFile = "ARCHIVI/EEPROM/FIAT/Punto/P1.TVO";
};

enum class Event { LinkLost, Quit };

// One window with a nested dialog or box: how it is opened (the call returns
// once the window has closed), the technician's steps from the window on
// show to the nested dialog or box on show (each a condition and an action),
// and the window to watch.
struct Case {
    const char* name;
    std::function<void(Bench&)> open;
    std::function<QWidget*()> window;
    std::vector<std::pair<std::function<bool()>, std::function<void(Bench&)>>> steps;
    bool usesNoEcu = false; // a link loss leaves it open, with what it runs
};

bool boxUp()
{
    return shown<Messaggio>() != nullptr;
}

std::vector<Case> cases()
{
    auto viewer = [](Bench&) { OpenEepromViewer(); };
    auto offline = [](Bench& b) { b.main.OpenMenuWindow(MenuWindow::MessaPOff, "Offline"); };
    auto offlineOpened = [](Bench&) {
        auto* w = shown<MessaPOff>();
        clickEntry(w->ElencoEsi, "FIAT Punto");
        click(w->Seleziona);
    };
    auto offlineReady = [] {
        auto* w = shown<MessaPOff>();
        return w && w->Stampa->isVisible() && w->Stampa->isEnabled();
    };
    return {
        {"EEPROM viewer, Open",
         viewer,
         [] { return shown<LeggoEEPROM>(); },
         {{[] { return shown<LeggoEEPROM>(); }, [](Bench&) { shown<LeggoEEPROM>()->MenuF[0]->trigger(); }},
          {[] { return modalOnTop<QFileDialog>(); }, {}}}},
        {"EEPROM viewer, Save as",
         viewer,
         [] { return shown<LeggoEEPROM>(); },
         {{[] { return shown<LeggoEEPROM>(); },
           [](Bench& b) {
               S.ImageFile = b.env.path("A.TVO"); // an image opened before
               shown<LeggoEEPROM>()->MenuF[1]->trigger();
           }},
          {[] { return modalOnTop<QFileDialog>(); }, {}}}},
        {"EEPROM viewer, overwrite question",
         viewer,
         [] { return shown<LeggoEEPROM>(); },
         {{[] { return shown<LeggoEEPROM>(); },
           [](Bench& b) {
               S.ImageFile = b.env.path("A.TVO");
               shown<LeggoEEPROM>()->MenuF[1]->trigger();
           }},
          {[] { return modalOnTop<QFileDialog>(); },
           [](Bench&) {
               auto* d = modalOnTop<QFileDialog>();
               auto* name = d->findChild<QLineEdit*>("fileNameEdit");
               ASSERT_NE(name, nullptr);
               name->setFocus();
               QTest::keyClicks(name, "B.TVO");
               QTest::keyClick(name, Qt::Key_Return);
           }},
          {boxUp, {}}}},
        {"EEPROM viewer, label editor",
         viewer,
         [] { return shown<LeggoEEPROM>(); },
         {{[] { return shown<LeggoEEPROM>(); }, [](Bench&) { shown<LeggoEEPROM>()->MenuF[5]->trigger(); }},
          {[] { return shown<LabEEPROM>(); }, {}}}},
        {"RAM viewer, label editor",
         [](Bench&) { OpenRamViewer(); },
         [] { return shown<LeggoRAM>(); },
         {{[] { return shown<LeggoRAM>(); }, [](Bench&) { shown<LeggoRAM>()->MenuL[0]->trigger(); }},
          {[] { return shown<LabRAM>(); }, {}}}},
        {"offline editor, save as",
         offline,
         [] { return shown<MessaPOff>(); },
         {{[] { return shown<MessaPOff>(); }, offlineOpened},
          {offlineReady, [](Bench&) { click(shown<MessaPOff>()->Rinomina); }},
          {[] { return shown<AltroF1>(); }, {}}},
         true},
        {"offline editor, print dialog",
         offline,
         [] { return shown<MessaPOff>(); },
         {{[] { return shown<MessaPOff>(); }, offlineOpened},
          {offlineReady,
           [](Bench&) {
               SetPrintDestinationDialogs({[] { return 1; }, {}, {}});
               click(shown<MessaPOff>()->Stampa);
           }},
          {[] { return modalOnTop<QPrintDialog>(); }, {}}},
         true},
        {"offline editor, PDF file dialog",
         offline,
         [] { return shown<MessaPOff>(); },
         {{[] { return shown<MessaPOff>(); }, offlineOpened},
          {offlineReady,
           [](Bench&) {
               SetPrintDestinationDialogs({[] { return 0; }, {}, {}});
               click(shown<MessaPOff>()->Stampa);
           }},
          {[] { return modalOnTop<QFileDialog>(); }, {}}},
         true},
        {"EEPROM archive delete, question",
         [](Bench& b) { b.main.OpenMenuWindow(MenuWindow::CancFile, "EEPROM - Clear"); },
         [] { return shown<CancFile>(); },
         {{[] { return shown<CancFile>(); },
           [](Bench&) {
               auto* w = shown<CancFile>();
               clickEntry(w->ElencoEsi, "FIAT Punto");
               click(w->Cancella);
           }},
          {boxUp, {}}},
         true},
        {"recording card, notice",
         [](Bench& b) { b.main.OpenMenuWindow(MenuWindow::Memorf, "Acquisition - Storage start"); },
         [] { return shown<Memorf>(); },
         {{[] { return shown<Memorf>(); }, [](Bench&) { click(shown<Memorf>()->Memorizza); }}, {boxUp, {}}}},
        {"EEPROM archive card, notice",
         [](Bench& b) { b.main.OpenMenuWindow(MenuWindow::Infile, "EEPROM - Save on file"); },
         [] { return shown<Infile>(); },
         {{[] { return shown<Infile>(); }, [](Bench&) { click(shown<Infile>()->Salva); }}, {boxUp, {}}}},
        {"EEPROM viewer, cell editor",
         viewer,
         [] { return shown<LeggoEEPROM>(); },
         {{[] { return shown<LeggoEEPROM>(); }, [](Bench&) { shown<LeggoEEPROM>()->MenuF[0]->trigger(); }},
          {[] { return modalOnTop<QFileDialog>(); },
           [](Bench&) {
               auto* name = modalOnTop<QFileDialog>()->findChild<QLineEdit*>("fileNameEdit");
               ASSERT_NE(name, nullptr);
               name->setFocus();
               QTest::keyClicks(name, "A.TVO");
               QTest::keyClick(name, Qt::Key_Return);
           }},
          {[] {
               auto* w = shown<LeggoEEPROM>();
               return w && QApplication::activeModalWidget() == w && w->NomeVar[0][20]
                      && !w->NomeVar[0][20]->text().trimmed().isEmpty();
           },
           [](Bench&) { QTest::mouseDClick(shown<LeggoEEPROM>()->NomeVar[0][20], Qt::LeftButton); }},
          {[] { return shown<ModDati>(); }, {}}}},
        {"language, notice of the change",
         [](Bench& b) { b.main.OpenMenuWindow(MenuWindow::SceltaLingua, "Configuration - Language"); },
         [] { return shown<SceltaLingua>(); },
         {{[] { return shown<SceltaLingua>(); },
           [](Bench&) {
               auto* w = shown<SceltaLingua>();
               QTest::mouseClick(w->Lingua[1], Qt::LeftButton);
               click(w->Scegli);
           }},
          {boxUp, {}}}},
        {"serial settings, exit question",
         [](Bench& b) { b.main.OpenMenuWindow(MenuWindow::ConfSer, "Configuration - Serial"); },
         [] { return shown<ConfSer>(); },
         {{[] { return shown<ConfSer>(); },
           [](Bench&) {
               auto* w = shown<ConfSer>();
               w->Parita->setFocus();
               QTest::keyClick(w->Parita, Qt::Key_Down);
               click(w->Esci);
           }},
          {boxUp, {}}}},
    };
}

QStringList visibleWindows(const QWidget* except)
{
    QStringList out;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w != except)
            out << w->metaObject()->className();
    return out;
}

} // namespace

TEST(ClosingUnderADialog, ALinkLossOrQuitUnderANestedDialogOrBox)
{
    const ExpectDialogs fileAndPrintDialogs;
    for (const Case& c : cases()) {
        for (Event event : {Event::LinkLost, Event::Quit}) {
            SCOPED_TRACE(std::string(c.name) + (event == Event::LinkLost ? " / link lost" : " / quit"));
            Bench b;
            S.EcuVariant = -1; // no ECU read: the cards tell so
            const QString before = b.disk();
            QPointer<QWidget> window;
            bool keptOpen = false;
            Steps steps;
            for (size_t i = 0; i < c.steps.size(); ++i) {
                const bool last = i + 1 == c.steps.size();
                auto act = c.steps[i].second;
                steps.then(c.steps[i].first, [&b, &window, &c, &keptOpen, act, last, event] {
                    if (!window)
                        window = c.window();
                    if (!last) {
                        act(b);
                        return;
                    }
                    // The nested dialog or box is on show: the link goes (the
                    // data time-out's tick) or the program is quit.
                    if (event == Event::Quit) {
                        b.main.close();
                        return;
                    }
                    QWidget* nested = QApplication::activeModalWidget();
                    Timers().TimeOutDati.fire();
                    keptOpen = window && window->isVisible() && !WindowGoing(window)
                               && QApplication::activeModalWidget() == nested;
                    // The technician leaves it: what it runs ends as cancelled.
                    if (keptOpen)
                        UnloadWindow(window);
                });
            }
            steps.start();
            c.open(b); // back once the window has closed
            EXPECT_EQ(steps.done(), c.steps.size());
            ASSERT_TRUE(WaitFor([&] { return window.isNull(); }, 5000)) << "the window was not deleted";
            EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
            EXPECT_EQ(visibleWindows(&b.main), QStringList{});
            EXPECT_EQ(b.disk(), before) << "something was written";
            if (event == Event::LinkLost) {
                EXPECT_EQ(keptOpen, c.usesNoEcu);
            }
            if (event == Event::Quit) {
                EXPECT_FALSE(b.main.isVisible());
                EXPECT_TRUE(ProgramEnding());
                continue;
            }
            // The main window is usable: it opens a window modal again, which
            // the technician closes.
            EXPECT_TRUE(b.main.isVisible() && b.main.isEnabled());
            bool opened = false;
            Steps again;
            again.then([] { return shown<Infor>(); },
                       [&opened] {
                           opened = true;
                           click(shown<Infor>()->cmdOK);
                       });
            again.start();
            b.main.MainMenu[8]->trigger();
            EXPECT_TRUE(opened);
            EXPECT_EQ(FindWindow<Infor>(), nullptr);
        }
    }
}

// An edit in the offline editor, not saved yet: the link goes, and comes
// back with the ECU's first live frame, which starts its readout. The editor
// stays with the edit, and the technician saves it.
TEST(ClosingUnderADialog, AnOfflineEditOutlivesALinkLossAndTheReconnection)
{
    Bench b;
    S.EcuVariant = 0;
    S.InitialReadoutDue = false;
    bool kept = false;
    Steps steps;
    steps.then([] { return shown<MessaPOff>(); },
               [] {
                   auto* w = shown<MessaPOff>();
                   clickEntry(w->ElencoEsi, "FIAT Punto");
                   click(w->Seleziona);
               });
    steps.then(
        [] {
            auto* w = shown<MessaPOff>();
            return w && w->Cartelle->isVisible();
        },
        [&kept] {
            auto* w = shown<MessaPOff>();
            // The over-revs tab, the re-switch threshold typed and left.
            TabRowsBar* tabs = w->Cartelle->tabBar();
            QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(5).center());
            QLineEdit* box = w->ValFG[1];
            QTest::mouseClick(box, Qt::LeftButton);
            QTest::keyClick(box, Qt::Key_Space);
            QTest::keyClicks(box, "5800");
            QTest::mouseClick(w->ValFG[0], Qt::LeftButton); // left for the other threshold
            // The link goes; the ECU speaks again and is being read.
            Timers().TimeOutDati.fire();
            QByteArray frame = ecusim::EcuSim().nextLiveFrame();
            FrameDispatch().Live(frame);
            kept = shown<MessaPOff>() == w && w->ValFG[1]->text().trimmed() == "5800"
                   && S.PendingCommand == PendInitialRead && FindWindow<LeggoIn>();
            QTest::keyClick(w->focusWidget(), Qt::Key_F5); // saved
        });
    steps.then(boxUp, [] { click(shown<Messaggio>()->TastoOK); });
    steps.then([] { return shown<MessaPOff>() && !boxUp(); }, [] { click(shown<MessaPOff>()->Esci); });
    steps.start();
    b.main.OpenMenuWindow(MenuWindow::MessaPOff, "Offline");
    EXPECT_EQ(steps.done(), 4u);
    EXPECT_TRUE(kept);
    // Byte 54..55: 5800.
    const QByteArray digits = b.env.readFile(Bench::imageFile).replace("\r\n", "");
    EXPECT_EQ(digits.mid(2 * 54, 4), "16A8");
}

TEST(ClosingUnderADialog, QuittingDuringASelfCalibrationEndsTheProgramWithTheRecordingWritten)
{
    SimEnv s("", 0);
    ASSERT_TRUE(s.linked);
    Tavo& main = s.startProgram();
    main.show();
    s.sim.sendSelfConfig(1);
    ASSERT_TRUE(WaitFor([] { return S.SpecialMode == 1 && shown<AutoTar>(); }, 5000));
    QPointer<AutoTar> selfCal = FindWindow<AutoTar>();

    // A recording runs with three samples in memory.
    QDir().mkpath(s.env.path("ARCHIVI/DIR_DATI/FIAT/Punto"));
    const QString recording = s.env.path("ARCHIVI/DIR_DATI/FIAT/Punto/P1.DAT");
    S.RecordingPath = recording;
    for (int i = 0; i < 3; ++i)
        S.RecordingBuffer[++S.RecordingIndex].SampleNumber = i + 1;

    // Esci on the toolbar, as the technician presses it: the program loop
    // ends (a fail-safe ends it otherwise, with another code).
    QWidget* quit = main.MenuPrincipale->widgetForAction(main.Button("Esci")->Action);
    ASSERT_NE(quit, nullptr);
    ASSERT_TRUE(quit->isEnabled());
    Steps press;
    press.then([quit] { return quit->isVisible(); }, [quit] { QTest::mouseClick(quit, Qt::LeftButton); });
    press.start();
    QTimer failSafe;
    failSafe.setSingleShot(true);
    QObject::connect(&failSafe, &QTimer::timeout, [] { QCoreApplication::exit(3); });
    failSafe.start(20000);
    const int rc = RunProgramLoop();
    failSafe.stop();

    EXPECT_EQ(rc, 0);
    EXPECT_TRUE(WaitFor([&] { return selfCal.isNull(); }, 3000));
    EXPECT_FALSE(main.isVisible());
    EXPECT_EQ(visibleWindows(nullptr), QStringList{});
    EXPECT_EQ(QFileInfo(recording).size(), 170 + 298 + 3 * 234);
    EXPECT_TRUE(S.RecordingPath.isEmpty());
}

// The tuning window's exit question, against the simulated ECU: a value
// typed, Esci pressed, and the link goes or the program is quit under the
// question. Nothing is written to the ECU.
TEST(ClosingUnderADialog, TuningExitQuestion)
{
    for (Event event : {Event::LinkLost, Event::Quit}) {
        SCOPED_TRACE(event == Event::LinkLost ? "link lost" : "quit");
        SimEnv s(QString(), 0);
        SetMessageAnswerer({}); // the real box: the link loss or the quit closes it
        ASSERT_TRUE(s.linked);
        ASSERT_TRUE(s.openPort());
        s.runTicks(10);
        // An after-market ECU whose cut-off revs run at 12, known to the
        // program as the initial readout leaves it.
        QByteArray eeprom(512, '\0');
        eeprom[18] = 20;        // lowest T.P.S.
        eeprom[19] = char(230); // highest T.P.S.
        eeprom[34] = 20;        // lambda thresholds' bounds
        eeprom[35] = char(130);
        eeprom[52] = char(6000 >> 8); // RPM bound of the map
        eeprom[53] = char(6000 & 0xFF);
        eeprom[25] = '0';
        for (int i = 256; i <= 319; ++i) // no factory identification
            eeprom[i] = char(0xFF);
        for (int a : {46, 47, 182, 183, 184, 250, 251, 368})
            eeprom[a] = char(0xFF);
        QByteArray ram(512, '\0');
        ram[425 - 64] = 12;
        s.sim.eeprom() = eeprom;
        s.sim.ram() = ram;
        DecodeEepromText(eeprom.toHex().toUpper());
        Tavo main;
        main.show();

        QPointer<MessaP> window;
        Steps steps;
        steps.then(
            [] {
                auto* w = shown<MessaP>();
                return w && w->isEnabled() && w->Esci->isEnabled() && S.PendingCommand == PendIdle;
            },
            [&window] {
                window = shown<MessaP>();
                QLineEdit* box = window->ValCut[1];
                QTest::mouseClick(box, Qt::LeftButton);
                QTest::keyClick(box, Qt::Key_Space);
                QTest::keyClicks(box, "20");
                QTest::mouseClick(window->ValCut[2], Qt::LeftButton); // left for the next box
                click(window->Esci);
            });
        steps.then(boxUp, [&main, event] {
            if (event == Event::LinkLost)
                Timers().TimeOutDati.fire();
            else
                main.close();
        });
        steps.start();
        S.TuningPage = 1;
        main.OpenMenuWindow(MenuWindow::MessaP, "Cut-off");
        EXPECT_EQ(steps.done(), 2u);
        ASSERT_TRUE(WaitFor([&] { return window.isNull(); }, 5000));
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        EXPECT_EQ(visibleWindows(&main), QStringList{});
        for (const QString& frame : s.sim.commandLog())
            EXPECT_TRUE(frame.startsWith('R') || frame.startsWith('L')) << frame.toStdString();
    }
}

} // namespace TAVO_TEST_FILE
} // namespace
