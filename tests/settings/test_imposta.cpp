// The settings window on a line answered by hand: what the read shows by
// page, edition and kind of ECU; the fields' keys, marking and checks; the
// store, reset and default acknowledgements and their failures; the tank
// page's spread, markers and acquisition; the T.P.S. minimum; the exit,
// keys, close box and menu items.
#include "app/Tavo.h"
#include "core/Commands.h"
#include "core/LineSink.h"
#include "core/Look.h"
#include "core/Messaggio.h"
#include "core/Replies.h"
#include "core/SharedApp.h"
#include "core/SharedEcu.h"
#include "core/SharedLink.h"
#include "core/SharedLive.h"
#include "core/SharedProcs.h"
#include "core/Timers.h"
#include "core/Ui.h"
#include "core/Widgets.h"
#include "core/Windows.h"
#include "ecu/Decoder.h"
#include "settings/Imposta.h"
#include "support/LineEcu.h"
#include "support/Frames.h"
#include "support/PrintTexts.h"
#include "support/TestEnv.h"
#include "support/Ticks.h"
#include "support/Typing.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFrame>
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

SHARED_STATE(SharedApp, SharedLink, SharedEcu, SharedLive);

namespace {

const QColor White(255, 255, 255), Red(255, 0, 0), Black(0, 0, 0);

QString R8(const QString& t)
{
    return (QString(8, ' ') + t).right(8);
}

void Put(QByteArray& memory, int address, const QByteArray& bytes)
{
    memory.replace(address, bytes.size(), bytes);
}

class ImpostaTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        listen();
        SetMessageAnswerer([this](const QString& text, int flags, const QString&) {
            asked << text;
            askedFlags = flags;
            return answer;
        });
        memory[18] = 20;
        memory[19] = char(230);
        Put(memory, 24, "\x64");              // T.P.S. threshold 100
        Put(memory, 58, "\x07\xD0");          // 2000 r.p.m.
        Put(memory, 6, "\x02\x8A");           // overlap 650 (shown 5)
        Put(memory, 238, "\x0A");
        Put(memory, 122, QByteArray("\x00\x04", 2));
        Put(memory, 16, QByteArray(1, '\0')); // analogical
        Put(memory, 25, "0");                 // not self-adapting (48)
        Put(memory, 60, "\x07\x08");          // idle-revs limit 1800
        Put(memory, 2, QByteArray(1, '\0'));  // relay NP
        Put(memory, 191, "\x2E");             // duty cycle 46
        Put(memory, 112, "\x32\xC8\x39\x5C\x7F\xA2\xD3"); // 50 57 92 127 162 211 at 112..117, 200 at 118
        memory[118] = char(200);
        memory[112] = 50;
        memory[113] = 57;
        memory[114] = 92;
        memory[115] = 127;
        memory[116] = char(162);
        memory[117] = char(211);
        Put(memory, 237, QByteArray(1, '\0'));
        Put(memory, 124, QByteArray("\x00\x02\x00\x03", 4));
        variant(0);
    }
    void listen() { ecu.listen(); }

    // The image decoded as the connected ECU: -1 no identification, 0 AFTM,
    // 1 S_OEM, 2 OEM.
    void variant(int v)
    {
        memory[256] = v < 0 ? char(0xFF) : 'A';
        const QByteArray code = v == 1 ? "SSSSSSSS" : v == 2 ? "MNPQR42H" : QByteArray(8, char(0xFF));
        Put(memory, 46, code.mid(0, 2));
        Put(memory, 182, code.mid(2, 3));
        Put(memory, 250, code.mid(5, 2));
        Put(memory, 368, code.mid(7, 1));
        DecodeEepromText(memory.toHex().toUpper());
    }
    void edition(const QString& e)
    {
        S.EditionZed = e == "ZED";
        S.EditionOem = e == "OEM";
        S.EditionLuma = e == "LUMA";
    }

    Imposta* open(int page, int replies = 99)
    {
        S.TuningPage = page;
        sent.clear();
        auto* w = new Imposta();
        w->show();
        QApplication::setActiveWindow(w);
        answerReads(replies);
        return w;
    }
    void answerReads(int count = 99) { ecu.answer(count); }
    // The write on the line acknowledged, or answered with the simulated
    // ECU's `fault` ("refuse", "garbled").
    void ack(const char* fault = nullptr)
    {
        if (fault)
            ecu.setFault(fault, 1);
        ecu.answerOne();
    }
    // Acknowledge every write on the line, writing it into `memory`.
    void ackAll() { ecu.answer(20); }
    QStringList sentText() const { return ecu.sentText(); }
    // A key pressed in the window: it reaches the control with the focus.
    void key(Imposta* w, Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QWidget* target = w->focusWidget() ? w->focusWidget() : static_cast<QWidget*>(w);
        QTest::keyClick(target, k, mods);
    }
    // The window is closed (its deletion run).
    static bool gone(const QPointer<Imposta>& w)
    {
        return WaitFor([&w] { return w.isNull(); }, 2000);
    }

    TestEnv env{"ZED"};
    LineEcu ecu{QByteArray(512, '\0')};
    std::vector<QByteArray>& sent = ecu.sent;
    QByteArray& memory = ecu.eeprom();
    QStringList asked;
    int askedFlags = 0;
    int answer = AnswerYes;
};

} // namespace

