// The in-process ECU of the tuning tests: its EEPROM and RAM images, decoded
// into the program's state as the initial readout would, and the frames the
// program puts on the line answered from them.
#pragma once
#include "core/Commands.h"
#include "core/LineSink.h"
#include "core/Replies.h"
#include "core/SharedLink.h"
#include "ecu/Decoder.h"
#include "support/Frames.h"
#include "support/LineEcu.h"
#include "support/PrintTexts.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <ostream>
#include <vector>

namespace tuningtest {

// The tuning tests' ECU. It takes the line only when told (listen(); a
// test against the simulated ECU on its terminal uses its images alone).
struct TestEcu : LineEcu {
    QByteArray& eeprom = sim.eeprom();
    QByteArray& ram = sim.ram(); // cell i: RAM address 64 + i

    TestEcu() : LineEcu(QByteArray(512, '\0'), QByteArray(512, '\0'), false)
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
    // The images of `other` (a fresh TestEcu: the starting images), its
    // faults off; the line and the frames received stay.
    TestEcu& operator=(const TestEcu& other)
    {
        eeprom = other.eeprom;
        ram = other.ram;
        clearFaults();
        return *this;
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
};

// The frames `ecu` received, as the text between STX and ETX.
struct Line {
    explicit Line(TestEcu& ecu) : frames(ecu.sent), ecu_(ecu) {}
    std::vector<QByteArray>& frames;
    // The ECU takes the line (again: a new TestEnv resets it).
    void listen() { ecu_.listen(); }
    QStringList text() const { return ecu_.sentText(); }

private:
    TestEcu& ecu_;
};

// Answer every read of the pending operation `code` from `ecu`, at most
// `limit` replies; returns how many were answered.
inline int AnswerReads(TestEcu& ecu, int code, int limit = 1000)
{
    int n = 0;
    while (SharedLink::PendingCommand == code && n < limit && ecu.answerOne())
        ++n;
    return n;
}

// Answer the pending sequence `code` as the ECU would: each write lands in
// `ecu` and is acknowledged "ok", each read is answered from it; the frame
// with index `refuse` (from 0), a write, is refused instead ("no"). Returns
// how many frames were answered.
inline int AnswerWrites(TestEcu& ecu, int code, int refuse = -1, int limit = 1000)
{
    int n = 0;
    while (SharedLink::PendingCommand == code && n < limit && ecu.replyWaiting()) {
        const char letter = ecu.sent.empty() ? 0 : ecu.sent.back().at(1);
        if (n == refuse && (letter == 'W' || letter == 'I'))
            ecu.setFault("refuse", 1);
        ecu.answerOne();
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
