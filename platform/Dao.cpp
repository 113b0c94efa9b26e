#include "platform/Dao.h"

#include "platform/Files.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrl>

#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <limits>
#include <optional>
#include <system_error>

namespace dao {

// ---------------------------------------------------------------- internals

namespace {

// Close a connection whose statements are all finalized. A statement still
// open would keep the connection, its file descriptor and its lock alive
// behind the caller's back (sqlite3_close refuses then): that is a fault of
// this layer, and the connection is still released as soon as that statement
// goes.
void closeHandle(sqlite3* db)
{
    if (!db)
        return;
    const int rc = sqlite3_close(db);
    if (rc != SQLITE_OK) {
        qWarning("dao: database closed with statements still open (%d)", rc);
        sqlite3_close_v2(db);
    }
}

// ---------------------------------------------------------------- file calls

// The engine's file calls go through a thin layer over the system's own, so
// that a full disk met at any of them is told as one (the system's layer
// says so only for a write) and so that the file layer's test seam
// (files::SetFaultInjector) reaches the calls that change a database or its
// journal: tests stop the program or fail the call there, as a power cut or
// a failing disk would.
struct SeamFile {
    sqlite3_file base;
    sqlite3_file* real; // the system layer's file, right after this one
    const char* name;   // the engine keeps it until the file is closed
};

sqlite3_vfs* systemVfs = nullptr;
// The last file call that failed: the engine's code it answered and its
// system error.
struct FailedCall {
    int code = SQLITE_OK;
    int error = 0;
};
FailedCall lastFailedCall;

bool fullDisk(int err)
{
    return err == ENOSPC || err == EDQUOT;
}

// The fault the test seam sets for `step`, as the engine's code `ioerr`
// (or a full disk); SQLITE_OK when none.
int seamFault(const char* step, const char* name, int ioerr)
{
    if (!name)
        return SQLITE_OK;
    const int e = files::InjectedFault(step, QString::fromUtf8(name));
    if (!e)
        return SQLITE_OK;
    lastFailedCall = {fullDisk(e) ? SQLITE_FULL : ioerr, e};
    return lastFailedCall.code;
}

// A call of the system layer that failed: its system error kept, a full
// disk told as one.
int afterSystemCall(int rc)
{
    if (rc == SQLITE_OK)
        return rc;
    const int e = errno;
    if ((rc & 0xff) == SQLITE_IOERR && fullDisk(e))
        rc = SQLITE_FULL;
    lastFailedCall = {rc, e};
    return rc;
}

sqlite3_file* realOf(sqlite3_file* f)
{
    return reinterpret_cast<SeamFile*>(f)->real;
}

const char* nameOf(sqlite3_file* f)
{
    return reinterpret_cast<SeamFile*>(f)->name;
}

int seamClose(sqlite3_file* f)
{
    sqlite3_file* r = realOf(f);
    return r->pMethods ? r->pMethods->xClose(r) : SQLITE_OK;
}
int seamRead(sqlite3_file* f, void* buf, int n, sqlite3_int64 at)
{
    sqlite3_file* r = realOf(f);
    return r->pMethods->xRead(r, buf, n, at);
}
int seamWrite(sqlite3_file* f, const void* buf, int n, sqlite3_int64 at)
{
    if (const int rc = seamFault("db-write", nameOf(f), SQLITE_IOERR_WRITE))
        return rc;
    sqlite3_file* r = realOf(f);
    return afterSystemCall(r->pMethods->xWrite(r, buf, n, at));
}
int seamTruncate(sqlite3_file* f, sqlite3_int64 size)
{
    if (const int rc = seamFault("db-truncate", nameOf(f), SQLITE_IOERR_TRUNCATE))
        return rc;
    sqlite3_file* r = realOf(f);
    return afterSystemCall(r->pMethods->xTruncate(r, size));
}
int seamSync(sqlite3_file* f, int flags)
{
    if (const int rc = seamFault("db-sync", nameOf(f), SQLITE_IOERR_FSYNC))
        return rc;
    sqlite3_file* r = realOf(f);
    return afterSystemCall(r->pMethods->xSync(r, flags));
}
int seamFileSize(sqlite3_file* f, sqlite3_int64* size)
{
    sqlite3_file* r = realOf(f);
    return r->pMethods->xFileSize(r, size);
}
int seamLock(sqlite3_file* f, int level)
{
    sqlite3_file* r = realOf(f);
    return r->pMethods->xLock(r, level);
}
int seamUnlock(sqlite3_file* f, int level)
{
    sqlite3_file* r = realOf(f);
    return r->pMethods->xUnlock(r, level);
}
int seamCheckReservedLock(sqlite3_file* f, int* out)
{
    sqlite3_file* r = realOf(f);
    return r->pMethods->xCheckReservedLock(r, out);
}
int seamFileControl(sqlite3_file* f, int op, void* arg)
{
    sqlite3_file* r = realOf(f);
    return r->pMethods->xFileControl(r, op, arg);
}
int seamSectorSize(sqlite3_file* f)
{
    sqlite3_file* r = realOf(f);
    return r->pMethods->xSectorSize(r);
}
int seamDeviceCharacteristics(sqlite3_file* f)
{
    sqlite3_file* r = realOf(f);
    return r->pMethods->xDeviceCharacteristics(r);
}
int seamShmMap(sqlite3_file* f, int page, int size, int extend, void volatile** out)
{
    sqlite3_file* r = realOf(f);
    return r->pMethods->iVersion >= 2 ? r->pMethods->xShmMap(r, page, size, extend, out) : SQLITE_IOERR;
}
int seamShmLock(sqlite3_file* f, int offset, int n, int flags)
{
    sqlite3_file* r = realOf(f);
    return r->pMethods->iVersion >= 2 ? r->pMethods->xShmLock(r, offset, n, flags) : SQLITE_IOERR;
}
void seamShmBarrier(sqlite3_file* f)
{
    sqlite3_file* r = realOf(f);
    if (r->pMethods->iVersion >= 2)
        r->pMethods->xShmBarrier(r);
}
int seamShmUnmap(sqlite3_file* f, int deleteFlag)
{
    sqlite3_file* r = realOf(f);
    return r->pMethods->iVersion >= 2 ? r->pMethods->xShmUnmap(r, deleteFlag) : SQLITE_OK;
}
int seamFetch(sqlite3_file* f, sqlite3_int64 at, int n, void** out)
{
    sqlite3_file* r = realOf(f);
    if (r->pMethods->iVersion >= 3)
        return r->pMethods->xFetch(r, at, n, out);
    *out = nullptr;
    return SQLITE_OK;
}
int seamUnfetch(sqlite3_file* f, sqlite3_int64 at, void* p)
{
    sqlite3_file* r = realOf(f);
    return r->pMethods->iVersion >= 3 ? r->pMethods->xUnfetch(r, at, p) : SQLITE_OK;
}

const sqlite3_io_methods seamMethods = {
    3,
    seamClose,
    seamRead,
    seamWrite,
    seamTruncate,
    seamSync,
    seamFileSize,
    seamLock,
    seamUnlock,
    seamCheckReservedLock,
    seamFileControl,
    seamSectorSize,
    seamDeviceCharacteristics,
    seamShmMap,
    seamShmLock,
    seamShmBarrier,
    seamShmUnmap,
    seamFetch,
    seamUnfetch,
};

constexpr int kSeamFileSize = int((sizeof(SeamFile) + 7) / 8 * 8);

int seamOpen(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags, int* outFlags)
{
    auto* file = reinterpret_cast<SeamFile*>(f);
    file->base.pMethods = nullptr;
    file->real = reinterpret_cast<sqlite3_file*>(reinterpret_cast<char*>(f) + kSeamFileSize);
    file->real->pMethods = nullptr;
    file->name = name;
    if (flags & SQLITE_OPEN_CREATE)
        if (const int rc = seamFault("db-open", name, SQLITE_CANTOPEN))
            return rc;
    const int rc = afterSystemCall(systemVfs->xOpen(systemVfs, name, file->real, flags, outFlags));
    if (rc == SQLITE_OK && file->real->pMethods)
        file->base.pMethods = &seamMethods;
    return rc;
}

int seamDelete(sqlite3_vfs*, const char* name, int syncDir)
{
    if (const int rc = seamFault("db-remove", name, SQLITE_IOERR_DELETE))
        return rc;
    return afterSystemCall(systemVfs->xDelete(systemVfs, name, syncDir));
}

int seamGetLastError(sqlite3_vfs*, int, char*)
{
    return lastFailedCall.error;
}

// Put in place once, before the first database is opened: every connection
// of the program goes through it.
void installFileCalls()
{
    static const bool installed = [] {
        systemVfs = sqlite3_vfs_find(nullptr);
        if (!systemVfs)
            return false;
        static sqlite3_vfs seam = *systemVfs;
        seam.szOsFile = kSeamFileSize + systemVfs->szOsFile;
        seam.zName = "tavo-files";
        // The other calls are the system layer's own, its data with them.
        seam.xOpen = seamOpen;
        seam.xDelete = seamDelete;
        seam.xGetLastError = seamGetLastError;
        return sqlite3_vfs_register(&seam, 1) == SQLITE_OK;
    }();
    (void)installed;
}

} // namespace

struct Connection {
    sqlite3* db = nullptr;
    QString path;
    uint64_t epoch = 0; // grows with every write: open walks start again
    std::vector<std::weak_ptr<RecordsetState>> recordsets;