TEST_F(ImpostaTest, ReadShowsThePageAndEndsReady)
{
    Imposta* w = open(0, 0);
    EXPECT_EQ(sentText(), QStringList{"L024001"});
    EXPECT_FALSE(w->isEnabled());
    EXPECT_FALSE(w->MP1[0]->isEnabled());
    for (QPushButton* b : {w->Applica[0], w->Applica[1], w->InMemor, w->Esci})
        EXPECT_FALSE(b->isEnabled());
    EXPECT_TRUE(w->MP1[0]->isVisible());
    for (int p = 1; p < 6; ++p)
        EXPECT_FALSE(w->MP1[p]->isVisible());
    EXPECT_EQ(w->LabMP[5]->text(), "s/10");
    EXPECT_EQ(w->ValCom[0]->toolTip(), "22 - 220");

    answerReads();
    EXPECT_EQ(sentText(), QStringList({"L024001", "L058002", "L006002", "L238001", "L122002"}));
    const QStringList shown = {R8("100"), R8("2000"), R8("5"), R8("10"), R8("4")};
    for (int k = 0; k < 5; ++k) {
        EXPECT_EQ(w->ValCom[k]->text(), shown[k]);
        EXPECT_EQ(S.EcuParams.SwitchoverVars[k].InitialText, shown[k]);
        EXPECT_EQ(S.EcuParams.SwitchoverVars[k].CurrentText, shown[k]);
    }
    EXPECT_EQ(S.PendingCommand, PendIdle);
    EXPECT_TRUE(w->isEnabled());
    EXPECT_TRUE(w->MP1[0]->isEnabled());
    for (QPushButton* b : {w->Applica[0], w->Applica[1], w->InMemor, w->Esci})
        EXPECT_TRUE(b->isEnabled());
    EXPECT_FALSE(w->TimerTPS->isActive()); // AFTM
    EXPECT_TRUE(Timers().TimeOutDati.enabled());
}

TEST_F(ImpostaTest, TpsPageByEditionAndEcu)
{
    struct Case {
        const char* edition;
        int variant;
        bool box;
    };
    memory[16] = 7;  // no T.P.S. type: shown and held as analogical
    memory[25] = 51; // no digit of the list: self-adapting
    for (const Case c : {Case{"ZED", 0, false}, Case{"OEM", 1, true}, Case{"ZED", 2, true}, Case{"", 1, false},
                         Case{"LUMA", 2, false}}) {
        SCOPED_TRACE(std::string(c.edition) + " " + std::to_string(c.variant));
        edition(c.edition);
        variant(c.variant);
        S.IdleRevsLimit = 0;
        Imposta* w = open(1);
        QStringList frames = {"L016001", "L025001"};
        if (c.box)
            frames << "L060002";
        EXPECT_EQ(sentText(), frames);
        EXPECT_EQ(w->BoxTPS->isVisible(), c.box);
        EXPECT_EQ(w->MemorTPS->isEnabled(), c.box);
        EXPECT_EQ(w->TimerTPS->isActive(), c.box);
        EXPECT_EQ(S.IdleRevsLimit, c.box ? 1800 : 0);
        EXPECT_EQ(w->TipoTPS->currentText(), "Analogical");
        EXPECT_EQ(S.EcuParams.TpsSetVars[0].InitialText, R8("0"));
        EXPECT_EQ(w->Adatta->currentText(), "YES");
        EXPECT_EQ(S.EcuParams.TpsSetVars[1].CurrentText, R8("49"));
        UnloadWindow(w);
    }
    // Without a factory identification the self-adapting choice is locked
    // but still filled.
    edition("ZED");
    variant(-1);
    Imposta* w = open(1);
    EXPECT_FALSE(w->Adatta->isEnabled());
    EXPECT_EQ(w->Adatta->currentText(), "YES");
}

TEST_F(ImpostaTest, RelayNc12HidesTheDutyCycle)
{
    memory[2] = 1;
    Imposta* w = open(2);
    EXPECT_EQ(w->ConfR->currentText(), "NC1/NC2");
    EXPECT_FALSE(w->ValEMU[1]->isVisible());
    EXPECT_FALSE(w->ValEMU[1]->isEnabled());
    EXPECT_FALSE(w->LabMP[11]->isVisible());
    EXPECT_EQ(w->ValEMU[1]->text(), R8("46")); // filled although hidden
    // The hidden duty cycle takes no part in the exit's comparison.
    Choose(w->ConfR, 0);
    TypeAndLeave(w->ValEMU[1], "99");
    Choose(w->ConfR, 1);
    QPointer<Imposta> watch(w);
    Click(w->Esci);
    EXPECT_TRUE(gone(watch));
    EXPECT_TRUE(asked.isEmpty());
}

