// The file and folder procedures of the archive maintenance (backups,
// restores, deletes, schematics update), on the file layer of
// platform/Files.h. Paths use '/'; a folder path may end with '/'.
//
// Every procedure runs on the event-loop thread and blocks it; only
// CopyWithFolders talks to the technician (one box per failure, with Retry
// and Cancel).
#pragma once
#include <QString>

// Make every missing folder of `path`: a folder path ending in '/' makes
// the folder itself, a file path makes the folders that hold the file (the
// text after the last '/' is never made). True when the path exists, is a
// root (or empty), or every missing level was made; false when a level could
// not be made (the levels made before stay). Shows nothing. `error`, when
// given, receives the file error number of the failure (0 on success).
bool MakePath(const QString& path, int* error = nullptr);

// Copy the file `source` onto `target` (replaced without asking), making
// the target's folders first. A source that is not there (or vanishes
// before the copy) counts as copied: true. A failure shows a box with Retry
// and Cancel: what could not be done (text 479 when the folders cannot be
// made), the folder or file, and the error's text, " : " and its hint (a
// full disk named; an unreadable source shows the error alone); Retry
// repeats the failed step, Cancel (or a box closed without a button)
// answers false. The copy goes through a temporary
// file, so a failed copy leaves the old target as it was.
bool CopyWithFolders(const QString& source, const QString& target);

// Remove the folder `path` when it holds nothing; every failure is silent.
void RemoveEmptyFolder(const QString& path);

// The list files name their entries in the encoding of the system's file
// names (UTF-8 on Linux, QFile::encodeName), which reaches every name.
//
// Write ELENCO.TXT in the program folder: one line (CR LF) per subfolder of
// `root` that is not hidden, "root/name", in the order the system lists
// them. No file is left when nothing was found (an earlier list included).
// A failed write asks Retry or Cancel with its cause, as CopyWithFolders
// does; false when the technician cancels (no list is then left).
bool ListFolders(const QString& root);

// Write ELENCO1.TXT in the program folder: one line per regular, not hidden
// file of `folder` whose extension is `extension` (without the dot; letter
// case ignored), "folder/name". No file is left when nothing was found. A
// failed write as for ListFolders.
bool ListFiles(const QString& folder, const QString& extension);

// The file error texts (FileErrorText, FileErrorMessage) and the box text
// of a failed file step (NotWrittenFileText) are core/SharedProcs.h's.

// The text a backup or restore run ends with after the error `number`:
// 480 .. 485 for the numbers 61, 67, 68, 70, 71, 75, `otherText` for every
// other.
int RunErrorText(int number, int otherText);

// True when `path` and `folder` are the same folder, links resolved
// (trailing '/' ignored; `path` need not exist yet).
bool SameFolder(const QString& path, const QString& folder);
// True when `path` lies inside `folder` or is `folder` itself, links resolved.
bool FolderWithin(const QString& path, const QString& folder);
