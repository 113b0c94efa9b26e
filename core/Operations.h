// The operation table: one row per command code, holding everything the
// engine must know of it — its name, the window that owns it, how it starts
// (data time-out, unread input), the replies it serves and how it ends when
// it fails (its command time-out, or a reply it cannot use).
//
// The table itself is the program's (app/Operations.cpp) and is installed at
// the wiring point: StartOperation, OnCommandTimeout and the reply dispatcher
// read nothing else. A code without a row cannot be started.
#pragma once
#include <functional>
#include <vector>

// The data time-out after a failure: as the live data left it (on once live
// frames were seen) or switched on.
enum class DataTimeoutAfter { Restore, On };

// What a write of several frames leaves when it is cut off: the ECU memory
// partly written (programming, initialising) or the values partly stored
// (tuning and settings stores).
enum class PartWrite { None, Memory, Values };

struct Operation {
    int code = -1;
    const char* name = "";         // the code's name, e.g. "PendIdentRead"
    const char* owner = "";        // registered name of the window it serves
    bool keepsDataTimeout = false; // the start leaves the data time-out as it is
    bool discardsInput = false;    // the start discards unread input first
    const char* replies = "";      // letters of the replies it has cases for
    // ---- failure
    int failText = 0;              // text the owner shows (0: none)
    bool failBeeps = true;
    DataTimeoutAfter dataTimeout = DataTimeoutAfter::Restore;
    // A write that got no usable answer may or may not have reached the
    // ECU: this text replaces failText when the frame on the line is a write
    // ('I' or 'W') and no refusal ended it (0: failText stays).
    int unsureWriteText = 0;
    // The same when its reply came out of step, or a later reply put its
    // answer in doubt (0: kOutOfStepWriteText).
    int outOfStepText = 0;
    // What a single write cut off by a self-calibration leaves: the line
    // after the cause (0: the write is told nothing of it).
    int cutSingleWriteText = 0;
    // A write of several frames: what its cut leaves in the ECU, told to
    // the technician with its cause.
    PartWrite partWrite = PartWrite::None;
    // A write: how the notice of its read-back names it (0: no write).
    int doubtName = 0;
    // It runs in the background of its window and says nothing on the
    // window's status line when it succeeds (the tuning page's refresh): it
    // leaves the line to the window's last operation, whose result a
    // settlement must not overwrite.
    bool background = false;
    // The program starts it by itself (the readout): the technician cannot
    // give it up while its first frame waits for the line.
    bool runsByItself = false;
    // Runs first; answering false ends the failure there (the operation is
    // still cleared). For the readout, which is quiet during a self-calibration.
    std::function<bool()> before;
    // Runs last, after the owner and the data time-out had their say, with
    // the text the owner was given.
    std::function<void(int textId)> after;
};

void SetOperationTable(std::vector<Operation> rows);
const std::vector<Operation>& OperationTable();

// The row of `code`, or nullptr.
const Operation* FindOperation(int code);

// True when the row of `code` has a case letter `letter`.
bool OperationServes(int code, char letter);