TEST_F(ImpostaTest, ReadThatStopsEarlyLeavesUnreadRecordsAlone)
{
    TestClock::Start(); // the read's window passes as the test moves the clock
    memory[25] = 49;
    variant(0);
    const QString before = S.EcuParams.TpsSetVars[1].CurrentText; // from the last readout
    Imposta* w = open(1, 1);
    OnCommandTimeout();
    EXPECT_EQ(w->Segnalazione->text(), "Readout: interrupted!");
    EXPECT_TRUE(w->isEnabled());
    EXPECT_TRUE(w->Esci->isEnabled());
    EXPECT_FALSE(w->MP1[1]->isEnabled());
    for (QPushButton* b : {w->Applica[0], w->Applica[1], w->InMemor})
        EXPECT_FALSE(b->isEnabled());
    EXPECT_EQ(S.EcuParams.TpsSetVars[1].CurrentText, before);
    EXPECT_EQ(S.EcuParams.TpsSetVars[0].CurrentText, R8("0"));
    EXPECT_EQ(S.PendingCommand, PendIdle);
    QPointer<Imposta> watch(w);
    key(w, Qt::Key_Escape);
    EXPECT_TRUE(gone(watch));
    EXPECT_TRUE(asked.isEmpty());
    // The read left unanswered holds the next of its letter until its
    // window ends (no live frames come here: the data time-out waits
    // meanwhile, as they would keep it).
    Timers().TimeOutDati.setEnabled(false);
    TestClock::Advance(kCommandTimeoutMs + kLateReplyMs);

    // Page 0 after three of five replies: the last two stay empty.
    w = open(0, 3);
    OnCommandTimeout();
    EXPECT_EQ(w->ValCom[3]->text(), "");
    EXPECT_EQ(w->ValCom[4]->text(), "");
    EXPECT_EQ(w->ValCom[2]->text(), R8("5"));
    watch = w;
    Click(w->Esci);
    EXPECT_TRUE(gone(watch));
    EXPECT_TRUE(asked.isEmpty());
    TestClock::Stop();
}

TEST_F(ImpostaTest, OemEcuMakesEveryPageReadOnly)
{
    variant(2);
    for (int page = 0; page < 6; ++page) {
        SCOPED_TRACE(page);
        Imposta* w = open(page);
        for (QPushButton* b : {w->Applica[0], w->Applica[1], w->InMemor})
            EXPECT_FALSE(b->isEnabled());
        EXPECT_TRUE(w->Esci->isEnabled());
        QWidget* first = page == 0 ? static_cast<QWidget*>(w->ValCom[0])
                         : page == 1 ? static_cast<QWidget*>(w->TipoTPS)
                         : page == 2 ? static_cast<QWidget*>(w->ConfR)
                         : page == 3 ? static_cast<QWidget*>(w->ValSerb[0])
                         : page == 4 ? static_cast<QWidget*>(w->ValRCO[0])
                                     : static_cast<QWidget*>(w->ValInibiz[0]);
        EXPECT_EQ(look::BackColor(first), Black);
        if (page == 3) {
            EXPECT_FALSE(w->Livello[0]->isEnabled());
            EXPECT_FALSE(w->Acquisisci[1]->isEnabled());
        }
        UnloadWindow(w);
    }
    // Keys are refused, Enter moves nothing, and the exit never warns.
    Imposta* w = open(0);
    TypeOver(w->ValCom[1], "9");
    QTest::keyClick(w->ValCom[1], Qt::Key_Return);
    EXPECT_EQ(w->ValCom[1]->text(), R8("2000"));
    EXPECT_EQ(w->focusWidget(), w->ValCom[1]);
    QPointer<Imposta> watch(w);
    Click(w->Esci);
    EXPECT_TRUE(gone(watch));
    EXPECT_TRUE(asked.isEmpty());
}

TEST_F(ImpostaTest, FieldKeysAndMarking)
{
    Imposta* w = open(0);
    QLineEdit* f = w->ValCom[1];
    QTest::mouseClick(f, Qt::LeftButton);
    EXPECT_EQ(f->text(), "2000"); // trimmed for editing
    EXPECT_EQ(f->selectedText(), "2000"); // and selected
    QTest::keyClicks(f, "-.a");
    EXPECT_EQ(f->text(), "2000");
    QTest::keyClick(f, Qt::Key_Space);
    EXPECT_EQ(f->text(), "");
    QTest::keyClicks(f, "18x00");
    EXPECT_EQ(f->text(), "1800");
    QTest::keyClick(f, Qt::Key_Return);
    EXPECT_EQ(w->focusWidget(), w->ValCom[2]);
    EXPECT_EQ(f->text(), R8("1800"));
    EXPECT_EQ(look::BackColor(f), Red);

    // The same number again leaves the colour as it was.
    TypeAndLeave(w->ValCom[3], "10");
    EXPECT_EQ(w->ValCom[3]->text(), R8("10"));
    EXPECT_EQ(look::BackColor(w->ValCom[3]), White);
    // Emptied: 0, and red unless the ECU holds 0.
    TypeAndLeave(w->ValCom[4], " ");
    EXPECT_EQ(w->ValCom[4]->text(), R8("0"));
    EXPECT_EQ(look::BackColor(w->ValCom[4]), Red);
    // Changing it back by hand does not clear the marking.
    TypeAndLeave(w->ValCom[4], "4");
    EXPECT_EQ(look::BackColor(w->ValCom[4]), Red);
    // From the last field Enter goes to the store button.
    QTest::mouseClick(w->ValCom[4], Qt::LeftButton);
    QTest::keyClick(w->ValCom[4], Qt::Key_Return);
    EXPECT_EQ(w->focusWidget(), w->Applica[0]);
}

