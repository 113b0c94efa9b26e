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
