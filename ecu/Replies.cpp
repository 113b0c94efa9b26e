#include "ecu/Replies.h"

#include "core/Commands.h"
#include "core/Shared.h"
#include "core/Timers.h"
#include "ecu/BlockTransfer.h"
#include "ecu/Ident.h"
#include "platform/System.h"

#include <QDebug>
#include <map>
#include <utility>

namespace {

constexpr char STX = '\x02';
constexpr char ETX = '\x03';

struct ServedReply {
    int code;
    char letter;
};

// The master table: for each operation, the reply letters it has a case for.
// A reply of any other letter while the code is pending is dropped.
constexpr ServedReply kServed[] = {
    {PendViewerEepromRead, 'l'},
    {PendViewerEepromWrite, 'i'},
    {PendViewerRamRead, 'r'},
    {PendViewerRamWrite, 'w'},
    {PendInitialRead, 'l'},
    {PendTuneLoad, 'l'},          {PendTuneLoad, 'r'},
    {PendSetLoad, 'l'},
    {PendTpsMin, 'i'},
    {PendFaultRead, 'l'},
    {PendFaultClear, 'i'},
    {PendArchiveRead, 'l'},       {PendArchiveRead, 'w'},
    {PendProgram, 'i'},
    {PendInitialise, 'i'},
    {PendProgramIdent, 'i'},
    {PendTuneApply, 'w'},         {PendTuneApply, 'r'},
    {PendTuneApplyInitial, 'w'},  {PendTuneApplyInitial, 'r'},
    {PendTuneStepperReset, 'w'},
    {PendTuneStore, 'i'},         {PendTuneStore, 'w'},  {PendTuneStore, 'r'},
    {PendSetStore, 'i'},
    {PendSetReset, 'i'},
    {PendSetDefault, 'i'},
    {PendTuneRestore, 'w'},       {PendTuneRestore, 'r'},
    {PendTuneRefresh, 'l'},       {PendTuneRefresh, 'r'},
    {PendIdentRead, 'l'},
    {PendIdentWrite, 'i'},
    {PendFirstAcqRead, 'l'},
    {PendManualRead, 'l'},
};

std::map<std::pair<int, char>, ReplyCase>& caseTable()
{
    static std::map<std::pair<int, char>, ReplyCase> table;
    return table;
}

bool isUpperHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
}

// A read reply is usable only when it carries two hex digits for every byte
// the frame on the line asked for.
bool readPayloadFits(const QByteArray& frame, char letter)
{
    const int count = RequestedReadCount(letter == 'l' ? 'L' : 'R');
    if (count < 0)
        return false;
    const QByteArray payload = ReplyPayload(frame);
    if (payload.size() != 2 * count)
        return false;
    for (char c : payload)
        if (!isUpperHexDigit(c))
            return false;
    return true;
}

void dispatch(QByteArray& frame, char firstLetter, char secondLetter)
{
    if (frame.size() < 2)
        return;
    const char letter = frame.at(1);
    if (letter != firstLetter && letter != secondLetter)
        return;
    RegisterAllReplyCases();
    const auto it = caseTable().find({S.PendingCommand, letter});
    if (it == caseTable().end() || !it->second)
        return; // no case for this code and letter (none pending included)

    // First step of every case.
    Timers().TimeOutComandi.setEnabled(false);

    if ((letter == 'l' || letter == 'r') && !readPayloadFits(frame, letter)) {
        FailPendingOperation();
        return;
    }
    const ReplyCase handler = it->second; // the case may register others
    handler(frame);
}

} // namespace

void OnEepromReply(QByteArray& frame)
{
    dispatch(frame, 'l', 'i');
}

void OnRamReply(QByteArray& frame)
{
    dispatch(frame, 'r', 'w');
}

bool ReplyIsServed(int code, char letter)
{
    for (const ServedReply& s : kServed)
        if (s.code == code && s.letter == letter)
            return true;
    return false;
}

bool RegisterReplyCase(int code, char letter, ReplyCase handler)
{
    if (!ReplyIsServed(code, letter)) {
        qWarning("RegisterReplyCase: code %d has no '%c' replies", code, letter);
        return false;
    }
    caseTable()[{code, letter}] = std::move(handler);
    return true;
}

void RegisterAllReplyCases()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    // Each subsystem installs the cases of its own operations.
    RegisterBlockTransferCases();
    RegisterIdentCases();
}

QByteArray ReplyPayload(const QByteArray& frame)
{
    if (frame.size() < 3)
        return {};
    return frame.mid(2, frame.size() - 3);
}

bool IsGoodAck(const QByteArray& frame)
{
    return frame.size() >= 4 && frame.at(2) == 'o' && frame.at(3) == 'k';
}

int CursorStep(int& cursor)
{
    return ++cursor;
}

bool QueueStep()
{
    const int answered = S.CommandQueue.indexOf(ETX);
    if (answered >= 0)
        S.CommandQueue.remove(0, answered + 1);
    const int next = S.CommandQueue.indexOf(ETX);
    if (next < 0)
        return false;
    Timers().TimeOutDati.setEnabled(false);
    SendStep(S.CommandQueue.left(next + 1));
    return true;
}

void SendStep(const QByteArray& frame)
{
    Timers().TimeOutComandi.setInterval(kCommandTimeoutMs);
    PutOnLine(frame);
    Timers().TimeOutComandi.setEnabled(true);
}

void EndOperation(bool dataTimeoutOn)
{
    S.PendingCommand = PendIdle;
    SetBusyCursor(false);
    if (dataTimeoutOn)
        Timers().TimeOutDati.setEnabled(true);
}

void FailPendingOperation()
{
    // The command time-out's table holds, per operation, how it ends when
    // it cannot go on: one procedure for both ways of failing.
    OnCommandTimeout();
}

int RequestedReadCount(char commandLetter)
{
    const QByteArray head = QueueHead(S.CommandQueue);
    if (head.size() < 9 || head.at(0) != STX || head.at(1) != commandLetter || !head.endsWith(ETX))
        return -1;
    int count = 0;
    for (int i = 5; i < 8; ++i) {
        const char c = head.at(i);
        if (c < '0' || c > '9')
            return -1;
        count = count * 10 + (c - '0');
    }
    return count;
}
