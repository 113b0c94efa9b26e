#include "archive/CardFiles.h"

#include "archive/ArchiveRows.h"
#include "archive/FileTools.h"
#include "core/Archives.h"
#include "core/Messaggio.h"
#include "core/Paths.h"
#include "core/SharedProcs.h"
#include "core/Startup.h"
#include "core/Vb.h"
#include "core/Widgets.h"
#include "platform/Dao.h"
#include "platform/Files.h"
#include "platform/System.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

namespace {

QString encodeCard(const CardValues& values)
{
    QJsonArray out;
    for (const auto& [field, value] : values)
        out.append(QJsonArray{QString::fromLatin1(field),
                              value.isValid() ? QJsonValue(value.toString()) : QJsonValue(QJsonValue::Null)});
    return QString::fromUtf8(QJsonDocument(out).toJson(QJsonDocument::Compact));
}

// The card of a journal row: the fields the archive has (kCardFields), the
// values as stored. False when the text is no card of the journal.
bool decodeCard(const QString& text, CardValues& values)
{
    values.clear();
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
    if (!doc.isArray())
        return false;
    for (const QJsonValue& pair : doc.array()) {
        const QJsonArray p = pair.toArray();
        if (p.size() != 2 || !p[0].isString() || !(p[1].isString() || p[1].isNull()))
            return false;
        const char* field = nullptr;
        for (const char* known : kCardFields)
            if (p[0].toString() == QLatin1String(known))
                field = known;
        if (!field)
            return false;
        values.emplace_back(field, p[1].isNull() ? QVariant() : QVariant(p[1].toString()));
    }
    return !values.empty();
}

// The folder the archive's files lie under: the database's own.
QString archiveFolder(const dao::Database& db)
{
    return QDir::cleanPath(QFileInfo(db.Path()).absolutePath());
}

// `target` as the journal records it, under the archive's folder; empty
// when it does not lie there.
QString journalPlace(const QString& folder, const QString& target)
{
    const QString path = QDir::cleanPath(QFileInfo(target).absoluteFilePath());
    if (!path.startsWith(folder + "/"))
        return {};
    return path.mid(folder.size() + 1);
}

// The file a journal row names under the archive's folder: only a path of
// plain names below it, as the program writes one.
QString journalTarget(const QString& folder, const QString& place)
{
    const QStringList parts = place.split('/');
    for (const QString& part : parts)
        if (!IsSafePathComponent(part))
            return {};
    QString path = folder;
    for (const QString& part : parts)
        path += "/" + part;
    return path;
}

// Places compare at their exact spelling: cards that differ only in letter
// case each have a file of their own where the file system tells them
// apart, and a file of another spelling is not the card's.
bool samePlace(const QString& a, const QString& b)
{
    return !a.isEmpty() && a == b;
}

// The archive kind whose cards lie in `table`.
int kindOfTable(const QString& table)
{
    return table.compare(QLatin1String(KindNames(2).table), Qt::CaseInsensitive) == 0 ? 2 : 1;
}

// The place of the card's own file under the archive's folder `folder`:
// CardFilePlace, with the kind's folder (the program's own name) as it
// stands there in whatever letter case. Empty when the card has none.
QString ownPlace(const QString& folder, int kind, const CardValues& card)
{
    const QString place = CardFilePlace(kind, card);
    const QString kindFolder = QString::fromLatin1(KindNames(kind).folder);
    const QString found = PathUnder(folder, {kindFolder});
    if (place.isEmpty() || found.isEmpty())
        return {};
    return QFileInfo(found).fileName() + place.mid(kindFolder.size());
}

QVariant cardValue(const CardValues& card, const char* field)
{
    for (const auto& [name, value] : card)
        if (qstrcmp(name, field) == 0)
            return value;
    return {};
}

// The vehicle of a card as the technician names it: make, model and FILE.
QString vehicleOf(const CardValues& card)
{
    return vb::Trim(cardValue(card, "MARCA").toString()) + " " + vb::Trim(cardValue(card, "MODELLO").toString())
         + " " + vb::Trim(cardValue(card, "FILE").toString());
}

// Whether the file of `place` under `folder` may be followed: every folder
// on the way below the archive's folder a real folder, the file and its
// waiting file regular files, where they stand; no link anywhere.
enum class Way { Followed, NotFollowed, NotNow };
Way wayTo(const QString& folder, const QString& place)
{
    // Each entry on the way as it stands itself, a link not followed: what
    // is missing or a regular file (a folder on the way) is all it may be.
    auto way = [](const QString& path, files::Entry expected) {
        switch (const files::Entry e = files::EntryAt(path)) {
        case files::Entry::Unknown:
            return Way::NotNow;
        default:
            return e == files::Entry::None || e == expected ? Way::Followed : Way::NotFollowed;
        }
    };
    const QStringList parts = place.split('/');
    QString path = folder;
    for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
        path += "/" + parts[i];
        if (const Way w = way(path, files::Entry::Folder); w != Way::Followed)
            return w;
        if (files::EntryAt(path) == files::Entry::None)
            return Way::Followed; // nothing below it either
    }
    path += "/" + parts.last();
    if (const Way w = way(path, files::Entry::File); w != Way::Followed)
        return w;
    return way(files::WholePendingName(path), files::Entry::File);
}