    ~Connection() { close(); }
    void resetWalks();
    void close();
};

struct ColumnInfo {
    QString name;
    int size = 0; // 0: no limit
};

struct RecordsetState {
    std::shared_ptr<Connection> conn;
    QString table;
    std::vector<ColumnInfo> cols;
    QString indexName;
    std::vector<int> keyCols;

    sqlite3_stmt* walk = nullptr;
    uint64_t walkEpoch = 0;
    int walkOffset = 0; // leading columns before rowid (the seek's match flag)

    bool hasCurrent = false, eof = true, bof = true, noMatch = false;
    int64_t rowid = 0;
    std::vector<QVariant> values;
    bool havePosition = false; // values/rowid still tell where the walk stands
    int64_t posRowid = 0;
    std::vector<QVariant> posValues;

    enum Mode { None, Adding, Editing } mode = None;
    std::vector<QVariant> buffer;
    std::vector<bool> changed;

    Error lastError = Error::None;
    QString lastMessage;
    int systemError = 0;

    ~RecordsetState() { finalizeWalk(); }
    void finalizeWalk()
    {
        if (walk)
            sqlite3_finalize(walk);
        walk = nullptr;
    }
    void clearRow()
    {
        hasCurrent = false;
        mode = None;
    }
};

// A recordset closed and opened again elsewhere is no longer this
// connection's business: only those still on it are touched.
void Connection::resetWalks()
{
    for (auto& w : recordsets)
        if (auto st = w.lock(); st && st->conn.get() == this)
            st->finalizeWalk();
}

void Connection::close()
{
    resetWalks();
    for (auto& w : recordsets)
        if (auto st = w.lock(); st && st->conn.get() == this)
            st->clearRow();
    recordsets.clear();
    closeHandle(db);
    db = nullptr;
}

namespace {

Error mapCode(int rc)
{
    switch (rc & 0xff) {
    case SQLITE_OK:
    case SQLITE_ROW:
    case SQLITE_DONE:
        return Error::None;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return Error::InUse;
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
        return Error::Damaged;
    case SQLITE_READONLY:
    case SQLITE_PERM:
        return Error::ReadOnly;
    case SQLITE_FULL:
        return Error::DiskFull;
    default:
        return Error::Failed;
    }
}

QString quoteId(const QString& name)
{
    QString n = name;
    n.replace('"', "\"\"");
    return '"' + n + '"';
}

QString errorText(sqlite3* db)
{
    return db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString();
}

// The system error behind the engine's code `rc`, when a file call failed
// (0 for a full disk, which the code tells itself, and for anything else).
int systemErrorOf(sqlite3* db, int rc)
{
    const int primary = rc & 0xff;
    if (primary != SQLITE_IOERR && primary != SQLITE_CANTOPEN)
        return 0;
    // The engine keeps a system error only at some of its failures: the
    // file calls' own record is the sure one, when the code is theirs.
    if (rc == lastFailedCall.code)
        return lastFailedCall.error;
    return db ? sqlite3_system_errno(db) : 0;
}

// One prepared statement, finalized when it goes out of scope.
class Stmt {
public:
    Stmt(sqlite3* db, const QString& sql)
    {
        rc_ = sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &st_, nullptr);
    }
    ~Stmt()
    {
        if (st_)
            sqlite3_finalize(st_);
    }
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;
    bool ok() const { return rc_ == SQLITE_OK && st_; }
    int rc() const { return rc_; }
    sqlite3_stmt* get() const { return st_; }
    sqlite3_stmt* release()
    {
        sqlite3_stmt* s = st_;
        st_ = nullptr;
        return s;
    }
    int step() { return rc_ = sqlite3_step(st_); }

private:
    sqlite3_stmt* st_ = nullptr;
    int rc_ = SQLITE_OK;
};

void bindValue(sqlite3_stmt* st, int pos, const QVariant& v)
{
    if (!v.isValid()) {
        sqlite3_bind_null(st, pos);
    } else if (v.typeId() == QMetaType::LongLong) {
        sqlite3_bind_int64(st, pos, v.toLongLong());
    } else {
        const QByteArray u = v.toString().toUtf8();
        sqlite3_bind_text(st, pos, u.constData(), static_cast<int>(u.size()), SQLITE_TRANSIENT);
    }
}

void bindAll(sqlite3_stmt* st, const QVariantList& binds)
{
    for (int i = 0; i < binds.size(); ++i)
        bindValue(st, i + 1, binds[i]);
}

QVariant columnValue(sqlite3_stmt* st, int col)
{
    if (sqlite3_column_type(st, col) == SQLITE_NULL)
        return QVariant();
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, col));
    const int bytes = sqlite3_column_bytes(st, col);
    return QVariant(QString::fromUtf8(text ? text : "", bytes));
}

