// A program folder with the simulated ECU linked as its COM1: the fixture of
// every test that runs the program's code against the simulated line.
#pragma once
#include "support/TestEnv.h"

#include "ecusim/EcuSim.h"

#include <QString>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>

class CommControl;
class Tavo;

// `control` opened on the link COM`n` of `folder` with the program's line
// settings (38400,N,8,1), each step checked.
::testing::AssertionResult OpenOnLink(CommControl& control, const QString& folder, int n = 1);

class SimEnv {
public:
    // A fresh TestEnv of `edition` and the simulator linked at its COM1,
    // streaming live frames every `liveRateMs` (0: none).
    explicit SimEnv(const QString& edition = QString(), int liveRateMs = 0);
    // Timers off, port closed, the main window (if any) gone, then the
    // simulator closed and the folder removed.
    ~SimEnv();

    // CONFIG.INI with its defaults and the port opened on COM1; true when open.
    bool openPort();

    // The frame cutter and the command time-out on the real timers, the cutter
    // ticking every `tickMs` (quicker than the program's 100 ms keeps tests
    // short), as the main window would run them.
    void runTicks(int tickMs = 10);

    // The whole program: the main window loaded (it opens the port itself),
    // ticking every `tickMs`.
    Tavo& startProgram(int tickMs = 10);

    // Waits until nothing is pending (true) or `ms` have passed (false).
    bool waitIdle(int ms = 8000);

    // Waits until the simulator has sent `count` more live frames (true) or
    // `ms` have passed (false), then lets the program take what came: every
    // frame but perhaps the last has been cut and handled. What a test
    // checks afterwards has stood through those frames.
    bool awaitLiveFrames(int count, int ms = 10000);

    // The simulator, streaming live frames, falls silent (LiveStopped);
    // returns true once the program has received the last frame it sent
    // and cut every whole frame: nothing the ECU sent is still on its way.
    bool fallSilent(int ms = 5000);

    TestEnv env;
    ecusim::EcuSim sim;
    bool linked = false; // the simulator's terminal is linked at COM1
    std::unique_ptr<Tavo> program;
};
