// tavo-ecusim: the simulated ECU as a program.
//
//   tavo-ecusim --link <folder>/COM1 [--eeprom FILE] [--ram FILE] [--rate MS]
//               [--log FILE] [--fault NAME[:TIMES]] [--late MS] [--selfcal TYPE]
//               [--area C]
//
// Lines on standard input steer it while it runs:
//   fault NAME [TIMES [AFTER|@K]]
//                        noreply, refuse, short, garbled, late, noise, nolive;
//                        AFTER: only after that many more commands; @K: from
//                        the K-th command on
//   clear                every fault off
//   rate MS              live frame period (0: none)
//   live NAME VALUE      pin revs, lambda, tps, gas or stepper (-1: moving)
//   area C               pin the working area (- : moving)
//   poke ram|eeprom ADDR HEX
//                        write bytes (ADDR decimal, as the commands give it)
//   dump ram|eeprom FILE write the memory as a hex image file
//   raw BODY             send STX BODY ETX as it stands
//   start TYPE | end     run a self-calibration procedure (1..5) / end it
//   run first|manual [N] a scripted first acquisition (steps 1..4) or manual
//                        setting, N progress frames a step; the result frames
//                        store their values in the EEPROM ("fault nolive"
//                        silences the procedure)
//   T TYPE | V TYPE      send one self-calibration frame
//   noise COUNT          send bytes of line noise
//   quit
#include "ecusim/EcuSim.h"

#include <QCommandLineParser>
#include <QFile>
#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTextStream>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {
int g_signalPipe[2] = {-1, -1};

void onSignal(int)
{
    const char c = 1;
    [[maybe_unused]] ssize_t n = ::write(g_signalPipe[1], &c, 1);
}

bool ApplyFault(ecusim::EcuSim& sim, const QString& text, QTextStream& err)
{
    const QStringList parts = text.split(QLatin1Char(':'));
    ecusim::EcuSim::Fault fault;
    if (!ecusim::EcuSim::faultFromName(parts[0], fault)) {
        err << "unknown fault: " << parts[0] << Qt::endl;
        return false;
    }
    int after = 0;
    if (parts.size() > 2) {
        const QString a = parts[2];
        after = a.startsWith(QLatin1Char('@')) ? a.mid(1).toInt() - 1 : a.toInt();
    }
    sim.setFault(fault, parts.size() > 1 ? parts[1].toInt() : -1, after);
    return true;
}

bool Poke(ecusim::EcuSim& sim, const QStringList& w)
{
    if (w.size() < 4)
        return false;
    const bool ram = w[1].compare("ram", Qt::CaseInsensitive) == 0;
    QByteArray& memory = ram ? sim.ram() : sim.eeprom();
    const int cell = w[2].toInt() - (ram ? ecusim::EcuSim::kRamBase : 0);
    const QByteArray bytes = QByteArray::fromHex(w[3].toLatin1());
    if (cell < 0 || bytes.isEmpty() || cell + bytes.size() > memory.size())
        return false;
    memory.replace(cell, bytes.size(), bytes);
    return true;
}

bool Dump(ecusim::EcuSim& sim, const QStringList& w)
{
    if (w.size() < 3)
        return false;
    const bool ram = w[1].compare("ram", Qt::CaseInsensitive) == 0;
    QFile f(w[2]);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    return f.write(ecusim::EcuSim::toHexImage(ram ? sim.ram() : sim.eeprom())) == ecusim::EcuSim::kMemorySize / 16 * 34;
}

