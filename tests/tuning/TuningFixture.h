// An ECU for the tuning tests: its EEPROM and RAM images, decoded into the
// program's state as the initial readout would, and read replies made from
// them for the frames the program puts on the line.
#pragma once
#include "core/Commands.h"
#include "core/LineSink.h"
#include "core/Replies.h"
#include "core/SharedLink.h"
#include "ecu/Decoder.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <ostream>
#include <vector>

// Readable texts in the tests' messages.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace tuningtest {

inline QByteArray F(const QByteArray& body)
{
    return "\x02" + body + "\x03";
}

struct TestEcu {
    QByteArray eeprom = QByteArray(512, '\0');
    QByteArray ram = QByteArray(512, '\0'); // cell i: RAM address 64 + i

    TestEcu()
    {
        eeprom[18] = 20;  // lowest T.P.S.
        eeprom[19] = char(230); // highest T.P.S.
        eeprom[34] = 20;  // lambda thresholds' bounds
        eeprom[35] = char(130);
        putEe(52, 6000, 2); // RPM bound of the map
        eeprom[25] = '0'; // T.P.S. not self-adapting
        for (int i = 256; i <= 319; ++i) // no factory identification
            eeprom[i] = char(0xFF);
        for (int a : {46, 47, 182, 183, 184, 250, 251, 368})
            eeprom[a] = char(0xFF);
    }
    void putEe(int address, int value, int count = 1)
    {
        for (int k = count - 1; k >= 0; --k, value >>= 8)
            eeprom[address + k] = char(value & 0xFF);
    }
    void putRam(int address, int value, int count = 1)
    {
        for (int k = count - 1; k >= 0; --k, value >>= 8)
            ram[address - 64 + k] = char(value & 0xFF);
    }
    // A factory identification: "S" all through (S_OEM) or an OEM code.
    void identify(const char* code)
    {
        eeprom[256] = 'X';
        const int at[8] = {46, 47, 182, 183, 184, 250, 251, 368};
        for (int i = 0; i < 8; ++i)
            eeprom[at[i]] = code[i];
    }
    void identifyWithoutCode() { eeprom[256] = 'X'; }
    void selfAdapting(bool on) { eeprom[25] = on ? '1' : '0'; }
    // The program knows the ECU as the initial readout leaves it.
    void decode() const { DecodeEepromText(eeprom.toHex().toUpper()); }

    // A write frame ("W..." or "I...") landing in the memories.
    void apply(const QByteArray& frame)
    {
        const char letter = frame.at(1);
        const int address = frame.mid(2, 3).toInt();
        const int count = frame.mid(5, 3).toInt();
        const QByteArray data = QByteArray::fromHex(frame.mid(8, 2 * count));
        QByteArray& memory = letter == 'I' ? eeprom : ram;
        const int index = letter == 'I' ? address : address - 64;
        memory.replace(index, count, data);
    }
    // The reply to a read frame ("L..." or "R...").
    QByteArray replyTo(const QByteArray& frame) const
    {
        const char letter = frame.at(1);
        const int address = frame.mid(2, 3).toInt();
        const int count = frame.mid(5, 3).toInt();
        const QByteArray& memory = letter == 'L' ? eeprom : ram;
        const int index = letter == 'L' ? address : address - 64;
        return F(QByteArray(1, char(letter + ('a' - 'A'))) + memory.mid(index, count).toHex().toUpper());
    }
};

// The frames put on the line, as the text between STX and ETX.
struct Line {
    std::vector<QByteArray> frames;
    void listen()
    {
        SetLineSink([this](const QByteArray& f) { frames.push_back(f); });
    }
    QStringList text() const
    {
        QStringList out;
        for (const QByteArray& f : frames)
            out << QString::fromLatin1(f.mid(1, f.size() - 2));
        return out;
    }
};

// Answer every read of the pending operation `code` from `ecu`, at most
// `limit` replies; returns how many were answered.
inline int AnswerReads(const TestEcu& ecu, int code, int limit = 1000)
{
    int n = 0;
    while (SharedLink::PendingCommand == code && n < limit) {
        QByteArray reply = ecu.replyTo(QueueHead(SharedLink::CommandQueue));
        if (reply.at(1) == 'l')
            OnEepromReply(reply);
        else
            OnRamReply(reply);
        ++n;
    }
    return n;
}

// Answer the pending sequence `code` as the ECU would: each write lands in
// `ecu` and is acknowledged "ok", each read is answered from it; the frame
// with index `refuse` (from 0) is refused instead ("no"). Returns how many
// frames were answered.
inline int AnswerWrites(TestEcu& ecu, int code, int refuse = -1, int limit = 1000)
{
    int n = 0;
    while (SharedLink::PendingCommand == code && n < limit) {
        const QByteArray head = QueueHead(SharedLink::CommandQueue);
        const char letter = head.at(1);
        QByteArray reply;
        if (letter == 'W' || letter == 'I') {
            const QByteArray ack(1, char(letter + ('a' - 'A')));
            if (n == refuse) {
                reply = F(ack + "no");
            } else {
                ecu.apply(head);
                reply = F(ack + "ok");
            }
        } else {
            reply = ecu.replyTo(head);
        }
        if (reply.at(1) == 'l' || reply.at(1) == 'i')
            OnEepromReply(reply);
        else
            OnRamReply(reply);
        ++n;
    }
    return n;
}

// All frames of a queue, as the text between STX and ETX.
inline QStringList QueueFrames(const QByteArray& queue)
{
    QStringList out;
    for (const QByteArray& f : queue.split('\x03'))
        if (!f.isEmpty())
            out << QString::fromLatin1(f.mid(1));
    return out;
}

} // namespace tuningtest
