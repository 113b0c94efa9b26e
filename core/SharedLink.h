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
    // After a command time-out (or replies out of step) the line is unsure:
    // a late reply may still come. The next operation holds its first frame
    // (FirstFrameHeld) until the line has settled (LineSettled); and the line
    // owes a reply (LineOwesReply) until an answer has passed its request's
    // whole command time-out with no other reply beside it.
    bool LineUnsure = false;
    bool LineSettled = false;
    bool FirstFrameHeld = false;
    bool LineOwesReply = false;
    int WriteAcks = 0;                // good write acknowledgements of the pending write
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
    SHARED_FIELD(LinkData, LineUnsure);
    SHARED_FIELD(LinkData, LineSettled);
    SHARED_FIELD(LinkData, FirstFrameHeld);
    SHARED_FIELD(LinkData, LineOwesReply);
    SHARED_FIELD(LinkData, WriteAcks);
    SHARED_FIELD(LinkData, CutWriteNotice);
    SHARED_FIELD(LinkData, LiveDataSeen);
    SHARED_FIELD(LinkData, InitialReadoutDue);
};
