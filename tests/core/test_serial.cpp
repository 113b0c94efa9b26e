// Serial settings in CONFIG.INI and opening the port, against the simulated
// ECU's pseudo-terminal linked as COM1 in the program's folder.
#include "app/Startup.h"
#include "core/Serial.h"
#include "FileSteps.h"
#include "core/Archives.h"
#include "core/SharedApp.h"
#include "core/SharedLink.h"
#include "core/SharedProcs.h"
#include "core/Timers.h"
#include "ecusim/EcuSim.h"
#include "platform/CommControl.h"
#include "platform/ProfileFile.h"
#include "support/PlatformBoxes.h"
#include "support/SimEnv.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {
namespace TAVO_TEST_FILE {

SHARED_STATE(SharedApp, SharedLink);

namespace {
const char* kError = "ERROR!|Error in the serial door configuration";
} // namespace

TEST(SerialConfig, MissingFileIsCreatedInOrderAndPortOneOpens)
{
    TestEnv env;
    ecusim::EcuSim sim;
    sim.setLiveRate(0);
    ASSERT_TRUE(sim.open(env.path("COM1")));
    PlatformBoxes boxes;

    EnsureSerialConfig();
    EXPECT_EQ(env.readFile("CONFIG.INI"),
              QByteArray("[SERIALE]\r\nCOM=COM1\r\nBAUD_RATE=38400\r\nPARITA=Nessuna\r\nBIT_DATI=8\r\nBIT_STOP=1\r\n"));
    EXPECT_EQ(S.SerialPort, "COM1");
    EXPECT_EQ(S.SerialBaud, "38400");
    EXPECT_EQ(S.SerialParity, "Nessuna");
    EXPECT_EQ(OpenSerialPort(), 0);
    EXPECT_TRUE(Telefono().PortOpen());
    EXPECT_EQ(Telefono().CommPort(), 1);
    EXPECT_EQ(Telefono().Settings(), "38400,N,8,1");
    EXPECT_TRUE(boxes.texts.isEmpty());

    // An existing file is left as it is.
    env.writeFile("CONFIG.INI", "[SERIALE]\r\nCOM=COM2\r\n");
    EnsureSerialConfig();
    EXPECT_EQ(env.readFile("CONFIG.INI"), QByteArray("[SERIALE]\r\nCOM=COM2\r\n"));
    Telefono().setPortOpen(false);
}

TEST(SerialConfig, SettingsReadFromTheFile)
{
    struct Case {
        const char* file;
        const char* port;
        const char* baud;
        const char* parity;
        int dataBits, stopBits;
        const char* text; // settings text the port is opened with
        int opens;        // 1 opens, 0 fails with the message; -1 not tried
                          // (a pseudo-terminal takes neither parity nor 7 bits)
    };
    const Case cases[] = {
        // Only the port: baud and parity from the read defaults; "N" is no parity word.
        {"COM=COM2", "COM2", "19200", "N      ", 8, 1, "19200,8,1", 0},
        {"COM=COM12\r\nBAUD_RATE=9600\r\nPARITA=NESSUNA", "COM1", "9600 ", "NESSUNA", 8, 1, "9600,N,8,1", 1},
        {"COM=COM1\r\nBAUD_RATE=115200\r\nPARITA=Nessuna", "COM1", "11520", "Nessuna", 8, 1, "11520,N,8,1", 1},
        {"COM=COM1\r\nPARITA=nessuna\r\nBIT_STOP=1.5", "COM1", "19200", "nessuna", 8, 2, "19200,N,8,2", 1},
        {"COM=COM1\r\nPARITA=NESSUNA\r\nBIT_STOP=2.5", "COM1", "19200", "NESSUNA", 8, 2, "19200,N,8,2", 1},
        {"COM=COM1\r\nPARITA=pari\r\nBIT_DATI=7", "COM1", "19200", "pari   ", 7, 1, "19200,E,7,1", -1},
        {"COM=COM1\r\nPARITA=Dispari", "COM1", "19200", "Dispari", 8, 1, "19200,O,8,1", -1},
        // Values that are no numbers fall back to the read defaults.
        {"COM=COM1\r\nPARITA=NESSUNA\r\nBIT_DATI=\r\nBIT_STOP=x", "COM1", "19200", "NESSUNA", 8, 1, "19200,N,8,1", 1},
        {"COM=COM\r\nPARITA=NESSUNA", "COM ", "19200", "NESSUNA", 8, 1, "19200,N,8,1", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        TestEnv env;
        ecusim::EcuSim sim;
        sim.setLiveRate(0);
        ASSERT_TRUE(sim.open(env.path("COM1")));
        env.writeFile("CONFIG.INI", QByteArray("[SERIALE]\r\n") + c.file + "\r\n");
        PlatformBoxes boxes;

        EnsureSerialConfig();
        EXPECT_EQ(S.SerialPort, c.port);
        EXPECT_EQ(S.SerialBaud, c.baud);
        EXPECT_EQ(S.SerialParity, c.parity);
        EXPECT_EQ(S.SerialDataBits, c.dataBits);
        EXPECT_EQ(S.SerialStopBits, c.stopBits);
        EXPECT_EQ(SerialSettingsText(), c.text);

        if (c.opens < 0)
            continue;
        EXPECT_EQ(OpenSerialPort(), c.opens ? 0 : -1);
        EXPECT_EQ(Telefono().PortOpen(), c.opens == 1);
        if (c.opens) {
            EXPECT_EQ(Telefono().Settings(), c.text);
            EXPECT_TRUE(boxes.texts.isEmpty());
        } else {
            EXPECT_EQ(boxes.texts, QStringList{kError});
        }
        Telefono().setPortOpen(false);
    }
}

TEST(SerialConfig, FirstStartKilledAtEachWriteLeavesNoFileOrAWholeOne)
{
    const QByteArray whole =
        "[SERIALE]\r\nCOM=COM1\r\nBAUD_RATE=38400\r\nPARITA=Nessuna\r\nBIT_DATI=8\r\nBIT_STOP=1\r\n";
    // Killed at each file step of the write until a run gets through.
    for (int step = 1;; ++step) {
        SCOPED_TRACE(step);
        ASSERT_LT(step, 10) << "the file is written in a few steps";
        TestEnv env;
        const StepRun run = RunStoppedAtFileStep(step, [] { EnsureSerialConfig(); });
        ASSERT_NE(run, StepRun::Failed);
        if (QFile::exists(env.path("CONFIG.INI"))) {
            EXPECT_EQ(env.readFile("CONFIG.INI"), whole);
        }

        // The next start clears what the stopped one left and opens the port.
        TidyProgramFolder(env.folder());
        ecusim::EcuSim sim;
        sim.setLiveRate(0);
        ASSERT_TRUE(sim.open(env.path("COM1")));
        PlatformBoxes boxes;
        EXPECT_EQ(EnsureSerialConfig(), 0);
        EXPECT_EQ(env.readFile("CONFIG.INI"), whole);
        EXPECT_EQ(QDir(env.folder()).entryList(QDir::Files | QDir::Hidden | QDir::System),
                  QStringList({"COM1", "CONFIG.INI"}));
        EXPECT_EQ(OpenSerialPort(), 0);
        EXPECT_EQ(Telefono().Settings(), "38400,N,8,1");
        EXPECT_TRUE(boxes.texts.isEmpty());
        Telefono().setPortOpen(false);
        if (run == StepRun::Finished)
            break;
    }
}

TEST(SerialConfig, FailedReopenLeavesThePortClosed)
{
    TestEnv env;
    ecusim::EcuSim sim;
    sim.setLiveRate(0);
    ASSERT_TRUE(sim.open(env.path("COM1")));
    PlatformBoxes boxes;
    EnsureSerialConfig();
    ASSERT_EQ(OpenSerialPort(), 0);

    S.SerialParity = "MEZZA  ";
    EXPECT_EQ(OpenSerialPort(), -1);
    EXPECT_FALSE(Telefono().PortOpen());
    EXPECT_EQ(boxes.texts, QStringList{kError});
    // Under it, the file tried (the device the link leads to, and the link)
    // and where to set it right. Settings the port refuses are not tried again.
    EXPECT_EQ(boxes.details.value(0), Txt(850).arg(sim.terminalName() + " (" + env.path("COM1") + ")"));
    EXPECT_FALSE(Timers().Riapertura.enabled());
    EXPECT_TRUE(boxes.details.value(0).contains("Configuration > Serial"));

    // No such port at all: the same message.
    S.SerialParity = "NESSUNA";
    S.SerialPort = "COM4";
    EXPECT_EQ(OpenSerialPort(), -1);
    EXPECT_FALSE(Telefono().PortOpen());
    EXPECT_EQ(boxes.texts.size(), 2);
    EXPECT_EQ(boxes.details.value(1), Txt(850).arg("/dev/ttyS3"));
}

TEST(CommControl, PortNamesAndSettingsChecks)
{
    TestEnv env;
    env.writeFile("COM3", "");
#ifndef Q_OS_WIN
    EXPECT_EQ(CommControl::DeviceName(3, env.folder()), env.path("COM3"));
    EXPECT_EQ(CommControl::DeviceName(2, env.folder()), "/dev/ttyS1");
#endif
    CommControl c;
    EXPECT_FALSE(c.setCommPort(0));
    for (const char* bad : {"38400,N,8", "38400,X,8,1", "38400,N,9,1", "38400,N,8,3", ",N,8,1", "9a00,N,8,1"})
        EXPECT_FALSE(c.setSettings(bad)) << bad;
    EXPECT_TRUE(c.setSettings("4800,e,7,2"));
    // With the port closed nothing is received, sent or discarded, and nothing fails hard.
    EXPECT_FALSE(c.Output("x"));
    EXPECT_TRUE(c.Input().isEmpty());
    EXPECT_TRUE(c.setInBufferCount(0));
}

TEST(CommControl, DeviceThatGoesAwayClosesThePort)
{
    TestEnv env;
    auto sim = std::make_unique<ecusim::EcuSim>();
    sim->setLiveRate(0);
    ASSERT_TRUE(sim->open(env.path("COM1")));
    CommControl c;
    ASSERT_TRUE(OpenOnLink(c, env.folder()));
    QObject::connect(&c, &CommControl::OnComm, [&](int) { c.Input(); });
    sim.reset(); // the other end of the line is gone
    EXPECT_TRUE(WaitFor([&] { return !c.PortOpen(); }, 3000));
    EXPECT_FALSE(c.Output("x")); // and sending does not fail hard
}

TEST(SerialPort, TheProgramsOwnFolderStillNamesThePortWhenItWorksElsewhere)
{
    // The program works in another folder (its own cannot be written); the
    // COM1 link lies in its own folder, as the technician made it.
    TestEnv env;
    const QString own = env.path("program");
    QDir().mkpath(own);
    QDir().mkpath(env.path("data"));
    ecusim::EcuSim sim;
    sim.setLiveRate(0);
    ASSERT_TRUE(sim.open(own + "/COM1"));
    S.AppFolder = env.path("data");
    S.ProgramDir = own;
    PlatformBoxes boxes;
    EnsureSerialConfig();
    EXPECT_EQ(OpenSerialPort(), 0);
    EXPECT_TRUE(Telefono().PortOpen());
    Telefono().setPortOpen(false);
#ifndef Q_OS_WIN
    EXPECT_EQ(CommControl::DeviceName(1, env.path("data"), own), own + "/COM1");
    // A link of the working folder comes first.
    env.writeFile("data/COM1", "");
    EXPECT_EQ(CommControl::DeviceName(1, env.path("data"), own), env.path("data/COM1"));
    EXPECT_EQ(CommControl::DeviceName(2, env.path("data"), own), "/dev/ttyS1");
#endif
}

} // namespace TAVO_TEST_FILE
} // namespace
