// The read-outs of the stored self-calibration values: their frames, what
// each reply shows, a read that stops, and the Offline menu's items.
#include "app/Tavo.h"
#include "core/Commands.h"
#include "core/LineSink.h"
#include "core/Messaggio.h"
#include "core/Replies.h"
#include "core/SharedApp.h"
#include "core/SharedEcu.h"
#include "core/SharedLink.h"
#include "core/Timers.h"
#include "core/Windows.h"
#include "settings/CalibrationReadouts.h"
#include "support/LineEcu.h"
#include "support/TestEnv.h"
#include "support/Typing.h"

#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {
namespace TAVO_TEST_FILE {

SHARED_STATE(SharedApp, SharedLink, SharedEcu);

namespace {

class ReadoutTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        memory[17] = 0x01; // T.P.S. inverted
        memory[18] = 20;
        memory[19] = char(230);
        memory[50] = 0x03; // idle revs 850
        memory[51] = 0x52;
        memory[32] = 0x03; // amplification: unknown code
        memory[33] = 0x02; // resistive sensor
        memory[34] = 10;
        memory[35] = char(240);
        memory[4] = 80;
        memory[113] = 30;
        memory[118] = char(220);
        memory[58] = 0x0B; // 3000
        memory[59] = char(0xB8);
        memory[2] = 0x02; // relay: unknown code
        memory[6] = 0x00; // overlap 240 / 120
        memory[7] = char(0xF0);
        memory[16] = 0x01;
        memory[17] = 0x01;
    }
    // Answer the read on the line from `memory`.
    void answer() { ecu.answerOne(); }
    QStringList sentText() const { return ecu.sentText(); }
    static QStringList texts(const auto& labels)
    {
        QStringList out;
        for (QLabel* l : labels)
            out << l->text();
        return out;
    }

    TestEnv env;
    LineEcu ecu{QByteArray(512, '\0')};
    std::vector<QByteArray>& sent = ecu.sent;
    QByteArray& memory = ecu.eeprom();
};

} // namespace

TEST_F(ReadoutTest, FirstAcquisition)
{
    auto* w = new AutoTarOff();
    EXPECT_EQ(w->windowTitle(), "First acquisition parameters");
    EXPECT_FALSE(w->isEnabled());
    EXPECT_EQ(S.PendingCommand, PendFirstAcqRead);
    EXPECT_FALSE(Timers().TimeOutDati.enabled());
    for (int i = 0; i < 4; ++i)
        answer();
    EXPECT_EQ(sentText(), QStringList({"L017003", "L050002", "L032004", "L004001"}));
    // T.P.S. values as stored, whatever their direction.
    EXPECT_EQ(texts(w->TPSTar), QStringList({"      20", "     230", "INVERTED"}));
    EXPECT_EQ(texts(w->GiriTar), QStringList{"     850"});
    EXPECT_EQ(texts(w->LambdaTar), QStringList({"      10", "     240", "----", "RESIST."}));
    EXPECT_EQ(texts(w->MotorinoTar), QStringList{"      80"});
    EXPECT_EQ(S.PendingCommand, PendIdle);
    EXPECT_TRUE(w->isEnabled());
    EXPECT_TRUE(Timers().TimeOutDati.enabled());
    EXPECT_EQ(w->Segnalazione->text(), "");
    EXPECT_EQ(w->BoxTar[2]->title(), " LAMBDA OXYGEN SENSOR ");
    EXPECT_EQ(w->LabTarati[8]->text(), "Reset pos.");
}

TEST_F(ReadoutTest, ManualSetting)
{
    auto* w = new ManTarOff();
    EXPECT_EQ(w->windowTitle(), "Manual setting");
    for (int i = 0; i < 6; ++i)
        answer();
    EXPECT_EQ(sentText(), QStringList({"L113001", "L118001", "L058002", "L002001", "L006002", "L016002"}));
    EXPECT_EQ(texts(w->DatiTar),
              QStringList({"      30", "     220", "    3000", "----", "       2", "ON-OFF", "INVERTED"}));
    EXPECT_TRUE(w->isEnabled());
    UnloadWindow(w);

    // Overlap times round to whole numbers; 600 is 5.
    const std::pair<int, const char*> overlaps[] = {{600, "       5"}, {0, "       0"}, {180, "       2"}};
    for (auto [stored, shown] : overlaps) {
        memory[6] = char(stored >> 8);
        memory[7] = char(stored & 0xFF);
        auto* again = new ManTarOff();
        for (int i = 0; i < 6; ++i)
            answer();
        EXPECT_EQ(again->DatiTar[4]->text(), shown) << stored;
        UnloadWindow(again);
    }
}

