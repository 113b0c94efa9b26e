/*
 * Implements the row helpers the maintenance windows share: walking the rows of one FILE through
 * the PER_FILE index, matching a row's make, model and FILE at three strictnesses, building the
 * folders and files a card stands for, and writing, finding again and undoing a card. SeekFile and
 * NextRowOfFile are the one walk every lookup here loops over: the rows whose FILE begins with a
 * blank first, then the plain name and the rows right behind it. Each seek sets PER_FILE first, as
 * the walk relies on that index's order. A false from the walk is told apart into "none" and
 * "unreadable" by rs.LastError().
 */
#include "archive/ArchiveRows.h"

#include "core/Archives.h"
#include "core/Paths.h"
#include "core/SharedProcs.h"
#include "core/Vb.h"
#include "platform/Files.h"

#include <QDir>

const std::array<const char*, 10> kCardFields = {"MARCA",      "MODELLO",     "ANNO", "SIGLA_MOTORE",
                                                 "TIPO_CENTR", "RIDUTTORE",   "MISCELATORE",
                                                 "NOTE",       "FILE",        "TIPOEE"};
// Index i here is the field of ConflictCorrections::values[i] and of the dialog's box i + 2.
const std::array<const char*, 6> kCorrectableFields = {"ANNO",      "SIGLA_MOTORE", "TIPO_CENTR",
                                                       "RIDUTTORE", "MISCELATORE",  "NOTE"};

const ArchiveKindNames& KindNames(int kind)
{
    static const ArchiveKindNames eeprom{1, "ARCHIVIO.MDB", "EEPROM", "DBEEPROM.MDB", "EEPROM", ".TVO"};
    static const ArchiveKindNames data{2, "ARCHDATI.MDB", "DATI", "DBDATI.MDB", "DIR_DATI", ".DAT"};
    // Example: KindNames(2).extension is ".DAT", so a FILE "AB12" names the file AB12.DAT under
    // DIR_DATI; a kind of 0 or 3 gets the EEPROM names.
    return kind == 2 ? data : eeprom;
}

QString TrimmedField(dao::Recordset& rs, const char* field)
{
    return vb::Trim(rs.Text(field));
}

QString RowVehicle(dao::Recordset& rs)
{
    return VehicleName(rs.Text("MARCA"), rs.Text("MODELLO"), rs.Text("FILE"));
}

bool RowHasFile(dao::Recordset& rs, const QString& name)
{
    const QVariant v = rs.Value("FILE");
    // A Null FILE never matches, not even an empty name; trimming both sides lets a stored " AB12
    // " match "ab12".
    return v.isValid() && vb::Trim(v.toString()).compare(vb::Trim(name), Qt::CaseInsensitive) == 0;
}

bool RowIsVehicle(dao::Recordset& rs, const QString& make, const QString& model)
{
    return TrimmedField(rs, "MARCA").compare(vb::Trim(make), Qt::CaseInsensitive) == 0
        && TrimmedField(rs, "MODELLO").compare(vb::Trim(model), Qt::CaseInsensitive) == 0;
}

bool RowIsCard(dao::Recordset& rs, const QString& make, const QString& model, const QString& file)
{
    // Letter for letter, unlike RowIsVehicle: "Fiat" and "FIAT" are the same vehicle there but
    // different cards here.
    return TrimmedField(rs, "MARCA") == vb::Trim(make) && TrimmedField(rs, "MODELLO") == vb::Trim(model)
        && TrimmedField(rs, "FILE") == vb::Trim(file);
}

bool SeekVehicle(dao::Recordset& rs, const QString& make, const QString& model, const QString& file)
{
    const QString m = vb::Trim(make);
    const QString d = vb::Trim(model);
    const QString f = vb::Trim(file);
    // First the card spelled as asked, then any card of the vehicle.
    for (const bool exact : {true, false}) {
        if (rs.SetIndex("PER_FILE") != dao::Error::None)
            return false;
        for (bool on = SeekFile(rs, f); on; on = NextRowOfFile(rs, f))
            if (exact ? RowIsCard(rs, m, d, f) : RowIsVehicle(rs, m, d))
                return true;
        // A read error in the exact pass ends the search instead of running the loose pass on a
        // broken walk.
        if (rs.LastError() != dao::Error::None)
            return false;
    }
    return false;
}

bool RowIsStoredCard(dao::Recordset& rs, const QString& make, const QString& model, const QString& file)
{
    // No trimming: a FILE stored as " AB12" is not the card "AB12".
    return rs.Text("MARCA") == make && rs.Text("MODELLO") == model && rs.Text("FILE") == file;
}

bool SeekStoredCard(dao::Recordset& rs, const QString& make, const QString& model, const QString& file,
                    int occurrence)
{
    if (rs.SetIndex("PER_FILE") != dao::Error::None)
        return false;
    for (bool on = SeekFile(rs, file); on; on = NextRowOfFile(rs, file))
        if (RowIsStoredCard(rs, make, model, file) && occurrence-- == 0)
            return true;
    return false;
}