TEST_F(ImpostaTest, EnterChainsOfTheListsAndTheTankPage)
{
    Imposta* w = open(3);
    const int chain[] = {0, 1, 6, 5, 4, 3, 2};
    for (int i = 0; i < 6; ++i) {
        QTest::mouseClick(w->ValSerb[chain[i]], Qt::LeftButton);
        QTest::keyClick(w->ValSerb[chain[i]], Qt::Key_Return);
        EXPECT_EQ(w->focusWidget(), w->ValSerb[chain[i + 1]]) << chain[i];
    }
    QTest::keyClick(w->ValSerb[2], Qt::Key_Return);
    EXPECT_EQ(w->focusWidget(), w->Applica[0]);
    UnloadWindow(w);

    // T.P.S. page in ZED with an S_OEM ECU: type -> self-adapting -> T.P.S.
    // minimum; without identification type -> store.
    variant(1);
    w = open(1);
    ASSERT_TRUE(TabInto(w->TipoTPS));
    QTest::keyClick(w->TipoTPS, Qt::Key_Return);
    EXPECT_EQ(w->focusWidget(), w->Adatta);
    QTest::keyClick(w->Adatta, Qt::Key_Return);
    EXPECT_EQ(w->focusWidget(), w->MemorTPS);
    QTest::keyClicks(w->TipoTPS, "o"); // no typing in a list
    EXPECT_EQ(w->TipoTPS->currentIndex(), 0);
    UnloadWindow(w);

    // Read-only: towards the disabled store button the focus stays.
    variant(2);
    w = open(2);
    ASSERT_TRUE(TabInto(w->ConfR));
    QTest::keyClick(w->ConfR, Qt::Key_Return);
    EXPECT_EQ(w->focusWidget(), w->ConfR);
}

TEST_F(ImpostaTest, PageChecks)
{
    Imposta* w = open(0);
    struct Case {
        std::vector<const char*> values;
        int focus; // -1: passes
    };
    const Case cases[] = {
        {{"22", "3000", "0", "240", "1"}, -1},  // limits included
        {{"100", "1000", "5", "300", "4"}, 1},  // r.p.m. and reset time out: the first gets the focus
        {{"221", "2000", "5", "10", "4"}, 0},
        {{"100", "2000", "21", "10", "4"}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.focus);
        for (int i = 0; i < 5; ++i)
            TypeAndLeave(w->ValCom[i], c.values[i]);
        sent.clear();
        key(w, Qt::Key_F1);
        if (c.focus >= 0) {
            EXPECT_EQ(w->focusWidget(), w->ValCom[c.focus]);
            EXPECT_EQ(w->ValCom[c.focus]->selectedText(), w->ValCom[c.focus]->text()); // typed over next
            EXPECT_EQ(w->Segnalazione->text(), "Changing over values: not correct!");
            EXPECT_TRUE(sent.empty()); // a failing check sends nothing
            EXPECT_EQ(S.PendingCommand, PendIdle);
            EXPECT_TRUE(w->isEnabled());
        } else {
            EXPECT_EQ(S.PendingCommand, PendSetStore);
            ackAll();
            EXPECT_EQ(w->Segnalazione->text(), "Stop and restart the engine to make the entered values active.");
        }
    }
    UnloadWindow(w);

    // Lambda emulation: the duty cycle is checked whatever the relay; hidden,
    // the relay choice takes the focus.
    w = open(2);
    TypeAndLeave(w->ValEMU[1], "150");
    key(w, Qt::Key_F1);
    EXPECT_EQ(w->focusWidget(), w->ValEMU[1]);
    EXPECT_EQ(w->Segnalazione->text(), "Lambda emulating values: not correct!");
    Choose(w->ConfR, 1);
    EXPECT_FALSE(w->ValEMU[1]->isVisible());
    key(w, Qt::Key_F1);
    EXPECT_EQ(w->focusWidget(), w->ConfR);
    Choose(w->ConfR, 0);
    EXPECT_TRUE(w->ValEMU[1]->isVisible());
    EXPECT_EQ(w->ValEMU[1]->text().trimmed(), "150");
    UnloadWindow(w);

    w = open(4);
    TypeAndLeave(w->ValRCO[0], "2");
    key(w, Qt::Key_F1);
    EXPECT_EQ(w->focusWidget(), w->ValRCO[0]);
    EXPECT_EQ(w->Segnalazione->text(), "Values after cut-off not correct!");
    UnloadWindow(w);

    w = open(5);
    TypeAndLeave(w->ValInibiz[1], "70000");
    key(w, Qt::Key_F1);
    EXPECT_EQ(w->focusWidget(), w->ValInibiz[1]);
    EXPECT_EQ(w->Segnalazione->text(), "PC inhibiting values not correct!");
    UnloadWindow(w);

    // Tank: level 3 typed between full and extrafull passes typing, not the check.
    w = open(3);
    TypeAndLeave(w->ValSerb[5], "205");
    EXPECT_EQ(w->ValSerb[5]->text(), R8("205"));
    key(w, Qt::Key_F1);
    EXPECT_EQ(w->focusWidget(), w->ValSerb[1]);
    EXPECT_EQ(w->Segnalazione->text(), "Tank level values: not correct!");
}