int execSql(sqlite3* db, const QString& sql)
{
    return sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr);
}

// The stored name of a table, found without regard to case.
std::optional<QString> findTable(sqlite3* db, const QString& name, int* rc = nullptr)
{
    Stmt st(db, "SELECT name FROM sqlite_master WHERE type = 'table' AND name = ? COLLATE NOCASE");
    if (!st.ok()) {
        if (rc)
            *rc = st.rc();
        return std::nullopt;
    }
    bindValue(st.get(), 1, name);
    const int r = st.step();
    if (rc)
        *rc = r;
    if (r == SQLITE_ROW)
        return columnValue(st.get(), 0).toString();
    return std::nullopt;
}

// Declared length of a text column: TEXT(n), VARCHAR(n), CHAR(n).
int declaredSize(const QString& declType)
{
    static const QRegularExpression re(R"(^\s*(?:N?VAR)?(?:CHAR|TEXT)\s*\(\s*(\d+)\s*\))",
                                       QRegularExpression::CaseInsensitiveOption);
    const auto m = re.match(declType);
    return m.hasMatch() ? m.captured(1).toInt() : 0;
}

bool readColumns(sqlite3* db, const QString& table, std::vector<ColumnInfo>& cols, int* rc)
{
    cols.clear();
    Stmt st(db, "SELECT name, type FROM pragma_table_info(?) ORDER BY cid");
    if (!st.ok()) {
        *rc = st.rc();
        return false;
    }
    bindValue(st.get(), 1, table);
    while (st.step() == SQLITE_ROW)
        cols.push_back({columnValue(st.get(), 0).toString(), declaredSize(columnValue(st.get(), 1).toString())});
    *rc = st.rc();
    return st.rc() == SQLITE_DONE;
}

QString fieldSql(const FieldDef& f)
{
    if (f.Type == FieldType::Memo)
        return quoteId(f.Name) + " LONGTEXT COLLATE NOCASE";
    return quoteId(f.Name) + QString(" TEXT(%1) COLLATE NOCASE").arg(f.Size);
}

} // namespace

QString ErrorName(Error e)
{
    switch (e) {
    case Error::None: return "no error";
    case Error::DatabaseExists: return "database already exists";
    case Error::TableExists: return "table already exists";
    case Error::ColumnExists: return "field already exists";
    case Error::Damaged: return "database damaged or not recognised";
    case Error::NoDatabase: return "no database at the path";
    case Error::NoTable: return "no such table";
    case Error::NoColumn: return "no such field";
    case Error::NoIndex: return "no such index";
    case Error::InUse: return "database in use";
    case Error::ReadOnly: return "database can only be read";
    case Error::TooLong: return "text longer than its field";
    case Error::NoCurrentRecord: return "no current record";
    case Error::NotOpen: return "nothing open";
    case Error::InvalidOperation: return "invalid operation";
    case Error::DiskFull: return "disk full";
    case Error::Failed: return "database operation failed";
    }
    return "?";
}

// ---------------------------------------------------------------- Database

Database::Database() = default;

Database::~Database()
{
    Close();
}

Database::Database(Database&& o) noexcept
    : conn_(std::move(o.conn_)), lastError_(o.lastError_), lastMessage_(std::move(o.lastMessage_)),
      systemError_(o.systemError_)
{
}

Database& Database::operator=(Database&& o) noexcept
{
    if (this != &o) {
        Close();
        conn_ = std::move(o.conn_);
        lastError_ = o.lastError_;
        lastMessage_ = std::move(o.lastMessage_);
        systemError_ = o.systemError_;
    }
    return *this;
}

Error Database::fail(Error e, const QString& message)
{
    lastError_ = e;
    systemError_ = 0;
    lastMessage_ = message;
    return e;
}

bool Database::IsOpen() const
{
    return conn_ && conn_->db;
}

QString Database::Path() const
{
    return conn_ ? conn_->path : QString();
}

void Database::Close()
{
    if (conn_)
        conn_->close();
    conn_.reset();
}

Error Database::CreateDatabase(const QString& path)
{
    return openFile(path, true);
}

Error Database::OpenDatabase(const QString& path)
{
    return openFile(path, false);
}

Error Database::openFile(const QString& path, bool create)
{
    Close();
    lastError_ = Error::None;
    lastMessage_.clear();
    const QFileInfo info(path);
    if (create) {
        if (info.exists() || info.isSymLink())
            return fail(Error::DatabaseExists, path);
    } else {
        if (!info.exists())
            return fail(Error::NoDatabase, path);
        if (!info.isFile())
            return fail(Error::Failed, "not a file: " + path);
        // Every database this layer makes has at least its header page; an
        // empty file is what an interrupted creation leaves behind.
        if (info.size() == 0)
            return fail(Error::Damaged, "empty file: " + path);
    }

    sqlite3* db = nullptr;
    const int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0);
    installFileCalls();
    int rc = sqlite3_open_v2(path.toUtf8().constData(), &db, flags, nullptr);
    auto abandon = [&](Error e) {
        const QString msg = errorText(db);
        if (db) {
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
            closeHandle(db);
        }
        if (create)
            QFile::remove(path);
        return fail(e, msg.isEmpty() ? path : msg);
    };
    if (rc != SQLITE_OK)
        return abandon(mapCode(rc));
    sqlite3_extended_result_codes(db, 1);
    if (sqlite3_db_readonly(db, "main") == 1)
        return abandon(Error::ReadOnly);

    // Held for this process alone from now until Close: the exclusive
    // transaction takes the file lock and the locking mode keeps it.
    execSql(db, "PRAGMA locking_mode = EXCLUSIVE");
    rc = execSql(db, "BEGIN EXCLUSIVE");
    if (rc != SQLITE_OK)
        return abandon(mapCode(rc));
    if (create) {
        // Writes the header, so that the new file is a database on disk.
        rc = execSql(db, "PRAGMA application_id = 1413567055");
        if (rc != SQLITE_OK)
            return abandon(mapCode(rc));
    }
    rc = execSql(db, "SELECT count(*) FROM sqlite_master");
    if (rc != SQLITE_OK)
        return abandon(mapCode(rc));
    // Opening an existing file writes nothing: a write transaction would
    // bring a stale page count in its header up to date, and a damaged file
    // must be set aside exactly as it was. The lock stays all the same.
    rc = execSql(db, create ? "COMMIT" : "ROLLBACK");
    if (rc != SQLITE_OK)
        return abandon(mapCode(rc));

    conn_ = std::make_shared<Connection>();
    conn_->db = db;
    conn_->path = path;
    return Error::None;
}

bool Database::HasTable(const QString& table) const
{
    return IsOpen() && findTable(conn_->db, table).has_value();
}

