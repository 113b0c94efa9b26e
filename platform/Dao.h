// A small database layer over SQLite, shaped like the access the program's
// windows need: a database opened for this process alone, tables with text
// fields and named indexes, table recordsets that seek on an index and walk
// it in order, and rows added, edited and deleted one at a time.
//
// Rules the layer keeps for every caller:
// - Values always travel as bound parameters. Table, field and index names
//   come from the program's own constants and are quoted as identifiers.
// - Text index order ignores letter case (text columns are COLLATE NOCASE);
//   Null sorts before every text; rows with equal keys keep their insertion
//   order.
// - Null is kept apart from the empty text: an invalid QVariant is Null,
//   a QString (even empty) is a text.
// - The declared length of a text field (TEXT(n)) is enforced when a value is
//   written: an over-long text is refused with Error::TooLong and the row is
//   not written (nothing is cut silently). Memo fields have no limit.
// - A database is opened exclusively and writable: another connection or
//   program that tries to open it gets Error::InUse; a file that can only be
//   read gets Error::ReadOnly.
#pragma once
#include <QString>
#include <QStringList>
#include <QVariant>
#include <cstdint>
#include <memory>
#include <vector>

namespace dao {

// The conditions callers handle; everything else is Failed.
enum class Error {
    None = 0,
    DatabaseExists,   // creating a database where a file already exists
    TableExists,      // creating a table that is already there
    ColumnExists,     // adding a field that the table already has
    Damaged,          // the file is not a readable database, or it is corrupt
    NoDatabase,       // no file at the path
    NoTable,          // the table does not exist
    NoColumn,         // the field does not exist
    NoIndex,          // the index does not exist on the table
    InUse,            // another connection or program holds the database
    ReadOnly,         // the database can only be read (protected file or medium)
    TooLong,          // a text longer than its field
    NoCurrentRecord,  // no current row (end of table, after a delete, no match)
    NotOpen,          // the handle holds nothing
    InvalidOperation, // Update without AddNew/Edit, Seek without an index, ...
    DiskFull,         // the disk could not take what was written
    Failed,           // any other failure (I/O error, ...)
};

// A short English description for logs and test messages (not for users).
QString ErrorName(Error e);

enum class FieldType { Text, Memo };

struct FieldDef {
    QString Name;
    FieldType Type = FieldType::Text;
    int Size = 0; // characters; Text only
};

struct IndexDef {
    QString Name;
    QStringList Fields;
    bool Unique = false;
};

struct TableDef {
    QString Name;
    std::vector<FieldDef> Fields;
    std::vector<IndexDef> Indexes;
};

struct Connection;
struct RecordsetState;

class Database {
public:
    Database();
    ~Database();
    Database(Database&&) noexcept;
    Database& operator=(Database&&) noexcept;
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // Create a new, empty database file at `path` and keep it open in this
    // handle. DatabaseExists when a file is already there (it is not touched).
    Error CreateDatabase(const QString& path);

    // Open an existing database exclusively and writable. Whatever the handle
    // held before is closed first.
    Error OpenDatabase(const QString& path);

    // Create a table with its fields (in order) and its indexes in one step.
    Error CreateTable(const TableDef& def);

    // ALTER TABLE ... ADD COLUMN: the existing rows hold Null in it.
    Error AddField(const QString& table, const FieldDef& field);

    bool HasTable(const QString& table) const;

    // A transaction over every write made through this database and its
    // recordsets: after BeginTrans the writes count only once CommitTrans
    // succeeds; Rollback (or a program stopped before the commit) drops
    // them all. A failed commit drops them too.
    Error BeginTrans();
    Error CommitTrans();
    void Rollback();

    // Let go of the file and open it again under this same handle, as a
    // new opening would find it: a rollback journal that a failed commit
    // left is played back, so that what the database holds afterwards is
    // what it keeps. Every recordset opened on the handle stays open (its
    // walk starts again). On a failure the handle and its recordsets hold
    // nothing (NotOpen).
    Error ReadAgain();

    // Full check of the file's structure: None when sound, Damaged otherwise.
    Error CheckIntegrity();

    // Close the database and every recordset opened on it. Never fails; a
    // handle that holds nothing is left as it is.
    void Close();

