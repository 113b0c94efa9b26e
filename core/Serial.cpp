#include "core/Serial.h"

#include "core/Profile.h"

#include "core/Commands.h"
#include "core/FrameCutter.h"
#include "core/Resets.h"
#include "core/SharedApp.h"
#include "core/SharedLink.h"
#include "core/SharedProcs.h"
#include "core/Timers.h"
#include "core/Ui.h"
#include "core/Vb.h"
#include "platform/CommControl.h"
#include "platform/ProfileFile.h"
#include "platform/System.h"

#include <QFileInfo>

#include <functional>
#include <utility>
#include <vector>

SHARED_STATE(SharedApp, SharedLink);

namespace {

// The port tried again every second until it opens; the status area says so.
void startReopening()
{
    if (MainServices().Echo)
        MainServices().Echo(Txt(750));
    Timers().Riapertura.setEnabled(true);
}

// A whole number from a text as the settings hold it; a value that is empty,
// not a number or beyond a small integer falls back to the default.
int WholeNumber(const QString& text, int fallback)
{
    if (!vb::IsNumeric(text))
        return fallback;
    const double v = vb::Val(text);
    if (v < -32768.5 || v > 32767.5)
        return fallback;
    return static_cast<int>(vb::RoundHalfEven(v));
}
} // namespace

CommControl& Telefono()
{
    static CommControl* control = [] {
        auto* c = new CommControl();
        QObject::connect(c, &CommControl::OnComm, c, [](int event) { OnTelefonoComm(event); });
        QObject::connect(c, &CommControl::DeviceLost, c, [] { OnPortLost(); });
        // The program's reset closes the port, discarding what it received.
        RegisterReset("serial control", [c] { c->setPortOpen(false); });
        return c;
    }();
    return *control;
}

namespace {

// The file a first start writes, in this order.
const std::vector<std::pair<QString, QString>>& createdKeys()
{
    static const std::vector<std::pair<QString, QString>> keys = {
        {"COM", "COM1"}, {"BAUD_RATE", "38400"}, {"PARITA", "Nessuna"}, {"BIT_DATI", "8"}, {"BIT_STOP", "1"}};
    return keys;
}

// The shared serial settings from each key's text (`value` of the key and
// its read default).
void takeSettings(const std::function<QString(const char* key, const char* def)>& value)
{
    S.SerialPort = vb::FixedLength(value("COM", "COM1"), 4);
    S.SerialBaud = vb::FixedLength(value("BAUD_RATE", "19200"), 5);
    S.SerialParity = vb::FixedLength(value("PARITA", "N"), 7);
    S.SerialDataBits = WholeNumber(value("BIT_DATI", "8"), 8);
    S.SerialStopBits = WholeNumber(value("BIT_STOP", "1"), 1);
}

} // namespace

int EnsureSerialConfig()
{
    // Written whole: a file with only some of its keys would keep the port
    // closed at every later start (the read defaults do not open it).
    if (PathExists(ProfilePath(SerialConfigFile), 0)) {
        LoadSerialSettings();
        return 0;
    }
    const int error = profile::WriteNewFile(ProfilePath(SerialConfigFile), {{SerialConfigSection, createdKeys()}});
    if (error == 0) {
        LoadSerialSettings();
        return 0;
    }
    // The file could not be made (a full disk): this run works with the
    // settings it would hold, rather than with the read defaults, which
    // never open the port.
    takeSettings([](const char* key, const char*) {
        for (const auto& [k, v] : createdKeys())
            if (k == QLatin1String(key))
                return v;
        return QString();
    });
    return error;
}

void LoadSerialSettings()
{
    takeSettings([](const char* key, const char* def) {
        return ReadProfile(SerialConfigSection, key, def, SerialConfigFile);
    });
}

QString SerialSettingsText()
{
    QString text = vb::Trim(S.SerialBaud) + ",";
    const QString parity = vb::Trim(S.SerialParity).toUpper();
    if (parity == "NESSUNA")
        text += "N,";
    else if (parity == "PARI")
        text += "E,";
    else if (parity == "DISPARI")
        text += "O,";
    text += QString::number(S.SerialDataBits) + "," + QString::number(S.SerialStopBits);
    return text;
}

namespace {
// The last open got as far as the device itself: the port number and the
// settings were taken, so the device may only be missing for now.
bool g_deviceTried = false;
} // namespace

bool TryOpenSerialPort()
{
    CommControl& port = Telefono();
    port.setLinkFolder(S.AppFolder, S.ProgramDir);
    bool ok = port.setPortOpen(false);
    if (ok) {
        const int number = static_cast<int>(vb::Val(S.SerialPort.right(1)));
        ok = port.setCommPort(number);
    }
    ok = ok && port.setSettings(SerialSettingsText());
    g_deviceTried = ok;
    ok = ok && port.setPortOpen(true);
    if (!ok && port.PortOpen())
        port.setPortOpen(false);
    return ok;
}

QString SerialPortHint()
{
#ifdef Q_OS_WIN
    return {};
#else
    // Here a port is a device file, usually a link in the program's folder:
    // say which file was tried and where the technician sets it right. For
    // a link, the device it leads to comes first: that is what is missing
    // (an adapter not plugged in), and the link follows in brackets.
    const int number = static_cast<int>(vb::Val(S.SerialPort.right(1)));
    if (number < 1)
        return {};
    const QString name = CommControl::DeviceName(number, S.AppFolder, S.ProgramDir);
    const QFileInfo link(name);
    if (link.isSymLink())
        return Txt(850).arg(link.symLinkTarget() + " (" + name + ")");
    return Txt(850).arg(name);
#endif
}

int OpenSerialPort()
{
    if (TryOpenSerialPort()) {
        StopReopening();
        return 0;
    }
    Beep();
    S.MsgText = Txt(669);
    S.MsgTitle = Txt(171);
    // A device that is not there yet (an adapter plugged in later) is
    // tried again every second, as one that went away: the port opens and
    // the ECU is read as soon as it appears under the same name. Settings
    // the port refuses are not tried again.
    if (g_deviceTried)
        startReopening();
    else
        StopReopening();
    PlatformMessage(S.MsgText, S.MsgTitle, SerialPortHint());
    return -1;
}

void OnPortLost()
{
    // As after any silence of the ECU: windows closed, the ECU read again
    // once it speaks; meanwhile the port is tried again every second.
    OnLinkLost();
    startReopening();
}

void OnReopenTick()
{
    // The very device the port was opened with: a COMn link is tried as
    // that link until its target is back, never some other port.
    CommControl& port = Telefono();
    if (port.PortOpen() || port.reopen())
        StopReopening();
}

void StopReopening()
{
    if (!Timers().Riapertura.enabled())
        return;
    Timers().Riapertura.setEnabled(false);
    if (MainServices().Echo)
        MainServices().Echo(QString());
}
