// The serial communications control that links the program to the ECU: a
// small object over the platform's serial port with the members the program
// uses. Port number and settings text are set while the port is closed;
// opening applies them. Received bytes are announced with a receive event and
// handed over whole by Input(), in arrival order.
#pragma once
#include <QByteArray>
#include <QObject>
#include <QString>

class QTimer;

class QSerialPort;

class CommControl : public QObject {
    Q_OBJECT
public:
    // Event codes of the control (CommEvent): only characters received is used.
    enum { EventSend = 1, EventReceive = 2 };

    explicit CommControl(QObject* parent = nullptr);
    ~CommControl() override;

    // Every setter returns false and leaves the control unchanged on an error
    // (an invalid value, or a change that needs the port closed); the reason
    // is in lastError().
    bool setCommPort(int number);
    int CommPort() const { return commPort_; }

    // "baud,P,d,s": baud rate, parity letter (N, E, O, M, S), data bits 5..8,
    // stop bits 1, 1.5 or 2.
    bool setSettings(const QString& text);
    QString Settings() const { return settings_; }

    // Opening applies the port number and settings; closing discards what has
    // not been delivered.
    bool setPortOpen(bool open);
    bool PortOpen() const;

    // Opens the port again on the very device name it was last opened with
    // (a COMn link stays that link, whatever its target is now), with the
    // current settings; true when the port is open.
    bool reopen();
    // The device name the port was last opened with ("" before any open).
    QString portName() const { return portName_; }

    // Writes one whole frame; false when the port is closed or the write fails.
    bool Output(const QByteArray& bytes);

    // Everything received and not yet delivered, removed from the control.
    QByteArray Input();

    // Bytes waiting to be read; setting 0 discards them, in the control and in
    // the driver.
    int InBufferCount() const;
    bool setInBufferCount(int count);

    // Code of the last event raised.
    int CommEvent() const { return commEvent_; }

    QString lastError() const { return error_; }

    // The device the port number stands for: on Windows "COMn"; elsewhere
    // <folder>/COMn when that exists, as a file or as a link (even one whose
    // target is missing for now), else <second>/COMn the same way, else
    // /dev/ttyS(n-1).
    static QString DeviceName(int number, const QString& folder, const QString& second = {});

    // The folders searched for COMn links: the program's working folder and,
    // when that is not its own folder, the folder of the executable.
    void setLinkFolder(const QString& folder, const QString& second = {})
    {
        linkFolder_ = folder;
        secondLinkFolder_ = second;
    }

signals:
    // The receive event: raised with EventReceive whenever bytes arrive.
    void OnComm(int event);
    // The device behind an open port went away; the port is closed now.
    void DeviceLost();

private:
    bool fail(const QString& reason);
    bool openDevice(const QString& name);
    // The device node the open port was opened on has left the system.
    bool DeviceGone() const;
    void lose(); // closes the port and announces the loss
    QSerialPort* port_ = nullptr;
    QTimer* secondLook_ = nullptr; // "secondLook": after a passing error
    int commPort_ = 1;
    QString settings_ = QStringLiteral("9600,N,8,1");
    int commEvent_ = 0;
    QString error_;
    QString linkFolder_;
    QString secondLinkFolder_;
    QString portName_; // the name last opened (a link, or the device itself)
    QString device_;   // the device node behind it, links followed
};
