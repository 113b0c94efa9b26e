// The identification window: its reads by kind of ECU and edition, what the
// replies show, the identification boxes' key rules, the save checks, the
// four writes with the link reset after them, failures, its menu item, and
// a rewrite of the identification of the simulated ECU.
#include "app/Wiring.h"
#include "core/Commands.h"
#include "core/LineSink.h"
#include "core/Messaggio.h"
#include "core/Serial.h"
#include "app/Tavo.h"
#include "core/SharedApp.h"
#include "core/SharedEcu.h"
#include "core/SharedLink.h"
#include "core/Timers.h"
#include "core/Windows.h"
#include "ecu/Ident.h"
#include "ecu/LeggoIn.h"
#include "core/Replies.h"
#include "ecusim/EcuSim.h"
#include "live/Live.h"
#include "platform/CommControl.h"
#include "support/Frames.h"
#include "support/LineEcu.h"
#include "support/SimEnv.h"
#include "support/TestEnv.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {
namespace TAVO_TEST_FILE {

SHARED_STATE(SharedApp, SharedLink, SharedEcu);

using ecusim::EcuSim;

namespace {

// Answers the next message box of the program with OK, keeping its text.
void AnswerNextBox(QString* text)
{
    SetMessageAnswerer({}); // the real box, clicked below
    auto* poll = new QTimer();
    auto* clock = new QElapsedTimer();
    clock->start();
    QObject::connect(poll, &QTimer::timeout, [poll, clock, text] {
        Messaggio* box = FindWindow<Messaggio>();
        if (box && box->isVisible()) {
            if (text)
                *text = box->Segnalazione->text();
            box->TastoOK->click();
        } else if (clock->elapsed() < 3000) {
            return;
        }
        poll->stop();
        poll->deleteLater();
        delete clock;
    });
    poll->start(10);
}

void Put(QByteArray& memory, int address, const QByteArray& bytes)
{
    memory.replace(address, bytes.size(), bytes);
}

class IdentTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        listen();
        Put(memory, 256, "ab12cd34L001PRD00042");  // serial, lot, product code
        Put(memory, 276, "0102345SSSSSSSS");       // ECU information
        Put(memory, 291, "XY123ZZ ");              // numberplate
        Put(memory, 303, "T");
        Put(memory, 304, "X1Y2");                  // product-code extension
        Put(memory, 46, "AB");
        Put(memory, 182, "CDE");
        Put(memory, 250, "12");
        Put(memory, 368, "R");
    }
    // The frames put on the line from now on (a new TestEnv resets the line).
    void listen() { ecu.listen(); }

    Ident* open(int variant)
    {
        S.EcuVariant = variant;
        auto* w = new Ident();
        return w;
    }
    // Answer every read on the line from the ECU's memory.
    void answerReads() { ecu.answer(20); }
    // The write on the line acknowledged, or answered with the simulated
    // ECU's `fault` ("refuse").
    void ack(const char* fault = nullptr)
    {
        if (fault)
            ecu.setFault(fault, 1);
        ecu.answerOne();
    }
    QStringList sentText() const { return ecu.sentText(); }

    TestEnv env{"ZED"};
    LineEcu ecu{QByteArray(512, char(0xFF))};
    std::vector<QByteArray>& sent = ecu.sent;
    QByteArray& memory = ecu.eeprom();
};

} // namespace

TEST_F(IdentTest, ReadsAndControlsByVariantAndEdition)
{
    struct Case {
        const char* edition;
        int variant;
        int reads;
        bool codeShown, plateShown;
    };
    const Case cases[] = {
        {"ZED", 0, 5, false, false},
        {"ZED", -1, 9, true, false},
        {"ZED", 1, 10, true, true},
        {"ZED", 2, 9, true, false},
        {"OEM", 2, 9, false, false},
        {"", 1, 10, false, true},
        {"LUMA", -1, 9, false, false},
    };
    const QStringList all = {"L256012", "L268008", "L304004", "L276015", "L303001",
                             "L046002", "L182003", "L250002", "L368001", "L291008"};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.edition) + " " + std::to_string(c.variant));
        TestEnv edition(c.edition);
        listen();
        sent.clear();
        Ident* w = open(c.variant);
        EXPECT_EQ(S.PendingCommand, PendIdentRead);
        EXPECT_FALSE(w->isEnabled());
        EXPECT_FALSE(Timers().TimeOutDati.enabled());
        answerReads();
        EXPECT_EQ(sentText(), all.mid(0, c.reads));
        EXPECT_EQ(S.PendingCommand, PendIdle);
        EXPECT_TRUE(w->isEnabled());
        EXPECT_TRUE(Timers().TimeOutDati.enabled());
        EXPECT_EQ(!w->BoxC->isHidden(), c.codeShown);
        EXPECT_EQ(w->Salva->isEnabled(), c.codeShown);
        EXPECT_EQ(!w->InfCentra[5]->isHidden(), c.plateShown);
        EXPECT_EQ(!w->LabCentr[6]->isHidden(), c.plateShown);
        EXPECT_EQ(w->Segnalazione->text(), "");
        UnloadWindow(w);
    }
}

