// The tuning pages without their window: which parameter records each page
// shows, in which controls, how a number read from the ECU becomes the value
// the technician sees and back, the page's read and refresh queues, and the
// limits that follow the values read or typed.
//
// Pages (the tuning window shows one per opening):
//   0 lambda control in normal load (with the 4 x 4 lambda-threshold map when
//     the ECU's variant is not 0), 1 cut-off, 2 idle, 3 full load (with the
//     RPM-T.P.S. and RPM-STEP maps), 4 pumping (with the pump map), 5 over-rev
//     thresholds, 6 control frequency, 7 stoichiometry, 8 self-adaptivity.
//
// Every record of a page is a TuneVar of a ParamSet (normally S.EcuParams).
// Each has two columns: the value stored in the EEPROM (InitialText,
// InitialRaw; shown in the "Initial value" column) and the value the ECU runs
// with, in its RAM (CurrentText, CurrentRaw; shown in the "Modification
// value" column, where the technician edits). Texts hold the shown value as a
// whole number right-aligned in 8 characters (ValueText); a list record holds
// its list index (-1: the number read is no entry of the list). The raws hold
// the number exactly as read, before any conversion.
//
// Typical use (what the window does):
//   auto records = PageRecords(S.EcuParams, page, S.EcuVariant);
//   ResetPageTexts(records);
//   StartOperation(PendTuneLoad, PageReadQueue(records), true);
//   ... each 'l' reply s: TakeEepromValue(*EepromStepRecord(records, s), payload)
//   ... each 'r' reply n: TakeRamValue(*RamStepRecord(records, n), payload),
//       then ApplyReadLimits(S.EcuParams, page, n)
//
// Writing values back: a record whose control nobody changed goes back as
// the number behind it (PageRecord::shownRaw, so nothing is lost to
// rounding), any other as RawFromShown of what its control shows
// (tuning/TuningWrites.h). The write frame then rounds it half to even and
// keeps the low ByteCount bytes (-1 in one byte is "FF").
#pragma once
#include "core/ParamPage.h"
#include "core/ParamTypes.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace tuning {

constexpr int kPageCount = 9;

// How the number the ECU holds (raw) becomes the shown value.
enum class Conversion {
    Plain,         // shown = raw
    List,          // list index: raw when it is an entry of the list, else -1
    ListOrFirst,   // list index: raw when it is an entry of the list, else 0
    ControlMode,   // lambda control mode: raw 0 -> 1 (map), any other -> 0 (standard)
    IdleFrequency, // (1000 - raw) / 900 x (MaxValue - MinValue) + 1; the running value clamped into the limits
    PumpTime,      // raw x 16 / 100 (tenths of a second)
    PumpInhibit,   // raw x 0.83 / 100 (tenths of a second)
    PumpRpm,       // raw x 256 (the ECU keeps RPM / 256)
    SelfAdaptType, // list index: raw 170 -> 1, 255 -> 2, any other -> 0
};

// A control of the tuning window by its object name ("ValCut(2)", "LamDef(5)",
// "StepCut", "BarraMin"), or one cell of a grid ("Giri_TPS", row, column).
using ::ControlRef;

struct PageRecord {
    TuneVar* var = nullptr;
    QString name;                     // "CutOffVars[2]", "FullLoadMapVars[3][1]"
    Conversion conversion = Conversion::Plain;
    QList<int> listTexts;             // list records: text ids of the entries, by index
    bool readsEeprom = true;          // an L frame in the page read
    bool readsRam = true;             // an R frame in the page read
    // Where the running value goes (first: the control the technician edits
    // and the writes take the value from; for LambdaVars[4] the new-reset box,
    // then the running reset label) and where the stored value goes.
    QList<ControlRef> running;
    QList<ControlRef> stored;
    // The number behind what the running control shows while nobody has
    // changed it: the RAM value read, or the value last written from the
    // control (applying the stored values leaves the control, and so this
    // number, as they were). Unset once the technician changes the control
    // (or a partner rule does), or when unknown: its value is then
    // converted (RawFromShown).
    std::optional<int32_t> shownRaw;
    // A write in doubt whose read-back failed: what the ECU holds in its
    // RAM (running) or its EEPROM (stored) is not known. The record's
    // controls show it as unknown (UnknownText) until a read or a reply
    // gives it again, or the technician types or chooses a value of his
    // own; meanwhile nothing writes it back. The parameter set keeps what
    // the last reply or read showed.
    bool runningUnknown = false;
    bool storedUnknown = false;
};

// ---- pages and their read

// The records of `page` of `set`, in the order the page read queues them
// (map records row by row, column by column). `variant` is EcuVariant: with
// 0 page 0 has no control mode and no threshold map. The records point into
// `set`, which must outlive them.
std::vector<PageRecord> PageRecords(ParamSet& set, int page, int variant);

// The page read: per record an "L" frame (EEPROM address) then an "R" frame
// (RAM address), each with the record's byte count, for the reads it has.
QByteArray PageReadQueue(const std::vector<PageRecord>& records);

// Before the read: both texts of every record blanks ("      -1" for the
// list records but the control mode), both raws -1.
void ResetPageTexts(std::vector<PageRecord>& records);

// The record answered by the `step`-th "l" reply (from 0), or by the
// `step`-th "r" reply; nullptr past the page's reads.
PageRecord* EepromStepRecord(std::vector<PageRecord>& records, int step);
PageRecord* RamStepRecord(std::vector<PageRecord>& records, int step);