// Every card field the table of `rs` has, with the current row's values.
CardValues currentCard(dao::Recordset& rs)
{
    CardValues fields;
    for (const char* field : kCardFields)
        if (rs.HasField(field))
            fields.emplace_back(field, QVariant());
    return HeldCardValues(rs, fields);
}

// Put `j` (open on the journal) on the row of this change. False when
// there is none; `readable` false when the walk failed.
bool seekJournal(dao::Recordset& j, const QString& place, const QString& fresh, bool& readable)
{
    readable = j.MoveFirst() == dao::Error::None;
    for (; readable && !j.Eof(); readable = j.MoveNext() == dao::Error::None)
        if (j.Text("DOVE") == place && j.Text("NUOVA") == fresh)
            return true;
    return false;
}

// After a failure: the archive read again (a journal a failed commit left
// is played back) and the change's row looked for: while it stands, the
// change's card is stored.
CardOutcome journalAfterFailure(dao::Database& db, const QString& place, const QString& fresh)
{
    if (db.ReadAgain() != dao::Error::None)
        return CardOutcome::Unknown;
    dao::Recordset j;
    if (!db.HasTable(CardFileTable))
        return CardOutcome::NotStored;
    if (j.Open(db, CardFileTable) != dao::Error::None)
        return CardOutcome::Unknown;
    bool readable = true;
    const bool found = seekJournal(j, place, fresh, readable);
    return !readable ? CardOutcome::Unknown : found ? CardOutcome::Stored : CardOutcome::NotStored;
}

// Take the change's row out of the journal, in whatever transaction runs.
dao::Error dropJournalRow(dao::Database& db, const QString& place, const QString& fresh)
{
    dao::Recordset j;
    if (const dao::Error e = j.Open(db, CardFileTable); e != dao::Error::None)
        return e;
    bool readable = true;
    if (!seekJournal(j, place, fresh, readable))
        return readable ? dao::Error::None : j.LastError();
    return j.Delete();
}

// The same in a transaction of its own, once the change is whole; a row
// that cannot be dropped now stays for a later settling, which drops it.
void dropJournalRowAlone(dao::Database& db, const QString& place, const QString& fresh)
{
    if (db.BeginTrans() != dao::Error::None)
        return;
    if (dropJournalRow(db, place, fresh) == dao::Error::None)
        db.CommitTrans();
    else
        db.Rollback();
}

// The card of `fresh` put back to `before` (null: the card taken out) and
// the row dropped, in one transaction. True when it committed.
bool undoChange(dao::Database& db, dao::Recordset& rs, const QString& place, const CardValues& fresh,
                const QString& freshText, const CardValues* before)
{
    if (db.BeginTrans() != dao::Error::None)
        return false;
    if (!UndoStoredCard(rs, fresh, before) || dropJournalRow(db, place, freshText) != dao::Error::None) {
        db.Rollback();
        return false;
    }
    return db.CommitTrans() == dao::Error::None;
}

CardFileResult failed(CardFileOutcome outcome, int error, const QString& file)
{
    CardFileResult r;
    r.outcome = outcome;
    r.error = error ? error : files::kFileErrorOther;
    r.failedFile = file;
    return r;
}

} // namespace

CardWithFile::CardWithFile(dao::Database& db, dao::Recordset& rs, const QString& table)
    : db_(db), rs_(rs), table_(table)
{
}

int CardWithFile::settleFirst(const QString& target)
{
    // The waiting file of a change still pending bears the name this one's
    // takes: that change is settled before this one begins.
    return SettlePendingChange(db_, table_, target).error;
}

int CardWithFile::WriteFile(const QString& target, const QByteArray& bytes)
{
    target_ = target;
    if (const int e = settleFirst(target))
        return e;
    return file_.WriteForCard(target, bytes);
}