TEST_F(IdentTest, RepliesFillTheLabelsAndBoxes)
{
    Ident* w = open(1);
    answerReads();
    EXPECT_EQ(w->InfCentra[0]->text(), "AB12CD34");
    EXPECT_EQ(w->InfCentra[1]->text(), "L001");
    EXPECT_EQ(w->InfCentra[2]->text(), "PRD00042-X1Y2");
    // Characters 8-15 are an identification code: the long form, then the
    // class of the boxes' code.
    EXPECT_EQ(w->InfCentra[3]->text(), "01.02.345.SS.SSS.SS.S   (OEM)");
    EXPECT_EQ(w->InfCentra[4]->text(), "T");
    EXPECT_EQ(w->InfCentra[5]->text(), "XY123ZZ ");
    QStringList boxes;
    for (QLineEdit* b : w->DatiCentr)
        boxes << b->text();
    EXPECT_EQ(boxes.join('|'), "A|B|CDE|12|R");
    EXPECT_EQ(w->LabCentr[0]->text(), "ECU information : ");
    EXPECT_EQ(w->BoxC->title(), "Identification code : ");
}

TEST_F(IdentTest, ProductCodeExtensionAndShortInformation)
{
    struct Case {
        QByteArray extension, information;
        const char* product;
        const char* info;
    };
    const Case cases[] = {
        {QByteArray(4, char(0xFF)), "0102345ABCDE12r", "PRD00042", "01.02.345"},
        {"    ", "0102345        ", "PRD00042", "01.02.345"},
        {" 7  ", "0102345ABCDE12H", "PRD00042- 7  ", "01.02.345.AB.CDE.12.H"},
    };
    for (const Case& c : cases) {
        Put(memory, 304, c.extension);
        Put(memory, 276, c.information);
        sent.clear();
        Ident* w = open(0); // no code boxes: no suffix
        answerReads();
        EXPECT_EQ(w->InfCentra[2]->text(), c.product);
        EXPECT_EQ(w->InfCentra[3]->text(), c.info);
        UnloadWindow(w);
    }
    // The suffix of an all-"S" code.
    Put(memory, 46, "SS");
    Put(memory, 182, "SSS");
    Put(memory, 250, "SS");
    Put(memory, 368, "S");
    Ident* w = open(2);
    answerReads();
    EXPECT_EQ(w->InfCentra[3]->text(), "01.02.345.AB.CDE.12.H   (S_OEM)");
}

TEST_F(IdentTest, BoxesTakeOnlyTheirCharacters)
{
    Ident* w = open(2);
    answerReads();
    w->show();
    QApplication::setActiveWindow(w);
    auto& box = w->DatiCentr;
    for (QLineEdit* b : box)
        b->clear();

    box[0]->setFocus();
    QTest::keyClicks(box[0], " 1.");
    QTest::keyClicks(box[0], "q");
    EXPECT_EQ(box[0]->text(), "q");
    QTest::keyClicks(box[3], "a4 7");
    EXPECT_EQ(box[3]->text(), "47");
    QTest::keyClicks(box[2], "x9Yz");
    EXPECT_EQ(box[2]->text(), "xYz");
    QTest::keyClick(box[2], Qt::Key_Backspace);
    EXPECT_EQ(box[2]->text(), "xY");
    // Pasting is no way round the rule.
    QApplication::clipboard()->setText("Z");
    QTest::keyClick(box[1], Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(box[1]->text(), "");

    // Enter moves on; leaving a box upper-cases and pads it, entering trims.
    box[2]->setFocus();
    Settle();
    QTest::keyClick(box[2], Qt::Key_Return);
    Settle();
    EXPECT_EQ(QApplication::focusWidget(), box[3]);
    EXPECT_EQ(box[2]->text(), "XY ");
    box[2]->setFocus();
    Settle();
    EXPECT_EQ(box[2]->text(), "XY");
    box[4]->setFocus();
    QTest::keyClick(box[4], Qt::Key_Enter);
    Settle();
    EXPECT_EQ(QApplication::focusWidget(), w->Salva);
    EXPECT_TRUE(sent.size() == 9u); // Enter never saved
}

// Tab and Delete carry no character of the code: they keep their usual work.
TEST_F(IdentTest, TabAndDeleteWorkInTheBoxes)
{
    Ident* w = open(2);
    answerReads();
    w->show();
    QApplication::setActiveWindow(w);
    auto& box = w->DatiCentr;
    box[2]->setFocus();
    Settle();
    box[2]->setText("ABC");
    box[2]->setCursorPosition(0);
    // Delete as X11 sends it, with the DEL character as its text.
    QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier, QString(QChar(0x7F)));
    QApplication::sendEvent(box[2], &del);
    EXPECT_EQ(box[2]->text(), "BC");
    QTest::keyClick(box[2], Qt::Key_Tab);
    Settle();
    EXPECT_EQ(QApplication::focusWidget(), box[3]);
    EXPECT_EQ(box[2]->text(), "BC ");
    QTest::keyClick(box[3], Qt::Key_Backtab, Qt::ShiftModifier);
    Settle();
    EXPECT_EQ(QApplication::focusWidget(), box[2]);
}