Error Database::CreateTable(const TableDef& def)
{
    if (!IsOpen())
        return fail(Error::NotOpen, {});
    int rc = SQLITE_OK;
    if (findTable(conn_->db, def.Name, &rc))
        return fail(Error::TableExists, def.Name);
    if (rc != SQLITE_DONE)
        return fail(mapCode(rc), errorText(conn_->db));

    QStringList fields;
    for (const FieldDef& f : def.Fields)
        fields << fieldSql(f);
    QStringList statements;
    statements << "CREATE TABLE " + quoteId(def.Name) + " (" + fields.join(", ") + ")";
    for (const IndexDef& ix : def.Indexes) {
        QStringList cols;
        for (const QString& c : ix.Fields)
            cols << quoteId(c);
        // Index names are per database in SQLite; the table name keeps
        // equally named indexes of two tables apart.
        statements << QString("CREATE %1INDEX %2 ON %3 (%4)")
                          .arg(ix.Unique ? "UNIQUE " : "", quoteId(def.Name + "." + ix.Name),
                               quoteId(def.Name), cols.join(", "));
    }
    conn_->resetWalks();
    ++conn_->epoch;
    rc = execSql(conn_->db, "BEGIN");
    for (const QString& sql : statements) {
        if (rc != SQLITE_OK)
            break;
        rc = execSql(conn_->db, sql);
    }
    if (rc == SQLITE_OK)
        rc = execSql(conn_->db, "COMMIT");
    if (rc != SQLITE_OK) {
        const QString msg = errorText(conn_->db);
        const int systemError = systemErrorOf(conn_->db, rc);
        execSql(conn_->db, "ROLLBACK");
        const Error e = fail(mapCode(rc), msg);
        systemError_ = systemError;
        return e;
    }
    return Error::None;
}

Error Database::AddField(const QString& table, const FieldDef& field)
{
    if (!IsOpen())
        return fail(Error::NotOpen, {});
    int rc = SQLITE_OK;
    const auto name = findTable(conn_->db, table, &rc);
    if (!name)
        return fail(rc == SQLITE_DONE ? Error::NoTable : mapCode(rc), table);
    std::vector<ColumnInfo> cols;
    if (!readColumns(conn_->db, *name, cols, &rc))
        return fail(mapCode(rc), errorText(conn_->db));
    for (const ColumnInfo& c : cols)
        if (c.name.compare(field.Name, Qt::CaseInsensitive) == 0)
            return fail(Error::ColumnExists, field.Name);
    conn_->resetWalks();
    ++conn_->epoch;
    // The engine adds the column by rewriting the table's entry in the
    // schema, found by the name the entry itself is filed under. A damaged
    // schema whose statement names the table otherwise is left as it was,
    // and the statement still succeeds: the column is looked for before the
    // change is kept, and the file is not touched when it is not there.
    sqlite3* db = conn_->db;
    const bool own = sqlite3_get_autocommit(db) != 0;
    if (own && (rc = execSql(db, "BEGIN")) != SQLITE_OK)
        return fail(mapCode(rc), errorText(db));
    auto undo = [&](Error e, const QString& message) {
        if (own)
            execSql(db, "ROLLBACK");
        return fail(e, message);
    };
    rc = execSql(db, "ALTER TABLE " + quoteId(*name) + " ADD COLUMN " + fieldSql(field));
    if (rc != SQLITE_OK)
        return undo(mapCode(rc), errorText(db));
    cols.clear();
    if (!readColumns(db, *name, cols, &rc))
        return undo(mapCode(rc), errorText(db));
    if (std::none_of(cols.begin(), cols.end(),
                     [&](const ColumnInfo& c) { return c.name.compare(field.Name, Qt::CaseInsensitive) == 0; }))
        return undo(Error::Damaged, "schema entry of " + *name + " not changed");
    if (own && (rc = execSql(db, "COMMIT")) != SQLITE_OK)
        return undo(mapCode(rc), errorText(db));
    return Error::None;
}

Error Database::BeginTrans()
{
    if (!IsOpen())
        return fail(Error::NotOpen, {});
    conn_->resetWalks();
    ++conn_->epoch;
    const int rc = execSql(conn_->db, "BEGIN");
    if (rc == SQLITE_OK)
        return Error::None;
    const Error e = fail(mapCode(rc), errorText(conn_->db));
    systemError_ = systemErrorOf(conn_->db, rc);
    return e;
}

Error Database::CommitTrans()
{
    if (!IsOpen())
        return fail(Error::NotOpen, {});
    conn_->resetWalks();
    ++conn_->epoch;
    const int rc = execSql(conn_->db, "COMMIT");
    if (rc == SQLITE_OK)
        return Error::None;
    const Error e = fail(mapCode(rc), errorText(conn_->db));
    systemError_ = systemErrorOf(conn_->db, rc);
    if (!sqlite3_get_autocommit(conn_->db))
        execSql(conn_->db, "ROLLBACK");
    return e;
}

void Database::Rollback()
{
    if (!IsOpen())
        return;
    conn_->resetWalks();
    ++conn_->epoch;
    if (!sqlite3_get_autocommit(conn_->db))
        execSql(conn_->db, "ROLLBACK");
}

Error Database::ReadAgain()
{
    if (!IsOpen())
        return fail(Error::NotOpen, {});
    const std::shared_ptr<Connection> conn = conn_;
    conn->resetWalks();
    ++conn->epoch;
    closeHandle(conn->db);
    conn->db = nullptr;
    Database fresh;
    if (const Error e = fresh.OpenDatabase(conn->path); e != Error::None) {
        lastError_ = e;
        lastMessage_ = fresh.LastMessage();
        systemError_ = fresh.SystemError();
        return e;
    }
    // The new connection's file handle and lock pass to this handle's
    // connection, which its recordsets share.
    conn->db = fresh.conn_->db;
    fresh.conn_->db = nullptr;
    lastError_ = Error::None;
    lastMessage_.clear();
    systemError_ = 0;
    return Error::None;
}

Error Database::CheckIntegrity()
{
    if (!IsOpen())
        return fail(Error::NotOpen, {});
    conn_->resetWalks();
    Stmt st(conn_->db, "PRAGMA integrity_check");
    if (!st.ok())
        return fail(Error::Damaged, errorText(conn_->db));
    const int rc = st.step();
    if (rc == SQLITE_ROW && columnValue(st.get(), 0).toString() == "ok")
        return Error::None;
    return fail(Error::Damaged, rc == SQLITE_ROW ? columnValue(st.get(), 0).toString() : errorText(conn_->db));
}

// ---------------------------------------------------------------- Recordset

namespace {

bool isNull(const QVariant& v)
{
    return !v.isValid();
}

// SQL text and its bound values, built side by side so that the values
// follow the placeholders in order.
struct Sql {
    QString text;
    QVariantList binds;
    Sql& add(const QString& t)
    {
        text += t;
        return *this;
    }
    Sql& bind(const QVariant& v)
    {
        text += '?';
        binds << v;
        return *this;
    }
};

} // namespace

