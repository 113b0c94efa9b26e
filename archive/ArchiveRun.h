// What every archive maintenance run (backup, restore, schematics update)
// does around its work: it runs on the event-loop thread, lets events
// through between rows, and so has to notice when its window was closed
// under it (the side windows are closed by a link loss or a
// self-calibration).
#pragma once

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
// (platform/Files.h): as EndRun with RunErrorText(fileError, otherText), but
// a full disk is told as `otherText` (what was not done), then on the next
// line the file or folder `path` that could not be written (when known)
// with the full-disk text.
void EndRunFailed(TavoDialog* window, int fileError, const QString& path, int otherText);

// The same, ending with `textId` followed by `count` (how many rows were
// left out) when it is not 0, else with `fullText`.
void EndRunCounted(TavoDialog* window, int fullText, int textId, int count);