int CardWithFile::CopyFile(const QString& source, const QString& target)
{
    target_ = target;
    if (const int e = settleFirst(target))
        return e;
    return file_.CopyForCard(source, target);
}

CardFileResult CardWithFile::Store(const CardValues& given, bool edit)
{
    const QString archive = db_.Path();
    const QString folder = archiveFolder(db_);
    const bool withFile = file_.Written();
    const QString place = withFile ? journalPlace(folder, target_) : QString();
    // A make or model folder found in another letter case holds the file:
    // the card is stored with its spelling, naming its file as it stands.
    const CardValues card = withFile ? CardAsFiled(given, target_) : given;
    const int kind = kindOfTable(table_);
    // The journal is followed only to a card's own file: no other is
    // recorded in it.
    if (withFile && !samePlace(place, ownPlace(folder, kind, card)))
        return failed(CardFileOutcome::NotStored, files::kPathAccess, target_);
    if (const QString own = ownPlace(folder, kind, card); !withFile && !own.isEmpty())
        if (const CardFileResult pending = SettlePendingChange(db_, table_, folder + "/" + own); !pending.stored())
            return pending;
    // A card the archive could not take is told with the archive's file and
    // the cause.
    auto notStored = [&archive](dao::Error e, int systemError) {
        return failed(CardFileOutcome::NotStored, ArchiveWriteError(e, systemError), archive);
    };
    if (withFile && !db_.HasTable(CardFileTable))
        if (const dao::Error e = db_.CreateTable(CardFileJournalTable()); e != dao::Error::None)
            return notStored(e, db_.SystemError());

    const CardValues before = edit ? HeldCardValues(rs_, card) : CardValues{};
    const QString freshText = encodeCard(card);
    if (const dao::Error e = db_.BeginTrans(); e != dao::Error::None)
        return notStored(e, db_.SystemError());
    dao::Error e = edit ? rs_.Edit() : rs_.AddNew();
    if (e == dao::Error::None)
        e = StoreCardValues(rs_, card);
    int systemError = rs_.SystemError();
    if (e == dao::Error::None && withFile) {
        dao::Recordset j;
        e = j.Open(db_, CardFileTable);
        if (e == dao::Error::None)
            e = j.AddNew();
        if (e == dao::Error::None)
            e = StoreCardValues(j, {{"DOVE", place},
                                    {"NUOVA", freshText},
                                    {"VECCHIA", edit ? QVariant(encodeCard(before)) : QVariant()}});
        systemError = j.SystemError();
    }
    if (e != dao::Error::None) {
        rs_.CancelUpdate();
        db_.Rollback();
        CardFileResult r = notStored(e, systemError);
        r.tooLong = e == dao::Error::TooLong;
        return r;
    }
    if (const dao::Error committed = db_.CommitTrans(); committed != dao::Error::None) {
        const int cause = ArchiveWriteError(committed, db_.SystemError());
        // A commit that failed at its very end may have landed: the archive
        // says what it holds, the journal's row for a card with a file.
        switch (withFile ? journalAfterFailure(db_, place, freshText) : CardAfterFailure(db_, table_, card)) {
        case CardOutcome::Stored:
            break;
        case CardOutcome::NotStored:
            return failed(CardFileOutcome::NotStored, cause, archive);
        case CardOutcome::Unknown:
            if (withFile)
                file_.Leave(); // the next start settles it from the journal
            return failed(CardFileOutcome::Unknown, cause, archive);
        }
    }
    if (!withFile)
        return {};
    bool inPlace = false;
    if (const int error = file_.CommitForCard(inPlace)) {
        if (!inPlace)
            return putBack(card, edit ? &before : nullptr, place, freshText, error);
        // The file stands in place, but its folder could not be written
        // through: its new name may not survive a power cut. The card stays
        // stored with its row, which the next start settles (a name the
        // medium lost is given again), and the write is told as failed.
        return failed(CardFileOutcome::FileAtStart, error, target_);
    }
    // The change is whole: its row goes. A row left (a failed write) finds
    // its file in place at the next start, which only drops it then.
    dropJournalRowAlone(db_, place, freshText);
    return {};
}

