#include "archive/CardFiles.h"

#include "archive/ArchiveRows.h"
#include "core/Archives.h"
#include "core/Paths.h"
#include "core/Startup.h"
#include "platform/Dao.h"
#include "platform/Files.h"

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

int CardWithFile::WriteFile(const QString& target, const QByteArray& bytes)
{
    target_ = target;
    return file_.WriteForCard(target, bytes);
}

int CardWithFile::CopyFile(const QString& source, const QString& target)
{
    target_ = target;
    return file_.CopyForCard(source, target);
}

CardFileResult CardWithFile::Store(const CardValues& card, bool edit)
{
    const QString archive = db_.Path();
    const QString folder = archiveFolder(db_);
    const bool withFile = file_.Written();
    const QString place = withFile ? journalPlace(folder, target_) : QString();
    if (withFile && place.isEmpty())
        return failed(CardFileOutcome::NotStored, files::kPathAccess, target_);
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
    if (const int error = file_.Commit(true))
        return putBack(card, edit ? &before : nullptr, place, freshText, error);
    // The change is whole: its row goes. A row left (a failed write) finds
    // its file in place at the next start, which only drops it then.
    if (db_.BeginTrans() == dao::Error::None) {
        if (dropJournalRow(db_, place, freshText) == dao::Error::None)
            db_.CommitTrans();
        else
            db_.Rollback();
    }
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

// ---------------------------------------------------------------- at start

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

// Whether a file of that name stands in its folder.
bool fileStands(const QString& path)
{
    return QFileInfo(path).isFile();
}

// Settle each row of the journal of the archive open in `db`, its files
// under `folder`. Files still waiting are added to `kept`.
void settleJournal(dao::Database& db, const QString& table, const QString& folder, WaitingFilesKept& kept)
{
    dao::Recordset j;
    dao::Recordset rs;
    if (j.Open(db, CardFileTable) != dao::Error::None || rs.Open(db, table) != dao::Error::None) {
        kept.folders << folder;
        return;
    }
    struct Change {
        QString place, fresh, old;
        bool added;
    };
    std::vector<Change> changes;
    bool readable = j.MoveFirst() == dao::Error::None;
    for (; readable && !j.Eof(); readable = j.MoveNext() == dao::Error::None)
        changes.push_back({j.Text("DOVE"), j.Text("NUOVA"), j.Text("VECCHIA"), !j.Value("VECCHIA").isValid()});
    if (!readable) {
        kept.folders << folder;
        return;
    }
    for (const Change& c : changes) {
        const QString target = journalTarget(folder, c.place);
        CardValues fresh, old;
        const bool known = !target.isEmpty() && decodeCard(c.fresh, fresh) && (c.added || decodeCard(c.old, old));
        if (!known) {
            // No row the program wrote: dropped, nothing followed.
            if (db.BeginTrans() == dao::Error::None && dropJournalRow(db, c.place, c.fresh) == dao::Error::None)
                db.CommitTrans();
            else
                db.Rollback();
            continue;
        }
        const QString waiting = files::WholePendingName(target);
        if (fileStands(waiting)) {
            // The card is stored: its file takes its place.
            if (files::RenameFile(waiting, target, true) != 0) {
                kept.files << waiting;
                continue;
            }
        } else if (!fileStands(target)) {
            // Neither the new file nor one in place: the card goes back to
            // what it was, beside the file it had.
            if (!undoChange(db, rs, c.place, fresh, c.fresh, c.added ? nullptr : &old))
                db.Rollback();
            continue;
        }
        // The file stands in place: the change is whole.
        if (db.BeginTrans() == dao::Error::None && dropJournalRow(db, c.place, c.fresh) == dao::Error::None)
            db.CommitTrans();
        else
            db.Rollback();
    }
}

void settleKind(const QString& folder, int kind, WaitingFilesKept& kept)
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
        kept.folders << files + "/" + k.folder;
        return;
    }
    if (db.HasTable(CardFileTable))
        settleJournal(db, k.table, files, kept);
}

} // namespace

WaitingFilesKept SettleCardFiles(const QString& folder)
{
    WaitingFilesKept kept;
    const QString list = folder + "/" + TemporaryListName;
    for (int kind : {1, 2}) {
        settleKind(folder, kind, kept);
        const QString working = folder + "/" + KindNames(kind).backupDb;
        if (files::IsListedFile(list, working))
            dao::RemoveDatabaseFile(working);
    }
    return kept;
}