Recordset::Recordset() : st_(std::make_shared<RecordsetState>()) {}

Recordset::~Recordset()
{
    Close();
}

Recordset::Recordset(Recordset&& o) noexcept : st_(std::move(o.st_))
{
    o.st_ = std::make_shared<RecordsetState>();
}

Recordset& Recordset::operator=(Recordset&& o) noexcept
{
    if (this != &o) {
        Close();
        st_ = std::move(o.st_);
        o.st_ = std::make_shared<RecordsetState>();
    }
    return *this;
}

bool Recordset::IsOpen() const
{
    return st_->conn && st_->conn->db;
}

Error Recordset::LastError() const
{
    return st_->lastError;
}

QString Recordset::LastMessage() const
{
    return st_->lastMessage;
}

int Recordset::SystemError() const
{
    return st_->systemError;
}

void Recordset::Close()
{
    if (!st_)
        return;
    st_->finalizeWalk();
    st_->conn.reset();
    st_->clearRow();
    st_->eof = st_->bof = true;
    st_->havePosition = false;
    st_->noMatch = false;
}

namespace {

Error setError(RecordsetState& st, Error e, const QString& msg = {})
{
    st.lastError = e;
    st.lastMessage = msg;
    st.systemError = 0;
    return e;
}

Error dbError(RecordsetState& st, int rc)
{
    sqlite3* db = st.conn && st.conn->db ? st.conn->db : nullptr;
    const Error e = setError(st, mapCode(rc), errorText(db));
    st.systemError = systemErrorOf(db, rc);
    return e;
}

QString selectList(const RecordsetState& st)
{
    QStringList cols{"rowid"};
    for (const ColumnInfo& c : st.cols)
        cols << quoteId(c.name);
    return cols.join(", ");
}

QString orderBy(const RecordsetState& st)
{
    QStringList parts;
    for (int k : st.keyCols)
        parts << quoteId(st.cols[k].name);
    parts << "rowid";
    return parts.join(", ");
}

void loadRow(RecordsetState& st, sqlite3_stmt* s, int offset)
{
    st.rowid = sqlite3_column_int64(s, offset);
    st.values.assign(st.cols.size(), QVariant());
    for (size_t i = 0; i < st.cols.size(); ++i)
        st.values[i] = columnValue(s, offset + 1 + static_cast<int>(i));
    st.hasCurrent = true;
    st.eof = st.bof = false;
    st.havePosition = true;
    st.posRowid = st.rowid;
    st.posValues = st.values;
}

// Rows strictly after the remembered position, in the current order.
// Null sorts before every value; equal keys go by rowid.
void afterClause(Sql& q, const RecordsetState& st, size_t level)
{
    if (level == st.keyCols.size()) {
        q.add("rowid > ").bind(QVariant::fromValue<qlonglong>(st.posRowid));
        return;
    }
    const QString c = quoteId(st.cols[st.keyCols[level]].name);
    const QVariant& v = st.posValues[st.keyCols[level]];
    q.add("(");
    if (isNull(v)) {
        q.add(c + " IS NOT NULL OR (" + c + " IS NULL AND ");
    } else {
        q.add(c + " > ").bind(v).add(" OR (" + c + " = ").bind(v).add(" AND ");
    }
    afterClause(q, st, level + 1);
    q.add("))");
}

// Rows whose leading key fields are at or after `keys`.
void atOrAfterClause(Sql& q, const RecordsetState& st, const QVariantList& keys, int level)
{
    const QString c = quoteId(st.cols[st.keyCols[level]].name);
    const QVariant& v = keys[level];
    const bool last = level == keys.size() - 1;
    if (last) {
        if (isNull(v))
            q.add("1");
        else
            q.add(c + " >= ").bind(v);
        return;
    }
    q.add("(");
    if (isNull(v))
        q.add(c + " IS NOT NULL OR (" + c + " IS NULL AND ");
    else
        q.add(c + " > ").bind(v).add(" OR (" + c + " = ").bind(v).add(" AND ");
    atOrAfterClause(q, st, keys, level + 1);
    q.add("))");
}

Error startWalk(RecordsetState& st, const Sql& q, int offset)
{
    st.finalizeWalk();
    Stmt s(st.conn->db, q.text);
    if (!s.ok())
        return dbError(st, s.rc());
    bindAll(s.get(), q.binds);
    st.walk = s.release();
    st.walkEpoch = st.conn->epoch;
    st.walkOffset = offset;
    return Error::None;
}

Error stepWalk(RecordsetState& st)
{
    const int rc = sqlite3_step(st.walk);
    if (rc == SQLITE_ROW) {
        loadRow(st, st.walk, st.walkOffset);
        return setError(st, Error::None);
    }
    st.hasCurrent = false;
    if (rc == SQLITE_DONE) {
        st.eof = true;
        st.havePosition = false;
        st.finalizeWalk();
        return setError(st, Error::None);
    }
    const Error e = dbError(st, rc);
    st.finalizeWalk();
    return e;
}

int findColumn(const RecordsetState& st, const QString& field)
{
    for (size_t i = 0; i < st.cols.size(); ++i)
        if (st.cols[i].name.compare(field, Qt::CaseInsensitive) == 0)
            return static_cast<int>(i);
    return -1;
}

} // namespace

Error Recordset::Open(Database& db, const QString& table)
{
    Close();
    RecordsetState& st = *st_;
    st.cols.clear();
    st.keyCols.clear();
    st.indexName.clear();
    if (!db.IsOpen())
        return setError(st, Error::NotOpen);
    int rc = SQLITE_OK;
    const auto name = findTable(db.conn_->db, table, &rc);
    if (!name)
        return setError(st, rc == SQLITE_DONE ? Error::NoTable : mapCode(rc), table);
    if (!readColumns(db.conn_->db, *name, st.cols, &rc))
        return setError(st, mapCode(rc), errorText(db.conn_->db));
    st.table = *name;
    st.conn = db.conn_;
    auto& list = st.conn->recordsets;
    std::erase_if(list, [](const std::weak_ptr<RecordsetState>& w) { return w.expired(); });
    list.push_back(st_);
    const Error e = MoveFirst();
    if (e != Error::None)
        Close();
    return setError(st, e, st.lastMessage);
}