TEST_F(ImpostaTest, StoreResetAndDefault)
{
    Imposta* w = open(0);
    TypeAndLeave(w->ValCom[2], "6");
    EXPECT_EQ(look::BackColor(w->ValCom[2]), Red);
    sent.clear();
    Click(w->Applica[0]);
    // The restart text waits until the ECU has taken the values.
    EXPECT_EQ(w->Segnalazione->text(), QString());
    EXPECT_FALSE(w->isEnabled());
    ackAll();
    EXPECT_EQ(sentText(), QStringList({"I02400164", "I05800207D0", "I00600202D0", "I2380010A", "I1220020004"}));
    EXPECT_EQ(look::BackColor(w->ValCom[2]), White);
    EXPECT_EQ(S.EcuParams.SwitchoverVars[2].CurrentText, R8("6"));
    EXPECT_EQ(S.EcuParams.SwitchoverVars[2].InitialText, R8("5"));
    EXPECT_TRUE(w->isEnabled());
    EXPECT_EQ(w->Segnalazione->text(), "Stop and restart the engine to make the entered values active.");

    // Reset after the store: the values read at opening, as stored.
    sent.clear();
    key(w, Qt::Key_F2);
    ackAll();
    EXPECT_EQ(sentText().at(2), "I006002028A");
    EXPECT_EQ(w->ValCom[2]->text(), R8("5"));
    EXPECT_EQ(S.EcuParams.SwitchoverVars[2].CurrentText, R8("5"));
    UnloadWindow(w);

    // Default reset of the T.P.S. page: analogical, self-adapting "YES".
    memory[16] = 1;
    w = open(1);
    EXPECT_EQ(w->TipoTPS->currentText(), "ON/OFF");
    sent.clear();
    key(w, Qt::Key_F5);
    ackAll();
    EXPECT_EQ(sentText(), QStringList({"I01600100", "I02500131"}));
    EXPECT_EQ(w->TipoTPS->currentText(), "Analogical");
    EXPECT_EQ(w->Adatta->currentText(), "YES");
    EXPECT_EQ(S.EcuParams.TpsSetVars[1].CurrentText, R8("49"));
    // "Up to Min. T.P.S." stores the code of "2".
    Choose(w->Adatta, 2);
    sent.clear();
    Click(w->Applica[0]);
    ackAll();
    EXPECT_EQ(sentText().at(1), "I02500132");
    UnloadWindow(w);

    // Reset of the lambda page when the relay read was NC1/NC2: one frame,
    // the duty cycle hidden again.
    memory[2] = 1;
    w = open(2);
    Choose(w->ConfR, 0);
    EXPECT_TRUE(w->ValEMU[1]->isVisible());
    sent.clear();
    Click(w->Applica[1]);
    ackAll();
    EXPECT_EQ(sentText(), QStringList{"I00200101"});
    EXPECT_EQ(w->ConfR->currentText(), "NC1/NC2");
    EXPECT_FALSE(w->ValEMU[1]->isVisible());
    UnloadWindow(w);

    // Default reset of the tank page moves the five markers.
    for (int i = 112; i <= 118; ++i)
        memory[i] = 100;
    w = open(3);
    sent.clear();
    Click(w->InMemor);
    ackAll();
    EXPECT_EQ(sentText(), QStringList({"I11200132", "I118001C8", "I11300139", "I1140015C", "I1150017F",
                                       "I116001A2", "I117001D3"}));
    const int levels[5] = {57, 92, 127, 162, 211};
    for (int k = 0; k < 5; ++k)
        EXPECT_EQ(w->Livello[k]->Top(), BarValueToY(levels[k]));
    EXPECT_EQ(w->ValSerb[6]->text(), R8("211"));
}