TEST_F(IdentTest, SaveChecksTheCodeBeforeSending)
{
    Ident* w = open(2);
    answerReads();
    w->show();
    QApplication::setActiveWindow(w);
    sent.clear();
    auto setBoxes = [w](const QStringList& t) {
        for (int i = 0; i < 5; ++i)
            w->DatiCentr[i]->setText(t[i]);
    };

    // A short box gets the focus; nothing is sent.
    setBoxes({"A", "B", "CD", "12", "R"});
    QTest::mouseClick(w->Salva, Qt::LeftButton);
    Settle();
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(QApplication::focusWidget(), w->DatiCentr[2]);
    EXPECT_EQ(w->Segnalazione->text(), "");

    // A code of no class: text 620.
    setBoxes({"A", "B", "CDE", "12", "r"});
    QTest::mouseClick(w->Salva, Qt::LeftButton);
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(w->Segnalazione->text(), "Code not correct!");

    // An empty sensor type is refused, with letters or with all "S".
    for (const QString& first : QStringList{"A", "S"}) {
        setBoxes({first, first == "S" ? "S" : "B", first == "S" ? "SSS" : "CDE", first == "S" ? "SS" : "12", ""});
        w->Segnalazione->clear();
        QTest::mouseClick(w->Salva, Qt::LeftButton);
        EXPECT_TRUE(sent.empty()) << first.toStdString();
        EXPECT_EQ(w->Segnalazione->text(), "Code not correct!");
    }

    // A good code: the four writes, the window waits.
    setBoxes({"F", "G", "HJK", "07", "H"});
    QTest::mouseClick(w->Salva, Qt::LeftButton);
    EXPECT_EQ(w->Segnalazione->text(), "");
    EXPECT_EQ(S.PendingCommand, PendIdentWrite);
    EXPECT_FALSE(w->isEnabled());
    ASSERT_EQ(sentText(), QStringList{"I0460024647"});
    EXPECT_EQ(QueueHead(S.CommandQueue), F("I0460024647"));
    EXPECT_EQ(S.CommandQueue, F("I0460024647") + F("I182003484A4B") + F("I2500023037") + F("I36800148"));
}

TEST_F(IdentTest, WrittenCodeResetsTheLink)
{
    Ident* w = open(1);
    answerReads();
    sent.clear();
    QPointer<Ident> watch(w);
    w->TastoOEM->click();
    QStringList boxes;
    for (QLineEdit* b : w->DatiCentr)
        boxes << b->text();
    EXPECT_EQ(boxes.join('|'), "S|S|SSS|SS|S");
    S.InitialReadoutDue = false;
    S.EcuIdCode = "SSSSSSSS";
    w->Salva->click();
    for (int i = 0; i < 4; ++i)
        ack();
    EXPECT_EQ(sentText(), (QStringList{"I0460025353", "I182003535353", "I2500025353", "I36800153"}));
    EXPECT_EQ(S.PendingCommand, PendIdle);
    EXPECT_TRUE(S.InitialReadoutDue);
    EXPECT_EQ(S.EcuVariant, -1);
    EXPECT_EQ(S.EcuIdCode, "");
    Settle();
    EXPECT_TRUE(watch.isNull());
}

