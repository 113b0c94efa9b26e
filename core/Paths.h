// Names typed by the user or read from an archive that become parts of a
// path (make, model, plate, folder and file names).
#pragma once
#include <QString>
#include <QStringList>

// True when `name` can stand as one folder or file name: not empty, no path
// separator, none of : * ? " < > |, no control character, not "." or "..",
// no blank or dot at either end. Names that fail are refused before any
// folder or file is touched.
bool IsSafePathComponent(const QString& name);

// The path of `components` under `base`, each component found regardless of
// letter case when it already exists (the rest taken as given); an empty
// string when a component is not safe or the result would not lie under
// `base`.
QString PathUnder(const QString& base, const QStringList& components);

// A folder path the technician picked from a folder list or typed, or one
// the program chose: trimmed, '\' taken as '/', one trailing '/' removed (the
// root keeps it). Folders of it that already exist are taken as they are,
// whatever their names (a network share's "server=nas,share=x", a ".local",
// blanks); only the levels still to be made are names he typed, and each of
// those must pass IsSafePathComponent. Empty when the path is not a full
// one, holds a "." or ".." level, or a level to be made is unfit.
QString ChosenFolderPath(const QString& text);
