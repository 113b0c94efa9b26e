/*
 * Reads and writes keys of INI files in the application folder, leaving each result in the shared
 * IniBuffer and IniResult. Every path goes through ProfilePath, and a single-key write goes
 * through WriteProfileKeys.
 */
#include "core/Profile.h"

#include "core/SharedApp.h"
#include "core/SharedProcs.h"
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
    // IniResult holds the length of the text read, e.g. 5 for "12345".
    S.IniResult = static_cast<int>(S.IniBuffer.size());
    return S.IniBuffer.left(S.IniResult);
}

bool WriteProfile(const QString& section, const QString& key, const QString& value, const QString& fileName)
{
    return WriteProfileKeys(section, {{key, value}}, fileName) == 0;
}

int WriteProfileKeys(const QString& section, const ProfileKeys& keys, const QString& fileName)
{
    const int error = profile::WriteKeys(section, keys, ProfilePath(fileName));
    // IniResult is 1 on success and 0 on failure; the caller still gets the file error number.
    S.IniResult = error == 0 ? 1 : 0;
    return error;
}

QString NotWrittenText(int textId, const QString& fileName, int fileError)
{
    return NotWrittenFileText(textId, ProfilePath(fileName), fileError);
}