// A refused or unanswered write is told; an unanswered one is read back,
// its window saying so until the read-back's notice gives the one verdict:
// its boxes show what the ECU holds, and the parts whose frames never went
// out are named as not written. The window stays until the technician
// leaves it (a later reply may still put a refusal in doubt); then the link
// is reset and the ECU read again.
TEST_F(IdentTest, RefusedOrUnansweredWriteIsToldAndTheEcuReadAgain)
{
    for (bool refused : {true, false}) {
        SCOPED_TRACE(refused ? "refused" : "no reply");
        TestEnv fresh("ZED");
        listen();
        Ident* w = open(2);
        answerReads();
        w->show();
        QPointer<Ident> watch(w);
        S.InitialReadoutDue = false; // the ECU was read
        sent.clear();
        w->TastoOEM->click(); // a new code: eight "S"
        w->Salva->click();
        ack();           // the first frame is taken
        QStringList told;
        SetMessageAnswerer([&told](const QString& text, int, const QString&) {
            told << text;
            return int(AnswerOk);
        });
        if (refused)
            ack("refuse");
        else
            OnCommandTimeout();
        EXPECT_EQ(S.PendingCommand, PendIdle);
        EXPECT_TRUE(w->isEnabled());
        // Unanswered, the write is read back before anything is said of it.
        const QString text = refused ? "Writing: interrupted!" : Txt(895);
        EXPECT_EQ(w->Segnalazione->text(), text);
        if (refused) {
            EXPECT_EQ(sent.size(), 2u); // the later frames are not sent
            Settle();
            EXPECT_EQ(told, QStringList{text});
        } else {
            // The frame on the line is read back, not the later ones sent.
            ASSERT_EQ(sentText(), (QStringList{"I0460025353", "I182003535353", "L182003"}));
            ecu.answerOne();
            Settle();
            EXPECT_EQ(w->DatiCentr[2]->text(), "CDE");
            EXPECT_EQ(w->Segnalazione->text(), Txt(905));
            ASSERT_EQ(told.size(), 1);
            const QString code = "Identification code, ";
            EXPECT_EQ(told[0], QStringList({Txt(897).arg(Txt(979)),
                                            Txt(943).arg(code + "Vehicle type (EEPROM 00B6H-00B8H)", "CDE", "SSS"),
                                            Txt(948).arg(code + "EEPROM version (EEPROM 00FAH-00FBH)"),
                                            Txt(948).arg(code + "Sensor type (EEPROM 0170H)"),
                                            "Where a box no longer shows the value wanted, enter it again, then press \"Store\"."})
                                   .join('\n'));
        }
        EXPECT_FALSE(S.InitialReadoutDue) << "the link is not reset while the window shows the result";
        QTest::keyClick(w->Esci, Qt::Key_Escape);
        ASSERT_TRUE(WaitFor([&] { return watch.isNull(); }, 3000));
        Settle();
        EXPECT_TRUE(S.InitialReadoutDue);
        EXPECT_EQ(S.EcuVariant, -1);
        SetMessageAnswerer({});
    }
}

// The link is lost while the code is written: the link loss resets the
// link once, and no empty box is shown for a failure text it has not got.
TEST_F(IdentTest, ALinkLostDuringTheWriteResetsItOnceWithoutABox)
{
    Ident* w = open(2);
    answerReads();
    QPointer<Ident> watch(w);
    w->TastoOEM->click();
    w->Salva->click();
    ack();
    ASSERT_EQ(S.PendingCommand, PendIdentWrite);
    S.InitialReadoutDue = false;
    Timers().TimeOutDati.fire(); // the live data stopped
    EXPECT_TRUE(S.InitialReadoutDue);
    S.InitialReadoutDue = false; // a second reset would make it due again
    Settle();
    EXPECT_FALSE(S.InitialReadoutDue) << "the link reset again";
    EXPECT_TRUE(watch.isNull());
    FailUnexpectedBoxes();
}

TEST_F(IdentTest, ReadWithoutReplyIsInterrupted)
{
    Ident* w = open(2);
    ecu.answerOne();
    OnCommandTimeout();
    EXPECT_EQ(w->Segnalazione->text(), "Readout: interrupted!");
    EXPECT_TRUE(w->isEnabled());
    EXPECT_EQ(S.PendingCommand, PendIdle);
}