Error Recordset::SetIndex(const QString& indexName)
{
    RecordsetState& st = *st_;
    if (!IsOpen())
        return setError(st, Error::NotOpen);
    if (indexName.isEmpty()) {
        st.keyCols.clear();
        st.indexName.clear();
        return MoveFirst();
    }
    Stmt find(st.conn->db, "SELECT name FROM sqlite_master WHERE type = 'index' AND tbl_name = ? COLLATE NOCASE "
                           "AND (name = ? COLLATE NOCASE OR name = ? COLLATE NOCASE)");
    if (!find.ok())
        return dbError(st, find.rc());
    bindAll(find.get(), {st.table, st.table + "." + indexName, indexName});
    if (find.step() != SQLITE_ROW)
        return setError(st, find.rc() == SQLITE_DONE ? Error::NoIndex : mapCode(find.rc()), indexName);
    const QString stored = columnValue(find.get(), 0).toString();

    Stmt info(st.conn->db, "SELECT name FROM pragma_index_info(?) ORDER BY seqno");
    if (!info.ok())
        return dbError(st, info.rc());
    bindValue(info.get(), 1, stored);
    std::vector<int> keys;
    while (info.step() == SQLITE_ROW) {
        const int col = findColumn(st, columnValue(info.get(), 0).toString());
        if (col < 0)
            return setError(st, Error::NoIndex, indexName); // an index on an expression
        keys.push_back(col);
    }
    if (info.rc() != SQLITE_DONE)
        return dbError(st, info.rc());
    st.keyCols = keys;
    st.indexName = indexName;
    return MoveFirst();
}

QString Recordset::Index() const
{
    return st_->indexName;
}

Error Recordset::MoveFirst()
{
    RecordsetState& st = *st_;
    if (!IsOpen())
        return setError(st, Error::NotOpen);
    st.mode = RecordsetState::None;
    st.noMatch = false;
    Sql q;
    q.add("SELECT " + selectList(st) + " FROM " + quoteId(st.table) + " ORDER BY " + orderBy(st));
    if (const Error e = startWalk(st, q, 0); e != Error::None)
        return e;
    const Error e = stepWalk(st);
    if (e == Error::None && st.eof)
        st.bof = true; // empty table
    return e;
}

Error Recordset::MoveNext()
{
    RecordsetState& st = *st_;
    if (!IsOpen())
        return setError(st, Error::NotOpen);
    if (st.eof || !st.havePosition)
        return setError(st, Error::NoCurrentRecord);
    st.mode = RecordsetState::None;
    if (!st.walk || st.walkEpoch != st.conn->epoch) {
        Sql q;
        q.add("SELECT " + selectList(st) + " FROM " + quoteId(st.table) + " WHERE ");
        if (!st.keyCols.empty() && !isNull(st.posValues[st.keyCols[0]]))
            q.add(quoteId(st.cols[st.keyCols[0]].name) + " >= ").bind(st.posValues[st.keyCols[0]]).add(" AND ");
        afterClause(q, st, 0);
        q.add(" ORDER BY " + orderBy(st));
        if (const Error e = startWalk(st, q, 0); e != Error::None)
            return e;
    }
    return stepWalk(st);
}

Error Recordset::Seek(SeekOp op, const QVariantList& keys)
{
    RecordsetState& st = *st_;
    if (!IsOpen())
        return setError(st, Error::NotOpen);
    if (st.keyCols.empty() || keys.isEmpty() || keys.size() > static_cast<int>(st.keyCols.size()))
        return setError(st, Error::InvalidOperation, "seek without an index or with wrong keys");
    st.mode = RecordsetState::None;
    QVariantList k;
    for (const QVariant& v : keys)
        k << (isNull(v) ? QVariant() : QVariant(v.toString()));

    Sql q;
    q.add("SELECT ");
    if (op == SeekOp::Equal) {
        q.add("(");
        for (int i = 0; i < k.size(); ++i) {
            const QString c = quoteId(st.cols[st.keyCols[i]].name);
            if (i)
                q.add(" AND ");
            if (isNull(k[i]))
                q.add(c + " IS NULL");
            else
                q.add(c + " = ").bind(k[i]);
        }
        q.add(") IS 1, ");
    } else {
        q.add("1, ");
    }
    q.add(selectList(st) + " FROM " + quoteId(st.table) + " WHERE ");
    if (!isNull(k[0]))
        q.add(quoteId(st.cols[st.keyCols[0]].name) + " >= ").bind(k[0]).add(" AND ");
    atOrAfterClause(q, st, k, 0);
    q.add(" ORDER BY " + orderBy(st));
    if (const Error e = startWalk(st, q, 1); e != Error::None)
        return e;
    const Error e = stepWalk(st);
    if (e != Error::None)
        return e;
    const bool match = st.hasCurrent && (op == SeekOp::GreaterOrEqual || sqlite3_column_int(st.walk, 0) == 1);
    if (!match) {
        st.finalizeWalk();
        st.hasCurrent = false;
        st.havePosition = false;
        st.eof = true;
    }
    st.noMatch = !match;
    return Error::None;
}

bool Recordset::NoMatch() const
{
    return st_->noMatch;
}

bool Recordset::Eof() const
{
    return st_->eof;
}

bool Recordset::Bof() const
{
    return st_->bof;
}

bool Recordset::HasField(const QString& field) const
{
    return findColumn(*st_, field) >= 0;
}

QStringList Recordset::FieldNames() const
{
    QStringList names;
    for (const ColumnInfo& c : st_->cols)
        names << c.name;
    return names;
}

int Recordset::FieldSize(const QString& field) const
{
    const int i = findColumn(*st_, field);
    return i < 0 ? 0 : st_->cols[i].size;
}

QVariant Recordset::Value(const QString& field)
{
    RecordsetState& st = *st_;
    const int i = findColumn(st, field);
    if (i < 0) {
        setError(st, Error::NoColumn, field);
        return {};
    }
    if (st.mode != RecordsetState::None)
        return st.buffer[i];
    if (!st.hasCurrent) {
        setError(st, Error::NoCurrentRecord);
        return {};
    }
    return st.values[i];
}

QString Recordset::Text(const QString& field)
{
    const QVariant v = Value(field);
    return v.isValid() ? v.toString() : QString();
}

int64_t Recordset::RowId() const
{
    return st_->hasCurrent ? st_->rowid : 0;
}

bool Recordset::Editing() const
{
    return st_->mode != RecordsetState::None;
}

Error Recordset::AddNew()
{
    RecordsetState& st = *st_;
    if (!IsOpen())
        return setError(st, Error::NotOpen);
    st.buffer.assign(st.cols.size(), QVariant());
    st.changed.assign(st.cols.size(), false);
    st.mode = RecordsetState::Adding;
    return setError(st, Error::None);
}

Error Recordset::Edit()
{
    RecordsetState& st = *st_;
    if (!IsOpen())
        return setError(st, Error::NotOpen);
    if (!st.hasCurrent)
        return setError(st, Error::NoCurrentRecord);
    st.buffer = st.values;
    st.changed.assign(st.cols.size(), false);
    st.mode = RecordsetState::Editing;
    return setError(st, Error::None);
}

Error Recordset::SetValue(const QString& field, const QVariant& value)
{
    RecordsetState& st = *st_;
    if (!IsOpen())
        return setError(st, Error::NotOpen);
    if (st.mode == RecordsetState::None)
        return setError(st, Error::InvalidOperation, "SetValue without AddNew or Edit");
    const int i = findColumn(st, field);
    if (i < 0)
        return setError(st, Error::NoColumn, field);
    const QVariant v = isNull(value) ? QVariant() : QVariant(value.toString());
    if (st.cols[i].size > 0 && v.isValid() && v.toString().size() > st.cols[i].size)
        return setError(st, Error::TooLong,
                        QString("%1 holds at most %2 characters").arg(st.cols[i].name).arg(st.cols[i].size));
    st.buffer[i] = v;
    st.changed[i] = true;
    return setError(st, Error::None);
}