TEST_F(ImpostaTest, RefusedOrUnansweredWritesAreTold)
{
    Imposta* w = open(3);
    // Empty and full first (the levels spread between them), then each
    // level between its neighbours: every field changed, and red.
    for (const auto& [field, typed] : {std::pair{0, "40"}, std::pair{1, "190"}, std::pair{6, "200"},
                                       std::pair{5, "150"}, std::pair{4, "120"}, std::pair{3, "80"},
                                       std::pair{2, "45"}})
        TypeAndLeave(w->ValSerb[field], typed);
    for (QLineEdit* f : w->ValSerb)
        ASSERT_EQ(look::BackColor(f), Red);
    sent.clear();
    Click(w->Applica[0]);
    ack();
    ack();
    ack("garbled");
    EXPECT_EQ(sent.size(), 3u);
    EXPECT_EQ(S.PendingCommand, PendIdle);
    EXPECT_TRUE(w->isEnabled());
    EXPECT_EQ(w->Segnalazione->text(), "Programming: not correct!");
    EXPECT_EQ(look::BackColor(w->ValSerb[0]), White);
    EXPECT_EQ(look::BackColor(w->ValSerb[1]), White);
    EXPECT_EQ(look::BackColor(w->ValSerb[2]), Red);
    EXPECT_EQ(S.EcuParams.TankVars[1].CurrentText, R8("190"));
    EXPECT_EQ(S.EcuParams.TankVars[2].CurrentText, R8("57"));
    UnloadWindow(w);

    // No answer to the second frame: no box at the command time-out; the
    // window says that the frame is read back. The ECU never took it: its
    // field shows what the ECU holds, and the one notice says so, names the
    // value to type again and store, and the typed value whose frame never
    // went out; one line says that the ECU holds the values that were not
    // to change.
    w = open(0);
    TypeAndLeave(w->ValCom[0], "90");
    TypeAndLeave(w->ValCom[1], "1900");
    TypeAndLeave(w->ValCom[3], "12");
    sent.clear();
    Click(w->Applica[0]);
    ack();
    asked.clear();
    OnCommandTimeout();
    EXPECT_EQ(w->Segnalazione->text(), Txt(895));
    EXPECT_TRUE(asked.isEmpty());
    EXPECT_TRUE(w->isEnabled());
    ASSERT_EQ(sentText(), QStringList({"I0240015A", "I058002076C", "L058002"}));
    ecu.answerOne();
    Settle();
    EXPECT_EQ(w->Segnalazione->text(), Txt(980));
    EXPECT_EQ(w->ValCom[1]->text(), R8("2000"));
    EXPECT_EQ(S.EcuParams.SwitchoverVars[1].CurrentText, R8("2000"));
    EXPECT_EQ(look::BackColor(w->ValCom[0]), White);
    EXPECT_EQ(look::BackColor(w->ValCom[1]), White);
    EXPECT_EQ(asked, QStringList{"Settings store: the ECU did not answer in time. Read back from the ECU:\n"
                                 "Engine r.p.m. threshold: the ECU holds 2000, not 1900 as written.\n"
                                 "Reset waiting time after changing over: not written, the write stopped before this value.\n"
                                 "The ECU holds the other 2 values as shown.\n"
                                 "Where a box no longer shows the value wanted, enter it again, then press \"Store\"."});
    // The exit still sees the change that was never sent.
    EXPECT_EQ(look::BackColor(w->ValCom[3]), Red);
    asked.clear();
    answer = AnswerNo;
    Click(w->Esci);
    EXPECT_EQ(asked, QStringList{"Not yet set modification values: do you want to quit the same?"});
}

TEST_F(ImpostaTest, TankSpreadTypingAndAcquisition)
{
    memory[112] = 20;
    memory[118] = char(190);
    Imposta* w = open(3);
    TypeAndLeave(w->ValSerb[1], "200");
    // (Tab went on to the extrafull level: its text is trimmed for typing.)
    const QStringList spread = {"29", "72", "115", "158", "211"}; // fields 2..6
    for (int i = 2; i <= 6; ++i) {
        EXPECT_EQ(w->ValSerb[i]->text().trimmed(), spread[i - 2]) << i;
        EXPECT_EQ(look::BackColor(w->ValSerb[i]), Red) << i;
    }
    EXPECT_EQ(look::BackColor(w->ValSerb[1]), Red); // the ECU holds 190
    EXPECT_FLOAT_EQ(w->Livello[4]->Top(), BarValueToY(210.8f));

    // The empty value retyped unchanged spreads nothing.
    TypeAndLeave(w->ValSerb[2], "25");
    TypeAndLeave(w->ValSerb[0], "20");
    EXPECT_EQ(w->ValSerb[2]->text(), R8("25"));

    // A typed level outside its neighbours is not kept; its marker stays.
    UnloadWindow(w);
    w = open(3);
    const double top = w->Livello[1]->Top();
    TypeAndLeave(w->ValSerb[3], "30");
    EXPECT_EQ(w->ValSerb[3]->text(), R8("92"));
    EXPECT_EQ(w->Livello[1]->Top(), top);
    TypeAndLeave(w->ValSerb[3], "100");
    EXPECT_EQ(w->Livello[1]->Top(), BarValueToY(100));

    // Acquisition of the full level: the spread follows when the full field
    // held another value, whatever the last focused field held.
    S.CurrentSample[0].RawText[3] = " 198";
    TypeAndLeave(w->ValSerb[5], "198");
    QTest::mouseClick(w->ValSerb[5], Qt::LeftButton);
    EXPECT_EQ(w->SavedTankText, R8("198"));
    QTest::keyClick(w->ValSerb[5], Qt::Key_Tab);
    Click(w->Acquisisci[1]);
    EXPECT_EQ(w->ValSerb[1]->text(), R8("198"));
    EXPECT_EQ(w->ValSerb[6]->text(), R8("209")); // 198 + 0.06 x (198 - 20)
    // The field already holding the reading: nothing spreads.
    TypeAndLeave(w->ValSerb[6], "230");
    Click(w->Acquisisci[1]);
    EXPECT_EQ(w->ValSerb[6]->text(), R8("230"));
    // No reading yet: nothing taken.
    S.CurrentSample[0].RawText[3] = "    ";
    Click(w->Acquisisci[0]);
    EXPECT_EQ(w->ValSerb[0]->text(), R8("20"));
    EXPECT_EQ(w->Segnalazione->text(), "Live reading not available!");
}