namespace {

// The current row's FILE begins with a blank.
bool blankLed(dao::Recordset& rs)
{
    // Eof is checked first, so a walk that ran off the table reads no field.
    return !rs.Eof() && rs.Text("FILE").startsWith(u' ');
}

// From the current row on, among the rows whose FILE begins with a blank,
// the first whose FILE, trimmed, is `name`; false once past them.
bool findBlankLed(dao::Recordset& rs, const QString& name)
{
    while (blankLed(rs)) {
        if (RowHasFile(rs, name))
            return true;
        // A failed move ends the walk with LastError set, which callers read as unreadable rather
        // than absent.
        if (rs.MoveNext() != dao::Error::None)
            return false;
    }
    return false;
}

// The first row whose FILE is `name` with nothing before it: the index
// orders the same name with blanks after it right behind it.
bool seekUnled(dao::Recordset& rs, const QString& name)
{
    // The seek lands on the first key not below the trimmed name; when that row's FILE is not the
    // name, no row holds it without leading blanks.
    if (rs.Seek(dao::SeekOp::GreaterOrEqual, {vb::Trim(name)}) != dao::Error::None || rs.NoMatch())
        return false;
    return RowHasFile(rs, name);
}

} // namespace

bool SeekFile(dao::Recordset& rs, const QString& name)
{
    // A FILE that begins with a blank sorts before every name, each number
    // of blanks apart: those rows are looked through first, then the name.
    if (rs.Seek(dao::SeekOp::GreaterOrEqual, {QStringLiteral(" ")}) != dao::Error::None)
        return false;
    // When no row begins with a blank, the row landed on is not blank-led and findBlankLed returns
    // false at once, so the plain name is sought next.
    if (!rs.NoMatch() && findBlankLed(rs, name))
        return true;
    // A failed move among the blank-led rows returns false here instead of starting a fresh seek.
    return rs.LastError() == dao::Error::None && seekUnled(rs, name);
}

bool NextRowOfFile(dao::Recordset& rs, const QString& name)
{
    // Which group the row belonged to is taken before moving, as it decides how the next row is
    // judged.
    const bool led = blankLed(rs);
    if (rs.MoveNext() != dao::Error::None)
        return false;
    if (!led)
        return !rs.Eof() && RowHasFile(rs, name);
    if (findBlankLed(rs, name))
        return true;
    // After the last blank-led match the remaining blank-led rows are looked through, then the
    // walk jumps to the plain name.
    return rs.LastError() == dao::Error::None && seekUnled(rs, name);
}

QString RowFolder(const QString& base, int kind, const QString& make, const QString& model)
{
    const ArchiveKindNames& k = KindNames(kind);
    return PathUnder(base, {"ARCHIVI", k.folder, vb::Trim(make), vb::Trim(model)});
}

QString RowFile(const QString& folder, int kind, const QString& file)
{
    const QString name = vb::Trim(file);
    // An empty folder stays empty, so a RowFolder refused for its make or model never yields a
    // file.
    if (folder.isEmpty() || !IsSafePathComponent(name))
        return {};
    return PathUnder(folder, {name + KindNames(kind).extension});
}

QString RowNamedFile(const QString& folder, int kind, const QString& file)
{
    const QString name = vb::Trim(file);
    const QString named = name + KindNames(kind).extension;
    // The name with its extension is checked too, as that is what stands in the folder.
    if (folder.isEmpty() || !IsSafePathComponent(name) || !IsSafePathComponent(named))
        return {};
    // Joined as spelled rather than through PathUnder, so a file differing only in case is never
    // taken for the card's.
    return QDir::cleanPath(folder) + "/" + named;
}

QString RowOwnFile(const QString& base, int kind, const QString& make, const QString& model, const QString& file)
{
    return RowNamedFile(RowOwnFolder(base, kind, make, model), kind, file);
}

QString RowOwnFolder(const QString& base, int kind, const QString& make, const QString& model)
{
    // Only ARCHIVI and the kind's folder are resolved through PathUnder; make and model are joined
    // at the card's spelling.
    const QString folder = PathUnder(base, {"ARCHIVI", KindNames(kind).folder});
    const QString m = vb::Trim(make);
    const QString d = vb::Trim(model);
    if (folder.isEmpty() || !IsSafePathComponent(m) || !IsSafePathComponent(d))
        return {};
    return folder + "/" + m + "/" + d;
}

