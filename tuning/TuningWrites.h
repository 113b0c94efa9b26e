// The tuning pages' write sequences without their window: the data of a
// write, which number goes back for a record, the frames of the apply
// (RAM), the store (RAM then EEPROM, record by record) and the restore on
// exit, the writes the stepper position read back adds, and the exit's
// comparison of the page with the stored values.
//
// A sequence is a list of steps, one per frame, in the order they go out.
// The ECU acknowledges each write in that order, so the n-th good "w" of a
// sequence belongs to its n-th "W" step and the n-th good "i" to its n-th
// "I" step (AcknowledgedStep); the stepper-position read counts as neither.
//
// Numbers written back: a record nobody edited goes back exactly as it was
// read (RunningRaw, StoredRaw), after any sequence of applies, stores and
// restores, so an unedited page never changes the ECU through rounding; an
// edited value is converted from what its control shows (RawFromShown).
#pragma once
#include "tuning/TuningModel.h"

#include <QByteArray>
#include <QChar>
#include <functional>
#include <vector>

namespace tuning {

// ---- write data

// The data of a write: `raw` rounded to a whole number (a half to the even
// neighbour), as 2 x byteCount upper-case hex digits of its low bytes, most
// significant first (a negative number as its two's complement): 12.5 in one
// byte "0C", 300 in one byte "2C", in two "012C", -1 in one byte "FF".
QByteArray WriteData(double raw, int byteCount);

// The number the ECU holds after that write (0..255 or 0..65535).
int32_t HeldValue(double raw, int byteCount);

// STX, letter ('W' RAM, 'I' EEPROM), address and byte count in three digits,
// the data, ETX.
QByteArray WriteFrame(char letter, int address, int byteCount, double raw);

// ---- numbers written back

// For a record whose running control shows `shown`: the number behind the
// control while nobody changed it (PageRecord::shownRaw), else `shown`
// converted.
double RunningRaw(const PageRecord& record, double shown);

// For a record's stored value: InitialRaw when known, else its InitialText
// converted.
double StoredRaw(const PageRecord& record);

// ---- sequences

// RAM cells the sequences write beside the records, for the connected ECU.
struct WorkingCells {
    int lean = 0, rich = 0;          // the thresholds the ECU applies now
    int cutOffReset = 0;             // stepper position during cut-off
    int idleLow = 0, idleHigh = 0;   // stepper window at idle
    int stepperReset = 0;            // RAM address of the stepper reset (read back)
};
// The cells as the image decoder set them, with the stepper reset of `set`.
WorkingCells EcuWorkingCells(const ParamSet& set);

enum class WriteKind {
    Record,      // a record's value (its RAM write, or in a store its EEPROM write)
    Working,     // a working threshold: a record's value again, at a working cell
    StepperRead, // the read of the stepper position
    Derived,     // a write computed from the stepper position read back
};

struct WriteStep {
    WriteKind kind = WriteKind::Record;
    char letter = 'W';             // 'W', 'I' or 'R'
    PageRecord* record = nullptr;  // Record and Working: the record whose value goes
    double raw = 0;                // the number sent, before rounding
    QByteArray frame;
};

struct WriteRequest {
    int page = 0;
    int variant = 0;            // EcuVariant
    bool selfAdapting = false;  // the T.P.S. thresholds are learnt: not written
    QChar workingArea;          // the live working area: '0' normal, '2' full load, '4' idling
    bool fullLoadLambda = false; // full-load control by the lambda sensor (mode 0)
    bool store = false;         // each RAM write followed by its EEPROM twin
    WorkingCells cells;
    std::function<double(const PageRecord&)> raw; // the number to send for a record
};

// The page's frames in the order they go out:
//   0: LambdaVars[0..3]; with a variant other than 0 (store: the control
//      mode's EEPROM write alone after LambdaVars[3]) the inner axis
//      breakpoints TpsAxisVars[1..3], RpmAxisVars[0..2] and the 32 cells;
//      with variant 0 in the normal working area the working pair.
//   1: the stepper-position read; CutOffVars[0..3]; [4..5] unless learnt.
//   2: IdleVars[0..4]; idling: the working pair and the stepper-position read.
//   3: FullLoadVars[0..1], [2..3] unless learnt, [4..5], the map row by row
//      (RPM, T.P.S., step); at full load with lambda control the working pair.
//   4: PumpVars[0..3], the pump map row by row (RPM, steps).
//   5..8: every record of the page.
// `records` are the page's (PageRecords), which the steps point into.
std::vector<WriteStep> WritePlan(std::vector<PageRecord>& records, const WriteRequest& request);

// The frames of the steps, one after the other.
QByteArray PlanQueue(const std::vector<WriteStep>& steps);

// The step the `index`-th acknowledgement (from 0) of letter 'w' or 'i'
// answers: the index-th 'W' or 'I' step; nullptr past the last.
WriteStep* AcknowledgedStep(std::vector<WriteStep>& steps, char ackLetter, int index);

// The writes the stepper position read back (`position`, one byte) adds:
// page 1 one at the cut-off reset cell of x % of the position (x rounded half
// to even), page 2 the idle window position - x and position + x; each
// rounded and kept within 0..255. Other pages: none.
std::vector<WriteStep> DerivedWrites(int page, int position, double x, const WorkingCells& cells);

// Whether the refresh runs again after a write sequence of the page ends:
// page 0 always, pages 1 and 3 with a self-adapting T.P.S.
bool RefreshAfterWrite(int page, bool selfAdapting);

// ---- the exit's comparison

// The number a control shows: a list's index, the leading number of any
// other control's text or cell.
using ControlValues = std::function<double(const ControlRef&)>;

// Whether a record whose running control shows `shown` runs a value other
// than the stored one. An untouched control is judged by the numbers the
// two memories hold (CurrentRaw against InitialRaw), so a value both hold
// alike is never a difference because of how it is shown, and one they
// hold apart always is; an edited one by its value against InitialText.
bool DiffersFromStored(const PageRecord& record, double shown);

// Whether the page shows a value other than the stored one, by the page's
// comparison: page 0 the standard pair or the map cells by the control mode,
// then the rest; page 1 with a self-adapting T.P.S. without its thresholds;
// page 3 its modes by the lists, its thresholds by their records (not the
// boxes), its maps as the running modes use them; the other pages every
// record.
bool PageDiffers(std::vector<PageRecord>& records, int page, int variant, bool selfAdapting,
                 const ControlValues& value);

} // namespace tuning