// The record shown in control `ref` (a running or a stored control), or
// nullptr.
PageRecord* RecordOfControl(std::vector<PageRecord>& records, const ControlRef& ref);

// ---- values

// The raw number of a read reply's payload for `var` (2 x ByteCount hex
// digits, most significant byte first).
int32_t RawOfPayload(const TuneVar& var, const QByteArray& payload);

// Raw to shown, for the stored column and for the running column (where the
// idle frequency is clamped into the record's limits).
double StoredFromRaw(const PageRecord& record, int32_t raw);
double RunningFromRaw(const PageRecord& record, int32_t raw);

// Shown to raw, the inverse used by the writes (not rounded: the frame
// rounds half to even). List indexes are written as they stand, the control
// mode as 255 - 255 x index, the self-adaptivity type as 0, 170 or 255.
double RawFromShown(const PageRecord& record, double shown);

// "#0" right-aligned in 8 characters (halves away from zero).
QString ValueText(double shown);

// The numeric value of a field, cell or text: its leading number, blanks
// ignored, an empty text 0.
double ValueOf(const QString& text);

// What the stored-value control shows: the entry's text for a list record
// (empty for an index outside the list), else ValueText.
QString StoredCaption(const PageRecord& record, double shown);

// An "l" reply of the page read: InitialText, InitialRaw; for the control
// mode also CurrentText and CurrentRaw. Returns the shown value.
double TakeEepromValue(PageRecord& record, const QByteArray& payload);
// An "r" reply of the page read: CurrentText, CurrentRaw; for the stepper
// reset (read from RAM only) also InitialText and InitialRaw. Returns the
// shown value.
double TakeRamValue(PageRecord& record, const QByteArray& payload);

// ---- modes

// The T.P.S. is self-adapting unless TpsSetVars[1] holds 48 (the digit "0").
bool TpsSelfAdapting(const ParamSet& set);
// Read-only tuning: an OEM ECU or the LUMA edition.
bool ReadOnlyTuning(int variant, bool editionLuma);

// ---- limits

// "min - max", each a whole number (the tooltip of a running field).
QString LimitTooltip(const TuneVar& var);
// "min-max", each a plain number (the tooltips the window's load sets).
QString PlainLimits(const TuneVar& var);

// The limits a RAM reply of the page read sets (step n of page `page`):
// lean not above rich, cut-off activation above exit above the stored idle
// entry, cut-off T.P.S. exit above entry, idle entry below the stored cut-off
// exit, full-load T.P.S. exit not above entry, gas re-switch 150 below petrol.
void ApplyReadLimits(ParamSet& set, int page, int ramStep);
// The running controls whose limit tooltip that step rewrites, in order.
QStringList ReadTooltipControls(int page, int ramStep);

// Leaving field `field` (e.g. "ValCut(2)") with value v narrows its partner's
// limit; returns the partner's control name, empty when the field has none.
QString ApplyCoupledLimit(ParamSet& set, const QString& field, double v);

// ---- refresh

// Whether the 3-second refresh starts when the page read ends.
bool RefreshAfterRead(int page, bool selfAdapting, bool readOnly);

// One refresh cycle's frames: page 0 the stepper reset (R); pages 1 and 3,
// with a self-adapting T.P.S., the two T.P.S. thresholds (R R); page 3 then,
// with the RPM-STEP control mode (`pcFunzIndex` 1) and read-only, the eight
// STEP cells of the map (L). Empty when the page has nothing to refresh.
QByteArray RefreshQueue(const ParamSet& set, int page, bool selfAdapting, int pcFunzIndex, bool readOnly);

// The record a refresh reply belongs to (letter 'r' or 'l', step from 0),
// with the label or cell of each column; nullopt when none.
std::optional<PageRecord> RefreshRecord(ParamSet& set, int page, char letter, int step);

// A refresh reply: both texts and both raws take the value read (plain).
// Returns the text.
QString TakeRefreshValue(TuneVar& var, const QByteArray& payload);

// ---- writes in doubt, read back

// What a control shows for a value that is not known: "?" right-aligned in 8.
QString UnknownText();
bool IsUnknownText(const QString& text);

// The record's name as its page shows it: its row's caption ("Engine
// reset"); for a value of a map the map's caption, the column's heading and
// the row (for the lambda-threshold map the cell) by its number from 1.
QString RecordCaption(const PageRecord& record);

// A number the ECU holds, as the page shows it in the running column
// (`memory` 'W', the RAM) or the stored one ('I', the EEPROM): a list's
// entry, any other value's whole number.
QString ShownText(const PageRecord& record, char memory, int32_t raw);

// The records that a write of `memory` ('W' RAM, 'I' EEPROM) at `address`
// of `count` bytes sets, over every page of `set` (`variant` is
// EcuVariant), each with its page: a cell that two records share (the idle
// control frequency and the third control frequency, say) gives both.
struct PagedRecord {
    int page = 0;
    PageRecord record;
};
std::vector<PagedRecord> RecordsWritten(ParamSet& set, int variant, char memory, int address, int count);

// ---- editing

// A pump-map RPM as the ECU can hold it: rounded, divided by 256, rounded
// again (halves to even both times), times 256.
double RoundPumpRpm(double v);

} // namespace tuning
