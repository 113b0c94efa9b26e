// Saving and programming against a simulated ECU that answers late or goes
// away: a save or a programming reports success only for the ECU's image
// exactly (save) or for every block sent and acknowledged (programming); an
// ECU unplugged while it is written is told, and the port comes back on the
// same link.
#include "app/Tavo.h"
#include "core/Archives.h"
#include "core/Commands.h"
#include "core/Messaggio.h"
#include "core/Serial.h"
#include "core/SharedEcu.h"
#include "core/SharedLink.h"
#include "core/SharedProcs.h"
#include "core/Timers.h"
#include "core/Windows.h"
#include "ecu/Infile.h"
#include "ecu/Programma.h"
#include "platform/CommControl.h"
#include "platform/Dao.h"
#include "platform/System.h"
#include "support/Clicks.h"
#include "support/SimEnv.h"
#include "ecu/ArchivedImage.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

SHARED_STATE(SharedLink, SharedEcu);

using ecusim::EcuSim;

static void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace {


// The ECU's memory after `archived` was programmed over `before`.
QByteArray Programmed(const QByteArray& before, const QByteArray& archived)
{
    QByteArray after = archived;
    for (int i = 256; i <= 319; ++i)
        after[i] = before[i];
    after[239] = 0;
    return after;
}

class LinkFaults : public ::testing::Test {
protected:
    std::unique_ptr<SimEnv> s;
    QStringList told;

    // The whole program, shown, with the ECU read and identified.
    void SetUp() override
    {
        s = std::make_unique<SimEnv>(QString(), 100);
        ASSERT_TRUE(s->linked);
        QByteArray& e = s->sim.eeprom();
        for (int i = 0; i < 512; ++i)
            if (i < 256 || i > 319)
                e[i] = char((7 * i + 3) & 0xFF);
        for (int a : {46, 47, 182, 183, 184, 250, 251, 368})
            e[a] = char(0xFF);
        e[319] = 0;
        SetMessageAnswerer([this](const QString& text, int, const QString&) {
            told << text;
            return int(AnswerOk);
        });
        Tavo& main = s->startProgram(10);
        main.show();
        ASSERT_TRUE(WaitFor([] { return S.EcuVariant == 0 && S.PendingCommand == PendIdle && !QApplication::activeModalWidget(); },
                            10000));
        s->sim.clearLog();
    }
    void TearDown() override
    {
        for (TavoDialog* w : {static_cast<TavoDialog*>(FindWindow<Infile>()), static_cast<TavoDialog*>(FindWindow<Programma>())})
            if (w)
                UnloadWindow(w);
        Pump(5);
        SetMessageAnswerer({});
        s.reset();
    }

    void addCard(const QString& make, const QString& model, const QString& plate, const QByteArray& bytes)
    {
        dao::Database db;
        ASSERT_EQ(db.OpenDatabase(s->env.path("ARCHIVI/ARCHIVIO.MDB")), dao::Error::None);
        dao::Recordset rs;
        ASSERT_EQ(rs.Open(db, "EEPROM"), dao::Error::None);
        rs.AddNew();
        rs.SetValue("MARCA", make);
        rs.SetValue("MODELLO", model);
        rs.SetValue("FILE", plate);
        rs.SetValue("TIPOEE", "0");
        ASSERT_EQ(rs.Update(), dao::Error::None);
        ASSERT_TRUE(QDir().mkpath(s->env.path("ARCHIVI/EEPROM/" + make + "/" + model)));
        s->env.writeFile("ARCHIVI/EEPROM/" + make + "/" + model + "/" + plate + ".TVO", EcuSim::toHexImage(bytes));
    }

    template <typename W> W* open() { return ShowActive(new W()); }

    static void press(Qt::Key key) { QTest::keyClick(QApplication::focusWidget(), key); }

    template <typename W> bool says(W* w, int textId, int ms)
    {
        return WaitFor([w, textId] { return w->Segnalazione->text() == Txt(textId) && S.PendingCommand == PendIdle; }, ms);
    }

    // Programming's list: the archived vehicle picked with the mouse.
    Programma* pickForProgramming()
    {
        Programma* w = open<Programma>();
        EXPECT_EQ(w->ElencoEsi->count(), 1);
        QListWidgetItem* item = w->ElencoEsi->item(0);
        QTest::mouseClick(w->ElencoEsi->viewport(), Qt::LeftButton, {}, w->ElencoEsi->visualItemRect(item).center());
        EXPECT_EQ(w->InfSc[6]->text(), "AB12");
        return w;
    }
};

} // namespace