void Command(ecusim::EcuSim& sim, const QString& line, QTextStream& out, QTextStream& err)
{
    const QStringList w = line.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (w.isEmpty())
        return;
    const QString cmd = w[0].toLower();
    const int arg = w.size() > 1 ? w[1].toInt() : 0;
    if (cmd == "quit") {
        QCoreApplication::quit();
    } else if (cmd == "fault" && w.size() > 1) {
        if (!ApplyFault(sim, w.mid(1, 3).join(QLatin1Char(':')), err))
            return;
    } else if (cmd == "live" && w.size() > 2) {
        ecusim::EcuSim::LiveField field;
        if (!ecusim::EcuSim::liveFieldFromName(w[1], field)) {
            err << "unknown live value: " << w[1] << Qt::endl;
            return;
        }
        sim.setLiveValue(field, w[2].toInt());
    } else if (cmd == "area" && w.size() > 1) {
        sim.setWorkingArea(w[1] == "-" ? '\0' : w[1].at(0).toLatin1());
    } else if (cmd == "poke") {
        if (!Poke(sim, w)) {
            err << "poke ram|eeprom ADDR HEX" << Qt::endl;
            return;
        }
    } else if (cmd == "dump") {
        if (!Dump(sim, w)) {
            err << "dump ram|eeprom FILE: not written" << Qt::endl;
            return;
        }
    } else if (cmd == "raw" && w.size() > 1) {
        sim.sendRaw("\x02" + line.simplified().section(QLatin1Char(' '), 1).toLatin1() + "\x03");
    } else if (cmd == "clear") {
        sim.clearFaults();
    } else if (cmd == "rate") {
        sim.setLiveRate(arg);
    } else if (cmd == "start") {
        sim.startSelfCalibration(arg);
    } else if (cmd == "run" && w.size() > 1) {
        const int frames = w.size() > 2 ? w[2].toInt() : 0;
        if (w[1].compare("first", Qt::CaseInsensitive) == 0) {
            sim.runFirstAcquisition(frames > 0 ? frames : 12);
        } else if (w[1].compare("manual", Qt::CaseInsensitive) == 0) {
            sim.runManualSetting(frames > 0 ? frames : 4);
        } else {
            err << "run first|manual [FRAMES]" << Qt::endl;
            return;
        }
    } else if (cmd == "end") {
        sim.endSelfCalibration();
    } else if (cmd == "t") {
        sim.sendSelfConfig(arg);
    } else if (cmd == "v") {
        sim.sendSetupValue(arg);
    } else if (cmd == "noise") {
        sim.sendNoise(arg > 0 ? arg : 10);
    } else {
        err << "unknown command: " << line << Qt::endl;
        return;
    }
    out << "ok" << Qt::endl;
}
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("tavo-ecusim");
    QTextStream out(stdout), err(stderr);

    QCommandLineParser p;
    p.setApplicationDescription("Simulated ECU on a pseudo-terminal.");
    p.addHelpOption();
    p.addOption({"link", "Where to link the terminal (e.g. <folder>/COM1).", "path"});
    p.addOption({"eeprom", "EEPROM hex image file (built-in image otherwise).", "file"});
    p.addOption({"ram", "RAM hex image file (built-in image otherwise).", "file"});
    p.addOption({"rate", "Live frame period in milliseconds, 0 for none (default 250).", "ms", "250"});
    p.addOption({"log", "Append the commands received to this file.", "file"});
    p.addOption({"fault", "Fault from the start: noreply, refuse, short, garbled, late, noise, nolive; "
                          "NAME:TIMES for the next TIMES commands.", "name"});
    p.addOption({"late", "Delay of a late reply in milliseconds (default 6000).", "ms", "6000"});
    p.addOption({"selfcal", "Run self-calibration procedure TYPE (1..5) from the start.", "type"});
    p.addOption({"area", "Pin the working area of the live frames to C.", "C"});
    p.process(app);

    if (!p.isSet("link")) {
        err << "--link is required" << Qt::endl;
        return 2;
    }
    ecusim::EcuSim sim;
    QString error;
    if (p.isSet("eeprom") && !sim.loadEeprom(p.value("eeprom"), &error)) {
        err << error << Qt::endl;
        return 2;
    }
    if (p.isSet("ram") && !sim.loadRam(p.value("ram"), &error)) {
        err << error << Qt::endl;
        return 2;
    }
    if (p.isSet("log") && !sim.setLogFile(p.value("log"))) {
        err << "cannot write " << p.value("log") << Qt::endl;
        return 2;
    }
    if (p.isSet("fault") && !ApplyFault(sim, p.value("fault"), err))
        return 2;
    sim.setLateDelay(p.value("late").toInt());
    sim.setLiveRate(p.value("rate").toInt());
    if (!sim.open(p.value("link"), &error)) {
        err << error << Qt::endl;
        return 1;
    }
    if (p.isSet("area") && !p.value("area").isEmpty())
        sim.setWorkingArea(p.value("area").at(0).toLatin1());
    if (p.isSet("selfcal"))
        sim.startSelfCalibration(p.value("selfcal").toInt());
    out << "linked " << sim.linkPath() << " -> " << sim.terminalName() << Qt::endl;

    // SIGINT and SIGTERM end the event loop so that the link is removed.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_signalPipe) == 0) {
        std::signal(SIGINT, onSignal);
        std::signal(SIGTERM, onSignal);
        auto* sn = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, &app);
        QObject::connect(sn, &QSocketNotifier::activated, &app, [] { QCoreApplication::quit(); });
    }

    auto* in = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, &app);
    QObject::connect(in, &QSocketNotifier::activated, &app, [&, in] {
        char buf[512];
        const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf - 1);
        if (n <= 0) {
            in->setEnabled(false); // end of input: keep running until a signal
            return;
        }
        static QByteArray pending;
        pending.append(buf, n);
        qsizetype nl;
        while ((nl = pending.indexOf('\n')) >= 0) {
            Command(sim, QString::fromLocal8Bit(pending.left(nl)), out, err);
            pending.remove(0, nl + 1);
        }
    });

    const int rc = app.exec();
    sim.close();
    return rc;
}
