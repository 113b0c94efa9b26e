// Shared state: the serial line, the receive path and the command engine.
#pragma once
#include "core/SharedState.h"
#include "core/PendingCodes.h"
#include <QByteArray>
#include <QString>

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
    int PendingCommand = PendIdle;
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
    SHARED_FIELD(LinkData, PendingCommand);
    SHARED_FIELD(LinkData, SequenceStep);
    SHARED_FIELD(LinkData, SequenceStep2);
    SHARED_FIELD(LinkData, TransferAddress);
    SHARED_FIELD(LinkData, TransferRemaining);
    SHARED_FIELD(LinkData, CutWriteNotice);
    SHARED_FIELD(LinkData, LiveDataSeen);
    SHARED_FIELD(LinkData, InitialReadoutDue);
};
