// The user's data recording into a vehicle's .DAT file under
// ARCHIVI/DIR_DATI/<make>/<model>/<FILE>.DAT: two header lines (channel
// names, then units), then one line per live sample, ";"-separated,
// Windows-1252, CR LF.
#pragma once
#include <QByteArray>
#include <QString>

struct SampleRecord;

// The lines of a recording file, CR LF included: the names line (170 bytes),
// the units line (298 bytes) from the channel table as it stands, and the
// line of one sample (234 bytes).
QByteArray RecordingNamesLine();
QByteArray RecordingUnitsLine();
QByteArray RecordingSampleLine(const SampleRecord& sample);

// How a failed write is told: on a later turn of the event loop (the live
// path, a graph reset, a click), or at once (the program is about to end).
enum class FlushReport { Later, Now };

// Writes the buffered samples to the file at RecordingPath (the header lines
// first when the file does not exist yet) and empties the buffer. Nothing is
// touched when no recording runs or nothing is buffered. A write that fails
// ends the recording: RecordingPath is emptied, the toolbar goes back to the
// not-recording state and the technician is told which file and that the
// samples were not saved (and that the disk is full, when it is). The file
// only ever holds whole lines: a write that fails part-way is taken out
// again. False only then.
bool FlushRecording(FlushReport report = FlushReport::Later);

// The file of a vehicle's recording: AppFolder/ARCHIVI/DIR_DATI/make/model/
// FILE.DAT, existing folders and file found regardless of letter case;
// empty when a name cannot stand as a folder or file name.
QString RecordingFilePath(const QString& make, const QString& model, const QString& file);
