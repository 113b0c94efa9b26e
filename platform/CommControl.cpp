#include "platform/CommControl.h"

#include <QFileInfo>
#include <QSerialPort>
#include <QStringList>
#include <QTimer>

CommControl::CommControl(QObject* parent) : QObject(parent)
{
    port_ = new QSerialPort(this);
    secondLook_ = new QTimer(this);
    secondLook_->setObjectName(QStringLiteral("secondLook"));
    secondLook_->setSingleShot(true);
    secondLook_->setInterval(500);
    connect(secondLook_, &QTimer::timeout, this, [this] {
        if (port_->isOpen() && DeviceGone())
            lose();
    });
    connect(port_, &QSerialPort::readyRead, this, [this] {
        commEvent_ = EventReceive;
        emit OnComm(EventReceive);
    });
    // Only a device that is really gone counts as lost: discarding input
    // while bytes arrive, or a read that finds nothing, makes the port report
    // a read error with the device still in place. The port is closed only
    // when it reports the resource gone or the device it was opened on has
    // left the system (an adapter pulled, the other end of a terminal
    // closed); then the loss is announced so that the link can be reset and
    // the port opened again when the device comes back.
    connect(port_, &QSerialPort::errorOccurred, this, [this](QSerialPort::SerialPortError e) {
        if (!port_->isOpen())
            return;
        const bool readOrWrite = e == QSerialPort::ReadError || e == QSerialPort::WriteError;
        if (e == QSerialPort::ResourceError || (readOrWrite && DeviceGone())) {
            lose();
            return;
        }
        if (readOrWrite) {
            // A passing error: the port reads on. A device that is leaving
            // may still have its node for a moment; look again shortly.
            port_->clearError();
            secondLook_->start();
        }
    });
}

CommControl::~CommControl()
{
    if (port_->isOpen())
        port_->close();
}

void CommControl::lose()
{
    error_ = port_->errorString();
    port_->close();
    emit DeviceLost();
}

bool CommControl::fail(const QString& reason)
{
    error_ = reason;
    return false;
}

QString CommControl::DeviceName(int number, const QString& folder, const QString& second)
{
#ifdef Q_OS_WIN
    Q_UNUSED(folder);
    Q_UNUSED(second);
    return QStringLiteral("COM%1").arg(number);
#else
    for (const QString& f : {folder, second}) {
        if (f.isEmpty())
            continue;
        // A link names its port even while its target is missing (an
        // adapter unplugged): the built-in port must never stand in for it.
        const QString link = f + QStringLiteral("/COM%1").arg(number);
        const QFileInfo info(link);
        if (info.exists() || info.isSymLink())
            return link;
    }
    return QStringLiteral("/dev/ttyS%1").arg(number - 1);
#endif
}

bool CommControl::DeviceGone() const
{
#ifdef Q_OS_WIN
    return false;
#else
    return !device_.isEmpty() && !QFileInfo::exists(device_);
#endif
}

bool CommControl::setCommPort(int number)
{
    if (PortOpen())
        return fail(QStringLiteral("port already open"));
    if (number < 1 || number > 255)
        return fail(QStringLiteral("invalid port number %1").arg(number));
    commPort_ = number;
    return true;
}

