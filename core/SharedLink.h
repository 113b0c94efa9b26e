// Shared state: the serial line, the receive path and the command engine.
#pragma once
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
    // After a command time-out the line is unsure: a late reply may still
    // come. The next operation holds its first frame (FirstFrameHeld) until
    // the line has been free of replies for a settling time (LineSettled).
    bool LineUnsure = false;
    bool LineSettled = false;
    bool FirstFrameHeld = false;
    int LinkLossNotice = 0;           // text of a write a link loss cut off, until told
    bool LiveDataSeen = false;
    bool InitialReadoutDue = true;
};