CardFileResult CardWithFile::Delete(const QString& target)
{
    const QString archive = db_.Path();
    const QString folder = archiveFolder(db_);
    const CardValues card = currentCard(rs_);
    const QString place = journalPlace(folder, target);
    if (!samePlace(place, ownPlace(folder, kindOfTable(table_), card)))
        return failed(CardFileOutcome::NotStored, files::kPathAccess, target);
    auto notStored = [&archive](dao::Error e, int systemError) {
        return failed(CardFileOutcome::NotStored, ArchiveWriteError(e, systemError), archive);
    };
    if (!db_.HasTable(CardFileTable))
        if (const dao::Error e = db_.CreateTable(CardFileJournalTable()); e != dao::Error::None)
            return notStored(e, db_.SystemError());

    // The card goes with a row that records it: no new values, its old ones.
    const QString deleted; // a deletion's NUOVA, as the journal reads it
    if (const dao::Error e = db_.BeginTrans(); e != dao::Error::None)
        return notStored(e, db_.SystemError());
    dao::Error e = rs_.Delete();
    int systemError = rs_.SystemError();
    if (e == dao::Error::None) {
        dao::Recordset j;
        e = j.Open(db_, CardFileTable);
        if (e == dao::Error::None)
            e = j.AddNew();
        if (e == dao::Error::None)
            e = StoreCardValues(j, {{"DOVE", place}, {"NUOVA", QVariant()}, {"VECCHIA", encodeCard(card)}});
        systemError = j.SystemError();
    }
    if (e != dao::Error::None) {
        db_.Rollback();
        return notStored(e, systemError);
    }
    if (const dao::Error committed = db_.CommitTrans(); committed != dao::Error::None) {
        const int cause = ArchiveWriteError(committed, db_.SystemError());
        switch (journalAfterFailure(db_, place, deleted)) {
        case CardOutcome::Stored:
            break;
        case CardOutcome::NotStored:
            return failed(CardFileOutcome::NotStored, cause, archive);
        case CardOutcome::Unknown:
            return failed(CardFileOutcome::Unknown, cause, archive);
        }
    }

    if (files::EntryAt(target) == files::Entry::File) {
        if (const int error = files::RemoveFile(target)) {
            // The card comes back beside its file, and the row goes with it.
            bool back = db_.BeginTrans() == dao::Error::None;
            if (back) {
                back = rs_.AddNew() == dao::Error::None && StoreCardValues(rs_, card) == dao::Error::None
                    && dropJournalRow(db_, place, deleted) == dao::Error::None;
                if (back)
                    back = db_.CommitTrans() == dao::Error::None;
                else
                    db_.Rollback();
            }
            if (back)
                return failed(CardFileOutcome::NotStored, error, target);
            switch (journalAfterFailure(db_, place, deleted)) {
            case CardOutcome::NotStored:
                return failed(CardFileOutcome::NotStored, error, target);
            case CardOutcome::Stored:
                return failed(CardFileOutcome::FileAtStart, error, target);
            case CardOutcome::Unknown:
                return failed(CardFileOutcome::Unknown, error, target);
            }
        }
    }
    // The deletion is whole: its row goes. A row left finds no card and no
    // file at the next start, which only drops it then.
    dropJournalRowAlone(db_, place, deleted);
    return {};
}

CardFileResult CardWithFile::putBack(const CardValues& card, const CardValues* before, const QString& place,
                                     const QString& freshText, int cause)
{
    // The card goes back to what it was, and the row with it: a card added
    // for this file goes again, an edited one gets back its values beside
    // the file it had.
    if (undoChange(db_, rs_, place, card, freshText, before)) {
        file_.Discard();
        return failed(CardFileOutcome::NotStored, cause, target_);
    }
    // Not even that could be written: as after a failed commit, what the
    // archive holds is what is told.
    switch (journalAfterFailure(db_, place, freshText)) {
    case CardOutcome::NotStored:
        file_.Discard();
        return failed(CardFileOutcome::NotStored, cause, target_);
    case CardOutcome::Stored:
        file_.Leave(); // the next start puts it in place
        return failed(CardFileOutcome::FileAtStart, cause, target_);
    case CardOutcome::Unknown:
        break;
    }
    file_.Leave(); // the next start settles it from the journal
    return failed(CardFileOutcome::Unknown, cause, target_);
}

QString CardFilePlace(int kind, const CardValues& card)
{
    const ArchiveKindNames& k = KindNames(kind);
    const QString make = vb::Trim(cardValue(card, "MARCA").toString());
    const QString model = vb::Trim(cardValue(card, "MODELLO").toString());
    const QString name = vb::Trim(cardValue(card, "FILE").toString()) + k.extension;
    for (const QString& part : {make, model, name})
        if (!IsSafePathComponent(part))
            return {};
    return QString::fromLatin1(k.folder) + "/" + make + "/" + model + "/" + name;
}

