// What every archive maintenance run (backup, restore, schematics update)
// does around its work: it runs on the event-loop thread, lets events
// through between rows, and so has to notice when its window was closed
// under it (the side windows are closed by a link loss or a
// self-calibration).
#pragma once
#include <QStringList>

class QString;
class QWidget;
class TavoDialog;

// True when the window has been closed (or deleted) under the run.
bool WindowGone(const QWidget* window);

// The end of a run: busy cursor off and a beep; then, unless the window was
// closed under the run, `textId` into its status line and the window
// enabled again.
void EndRun(TavoDialog* window, int textId);

// The end of a run that stopped at the file error `fileError`
// (platform/Files.h): `otherText` (what was not done), then on a line each
// the file or folder `path` that could not be written and the cause.
// Where no file is known: as EndRun with RunErrorText(fileError,
// otherText), a full disk told after `otherText`.
void EndRunFailed(TavoDialog* window, int fileError, const QString& path, int otherText);

// The end of a restore that stopped at a row it could not restore: text 495
// ("Interrupted reset!"), how many rows were restored before (878), that
// the row of `vehicle` and those after it were not (879), the file or
// folder `path` it could not write (when known) and the cause of
// `fileError`, each on its own line, the path giving way in its middle when
// its line is too short for it.
// `heldText`, when not 0, says what the archive holds of the row it
// stopped at (archive/CardFiles.h, CardFileText): its card stored with its
// file put in place at the next start (counted as restored), or unknown;
// the rows after it are then told as not restored.
void EndRestoreStopped(TavoDialog* window, int restored, const QString& vehicle, int fileError, const QString& path,
                       int heldText = 0);

// The same, ending with `textId` followed by `count` (how many rows were
// left out) when it is not 0, else with `fullText`.
void EndRunCounted(TavoDialog* window, int fullText, int textId, int count);

// The rows a restore could not bring back, by their vehicles (make, model
// and FILE), named in a notice after text 835, one a line, each fitted to
// the box (its middle giving way where it is too wide): nothing when every
// row came back. The notice stays until read, also when the window has
// been closed under the run.
void TellNotRestored(const QStringList& vehicles);
// The same for the rows a backup that ended well could not save, after
// text 986.
void TellNotSaved(const QStringList& vehicles);