void Recordset::CancelUpdate()
{
    st_->mode = RecordsetState::None;
}

Error Recordset::Update()
{
    RecordsetState& st = *st_;
    if (!IsOpen())
        return setError(st, Error::NotOpen);
    if (st.mode == RecordsetState::None)
        return setError(st, Error::InvalidOperation, "Update without AddNew or Edit");
    Sql q;
    QStringList names;
    for (size_t i = 0; i < st.cols.size(); ++i)
        if (st.changed[i])
            names << quoteId(st.cols[i].name);
    if (st.mode == RecordsetState::Adding) {
        q.add("INSERT INTO " + quoteId(st.table));
        if (names.isEmpty()) {
            q.add(" DEFAULT VALUES");
        } else {
            q.add(" (" + names.join(", ") + ") VALUES (");
            bool first = true;
            for (size_t i = 0; i < st.cols.size(); ++i) {
                if (!st.changed[i])
                    continue;
                if (!first)
                    q.add(", ");
                q.bind(st.buffer[i]);
                first = false;
            }
            q.add(")");
        }
    } else {
        if (names.isEmpty()) {
            st.mode = RecordsetState::None;
            return setError(st, Error::None);
        }
        q.add("UPDATE " + quoteId(st.table) + " SET ");
        bool first = true;
        for (size_t i = 0; i < st.cols.size(); ++i) {
            if (!st.changed[i])
                continue;
            if (!first)
                q.add(", ");
            q.add(quoteId(st.cols[i].name) + " = ").bind(st.buffer[i]);
            first = false;
        }
        q.add(" WHERE rowid = ").bind(QVariant::fromValue<qlonglong>(st.rowid));
    }
    st.conn->resetWalks();
    ++st.conn->epoch;
    Stmt s(st.conn->db, q.text);
    if (!s.ok())
        return dbError(st, s.rc());
    bindAll(s.get(), q.binds);
    if (s.step() != SQLITE_DONE)
        return dbError(st, s.rc());
    // A row deleted meanwhile (through another recordset) is not written:
    // that must not pass for a successful update.
    if (st.mode == RecordsetState::Editing && sqlite3_changes(st.conn->db) == 0) {
        st.hasCurrent = false;
        return setError(st, Error::NoCurrentRecord, "the row no longer exists");
    }

    const bool edited = st.mode == RecordsetState::Editing;
    st.mode = RecordsetState::None;
    if (edited) {
        // The edited row stays current, at its (possibly new) place.
        Stmt r(st.conn->db, "SELECT " + selectList(st) + " FROM " + quoteId(st.table) + " WHERE rowid = ?");
        if (!r.ok())
            return dbError(st, r.rc());
        bindValue(r.get(), 1, QVariant::fromValue<qlonglong>(st.rowid));
        if (r.step() == SQLITE_ROW)
            loadRow(st, r.get(), 0);
    }
    return setError(st, Error::None);
}

Error Recordset::Delete()
{
    RecordsetState& st = *st_;
    if (!IsOpen())
        return setError(st, Error::NotOpen);
    if (!st.hasCurrent)
        return setError(st, Error::NoCurrentRecord);
    st.mode = RecordsetState::None;
    st.conn->resetWalks();
    ++st.conn->epoch;
    Stmt s(st.conn->db, "DELETE FROM " + quoteId(st.table) + " WHERE rowid = ?");
    if (!s.ok())
        return dbError(st, s.rc());
    bindValue(s.get(), 1, QVariant::fromValue<qlonglong>(st.rowid));
    if (s.step() != SQLITE_DONE)
        return dbError(st, s.rc());
    const bool deleted = sqlite3_changes(st.conn->db) > 0;
    st.hasCurrent = false; // the position stays: MoveNext goes on from here
    if (!deleted)
        return setError(st, Error::NoCurrentRecord, "the row no longer exists");
    return setError(st, Error::None);
}

// ---------------------------------------------------------------- files

namespace {

// First answer of the integrity check on an open connection; `rc` gets the
// engine's code of a failure to run it.
Error integrityOf(sqlite3* db, int* rc)
{
    // Reading the schema first tells a locked or unreadable file apart from
    // a damaged one.
    *rc = execSql(db, "SELECT count(*) FROM sqlite_master");
    if (*rc != SQLITE_OK)
        return mapCode(*rc);
    Stmt st(db, "PRAGMA integrity_check");
    *rc = st.ok() ? st.step() : st.rc();
    if (*rc == SQLITE_ROW) {
        *rc = SQLITE_OK;
        return columnValue(st.get(), 0).toString() == "ok" ? Error::None : Error::Damaged;
    }
    const Error e = mapCode(*rc);
    return e == Error::InUse ? e : Error::Damaged;
}

// A file with a hot rollback journal (a writer that was stopped half-way)
// can only be judged once the journal has been played back, which writes.
// That is done on a copy of the pair, so that the original stays as it is
// until it is known to be sound.
Error checkRolledBackCopy(const QString& path)
{
    QTemporaryDir dir;
    if (!dir.isValid())
        return Error::Failed;
    const QString copy = dir.filePath("check.db");
    const auto writable = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    for (const QString& suffix : {QString(), QString("-journal")}) {
        if (!QFile::copy(path + suffix, copy + suffix) || !QFile::setPermissions(copy + suffix, writable))
            return Error::Failed;
    }
    Database db;
    Error e = db.OpenDatabase(copy);
    if (e == Error::None)
        e = db.CheckIntegrity();
    return e == Error::None || e == Error::Damaged ? e : Error::Damaged;
}

// A connection that only reads the file as it lies on disk: no lock, no
// journal played back, nothing ever written. Null when it cannot be opened.
sqlite3* openAsItIs(const QString& path)
{
    const QByteArray uri = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toEncoded() + "?immutable=1";
    sqlite3* raw = nullptr;
    installFileCalls();
    if (sqlite3_open_v2(uri.constData(), &raw, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr) != SQLITE_OK) {
        closeHandle(raw);
        return nullptr;
    }
    return raw;
}

// Copy the readable rows of one table from `src` into the same table of
// `dst` (already created). Reads forward until the first unreadable row,
// then backward from the end down to it.
void salvageRows(sqlite3* src, sqlite3* dst, const QString& srcTable, const TableDef& def)
{
    std::vector<ColumnInfo> srcCols;
    int rc = SQLITE_OK;
    if (!readColumns(src, srcTable, srcCols, &rc))
        return;
    QStringList shared;
    for (const FieldDef& f : def.Fields)
        for (const ColumnInfo& c : srcCols)
            if (c.name.compare(f.Name, Qt::CaseInsensitive) == 0)
                shared << f.Name;
    QStringList quoted{"rowid"}, marks{"?"};
    for (const QString& n : shared) {
        quoted << quoteId(n);
        marks << "?";
    }
    const QString select = "SELECT " + quoted.join(", ") + " FROM " + quoteId(srcTable);
    Stmt ins(dst, "INSERT OR IGNORE INTO " + quoteId(def.Name) + " (" + quoted.join(", ") + ") VALUES (" +
                      marks.join(", ") + ")");
    if (!ins.ok())
        return;

    auto copyFrom = [&](Stmt& sel, int64_t* lastRowid) {
        for (;;) {
            int r = sel.step();
            if (r != SQLITE_ROW)
                return r == SQLITE_DONE;
            if (lastRowid)
                *lastRowid = sqlite3_column_int64(sel.get(), 0);
            for (int i = 0; i <= shared.size(); ++i)
                sqlite3_bind_value(ins.get(), i + 1, sqlite3_column_value(sel.get(), i));
            sqlite3_step(ins.get());
            sqlite3_reset(ins.get());
        }
    };

    int64_t last = std::numeric_limits<int64_t>::min();
    Stmt forward(src, select + " ORDER BY rowid");
    if (forward.ok() && copyFrom(forward, &last))
        return;
    Stmt backward(src, select + " WHERE rowid > ? ORDER BY rowid DESC");
    if (!backward.ok())
        return;
    sqlite3_bind_int64(backward.get(), 1, last);
    copyFrom(backward, nullptr);
}

} // namespace