TEST_F(LinkFaults, ASaveAfterALateBlockReplyArchivesTheEcuImageExactly)
{
    Infile* w = open<Infile>();
    w->Inf_Scheda[0]->setFocus();
    ASSERT_TRUE(WaitFor([w] { return w->Inf_Scheda[0]->hasFocus(); }, 2000));
    QTest::keyClicks(QApplication::focusWidget(), "Fiat");
    press(Qt::Key_Return);
    QTest::keyClicks(QApplication::focusWidget(), "Panda");
    for (int i = 0; i < 6; ++i) // year, engine, ECU type, reducer, mixer: on to the numberplate
        press(Qt::Key_Return);
    ASSERT_EQ(QApplication::focusWidget(), w->Inf_Scheda[8]);
    QTest::keyClicks(QApplication::focusWidget(), "AB12");

    // The 13th block's reply comes 0.4 s after its time-out, while a save
    // started at once would still be reading.
    Timers().Elaborazione.setInterval(30);
    s->sim.setLateDelay(5400);
    s->sim.setFault(EcuSim::Fault::LateReply, 1, 12);
    press(Qt::Key_F1);
    ASSERT_TRUE(says(w, 233, 9000));
    EXPECT_EQ(s->sim.commandLog().size(), 13);

    // Saved again at once: the late reply is not taken for a block.
    s->sim.clearLog();
    press(Qt::Key_F1);
    ASSERT_TRUE(says(w, 312, 15000)) << w->Segnalazione->text().toStdString();
    EXPECT_EQ(s->sim.commandLog().size(), 32);
    EXPECT_EQ(s->env.readFile("ARCHIVI/EEPROM/Fiat/Panda/AB12.TVO"), EcuSim::toHexImage(s->sim.eeprom()));
    EXPECT_TRUE(told.isEmpty()) << told.join(" | ").toStdString();
}

TEST_F(LinkFaults, ProgrammingAfterALateAcknowledgementWritesEveryBlockOnce)
{
    const QByteArray archived = ArchivedBytes();
    addCard("Fiat", "Panda", "AB12", archived);
    const QByteArray before = s->sim.eeprom();
    Programma* w = pickForProgramming();

    Timers().Elaborazione.setInterval(30);
    s->sim.setLateDelay(5400);
    s->sim.setFault(EcuSim::Fault::LateReply, 1, 9);
    press(Qt::Key_F1);
    ASSERT_TRUE(says(w, 234, 9000));
    EXPECT_EQ(s->sim.commandLog().size(), 10);

    // Programmed again at once, and the ECU refuses the last block: the
    // refusal is heard, not lost behind a late acknowledgement.
    s->sim.clearLog();
    s->sim.setFault(EcuSim::Fault::RefuseWrite, 1, 27);
    press(Qt::Key_F1);
    ASSERT_TRUE(says(w, 317, 15000)) << w->Segnalazione->text().toStdString();
    EXPECT_EQ(s->sim.commandLog().size(), 28);

    s->sim.clearLog();
    press(Qt::Key_F1);
    ASSERT_TRUE(says(w, 316, 15000)) << w->Segnalazione->text().toStdString();
    const QStringList log = s->sim.commandLog();
    ASSERT_EQ(log.size(), 28) << "each block sent once, each acknowledged";
    EXPECT_TRUE(log.first().startsWith("I000016"));
    EXPECT_TRUE(log.last().startsWith("I496016"));
    EXPECT_EQ(s->sim.eeprom(), Programmed(before, archived));
}

TEST_F(LinkFaults, AnEcuUnpluggedWhileProgrammedIsToldAndReadAgainOnItsLink)
{
    addCard("Fiat", "Panda", "AB12", ArchivedBytes());
    Programma* w = pickForProgramming();
    const QString link = s->env.path("COM1");
    ASSERT_EQ(Telefono().portName(), link);

    // The adapter is pulled after the 10th block.
    QMetaObject::Connection pull = QObject::connect(&s->sim, &EcuSim::commandReceived, &s->sim, [this, &pull] {
        if (s->sim.commandLog().size() == 10) {
            QObject::disconnect(pull);
            QTimer::singleShot(0, &s->sim, [this] { s->sim.close(); });
        }
    });
    press(Qt::Key_F1);
    ASSERT_TRUE(WaitFor([] { return !Telefono().PortOpen(); }, 5000));
    ASSERT_TRUE(WaitFor([this] { return told.contains(Txt(780)); }, 5000)) << told.join(" | ").toStdString();
    EXPECT_EQ(FindWindow<Programma>(), nullptr);
    EXPECT_EQ(S.PendingCommand, PendIdle);
    EXPECT_EQ(S.EcuVariant, -1);
    EXPECT_TRUE(Timers().Riapertura.enabled());
    Q_UNUSED(w);

    // While the link points nowhere the port stays closed and is tried on
    // that link alone.
    Timers().Riapertura.fire();
    Timers().Riapertura.fire();
    Settle();
    EXPECT_FALSE(Telefono().PortOpen());
    EXPECT_EQ(Telefono().portName(), link);

    // Plugged back under the same link: the port opens and the ECU is read.
    s->sim.clearLog();
    ASSERT_TRUE(s->sim.open(link));
    ASSERT_TRUE(WaitFor([] { return Telefono().PortOpen(); }, 5000));
    EXPECT_EQ(Telefono().portName(), link);
    EXPECT_TRUE(WaitFor([] { return S.EcuVariant == 0; }, 10000));
    EXPECT_TRUE(s->sim.commandLog().contains("L000016"));
    EXPECT_EQ(told.count(Txt(780)), 1);
}