    bool IsOpen() const;
    QString Path() const;
    Error LastError() const { return lastError_; }
    QString LastMessage() const { return lastMessage_; }
    // The system error (errno) of the file call behind the last failure,
    // 0 when it was none or the disk was full (DiskFull says that).
    int SystemError() const { return systemError_; }

private:
    friend class Recordset;
    friend Error CompactDatabase(const QString&, const QString&, const std::vector<TableDef>&, bool*);
    friend Error SalvageDatabase(const QString&, const QString&, const std::vector<TableDef>&);
    Error fail(Error e, const QString& message);
    Error openFile(const QString& path, bool create);
    std::shared_ptr<Connection> conn_;
    Error lastError_ = Error::None;
    QString lastMessage_;
    int systemError_ = 0;
};

enum class SeekOp { Equal, GreaterOrEqual };

// A table recordset: the rows of one table, in the order of its current index
// (insertion order when no index is set), with one current row.
class Recordset {
public:
    Recordset();
    ~Recordset();
    Recordset(Recordset&&) noexcept;
    Recordset& operator=(Recordset&&) noexcept;
    Recordset(const Recordset&) = delete;
    Recordset& operator=(const Recordset&) = delete;

    // Open `table` of `db`; the current row is the first in insertion order.
    // Whatever this handle held before is closed first.
    Error Open(Database& db, const QString& table);
    void Close();
    bool IsOpen() const;

    // Make a named index current; the current row becomes the first in its
    // order. An empty name goes back to insertion order.
    Error SetIndex(const QString& indexName);
    QString Index() const;

    // Find the first row in index order whose key equals the given values
    // (Equal) or is at or after them (GreaterOrEqual). Fewer values than the
    // index has fields compare only the leading fields. Text compares without
    // regard to case. No match: NoMatch() is true and there is no current row.
    Error Seek(SeekOp op, const QVariantList& keys);
    bool NoMatch() const;

    Error MoveFirst();
    Error MoveNext();
    bool Eof() const;  // past the last row (also when the table is empty)
    bool Bof() const;  // before the first row (only when the table is empty)

    // Field of the current row (or of the row being edited). Null is an
    // invalid QVariant. An unknown field or no current row gives Null and
    // sets LastError.
    QVariant Value(const QString& field);
    // The same with Null as "".
    QString Text(const QString& field);
    bool HasField(const QString& field) const;
    QStringList FieldNames() const;
    int FieldSize(const QString& field) const; // 0: no limit

    // Start a new row (all fields Null) or the edit of the current row; set
    // fields; Update writes the row (lengths checked first), CancelUpdate
    // drops the edit. After AddNew + Update the current row is the one that
    // was current before; after Edit + Update it is the edited row, at its
    // place in index order. Editing or deleting a row that was deleted
    // meanwhile (through another recordset) gives NoCurrentRecord.
    Error AddNew();
    Error Edit();
    Error SetValue(const QString& field, const QVariant& value);
    Error Update();
    void CancelUpdate();
    bool Editing() const;

    // Delete the current row. There is no current row afterwards; MoveNext
    // goes on to the row that followed it.
    Error Delete();

    // Row id of the current row (the row's identity inside the table).
    int64_t RowId() const;

    Error LastError() const;
    QString LastMessage() const;
    // As Database::SystemError, for the last failure of this recordset.
    int SystemError() const;

private:
    std::shared_ptr<RecordsetState> st_;
};

// Check the file `path` on a read-only connection: None when it is a sound
// database, Damaged when it is not one or is corrupt (an empty file too),
// InUse when another connection holds it. The file is never written: one
// with a hot rollback journal (a writer stopped half-way) is judged on a copy
// with the journal played back.
Error CheckDatabaseFile(const QString& path);

// Create the database `path` with `tables` in one step: it is built under a
// temporary name beside it and renamed into place once complete, so that a
// program stopped half-way leaves no empty or half-made database at `path`.
// DatabaseExists when a file is already there (it is not touched).
Error CreateDatabaseFile(const QString& path, const std::vector<TableDef>& tables);

// Copy the database `source` into the new file `dest` (which must not
// exist). A sound source is compacted as it stands. A damaged source is
// salvaged as SalvageDatabase does. `damaged` tells which of the two
// happened. `dest` is complete and checked when None is returned; on any
// failure `dest` is removed. The source is only written when it is sound and
// has a rollback journal to play back.
Error CompactDatabase(const QString& source, const QString& dest,
                      const std::vector<TableDef>& salvage, bool* damaged = nullptr);

// Salvage `source` into the new file `dest` (which must not exist): every
// table of `tables` that can still be found is created in `dest` with the
// given definition and gets every row that can still be read (the fields it
// shares with the definition). A file that is not a database at all gives an
// empty database. The source is read as it lies on disk and never written.
Error SalvageDatabase(const QString& source, const QString& dest, const std::vector<TableDef>& tables);

// Move a database file (with its rollback journal, when there is one) from
// `from` to `to`. `to` is replaced when `replace` is set, otherwise an
// existing `to` makes the move fail. The move is a rename in one folder.
bool MoveDatabaseFile(const QString& from, const QString& to, bool replace);

// Remove a database file and its rollback journal.
bool RemoveDatabaseFile(const QString& path);

} // namespace dao