CardValues CardAsFiled(const CardValues& card, const QString& target)
{
    const QFileInfo model(QFileInfo(target).path());
    const QString folders[2] = {QFileInfo(model.path()).fileName(), model.fileName()};
    CardValues filed = card;
    for (auto& [field, value] : filed) {
        const int level = qstrcmp(field, "MARCA") == 0 ? 0 : qstrcmp(field, "MODELLO") == 0 ? 1 : -1;
        if (level < 0 || !value.isValid())
            continue;
        const QString text = value.toString();
        const QString name = vb::Trim(text);
        const QString& real = folders[level];
        if (name != real && name.size() == real.size() && name.compare(real, Qt::CaseInsensitive) == 0)
            value = QString(text).replace(text.indexOf(name), name.size(), real);
    }
    return filed;
}

int CardFileText(CardFileOutcome outcome, int notStored)
{
    switch (outcome) {
    case CardFileOutcome::FileAtStart:
        return CardFileAtStartText;
    case CardFileOutcome::Unknown:
        return CardUnsureText;
    default:
        return notStored;
    }
}

// ---------------------------------------------------------------- pending rows

bool WaitingFilesKept::operator()(const QString& path) const
{
    if (files.contains(path))
        return true;
    for (const QString& folder : folders)
        if (path.startsWith(folder + "/"))
            return true;
    return false;
}