TEST_F(ImpostaTest, DraggingMarkers)
{
    Imposta* w = open(3); // empty 50, full 200
    const double emptyTop = BarValueToY(50), fullTop = BarValueToY(200);
    // The marker held with the left button and the pointer moved by (dx, dy)
    // pixels from its corner.
    const auto drag = [](QWidget* marker, int dx, int dy) {
        const QPoint at(1, 1);
        QTest::mousePress(marker, Qt::LeftButton, {}, at);
        QTest::mouseMove(marker, at + QPoint(dx, dy));
        QTest::mouseRelease(marker, Qt::LeftButton, {}, at + QPoint(dx, dy));
    };
    // Without the left button nothing happens.
    QTest::mouseMove(w->Livello[0], QPoint(1, 40));
    EXPECT_EQ(look::BackColor(w->ValSerb[2]), White);
    // Below the empty level it stops there.
    drag(w->Livello[0], 0, Tw(1000));
    EXPECT_EQ(w->Livello[0]->Top(), emptyTop);
    EXPECT_EQ(w->ValSerb[2]->text(), R8("50"));
    EXPECT_EQ(look::BackColor(w->ValSerb[2]), Red);
    // Above the bar's top the extrafull marker stops at 255.
    drag(w->Livello[4], 0, -Tw(3000));
    EXPECT_EQ(w->Livello[4]->Top(), 2040);
    EXPECT_EQ(w->ValSerb[6]->text(), R8("255"));
    // Level 3 stops at the full level.
    drag(w->Livello[3], 0, -Tw(3000));
    EXPECT_EQ(w->Livello[3]->Top(), fullTop);
    // Left of the marker: it stays, the field still turns red.
    const double top = w->Livello[1]->Top();
    drag(w->Livello[1], -3, Tw(100));
    EXPECT_EQ(w->Livello[1]->Top(), top);
    EXPECT_EQ(w->ValSerb[3]->text(), R8("92"));
    EXPECT_EQ(look::BackColor(w->ValSerb[3]), Red);
}

TEST_F(ImpostaTest, TpsMinimum)
{
    variant(1);
    Imposta* w = open(1);
    ASSERT_TRUE(w->TimerTPS->isActive());
    // No reading yet: nothing sent.
    sent.clear();
    Click(w->MemorTPS);
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(w->Segnalazione->text(), "Live reading not available!");

    S.CurrentSample[0].RawText[2] = " 025";
    S.CurrentSample[0].RawText[0] = "1800"; // equal to the limit: sent
    Tick(w->TimerTPS);
    EXPECT_EQ(w->TpsVis->text(), " 025");
    Click(w->MemorTPS);
    EXPECT_EQ(sentText(), QStringList{"I01800119"});
    EXPECT_FALSE(w->isEnabled());
    ack();
    EXPECT_TRUE(w->isEnabled());
    EXPECT_EQ(w->Segnalazione->text(), "");
    EXPECT_EQ(S.PendingCommand, PendIdle);

    // The value sent is the one the display shows.
    S.CurrentSample[0].RawText[2] = " 030";
    sent.clear();
    Click(w->MemorTPS);
    ack("refuse");
    EXPECT_EQ(sentText(), QStringList{"I01800119"});
    EXPECT_EQ(w->Segnalazione->text(), "Programming: not correct!");

    S.CurrentSample[0].RawText[0] = "1801";
    sent.clear();
    Click(w->MemorTPS);
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(w->Segnalazione->text(), "R.p.m. over the idle speed!");

    S.CurrentSample[0].RawText[0] = "****"; // revs not a number
    Click(w->MemorTPS);
    EXPECT_TRUE(sent.empty());
    UnloadWindow(w);

    // Read-only with an OEM ECU, the button still sends. No answer: no
    // verdict of its own; the minimum is read back, and the page and the
    // one notice say what the ECU holds.
    variant(2);
    w = open(1);
    S.CurrentSample[0].RawText[2] = " 025";
    S.CurrentSample[0].RawText[0] = " 900";
    Tick(w->TimerTPS);
    sent.clear();
    Click(w->MemorTPS);
    EXPECT_EQ(sentText(), QStringList{"I01800119"});
    asked.clear();
    OnCommandTimeout();
    EXPECT_EQ(w->Segnalazione->text(), Txt(895));
    EXPECT_TRUE(asked.isEmpty());
    EXPECT_TRUE(w->isEnabled());
    ASSERT_EQ(sentText(), QStringList({"I01800119", "L018001"}));
    memory[18] = 20; // the ECU never took the write
    ecu.answerOne();
    Settle();
    // The minimum is taken from the live reading by its button: the
    // notice's advice names that button.
    const QString holds20 = "T.P.S. minimum: the ECU holds 20, not 25 as written.";
    EXPECT_EQ(w->Segnalazione->text(), holds20);
    EXPECT_EQ(asked, QStringList{Txt(897).arg("T.P.S. minimum store") + "\n" + holds20
                                 + "\nPress \"Store T.P.S. min.\" again."});

    // Line noise in a refusal's form, then the ECU's acknowledgement: the
    // refusal would be told as it comes, but the acknowledgement, which no
    // request awaits, comes before the quiet line and puts it in doubt: the
    // window says only that the minimum is read back. It falls in
    // the windows of the two writes at the start too (one acknowledged, one
    // refused), but a read of their cell goes after this write went out over
    // it: it would tell of this write alone, so only this one is read. The
    // ECU holds 25: the refusal told was wrong. The notice says it is done,
    // and the window takes its refusal back, as a stored minimum leaves its
    // status line.
    sent.clear();
    asked.clear();
    Click(w->MemorTPS);
    ASSERT_EQ(sentText(), QStringList{"I01800119"});
    memory[18] = 25; // the ECU took it
    QByteArray noise = F("i12"), ack = F("iok");
    OnEepromReply(noise);
    EXPECT_EQ(S.PendingCommand, PendTpsMin);
    OnEepromReply(ack);
    LineStaysQuiet();
    EXPECT_EQ(w->Segnalazione->text(), Txt(895));
    EXPECT_EQ(S.PendingCommand, PendIdle);
    ASSERT_EQ(sentText(), QStringList({"I01800119", "L018001"}));
    while (ecu.answerOne())
        Settle();
    LineStaysQuiet();
    Settle();
    EXPECT_EQ(sentText(), QStringList({"I01800119", "L018001"}));
    const QString holds25 = Txt(896).arg("T.P.S. minimum store") + "\nT.P.S. minimum: the ECU holds 25, as written.";
    EXPECT_EQ(w->Segnalazione->text(), "");
    EXPECT_EQ(asked, QStringList{holds25});
}

