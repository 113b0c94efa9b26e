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
    const QString root = QDir::cleanPath(base);
    const QString clean = QDir::cleanPath(path);
    // A root ("/") already ends with its separator.
    if (!clean.startsWith(root.endsWith('/') ? root : root + "/"))
        return {};
    return clean;
}