namespace {

// "The card below is stored, but its new file could not be put in place;
// the next start tries again:"
constexpr int kFileNotPlacedAtStartText = 914;
// "The card below is deleted, but its file could not be removed; the next
// start tries again:"
constexpr int kFileNotRemovedAtStartText = 915;

// One row of the journal as it stands.
struct JournalRow {
    int64_t id = 0;
    QString place, fresh, old;
    bool hasFresh = false, hasOld = false;
};

// The rows of the journal of `db` (those of `place` only, when one is
// given). False when it cannot be read.
bool readJournal(dao::Database& db, std::vector<JournalRow>& rows, const QString& place = {})
{
    rows.clear();
    dao::Recordset j;
    if (j.Open(db, CardFileTable) != dao::Error::None)
        return false;
    bool readable = j.MoveFirst() == dao::Error::None;
    for (; readable && !j.Eof(); readable = j.MoveNext() == dao::Error::None) {
        JournalRow r{j.RowId(), j.Text("DOVE"), j.Text("NUOVA"), j.Text("VECCHIA"), j.Value("NUOVA").isValid(),
                     j.Value("VECCHIA").isValid()};
        if (place.isEmpty() || samePlace(r.place, place))
            rows.push_back(std::move(r));
    }
    return readable;
}

// The row `id` taken out of the journal, in a transaction of its own. A
// row that cannot be dropped now stays: what it records is whole, and a
// later settling only drops it.
void dropRow(dao::Database& db, int64_t id)
{
    if (db.BeginTrans() != dao::Error::None)
        return;
    dao::Recordset j;
    bool dropped = j.Open(db, CardFileTable) == dao::Error::None;
    bool readable = dropped && j.MoveFirst() == dao::Error::None;
    while (readable && !j.Eof() && j.RowId() != id)
        readable = j.MoveNext() == dao::Error::None;
    dropped = readable && (j.Eof() || j.Delete() == dao::Error::None);
    if (dropped)
        db.CommitTrans();
    else
        db.Rollback();
}

// What became of a row.
struct RowSettled {
    enum What {
        Done,           // settled, or dropped with nothing followed
        NotPlaced,      // the waiting file could not be put in place
        NotRemoved,     // the deleted card's file could not be removed
        WaitingNotGone, // the waiting file of a card changed since could not be removed
        Unreadable,     // the cards, or the way to the file, could not be read now
    } what = Done;
    int error = 0;
    QString file;    // the file that could not be put in place or removed
    QString waiting; // a waiting file that stays for a later start
    QString vehicle; // the card's vehicle
};

// The waiting file `waiting` is gone (put in place or removed): it leaves
// the program's list of temporary files.
void waitingGone(const QString& waiting)
{
    files::ListMadeFile(waiting, false);
}

// Settle one row of the journal of `db` (cards of kind `kind` in `table`,
// files under `folder`, the archive's folder).
RowSettled settleRow(dao::Database& db, const QString& table, int kind, const QString& folder, const JournalRow& row)
{
    RowSettled out;
    CardValues fresh, old;
    const bool deletion = !row.hasFresh;
    bool known = (deletion || decodeCard(row.fresh, fresh)) && (!row.hasOld || decodeCard(row.old, old))
              && (row.hasFresh || row.hasOld);
    // Only to its own card's file, at the spelling the writer gave it: the
    // new card's, or the deleted card's. The card a store replaced is the
    // same vehicle, which the new card may spell after its folders
    // (CardAsFiled).
    known = known && samePlace(row.place, ownPlace(folder, kind, deletion ? old : fresh))
         && (!row.hasOld || deletion
             || row.place.compare(ownPlace(folder, kind, old), Qt::CaseInsensitive) == 0);
    const QString target = known ? journalTarget(folder, row.place) : QString();
    const Way way = target.isEmpty() ? Way::NotFollowed : wayTo(folder, row.place);
    if (way == Way::NotFollowed) {
        // No row the program wrote: dropped, nothing followed.
        dropRow(db, row.id);
        return out;
    }
    out.vehicle = vehicleOf(deletion ? old : fresh);
    const QString waiting = files::WholePendingName(target);
    if (way == Way::NotNow) {
        out.what = RowSettled::Unreadable;
        out.waiting = deletion ? QString() : waiting;
        return out;
    }
    dao::Recordset rs;
    const CardOutcome card = rs.Open(db, table) != dao::Error::None ? CardOutcome::Unknown
                           : deletion                               ? SeekVehicleCard(rs, old)
                                                                    : SeekHeldCard(rs, fresh);
    if (card == CardOutcome::Unknown) {
        out.what = RowSettled::Unreadable;
        out.waiting = deletion ? QString() : waiting;
        return out;
    }

    if (deletion) {
        // While no card naming the file stands, it goes; a card of the
        // vehicle that stands again at that spelling owns the file.
        if (card == CardOutcome::NotStored && files::EntryAt(target) == files::Entry::File) {
            if (const int e = files::RemoveFile(target)) {
                out.what = RowSettled::NotRemoved;
                out.error = e;
                out.file = target;
                return out;
            }
        }
        dropRow(db, row.id);
        if (card == CardOutcome::NotStored) {
            const QString model = QFileInfo(target).path();
            RemoveEmptyFolder(model);
            RemoveEmptyFolder(QFileInfo(model).path());
        }
        return out;
    }

    // A waiting file that could not be moved stays, with its row, for a
    // later settling.
    auto stays = [&out, &waiting](RowSettled::What what, int error, const QString& file) {
        out.what = what;
        out.error = error;
        out.file = file;
        out.waiting = waiting;
        return out;
    };
    const bool waits = files::EntryAt(waiting) == files::Entry::File;
    if (card == CardOutcome::NotStored) {
        // The card has changed since (or is gone): the waiting file is no
        // longer its file, and goes with the row.
        if (waits) {
            if (const int e = files::RemoveFile(waiting))
                return stays(RowSettled::WaitingNotGone, e, waiting);
            waitingGone(waiting);
        }
        dropRow(db, row.id);
        return out;
    }
    if (waits) {
        // The card is stored: its file takes its place.
        if (const int e = files::RenameFile(waiting, target, true))
            return stays(RowSettled::NotPlaced, e, target);
        waitingGone(waiting);
    } else if (files::EntryAt(target) != files::Entry::File) {
        // Neither the new file nor one in place: the card goes back to what
        // it was, beside the file it had.
        if (!undoChange(db, rs, row.place, fresh, row.fresh, row.hasOld ? &old : nullptr))
            db.Rollback();
        return out;
    }
    // The file stands in place: the change is whole.
    dropRow(db, row.id);
    return out;
}

} // namespace

CardFileResult SettlePendingChange(dao::Database& db, const QString& table, const QString& target)
{
    if (!db.HasTable(CardFileTable))
        return {};
    const QString folder = archiveFolder(db);
    const QString place = journalPlace(folder, target);
    if (place.isEmpty())
        return {};
    std::vector<JournalRow> rows;
    if (!readJournal(db, rows, place))
        return failed(CardFileOutcome::NotStored, files::kFileErrorOther, db.Path());
    for (const JournalRow& row : rows) {
        const RowSettled r = settleRow(db, table, kindOfTable(table), folder, row);
        switch (r.what) {
        case RowSettled::Done:
            break;
        case RowSettled::Unreadable:
            return failed(CardFileOutcome::NotStored, files::kFileErrorOther, db.Path());
        default:
            return failed(CardFileOutcome::NotStored, r.error, r.file);
        }
    }
    return {};
}