TEST_F(ImpostaTest, ExitWarnsOfUnstoredChanges)
{
    Imposta* w = open(0);
    TypeAndLeave(w->ValCom[1], "1900");
    answer = AnswerNo;
    Click(w->Esci);
    EXPECT_EQ(asked, QStringList{"Not yet set modification values: do you want to quit the same?"});
    EXPECT_EQ(askedFlags, 36);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->ValCom[1]->text(), R8("1900"));
    answer = AnswerYes;
    QPointer<Imposta> watch(w);
    Click(w->Esci);
    EXPECT_TRUE(gone(watch));
}

TEST_F(ImpostaTest, KeysAndCloseBox)
{
    Imposta* w = open(0, 0);
    key(w, Qt::Key_F5); // reading: the window takes no keys
    EXPECT_EQ(sent.size(), 1u);
    answerReads();
    sent.clear();
    QTest::mouseClick(w->ValCom[0], Qt::LeftButton);
    QTest::keyClick(w->ValCom[0], Qt::Key_F5, Qt::ControlModifier);
    EXPECT_TRUE(sent.empty());
    QTest::keyClick(w->ValCom[0], Qt::Key_F5);
    EXPECT_EQ(S.PendingCommand, PendSetDefault);
    ackAll();

    // The close box is refused; the program's own close goes through.
    QPointer<Imposta> watch(w);
    w->close(); // refused at once: nothing is left to happen
    EXPECT_FALSE(watch.isNull());
    EXPECT_TRUE(w->isVisible());
    CloseSideWindows();
    EXPECT_TRUE(gone(watch));
}

TEST_F(ImpostaTest, SettingsMenuOpensItsPage)
{
    Tavo main;
    main.ApplyMainCaptions();
    struct Case {
        int item, page;
    };
    for (const Case c : {Case{0, 0}, Case{3, 3}, Case{5, 4}, Case{6, 5}}) {
        QString caption;
        bool modal = false;
        Later([&] {
            Imposta* w = FindWindow<Imposta>();
            if (!w)
                return;
            caption = w->windowTitle();
            modal = w->isModal() && w->isVisible();
            answerReads();
            Click(w->Esci);
        }, 20);
        main.MenuImp[c.item]->trigger();
        EXPECT_EQ(S.TuningPage, c.page);
        EXPECT_EQ(caption, StripAmpersand(main.MenuImp[c.item]->text()));
        EXPECT_FALSE(caption.contains('&'));
        EXPECT_TRUE(modal);
    }

    // A light ECU outside ZED: refused, nothing opens.
    edition("OEM");
    S.EcuFamily = 1;
    sent.clear();
    main.MenuImp[0]->trigger();
    EXPECT_EQ(asked.value(0), "TAVO LIGHT ECU: PC interface not available!");
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(FindWindow<Imposta>(), nullptr);
}

} // namespace TAVO_TEST_FILE
} // namespace