// Checked on a read-only connection: the file is never written, so that a
// damaged one can be set aside exactly as it was.
Error CheckDatabaseFile(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return Error::NoDatabase;
    if (!info.isFile())
        return Error::Failed;
    // Every database this layer makes has at least its header page; an
    // empty file is what an interrupted creation leaves behind.
    if (info.size() == 0)
        return Error::Damaged;
    sqlite3* db = nullptr;
    installFileCalls();
    int rc = sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    Error e = mapCode(rc);
    if (rc == SQLITE_OK) {
        sqlite3_extended_result_codes(db, 1);
        e = integrityOf(db, &rc);
    }
    closeHandle(db);
    if (rc == SQLITE_READONLY_ROLLBACK)
        return checkRolledBackCopy(path);
    return e;
}

Error SalvageDatabase(const QString& source, const QString& dest, const std::vector<TableDef>& tables)
{
    if (QFileInfo::exists(dest))
        return Error::Failed;
    sqlite3* raw = openAsItIs(source);
    // With writable_schema the engine also reads a file shorter than its
    // header says (nothing is written: the connection is read-only).
    if (raw)
        execSql(raw, "PRAGMA writable_schema = ON");
    Database out;
    Error e = out.CreateDatabase(dest);
    if (e != Error::None) {
        closeHandle(raw);
        return e;
    }
    int rc = SQLITE_OK;
    for (const TableDef& def : tables) {
        if (!raw || rc != SQLITE_OK)
            break;
        const auto name = findTable(raw, def.Name);
        if (!name)
            continue;
        if (out.CreateTable(def) != Error::None) {
            rc = SQLITE_ERROR;
            break;
        }
        rc = execSql(out.conn_->db, "BEGIN");
        if (rc == SQLITE_OK) {
            salvageRows(raw, out.conn_->db, *name, def);
            rc = execSql(out.conn_->db, "COMMIT");
        }
    }
    out.Close();
    closeHandle(raw);
    if (rc != SQLITE_OK || CheckDatabaseFile(dest) != Error::None) {
        RemoveDatabaseFile(dest);
        return Error::Failed;
    }
    return Error::None;
}

Error CompactDatabase(const QString& source, const QString& dest, const std::vector<TableDef>& salvage,
                      bool* damaged)
{
    if (damaged)
        *damaged = false;
    if (QFileInfo::exists(dest))
        return Error::Failed;

    Error e = CheckDatabaseFile(source);
    Database src;
    if (e == Error::None)
        e = src.OpenDatabase(source); // a hot journal is played back here, as at any opening
    if (e == Error::Damaged) {
        src.Close();
        e = SalvageDatabase(source, dest, salvage);
        if (e == Error::None && damaged)
            *damaged = true;
        return e;
    }
    if (e != Error::None)
        return e;

    bool ok = false;
    {
        // Finalized before the connection closes: an open statement would
        // keep the source locked for the rest of the run.
        Stmt v(src.conn_->db, "VACUUM INTO ?");
        if (v.ok()) {
            bindValue(v.get(), 1, dest);
            ok = v.step() == SQLITE_DONE;
        }
    }
    src.Close();
    if (!ok || CheckDatabaseFile(dest) != Error::None) {
        RemoveDatabaseFile(dest);
        return Error::Failed;
    }
    return Error::None;
}

Error CreateDatabaseFile(const QString& path, const std::vector<TableDef>& tables)
{
    const QFileInfo info(path);
    if (info.exists() || info.isSymLink())
        return Error::DatabaseExists;
    // Left by a creation that was cut short.
    const QString temp = path + ".NEW";
    if (!RemoveDatabaseFile(temp))
        return Error::Failed;
    Error e = Error::None;
    {
        Database db;
        e = db.CreateDatabase(temp);
        for (const TableDef& def : tables) {
            if (e != Error::None)
                break;
            e = db.CreateTable(def);
        }
    }
    if (e == Error::None && !MoveDatabaseFile(temp, path, false))
        e = QFileInfo::exists(path) ? Error::DatabaseExists : Error::Failed;
    if (e != Error::None)
        RemoveDatabaseFile(temp);
    return e;
}

namespace {

std::filesystem::path fsPath(const QString& p)
{
#ifdef _WIN32
    return std::filesystem::path(p.toStdWString());
#else
    return std::filesystem::path(QFile::encodeName(p).toStdString());
#endif
}

} // namespace

bool MoveDatabaseFile(const QString& from, const QString& to, bool replace)
{
    std::error_code ec;
    const auto src = fsPath(from), dst = fsPath(to);
    if (!replace && std::filesystem::exists(dst, ec))
        return false;
    // A journal left at the destination belongs to the file being replaced;
    // it must not be played back onto the new one.
    std::filesystem::remove(fsPath(to + "-journal"), ec);
    if (std::filesystem::exists(fsPath(to + "-journal"), ec))
        return false;
    std::filesystem::rename(src, dst, ec);
    if (ec)
        return false;
    if (std::filesystem::exists(fsPath(from + "-journal"), ec))
        std::filesystem::rename(fsPath(from + "-journal"), fsPath(to + "-journal"), ec);
    return true;
}

bool RemoveDatabaseFile(const QString& path)
{
    std::error_code ec;
    std::filesystem::remove(fsPath(path + "-journal"), ec);
    std::filesystem::remove(fsPath(path), ec);
    return !ec && !std::filesystem::exists(fsPath(path), ec);
}

} // namespace dao