CardFileResult SettlePendingChange(const QString& archive, const QString& table, const QString& target)
{
    dao::Database db;
    if (const dao::Error e = db.OpenDatabase(archive); e != dao::Error::None)
        return failed(CardFileOutcome::NotStored, ArchiveWriteError(e, db.SystemError()), archive);
    return SettlePendingChange(db, table, target);
}

// ---------------------------------------------------------------- at start

namespace {

// Settle each row of the journal of the archive open in `db`, its files
// under `folder`. Files still waiting are added to `kept`, what could not
// be settled to `notSettled`.
void settleJournal(dao::Database& db, int kind, const QString& folder, CardFilesSettled& settled)
{
    std::vector<JournalRow> rows;
    if (!readJournal(db, rows)) {
        settled.kept.folders << folder;
        return;
    }
    for (const JournalRow& row : rows) {
        const RowSettled r = settleRow(db, KindNames(kind).table, kind, folder, row);
        if (!r.waiting.isEmpty())
            settled.kept.files << r.waiting;
        if (r.what == RowSettled::NotPlaced || r.what == RowSettled::NotRemoved)
            settled.notSettled.push_back({r.vehicle, r.file, r.error, r.what == RowSettled::NotRemoved});
    }
}

void settleKind(const QString& folder, int kind, CardFilesSettled& settled)
{
    const ArchiveKindNames& k = KindNames(kind);
    const QString archives = PathUnder(folder, {"ARCHIVI"});
    const QString archive = PathUnder(folder, {"ARCHIVI", k.archive});
    if (archive.isEmpty() || !QFileInfo(archive).isFile())
        return;
    const QString files = QDir::cleanPath(QFileInfo(archives).absoluteFilePath());
    // Opening the archive plays back a journal a stopped store left, so
    // that its cards are those it keeps. A damaged archive is not opened:
    // its repair must find it as it is, and a later start settles it.
    dao::Database db;
    if (dao::CheckDatabaseFile(archive) != dao::Error::None || db.OpenDatabase(archive) != dao::Error::None) {
        settled.kept.folders << files + "/" + k.folder;
        return;
    }
    if (db.HasTable(CardFileTable))
        settleJournal(db, kind, files, settled);
}

} // namespace

CardFilesSettled SettleCardFiles(const QString& folder)
{
    CardFilesSettled settled;
    const QString list = folder + "/" + TemporaryListName;
    for (int kind : {1, 2}) {
        settleKind(folder, kind, settled);
        const QString working = folder + "/" + KindNames(kind).backupDb;
        if (files::IsListedFile(list, working))
            dao::RemoveDatabaseFile(working);
    }
    return settled;
}

void TellCardFilesNotSettled(const std::vector<CardFileNotSettled>& notSettled)
{
    for (const CardFileNotSettled& n : notSettled) {
        const int text = n.deleted ? kFileNotRemovedAtStartText : kFileNotPlacedAtStartText;
        Tell(Txt(text) + "\n" + n.vehicle + "\n"
                 + TextWithFittedPath(MessageTextFont(), MessageTextWidth(), "%1", n.file, n.error, true),
             Icon::Stop, 4, 171);
    }
}

// ---------------------------------------------------------------- a file that is not the card's

namespace {
// "Nothing was saved: on this disk, names that differ only in letter case
// name one file, and this card's file is that of the card below:"
constexpr int kSharedFileText = 844;
} // namespace

bool UnnamedFileOverwriteAgreed(const QString& path, const QString& vehicle, int textId)
{
    Beep();
    return Ask(Txt(textId) + "\n" + BoxVehicleLine(vehicle) + "\n" + BoxPathLine(path), Buttons::YesNo,
               Icon::Question)
        == AnswerYes;
}

QString LookAlikeOwnsFileText(dao::Recordset& rs, const QString& base, int kind, const QString& make,
                              const QString& model, const QString& file, const QString& path,
                              const QString& archive, int notStored)
{
    int error = 0;
    const QString other = LookAlikeOwningFile(rs, base, kind, make, model, file, path, error);
    if (error)
        return NotWrittenFileText(notStored, archive, error);
    if (other.isEmpty())
        return {};
    return Txt(kSharedFileText) + "\n" + other + "\n" + BoxPathLine(path);
}

// ---------------------------------------------------------------- writing back what was loaded

LoadedCard NoteLoadedCard(dao::Recordset& rs, const QString& target)
{
    return {currentCard(rs), files::NoteLoadedFile(target)};
}

QString LoadedCardVehicle(const LoadedCard& loaded)
{
    return vehicleOf(loaded.card);
}

