// The serial communications control that links the program to the ECU: a
// small object over the platform's serial port with the members the program
// uses. Port number and settings text are set while the port is closed;
// opening applies them. Received bytes are announced with a receive event and
// handed over whole by Input(), in arrival order.
#pragma once
#include <QByteArray>
#include <QObject>
#include <QString>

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
    // <folder>/COMn when that exists (a link to a terminal device), else
    // <second>/COMn when that exists, else /dev/ttyS(n-1).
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
    QSerialPort* port_ = nullptr;
    int commPort_ = 1;
    QString settings_ = QStringLiteral("9600,N,8,1");
    int commEvent_ = 0;
    QString error_;
    QString linkFolder_;
    QString secondLinkFolder_;
};
