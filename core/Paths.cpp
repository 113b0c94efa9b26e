/*
 * Checks names that come from the user or an archive before they become parts of a path, and
 * builds paths from them. IsSafePathComponent vets a single name; PathUnder joins vetted names
 * under a base and rejects a result that leaves it; ChosenFolderPath normalises a folder path,
 * vetting only the levels that do not exist yet.
 */
#include "core/Paths.h"

#include "platform/System.h"

#include <QDir>
#include <QFileInfo>

bool IsSafePathComponent(const QString& name)
{
    if (name.isEmpty() || name == "." || name == "..")
        return false;
    for (QChar c : name) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            return false;
        if (QStringLiteral("/\\:*?\"<>|").contains(c))
            return false;
    }
    const QChar first = name.front(), last = name.back();
    // Blanks or dots at either end are refused: " x" and "x." both fail.
    return !(first == u' ' || first == u'.' || last == u' ' || last == u'.');
}

QString PathUnder(const QString& base, const QStringList& components)
{
    QString path = QDir::cleanPath(base);
    for (const QString& part : components) {
        if (!IsSafePathComponent(part))
            return {};
        path = ResolveCaseInsensitive(path, part);
    }
    // Comparing with the base plus "/" keeps base "/data" from accepting "/database"; with no
    // components the result equals the base itself and is refused.
    const QString root = QDir::cleanPath(base);
    const QString clean = QDir::cleanPath(path);
    // A root ("/") already ends with its separator.
    if (!clean.startsWith(root.endsWith('/') ? root : root + "/"))
        return {};
    return clean;
}

QString ChosenFolderPath(const QString& text)
{
    // Blanks only, as the boxes trim them.
    qsizetype from = 0, to = text.size();
    while (from < to && text[from] == u' ')
        ++from;
    while (to > from && text[to - 1] == u' ')
        --to;
    QString path = text.mid(from, to - from);
    path.replace('\\', '/');
    if (path.size() > 1 && path.endsWith('/'))
        path.chop(1);
    // Only full paths pass: "C:\x" becomes "C:/x" and is refused here.
    if (!path.startsWith('/'))
        return {};
    QString walked = "/";
    bool existing = true; // still on folders that are there
    for (const QString& part : path.split('/', Qt::SkipEmptyParts)) {
        if (part == "." || part == "..")
            return {};
        const QString next = walked.endsWith('/') ? walked + part : walked + "/" + part;
        // Once one level is missing, every deeper level counts as one to be made and must pass
        // IsSafePathComponent.
        existing = existing && QFileInfo(next).isDir();
        if (!existing && !IsSafePathComponent(part))
            return {};
        walked = next;
    }
    return path;
}