LoadedCardCheck CheckLoadedCard(const QString& archive, const QString& table, const LoadedCard& loaded)
{
    LoadedCardCheck check;
    auto notRead = [&check](int error, const QString& file) {
        check.error = error ? error : files::kFileErrorOther;
        check.failedFile = file;
        return check;
    };
    if (loaded.card.empty() || loaded.file.path.isEmpty())
        return notRead(files::kFileErrorOther, loaded.file.path); // no card's file was loaded
    dao::Database db;
    if (const dao::Error e = db.OpenDatabase(archive); e != dao::Error::None)
        return notRead(ArchiveWriteError(e, db.SystemError()), archive);
    // A waiting file put in place now is a change like any other: the
    // comparison below finds it.
    if (const CardFileResult pending = SettlePendingChange(db, table, loaded.file.path); !pending.stored())
        return notRead(pending.error, pending.failedFile);
    dao::Recordset rs;
    if (rs.Open(db, table) != dao::Error::None)
        return notRead(files::kFileErrorOther, archive);
    switch (SeekHeldCard(rs, loaded.card)) {
    case CardOutcome::Unknown:
        return notRead(files::kFileErrorOther, archive);
    case CardOutcome::NotStored:
        check.cardChanged = true;
        return check;
    case CardOutcome::Stored:
        break;
    }
    const files::LoadedFile now = files::NoteLoadedFile(loaded.file.path);
    if (now.error)
        return notRead(now.error, now.path);
    check.same = loaded.file.SameAs(now);
    return check;
}

namespace {

bool sameCard(const CardValues& a, const CardValues& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const QVariant& x = a[i].second;
        const QVariant& y = b[i].second;
        if (qstrcmp(a[i].first, b[i].first) != 0 || x.isValid() != y.isValid()
            || (x.isValid() && x.toString() != y.toString()))
            return false;
    }
    return true;
}

} // namespace

LoadedCard NoteLoadedArchiveFile(const QString& archive, const QString& table, const QString& path, int* error,
                                 QString* failedFile)
{
    auto notRead = [error, failedFile](int e, const QString& file) {
        if (error)
            *error = e ? e : files::kFileErrorOther;
        if (failedFile)
            *failedFile = file;
    };
    if (error)
        *error = 0;
    LoadedCard loaded;
    const QString folder = QDir::cleanPath(QFileInfo(archive).absolutePath());
    const QString place = journalPlace(folder, path);
    const int kind = kindOfTable(table);
    const QString extension = QString::fromLatin1(KindNames(kind).extension);
    const QStringList parts = place.split('/');
    // Only where a card's own file lies (<kind's folder>/<make>/<model>/
    // <FILE><extension>), and only while there is an archive, may the file
    // be a card's.
    if (parts.size() == 4 && parts[3].endsWith(extension) && files::EntryAt(archive) != files::Entry::None) {
        dao::Database db;
        dao::Recordset rs;
        if (const dao::Error e = db.OpenDatabase(archive); e != dao::Error::None) {
            notRead(ArchiveWriteError(e, db.SystemError()), archive);
        } else if (const CardFileResult pending = SettlePendingChange(db, table, path); !pending.stored()) {
            notRead(pending.error, pending.failedFile);
        } else if (rs.Open(db, table) != dao::Error::None) {
            notRead(files::kFileErrorOther, archive);
        } else if (SeekVehicle(rs, parts[1], parts[2], parts[3].chopped(extension.size()))) {
            // The card spelled as the file is, where there is one: a card of
            // another spelling names another file.
            const CardValues card = currentCard(rs);
            if (samePlace(place, ownPlace(folder, kind, card)))
                loaded.card = card;
        } else if (rs.LastError() != dao::Error::None) {
            notRead(files::kFileErrorOther, archive);
        }
    }
    loaded.file = files::NoteLoadedFile(path);
    return loaded;
}

LoadedCardCheck CheckLoadedArchiveFile(const QString& archive, const QString& table, const LoadedCard& loaded)
{
    LoadedCardCheck check;
    if (loaded.file.path.isEmpty()) {
        check.error = files::kFileErrorOther; // no file was loaded
        return check;
    }
    int error = 0;
    QString failedFile;
    const LoadedCard now = NoteLoadedArchiveFile(archive, table, loaded.file.path, &error, &failedFile);
    if (error == 0 && now.file.error) {
        error = now.file.error;
        failedFile = now.file.path;
    }
    if (error) {
        check.error = error;
        check.failedFile = failedFile;
        return check;
    }
    check.cardChanged = !sameCard(now.card, loaded.card);
    check.same = loaded.file.SameAs(now.file) && !check.cardChanged;
    return check;
}
