// Shared state: the serial line, the receive path and the command engine.
#pragma once
#include "core/SharedState.h"
#include "core/PendingCodes.h"
#include <QByteArray>
#include <QString>
#include <functional>

// Where the pending operation stands (core/Line.h says what each stage
// means): its code, its stage and what it has on the line, set and cleared
// together by the command engine alone (core/Commands.cpp).
enum class Stage { None, Held, OnLine, Ending };
struct PendingOperation {
    int code = PendIdle;
    Stage stage = Stage::None;
    quint64 run = 0;           // a new one at each start
    quint64 request = 0;       // OnLine: its request on the line
    int sent = 0;              // frames its run has put on the line
    int accepted = 0;          // its writes the ECU accepted ("ok")
    QByteArray held;           // Held: the frame that waits
    std::function<void()> end; // Ending: what runs once the line stayed quiet
};

struct LinkGroup {
    // ---- serial settings (fixed-length texts as the file gives them)
    QString SerialPort = "    ";     // 4 characters
    QString SerialBaud = "     ";    // 5 characters
    QString SerialParity = "       ";// 7 characters
    int SerialDataBits = 0;
    int SerialStopBits = 0;

    // ---- receive path and commands
    QByteArray RxBuffer;              // Latin-1 bytes as received
    int LinkState = -1;
    int LinkStateCount = 0;
    QByteArray CommandQueue;
    // The pending operation; windows read its code (PendingCommand below)
    // and ask the engine the rest (core/Commands.h).
    PendingOperation Pending;
    int SequenceStep = -1, SequenceStep2 = -1;
    int TransferAddress = 0, TransferRemaining = 0;
    // What the line owes and where the pending operation stands are the
    // command engine's own (core/Line.h).
    QString CutWriteNotice;           // a cut-off write not yet told, for the main window
    bool LiveDataSeen = false;
    bool InitialReadoutDue = true;
};

extern LinkGroup LinkData;

// S.<Name> for the values above (core/SharedState.h).
struct SharedLink {
    SHARED_FIELD(LinkData, SerialPort);
    SHARED_FIELD(LinkData, SerialBaud);
    SHARED_FIELD(LinkData, SerialParity);
    SHARED_FIELD(LinkData, SerialDataBits);
    SHARED_FIELD(LinkData, SerialStopBits);
    SHARED_FIELD(LinkData, RxBuffer);
    SHARED_FIELD(LinkData, LinkState);
    SHARED_FIELD(LinkData, LinkStateCount);
    SHARED_FIELD(LinkData, CommandQueue);
    static constexpr int& PendingCommand = LinkData.Pending.code;
    SHARED_FIELD(LinkData, SequenceStep);
    SHARED_FIELD(LinkData, SequenceStep2);
    SHARED_FIELD(LinkData, TransferAddress);
    SHARED_FIELD(LinkData, TransferRemaining);
    SHARED_FIELD(LinkData, CutWriteNotice);
    SHARED_FIELD(LinkData, LiveDataSeen);
    SHARED_FIELD(LinkData, InitialReadoutDue);
};