QString LookAlikeOwningFile(dao::Recordset& rs, const QString& base, int kind, const QString& make,
                            const QString& model, const QString& file, const QString& path, int& error)
{
    // Cleared first so every return other than notRead leaves 0; a path with no file there has no
    // owner to find.
    error = 0;
    if (path.isEmpty() || files::EntryAt(path) != files::Entry::File)
        return {};
    // An archive that cannot be read says nothing of the file's owner: it
    // is told, never taken for "none".
    auto notRead = [&rs, &error] {
        const int e = ArchiveWriteError(rs.LastError(), rs.SystemError());
        // An error the archive does not number still yields kFileErrorOther, so an unreadable
        // archive never reports 0.
        error = e ? e : files::kFileErrorOther;
        return QString();
    };
    if (rs.SetIndex("PER_FILE") != dao::Error::None)
        return notRead();
    if (!SeekFile(rs, file))
        return rs.LastError() == dao::Error::None ? QString() : notRead();
    do {
        // The card itself and other vehicles are skipped; what remains differs from the card only
        // in letter case.
        if (!RowIsVehicle(rs, make, model) || RowIsCard(rs, make, model, file))
            continue;
        const QString own = RowOwnFile(base, kind, rs.Text("MARCA"), rs.Text("MODELLO"), rs.Text("FILE"));
        // SameFile decides whether the two spellings reach one file on this disk.
        if (!own.isEmpty() && files::SameFile(own, path))
            return RowVehicle(rs);
    } while (NextRowOfFile(rs, file));
    return rs.LastError() == dao::Error::None ? QString() : notRead();
}

dao::Error StoreCardValues(dao::Recordset& rs, const CardValues& values)
{
    dao::Error e = dao::Error::None;
    for (const auto& [field, value] : values) {
        // The first field refused stops the writing; the rest are not set.
        if ((e = rs.SetValue(field, value)) != dao::Error::None)
            break;
    }
    if (e == dao::Error::None)
        e = rs.Update();
    if (e != dao::Error::None)
        rs.CancelUpdate();
    return e;
}

namespace {

QVariant valueOf(const CardValues& values, const char* field)
{
    for (const auto& [name, value] : values)
        if (qstrcmp(name, field) == 0)
            return value;
    // An absent field gives an invalid QVariant, read by callers as an empty string.
    return {};
}

// Put `rs` on the vehicle's card, holding every value of `values` when
// `allValues`. NotStored when there is none, Unknown when the walk fails.
CardOutcome seekCard(dao::Recordset& rs, const CardValues& values, bool allValues)
{
    const QString file = valueOf(values, "FILE").toString();
    const QString make = valueOf(values, "MARCA").toString();
    const QString model = valueOf(values, "MODELLO").toString();
    if (rs.SetIndex("PER_FILE") != dao::Error::None)
        return CardOutcome::Unknown;
    if (!SeekFile(rs, file))
        return rs.LastError() == dao::Error::None ? CardOutcome::NotStored : CardOutcome::Unknown;
    do {
        if (!RowIsVehicle(rs, make, model))
            continue;
        bool same = true;
        if (!allValues) {
            // A card of another spelling names another file.
            if (RowIsCard(rs, make, model, file))
                return CardOutcome::Stored;
            continue;
        }
        for (const auto& [field, value] : values) {
            const QVariant held = rs.Value(field);
            // Null matches only Null, other values compare as text: a held Null against "1998"
            // differs, and so does "1998 " against "1998".
            if (held.isValid() != value.isValid() || (value.isValid() && held.toString() != value.toString())) {
                same = false;
                break;
            }
        }
        if (same)
            return CardOutcome::Stored;
    } while (NextRowOfFile(rs, file));
    return rs.LastError() == dao::Error::None ? CardOutcome::NotStored : CardOutcome::Unknown;
}

} // namespace

CardOutcome SeekHeldCard(dao::Recordset& rs, const CardValues& values)
{
    return seekCard(rs, values, true);
}

CardOutcome SeekVehicleCard(dao::Recordset& rs, const CardValues& values)
{
    return seekCard(rs, values, false);
}

CardOutcome SeekStoredRow(dao::Recordset& rs, const QString& make, const QString& model, const QString& file,
                          int occurrence)
{
    if (SeekStoredCard(rs, make, model, file, occurrence))
        return CardOutcome::Stored;
    return rs.LastError() == dao::Error::None ? CardOutcome::NotStored : CardOutcome::Unknown;
}

CardOutcome CardAfterFailure(dao::Database& db, const QString& table, const CardValues& values)
{
    dao::Recordset rs;
    // The read-again archive is searched through a recordset of its own, opened after the reading.
    if (db.ReadAgain() != dao::Error::None || rs.Open(db, table) != dao::Error::None)
        return CardOutcome::Unknown;
    return SeekHeldCard(rs, values);
}

CardValues HeldCardValues(dao::Recordset& rs, const CardValues& fields)
{
    CardValues held;
    for (const auto& field : fields)
        held.emplace_back(field.first, rs.Value(field.first));
    return held;
}

bool UndoStoredCard(dao::Recordset& rs, const CardValues& values, const CardValues* before)
{
    switch (SeekHeldCard(rs, values)) {
    case CardOutcome::NotStored:
        // A card not found needs no undoing and counts as restored.
        return true;
    case CardOutcome::Unknown:
        return false;
    case CardOutcome::Stored:
        break;
    }
    if (!before)
        return rs.Delete() == dao::Error::None;
    // The row found is edited back to the earlier values; a failed Edit or store returns false.
    return rs.Edit() == dao::Error::None && StoreCardValues(rs, *before) == dao::Error::None;
}