TEST_F(IdentTest, KeysOfTheWindow)
{
    {
        Ident* w = open(0); // Save disabled
        answerReads();
        w->show();
        sent.clear();
        QTest::keyClick(w, Qt::Key_F1);
        EXPECT_TRUE(sent.empty());
        QPointer<Ident> watch(w);
        QTest::keyClick(w->Esci, Qt::Key_Escape, Qt::ShiftModifier);
        Settle();
        EXPECT_FALSE(watch.isNull());
        QTest::keyClick(w->Esci, Qt::Key_Escape);
        Settle();
        EXPECT_TRUE(watch.isNull());
    }
    Ident* w = open(2);
    answerReads();
    w->show();
    QApplication::setActiveWindow(w);
    w->DatiCentr[4]->setFocus();
    sent.clear();
    QTest::keyClick(w->DatiCentr[4], Qt::Key_F1, Qt::ControlModifier);
    EXPECT_TRUE(sent.empty());
    QTest::keyClick(w->DatiCentr[4], Qt::Key_F1);
    EXPECT_EQ(sentText(), QStringList{"I0460024142"});
}

TEST_F(IdentTest, MenuItemOpensTheWindowUnlessTheEcuIsRefused)
{
    Tavo main;
    main.ApplyMainCaptions();
    S.EcuVariant = 2;

    QString caption;
    bool modal = false;
    Later([&] {
        Ident* w = FindWindow<Ident>();
        if (!w)
            return;
        caption = w->windowTitle();
        modal = w->isModal() && w->isVisible();
        answerReads();
        w->Esci->click();
    }, 20);
    main.MenuPunto[11]->trigger();
    EXPECT_EQ(caption, "ECU identification");
    EXPECT_TRUE(modal);
    EXPECT_EQ(sentText().value(0), "L256012");

    // A light ECU outside ZED: the refusal, no window.
    S.EditionZed = false;
    S.EditionLuma = true;
    S.EcuFamily = 1;
    sent.clear();
    QString told;
    AnswerNextBox(&told);
    main.MenuPunto[11]->trigger();
    EXPECT_EQ(told, "TAVO LIGHT ECU: PC interface not available!");
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(FindWindow<Ident>(), nullptr);
}

// ---------------------------------------------------------------- simulated ECU

TEST(IdentLink, RewritesTheIdentificationOfTheSimulatedEcu)
{
    SimEnv s("ZED", 200);
    EcuSim& sim = s.sim;
    QByteArray& e = sim.eeprom();
    e.replace(256, 20, "SN000123L042PRD00007");
    e.replace(276, 15, "010203SSSSSSSSS");
    e.replace(291, 8, "AB123CD ");
    e.replace(46, 2, "SS");
    e.replace(182, 3, "SSS");
    e.replace(250, 2, "SS");
    e[368] = 'S';
    ASSERT_TRUE(s.linked);

    s.startProgram();
    auto identified = [] { return S.PendingCommand == PendIdle && !S.InitialReadoutDue && S.EcuVariant >= 0; };
    ASSERT_TRUE(WaitFor(identified, 10000));
    EXPECT_EQ(S.EcuVariant, 1);
    ASSERT_TRUE(WaitFor([] { return FindWindow<LeggoIn>() == nullptr; }, 1000));

    auto* w = new Ident();
    w->show();
    ASSERT_TRUE(WaitFor([w] { return w->isEnabled(); }, 5000));
    EXPECT_EQ(w->InfCentra[0]->text(), "SN000123");
    EXPECT_EQ(w->InfCentra[5]->text(), "AB123CD ");
    EXPECT_EQ(w->InfCentra[3]->text(), "01.02.03S.SS.SSS.SS.S   (S_OEM)");

    const QStringList code = {"M", "N", "PQR", "42", "H"};
    for (int i = 0; i < 5; ++i)
        w->DatiCentr[i]->setText(code[i]);
    QPointer<Ident> watch(w);
    w->Salva->click();
    ASSERT_TRUE(WaitFor([&] { return watch.isNull(); }, 5000));
    EXPECT_EQ(sim.eeprom().mid(46, 2), "MN");
    EXPECT_EQ(sim.eeprom().mid(182, 3), "PQR");
    EXPECT_EQ(sim.eeprom().mid(250, 2), "42");
    EXPECT_EQ(sim.eeprom().at(368), 'H');

    // The link reset makes the next live frame read the ECU again.
    ASSERT_TRUE(WaitFor([] { return S.PendingCommand == PendInitialRead; }, 3000));
    ASSERT_TRUE(WaitFor(identified, 10000));
    EXPECT_EQ(S.EcuIdCode, "MNPQR42H");
    EXPECT_EQ(S.EcuVariant, 2);
    EXPECT_TRUE(s.program->isEnabled());
}

} // namespace TAVO_TEST_FILE
} // namespace