namespace {
struct ParsedSettings {
    qint32 baud = 0;
    QSerialPort::Parity parity = QSerialPort::NoParity;
    QSerialPort::DataBits dataBits = QSerialPort::Data8;
    QSerialPort::StopBits stopBits = QSerialPort::OneStop;
};

bool ParseSettings(const QString& text, ParsedSettings& out)
{
    const QStringList f = text.split(QLatin1Char(','));
    if (f.size() != 4)
        return false;
    const QString baud = f[0].trimmed();
    if (baud.isEmpty() || baud.size() > 9)
        return false;
    for (QChar c : baud)
        if (!c.isDigit())
            return false;
    out.baud = baud.toInt();
    if (out.baud <= 0)
        return false;

    const QString p = f[1].trimmed().toUpper();
    if (p == QLatin1String("N"))
        out.parity = QSerialPort::NoParity;
    else if (p == QLatin1String("E"))
        out.parity = QSerialPort::EvenParity;
    else if (p == QLatin1String("O"))
        out.parity = QSerialPort::OddParity;
    else if (p == QLatin1String("M"))
        out.parity = QSerialPort::MarkParity;
    else if (p == QLatin1String("S"))
        out.parity = QSerialPort::SpaceParity;
    else
        return false;

    const QString d = f[2].trimmed();
    if (d == QLatin1String("5"))
        out.dataBits = QSerialPort::Data5;
    else if (d == QLatin1String("6"))
        out.dataBits = QSerialPort::Data6;
    else if (d == QLatin1String("7"))
        out.dataBits = QSerialPort::Data7;
    else if (d == QLatin1String("8"))
        out.dataBits = QSerialPort::Data8;
    else
        return false;

    const QString s = f[3].trimmed();
    if (s == QLatin1String("1"))
        out.stopBits = QSerialPort::OneStop;
    else if (s == QLatin1String("1.5"))
        out.stopBits = QSerialPort::OneAndHalfStop;
    else if (s == QLatin1String("2"))
        out.stopBits = QSerialPort::TwoStop;
    else
        return false;
    return true;
}
} // namespace

bool CommControl::setSettings(const QString& text)
{
    ParsedSettings parsed;
    if (!ParseSettings(text, parsed))
        return fail(QStringLiteral("invalid settings \"%1\"").arg(text));
    settings_ = text;
    return true;
}

bool CommControl::setPortOpen(bool open)
{
    if (!open) {
        if (port_->isOpen()) {
            port_->clear(QSerialPort::AllDirections);
            port_->close();
        }
        return true;
    }
    if (port_->isOpen())
        return fail(QStringLiteral("port already open"));
    return openDevice(DeviceName(commPort_, linkFolder_, secondLinkFolder_));
}

bool CommControl::reopen()
{
    if (port_->isOpen())
        return true;
    if (portName_.isEmpty())
        return fail(QStringLiteral("port never opened"));
    return openDevice(portName_);
}

bool CommControl::openDevice(const QString& name)
{
    ParsedSettings parsed;
    if (!ParseSettings(settings_, parsed))
        return fail(QStringLiteral("invalid settings \"%1\"").arg(settings_));
    portName_ = name;
    port_->setPortName(name);
    if (!port_->open(QIODevice::ReadWrite))
        return fail(port_->errorString());
    // The device node behind the name (a link followed), watched for going away.
    const QString target = QFileInfo(name).canonicalFilePath();
    device_ = target.isEmpty() ? name : target;
    const bool applied = port_->setBaudRate(parsed.baud) && port_->setParity(parsed.parity)
        && port_->setDataBits(parsed.dataBits) && port_->setStopBits(parsed.stopBits)
        && port_->setFlowControl(QSerialPort::NoFlowControl);
    if (!applied) {
        const QString reason = port_->errorString();
        port_->close();
        return fail(reason);
    }
    port_->clear(QSerialPort::Input);
    return true;
}

bool CommControl::PortOpen() const
{
    return port_->isOpen();
}

bool CommControl::Output(const QByteArray& bytes)
{
    if (!port_->isOpen())
        return fail(QStringLiteral("port not open"));
    if (port_->write(bytes) != bytes.size())
        return fail(port_->errorString());
    port_->flush();
    return true;
}

QByteArray CommControl::Input()
{
    if (!port_->isOpen())
        return {};
    return port_->readAll();
}

int CommControl::InBufferCount() const
{
    return port_->isOpen() ? static_cast<int>(port_->bytesAvailable()) : 0;
}

bool CommControl::setInBufferCount(int count)
{
    if (count != 0)
        return fail(QStringLiteral("only 0 may be set"));
    if (port_->isOpen()) {
        port_->clear(QSerialPort::Input);
        port_->readAll();
    }
    return true;
}
