// The simulated ECU in the test's own process: the frames the program puts on
// the line reach it through the line sink, and its replies come back through
// the receive buffer and the frame cutter, as from the serial port.
//
// The ECU takes a frame only when the test lets it answer (answerOne()), so a
// test sees the program between a frame and its reply and can choose the
// simulator's fault for that very frame. A frame the test never let the ECU
// answer is lost when the next one comes: the ECU never answered it.
#pragma once
#include "ecusim/EcuSim.h"

#include <QByteArray>
#include <QStringList>
#include <functional>
#include <list>
#include <memory>
#include <vector>

class AppTimer;

class LineEcu {
public:
    // The simulator's own images unless given (RAM cell i is address 64 + i).
    // It takes the line at once unless `listenNow` is false (see listen()).
    explicit LineEcu(const QByteArray& eeprom = ecusim::EcuSim::defaultEeprom(),
                     const QByteArray& ram = ecusim::EcuSim::defaultRam(), bool listenNow = true);
    ~LineEcu();
    LineEcu(const LineEcu&) = delete;
    LineEcu& operator=(const LineEcu&) = delete;

    // Takes the line again (a new TestEnv resets it).
    void listen();

    QByteArray& eeprom() { return sim.eeprom(); }
    QByteArray& ram() { return sim.ram(); }
    // `value` into `count` cells from `address`, the highest byte first;
    // putRam takes RAM addresses (64 and up).
    void putEe(int address, int value, int count = 1);
    void putRam(int address, int value, int count = 1);

    // A fault by the simulator's name (noreply, refuse, short, garbled, late,
    // noise, nolive) for the next `times` commands (< 0: until cleared),
    // starting after `after` commands answered normally.
    void setFault(const QString& name, int times = -1, int after = 0);
    void clearFaults() { sim.clearFaults(); }

    // The ECU answers the frame on the line (if it was not answered yet); its
    // reply goes into the receive buffer, and the frame cutter runs one tick.
    // False when no reply came (none waiting, or a fault kept it back).
    bool answerOne();
    // answerOne() while an operation is pending, `limit` replies at most;
    // how many went through.
    int answer(int limit = 1000);
    // `frame` instead of whatever the ECU answered to the frame on the line,
    // through as answerOne() does.
    void answerWith(const QByteArray& frame);
    // A frame not yet answered, or a reply not yet let through.
    bool replyWaiting() const { return !input_.isEmpty() || !wire_.isEmpty(); }

    // ---- on the tests' clock (TestClock, core/Timers.h)
    // The ECU as on a real line, with no test step in between: from now on
    // it answers every frame by itself `latencyMs` after it went out (a
    // late reply lateDelay() after that), and sends a live frame every
    // `liveMs` (0: none; its nolive fault silences them). What it sends
    // reaches the receive buffer at its time on the tests' clock, which
    // starts at 0 and on which the program's timers run too.
    void runOnTestClock(int liveMs = 100, int latencyMs = 5);
    // The tests' clock moved on by `ms`, from one timer's tick to the next,
    // the events of each step processed (deferred calls, boxes, windows
    // deleted).
    void run(qint64 ms);
    // Runs the clock until `done` holds (true, asked after every step) or
    // `ms` have passed (false).
    bool runUntil(const std::function<bool()>& done, qint64 ms);

    // The frames received, STX to ETX, oldest first, and as the text between.
    std::vector<QByteArray> sent;
    QStringList sentText() const;

    ecusim::EcuSim sim;

private:
    qint64 step(qint64 ms);
    void take(const QByteArray& frame);
    void later(int ms, std::function<void()> action);
    QByteArray input_; // the frame on the line, not yet answered
    QByteArray wire_;  // sent by the ECU, not yet received by the program
    bool listened_ = false;
    bool clocked_ = false;
    int latencyMs_ = 5;
    std::unique_ptr<AppTimer> live_;
    std::list<std::unique_ptr<AppTimer>> due_; // what waits for its time
};
