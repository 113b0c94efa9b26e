/*
 * Checks a service keyword against the salted SHA-256 hash kept in TAVO.INI, or against a built-in
 * hash when the setting is missing, and holds the replaceable entry points the service keys call.
 * ServiceKeywordMatches reads the setting, splits the salt off at the first '$', hashes the
 * keyword with that salt and compares the hex digests. ServiceWindows hands out one shared set of
 * entry points, made on first use. Making that set also registers ResetServiceWindows, so a reset
 * puts the defaults back.
 */
#include "live/ServiceKeys.h"
#include "core/PassWord.h"
#include "core/Profile.h"
#include "core/Resets.h"

#include <QCryptographicHash>

namespace {

// Built-in values: the hashes of the factory keywords.
const char* const DefaultEepromKey =
    "C6CBA908F3E7203F$32DD3CCCC9A1DEC84A3B0A30E0358E8FF9E1B92A01A9157FC03B0A17F2726ECF";
const char* const DefaultRamKey =
    "E555348379231BAD$01C049D2CB6C69DED2C3E6D72BC362AFEA30C66399C746EE7C2FC9620DE34CE1";

// Compares without stopping at the first difference.
bool sameText(const QByteArray& a, const QByteArray& b)
{
    if (a.size() != b.size())
        return false;
    unsigned char diff = 0;
    for (int i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

} // namespace

QString ServiceKeywordHash(const QString& salt, const QString& keyword)
{
    const QByteArray digest =
        QCryptographicHash::hash((salt + keyword).toUtf8(), QCryptographicHash::Sha256).toHex().toUpper();
    return salt + "$" + QString::fromLatin1(digest);
}

bool ServiceKeywordMatches(ServiceViewer viewer, const QString& keyword)
{
    const bool eeprom = viewer == ServiceViewer::Eeprom;
    const QString stored = ReadProfile("SERVIZIO", eeprom ? "ChiaveEEPROM" : "ChiaveRAM",
                                       QString::fromLatin1(eeprom ? DefaultEepromKey : DefaultRamKey), "TAVO.INI")
                               .trimmed();
    const qsizetype sep = stored.indexOf('$');
    // No '$', a '$' at the start (an empty salt) or an empty keyword never matches.
    if (sep <= 0 || keyword.isEmpty())
        return false;
    const QString salt = stored.left(sep);
    // The salt is sep characters long, so mid(sep + 1) leaves only the digest: salt "AB" gives
    // "AB$..." and mid(3).
    const QString expected = ServiceKeywordHash(salt, keyword).mid(sep + 1);
    // The stored digest is upper-cased, so hex written in lower case still matches.
    return sameText(expected.toLatin1(), stored.mid(sep + 1).toUpper().toLatin1());
}

namespace {
ServiceEntryPoints defaultEntryPoints()
{
    ServiceEntryPoints e;
    e.AskKeyword = AskServiceKeyword;
    e.OpenEepromViewer = [] {};
    e.OpenRamViewer = [] {};
    return e;
}
} // namespace

ServiceEntryPoints& ServiceWindows()
{
    static ServiceEntryPoints entries = [] {
        // Runs only on the first call, so the reset is registered once.
        RegisterReset("service windows", ResetServiceWindows);
        return defaultEntryPoints();
    }();
    return entries;
}

void ResetServiceWindows()
{
    ServiceWindows() = defaultEntryPoints();
}
