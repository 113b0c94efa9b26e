// The serial settings dialog: lists, preselection, change tracking, saving,
// leaving, keys, and its menu item.
#include "core/SharedEcu.h"
#include "core/SharedLink.h"
#include "core/SharedSelfCal.h"
#include "core/Ui.h"
#include "core/ConfSer.h"
#include "core/Messaggio.h"
#include "core/Serial.h"
#include "app/Tavo.h"
#include "core/Windows.h"
#include "ecusim/EcuSim.h"
#include "platform/CommControl.h"
#include "platform/Files.h"
#include "support/Clicks.h"
#include "support/PlatformBoxes.h"
#include "support/SimEnv.h"
#include "support/TestEnv.h"
#include "support/WindowFit.h"

#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {
namespace TAVO_TEST_FILE {

SHARED_STATE(SharedLink, SharedEcu, SharedSelfCal);

namespace {
const QByteArray kDefaults = "[SERIALE]\r\nCOM=COM1\r\nBAUD_RATE=38400\r\nPARITA=Nessuna\r\nBIT_DATI=8\r\nBIT_STOP=1\r\n";

// A program folder with the simulated ECU as COM1, CONFIG.INI as given (the
// defaults when empty) and the port opened from it.
struct Folder {
    explicit Folder(const QByteArray& ini = {})
    {
        EXPECT_TRUE(s.linked);
        if (!ini.isEmpty())
            env.writeFile("CONFIG.INI", ini);
        s.openPort();
    }
    SimEnv s;
    TestEnv& env = s.env;
    ecusim::EcuSim& sim = s.sim;
    PlatformBoxes boxes;
};

// Answers the program's message box with the named button once it opens,
// recording its text.
void AnswerBox(const char* button, QString* text = nullptr)
{
    SetMessageAnswerer({}); // the real box, answered below
    Later([=] {
        auto* box = FindWindow<Messaggio>();
        ASSERT_NE(box, nullptr);
        if (text)
            *text = box->Segnalazione->text();
        box->findChild<QPushButton*>(button)->click();
    }, 20);
}

QStringList Selection(ConfSer* d)
{
    QStringList s;
    for (QComboBox* c : {d->Seriali, d->BaudRate, d->Parita, d->BitDati, d->BitStop})
        s << (c->currentIndex() < 0 ? QString("-") : c->currentText());
    return s;
}

bool Closed(const QPointer<ConfSer>& d)
{
    return !d || d->property("tavoUnloaded").toBool();
}

// The technician picks entry `index` of `list`: a click drops the list
// down, the arrow keys move to the entry and Enter takes it (not Choose's
// Esc, which leaves this window even from a dropped-down list).
void Pick(QComboBox* list, int index)
{
    QTest::mouseClick(list, Qt::LeftButton);
    ASSERT_TRUE(list->view()->isVisible()) << list->objectName().toStdString() << " did not drop down";
    QAbstractItemView* view = list->view();
    for (int i = 0; i < list->count() && view->currentIndex().row() < index; ++i)
        QTest::keyClick(view, Qt::Key_Down);
    for (int i = 0; i < list->count() && view->currentIndex().row() > index; ++i)
        QTest::keyClick(view, Qt::Key_Up);
    QTest::keyClick(view, Qt::Key_Return);
    ASSERT_FALSE(view->isVisible());
    ASSERT_EQ(list->currentIndex(), index) << list->objectName().toStdString();
}
} // namespace

TEST(ConfSer, LoadFillsAndPreselects)
{
    Folder s;
    QPointer<ConfSer> d = new ConfSer();
    const char* labels[] = {"Serial : ", "Baud rate : ", "Parity : ", "Data bit : ", "Stop bit : "};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(d->LabSer[i]->text(), labels[i]);
    QStringList parity;
    for (int i = 0; i < d->Parita->count(); ++i)
        parity << d->Parita->itemText(i);
    EXPECT_EQ(parity, (QStringList{"None", "Even", "Odd"}));
    EXPECT_EQ(d->Salva->toolTip(), "F1");
    EXPECT_EQ(d->Esci->toolTip(), "ESC");
    EXPECT_EQ(Selection(d), (QStringList{"COM1", "38400", "None", "8", "1"}));
    EXPECT_FALSE(d->SettingsChanged);
    UnloadWindow(d);
}

TEST(ConfSer, SettingsThatMatchNoEntry)
{
    Folder s("[SERIALE]\r\nCOM=COM5\r\nBAUD_RATE=115200\r\nPARITA=strana\r\nBIT_DATI=6\r\nBIT_STOP=2.5\r\n");
    QPointer<ConfSer> d = new ConfSer();
    EXPECT_EQ(Selection(d), (QStringList{"-", "-", "None", "-", "2"}));

    // Saving keeps the values in force for the lists without a selection.
    QFile::remove(s.env.path("CONFIG.INI"));
    QTest::mouseClick(d->Salva, Qt::LeftButton);
    EXPECT_EQ(s.env.readFile("CONFIG.INI"),
              QByteArray("[SERIALE]\r\nCOM=COM5\r\nBAUD_RATE=11520\r\nBIT_DATI=6\r\nPARITA=NESSUNA\r\nBIT_STOP=2\r\n"));
    EXPECT_FALSE(Closed(d)); // COM5 does not open: the dialog stays
    EXPECT_EQ(s.boxes.texts.size(), 2); // once at start, once after the save
    UnloadWindow(d);
}

TEST(ConfSer, ChangeTracking)
{
    Folder s;
    QPointer<ConfSer> d = ShowActive(new ConfSer());
    Pick(d->Seriali, 0); // the port in force
    Pick(d->Parita, 1);
    Pick(d->Parita, 0); // back to the parity in force: the pick to Even counted
    EXPECT_TRUE(d->SettingsChanged);
    UnloadWindow(d);

    QPointer<ConfSer> e = ShowActive(new ConfSer());
    Pick(e->Seriali, 1);
    Pick(e->Seriali, 0);
    EXPECT_TRUE(e->SettingsChanged);
    UnloadWindow(e);

    QPointer<ConfSer> f = ShowActive(new ConfSer());
    Pick(f->BitStop, 0);  // "1", in force
    Pick(f->BaudRate, 3); // "38400", in force
    EXPECT_FALSE(f->SettingsChanged);
    UnloadWindow(f);
}

TEST(ConfSer, LeavingAndSaving)
{
    // Esc without a pick: no question, nothing written.
    {
        Folder s;
        QPointer<ConfSer> d = new ConfSer();
        QTest::keyClick(d->Seriali, Qt::Key_Escape);
        EXPECT_TRUE(Closed(d));
        EXPECT_EQ(s.env.readFile("CONFIG.INI"), kDefaults);
    }
    // Esc after a change, No: closed, file untouched.
    {
        Folder s;
        QPointer<ConfSer> d = ShowActive(new ConfSer());
        Pick(d->BaudRate, 1);
        QString question;
        AnswerBox("TastoNo", &question);
        QTest::keyClick(d->BaudRate, Qt::Key_Escape);
        EXPECT_EQ(question, "Do you want to save before quitting?");
        EXPECT_TRUE(Closed(d));
        EXPECT_EQ(s.env.readFile("CONFIG.INI"), kDefaults);
    }
    // Esc after a change, Yes: written, read back, reopened, closed.
    {
        Folder s;
        QPointer<ConfSer> d = ShowActive(new ConfSer());
        Pick(d->BaudRate, 1);
        AnswerBox("TastoYes");
        QTest::keyClick(d->BaudRate, Qt::Key_Escape);
        EXPECT_TRUE(Closed(d));
        EXPECT_EQ(S.SerialBaud, "9600 ");
        EXPECT_TRUE(Telefono().PortOpen());
        EXPECT_EQ(Telefono().Settings(), "9600,N,8,1");
        EXPECT_EQ(s.env.readFile("CONFIG.INI"),
                  QByteArray("[SERIALE]\r\nCOM=COM1\r\nBAUD_RATE=9600\r\nPARITA=NESSUNA\r\nBIT_DATI=8\r\nBIT_STOP=1\r\n"));
    }
    // F1 without a change: saved in the dialog's order, no question, closed.
    {
        Folder s;
        QFile::remove(s.env.path("CONFIG.INI"));
        QPointer<ConfSer> d = new ConfSer();
        QTest::keyClick(d->Parita, Qt::Key_F1);
        EXPECT_TRUE(Closed(d));
        EXPECT_EQ(s.env.readFile("CONFIG.INI"),
                  QByteArray("[SERIALE]\r\nCOM=COM1\r\nBAUD_RATE=38400\r\nBIT_DATI=8\r\nPARITA=NESSUNA\r\nBIT_STOP=1\r\n"));
    }
}

TEST(ConfSer, OneAndAHalfStopBits)
{
    Folder s;
    QPointer<ConfSer> d = ShowActive(new ConfSer());
    Pick(d->BitStop, 1);
    QTest::mouseClick(d->Salva, Qt::LeftButton);
    EXPECT_TRUE(Closed(d));
    EXPECT_TRUE(s.env.readFile("CONFIG.INI").contains("BIT_STOP=1.5\r\n"));
    EXPECT_EQ(S.SerialStopBits, 2);
    EXPECT_EQ(Telefono().Settings(), "38400,N,8,2");
    QPointer<ConfSer> again = new ConfSer();
    EXPECT_EQ(again->BitStop->currentText(), "2");
    UnloadWindow(again);
}

TEST(ConfSer, PortThatDoesNotOpenKeepsTheDialog)
{
    Folder s;
    QPointer<ConfSer> d = ShowActive(new ConfSer());
    Pick(d->Seriali, 1); // COM2: nothing there
    QTest::mouseClick(d->Salva, Qt::LeftButton);
    Settle();
    EXPECT_FALSE(Closed(d));
    EXPECT_EQ(s.boxes.texts, QStringList{"ERROR!|Error in the serial door configuration"});
    EXPECT_FALSE(Telefono().PortOpen());
    EXPECT_TRUE(d->SettingsChanged);
    EXPECT_EQ(S.SerialPort, "COM2");
    // Back to COM1: saved, open, closed.
    Pick(d->Seriali, 0);
    QTest::mouseClick(d->Salva, Qt::LeftButton);
    EXPECT_TRUE(Closed(d));
    EXPECT_TRUE(Telefono().PortOpen());
}

TEST(ConfSer, FailedWriteIsReported)
{
    Folder s;
    QFile::setPermissions(s.env.path("CONFIG.INI"), QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
    QPointer<ConfSer> d = ShowActive(new ConfSer());
    Pick(d->BaudRate, 0);
    QString text;
    AnswerBox("TastoOK", &text);
    QTest::mouseClick(d->Salva, Qt::LeftButton);
    expectNamesFile(BoxRoom(), text,
                    "CONFIG.INI could not be written: the serial port settings have not been changed!",
                    s.env.path("CONFIG.INI"), files::kPermissionDenied);
    EXPECT_FALSE(Closed(d));
    EXPECT_EQ(S.SerialBaud, "38400");
    EXPECT_TRUE(Telefono().PortOpen());
    EXPECT_EQ(s.env.readFile("CONFIG.INI"), kDefaults);
    QFile::setPermissions(s.env.path("CONFIG.INI"), QFile::ReadOwner | QFile::WriteOwner);
    UnloadWindow(d);
}

TEST(ConfSer, Keys)
{
    Folder s;
    QPointer<ConfSer> d = ShowActive(new ConfSer());
    // Typing never changes a selection.
    QTest::keyClicks(d->Seriali, "c3");
    QTest::keyClicks(d->BitStop, "2");
    EXPECT_EQ(Selection(d), (QStringList{"COM1", "38400", "None", "8", "1"}));
    // Nor while a list is dropped down; there the arrows still pick.
    for (const char* typed : {"c", "1.5"}) {
        QComboBox* list = typed == QString("c") ? d->Seriali : d->BitStop;
        QTest::mouseClick(list, Qt::LeftButton);
        ASSERT_TRUE(list->view()->isVisible());
        QTest::keyClicks(list->view(), typed);
        QTest::keyClick(list->view(), Qt::Key_Return);
    }
    EXPECT_EQ(Selection(d), (QStringList{"COM1", "38400", "None", "8", "1"}));
    EXPECT_FALSE(d->SettingsChanged);
    // Enter moves on through the lists to the save button.
    Pick(d->Seriali, 0); // the port in force: the list has the focus
    ASSERT_EQ(d->focusWidget(), d->Seriali);
    QStringList order;
    for (int i = 0; i < 5; ++i) {
        QTest::keyClick(d->focusWidget(), Qt::Key_Return);
        order << d->focusWidget()->objectName();
    }
    EXPECT_EQ(order, (QStringList{"BaudRate", "Parita", "BitDati", "BitStop", "Salva"}));
    // F1 and Esc with Shift, Ctrl or Alt held do nothing.
    for (Qt::KeyboardModifier m : {Qt::ShiftModifier, Qt::ControlModifier, Qt::AltModifier}) {
        QTest::keyClick(d->Seriali, Qt::Key_F1, m);
        QTest::keyClick(d->Seriali, Qt::Key_Escape, m);
    }
    EXPECT_FALSE(Closed(d));
    EXPECT_EQ(s.env.readFile("CONFIG.INI"), kDefaults);
    // The window sees Esc first, also from a dropped-down list.
    QTest::mouseClick(d->BitDati, Qt::LeftButton);
    ASSERT_TRUE(d->BitDati->view()->isVisible());
    QTest::keyClick(d->BitDati->view(), Qt::Key_Escape);
    EXPECT_TRUE(Closed(d));
}

TEST(ConfSer, MenuItem)
{
    Folder s;
    Tavo main;
    main.ApplyMainCaptions();

    // Opened modal with the two-part caption.
    QString caption;
    Later([&] {
        auto* d = FindWindow<ConfSer>();
        ASSERT_NE(d, nullptr);
        caption = d->windowTitle();
        EXPECT_TRUE(d->isModal());
        QTest::mouseClick(d->Esci, Qt::LeftButton);
    }, 20);
    main.MenuConf[1]->trigger();
    EXPECT_EQ(caption, "Configuration - Serial");
    Settle();
    EXPECT_EQ(FindWindow<ConfSer>(), nullptr);

    // Nothing at all during a self-calibration.
    S.SpecialMode = 2;
    main.MenuConf[1]->trigger();
    EXPECT_EQ(FindWindow<ConfSer>(), nullptr);
    EXPECT_EQ(FindWindow<Messaggio>(), nullptr);

    // A light ECU outside ZED: refused with the message.
    S.SpecialMode = -1;
    S.EcuFamily = 1;
    QString text;
    AnswerBox("TastoOK", &text);
    main.MenuConf[1]->trigger();
    EXPECT_EQ(text, "TAVO LIGHT ECU: PC interface not available!");
    EXPECT_EQ(FindWindow<ConfSer>(), nullptr);

    // A link loss while the dialog is open closes it without writing.
    S.EcuFamily = 0;
    Later([] {
        auto* d = FindWindow<ConfSer>();
        ASSERT_NE(d, nullptr);
        Pick(d->BaudRate, 0);
        CloseSideWindows();
    }, 20);
    main.MenuConf[1]->trigger();
    Settle();
    EXPECT_EQ(FindWindow<ConfSer>(), nullptr);
    EXPECT_EQ(s.env.readFile("CONFIG.INI"), kDefaults);
}

} // namespace TAVO_TEST_FILE
} // namespace