TEST_F(ReadoutTest, ReadThatStops)
{
    TestClock::Start(); // the read's window passes as the test moves the clock
    S.LiveDataSeen = true;
    auto* w = new AutoTarOff();
    answer();
    answer();
    sent.clear();
    OnCommandTimeout(); // the third reply never comes
    EXPECT_EQ(w->Segnalazione->text(), "First acquisition parameters readout: interrupted!");
    EXPECT_EQ(w->TPSTar[0]->text(), "      20");
    EXPECT_EQ(w->GiriTar[0]->text(), "     850");
    EXPECT_EQ(texts(w->LambdaTar), QStringList({"", "", "", ""}));
    EXPECT_TRUE(w->isEnabled());
    EXPECT_TRUE(Timers().TimeOutDati.enabled());
    EXPECT_TRUE(sent.empty());

    w->show();
    QPointer<AutoTarOff> watch(w);
    QTest::keyClick(w->Esci, Qt::Key_Escape, Qt::AltModifier);
    RunDeletes();
    ASSERT_FALSE(watch.isNull());
    QTest::keyClick(w->Esci, Qt::Key_Escape);
    EXPECT_TRUE(WaitFor([&] { return watch.isNull(); }, 2000));

    // The read left unanswered holds the next of its letter until its
    // window ends (no live frames come here: the data time-out waits
    // meanwhile, as they would keep it).
    Timers().TimeOutDati.setEnabled(false);
    TestClock::Advance(kCommandTimeoutMs + kLateReplyMs);
    auto* manual = new ManTarOff();
    ASSERT_EQ(FindWindow<ManTarOff>(), manual);
    answer();
    OnCommandTimeout();
    EXPECT_EQ(manual->Segnalazione->text(), "Manual setting parameters readout: interrupted!");
    EXPECT_EQ(manual->DatiTar[0]->text(), "      30");
    TestClock::Stop();
}

TEST(ReadoutOpeners, OfflineMenuItems)
{
    TestEnv env;
    Tavo main;
    main.ApplyMainCaptions();
    std::vector<QByteArray> sent;
    SetLineSink([&sent](const QByteArray& f) { sent.push_back(f); });

    TestClock::Start(); // the reads' windows pass as the test moves the clock
    for (int item : {0, 1}) {
        SCOPED_TRACE(item);
        sent.clear();
        QString caption;
        bool modal = false;
        Later([&] {
            auto* w = qobject_cast<TavoDialog*>(FindWindowByName(item == 0 ? "AutoTarOff" : "ManTarOff"));
            if (!w)
                return;
            caption = w->windowTitle();
            modal = w->isModal() && w->isVisible();
            OnCommandTimeout();
            UnloadWindow(w);
        }, 20);
        main.MenuOff[item]->trigger();
        EXPECT_EQ(caption, item == 0 ? "First acquisition parameters" : "Manual setting");
        EXPECT_TRUE(modal);
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].at(1), 'L') << "its read, not a probe";
        TestClock::Advance(kCommandTimeoutMs + kLateReplyMs); // the read left unanswered: its window ends
    }
    TestClock::Stop();

    S.EcuFamily = 1;
    S.EditionZed = false;
    QString told;
    SetMessageAnswerer([&told](const QString& text, int, const QString&) {
        told = text;
        return AnswerOk;
    });
    sent.clear();
    main.MenuOff[1]->trigger();
    EXPECT_EQ(told, "TAVO LIGHT ECU: PC interface not available!");
    EXPECT_TRUE(sent.empty());

    // In the ZED edition a light ECU is served.
    S.EditionZed = true;
    Later([] {
        if (auto* w = FindWindow<AutoTarOff>()) {
            OnCommandTimeout();
            Click(w->Esci);
        }
    }, 20);
    main.MenuOff[0]->trigger();
    EXPECT_EQ(sent.size(), 1u);
}

} // namespace TAVO_TEST_FILE
} // namespace
