#include "core/Profile.h"

#include "core/SharedApp.h"
#include "platform/ProfileFile.h"
#include "platform/System.h"

SHARED_STATE(SharedApp);

QString ProfilePath(const QString& fileName)
{
    return ResolveCaseInsensitive(S.AppFolder, fileName);
}

QString ReadProfile(const QString& section, const QString& key, const QString& def, const QString& fileName)
{
    S.IniBuffer = profile::GetString(section, key, def, ProfilePath(fileName), 255);
    S.IniResult = static_cast<int>(S.IniBuffer.size());
    return S.IniBuffer.left(S.IniResult);
}

bool WriteProfile(const QString& section, const QString& key, const QString& value, const QString& fileName)
{
    const bool ok = profile::WriteString(section, key, value, ProfilePath(fileName));
    S.IniResult = ok ? 1 : 0;
    return ok;
}
