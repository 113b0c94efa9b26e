// A card of an archive and the file it names, changed together: the one
// way the EEPROM save, the recording card, the offline save-as, the
// restores and the delete windows store or delete a card with its file,
// and what the start does with a change a stopped run left.
//
// The file is written whole beside its name first (WriteFile, CopyFile:
// files::PendingFile, under WholePendingName, listed). The card is stored
// next, and in the same transaction a row of the archive's journal of card
// files (table CARDFILE of the card's own database) records the waiting
// file, the card's new values and the values it had (none for a card
// added). Only once that has committed is the file put in place, and then
// the row goes. So the archive itself records whether the change stands:
// - no row: the card was not stored (or is put back), and the waiting file
//   goes as a listed file of the program;
// - a row: the card is stored, and its file is put in place; a row whose
//   waiting file and file are both missing puts the card back as it was.
// A file that cannot be put in place puts the card back in one transaction
// with the row's removal; when even that cannot be written (a stick pulled,
// a disk gone read-only), the archive is read again and what it holds is
// told: the card back as it was, or stored with its file left whole for
// the next start, or unknown (CardUnsureText).
//
// A deletion is the same change the other way: the card goes with a row
// recording its values and no new ones, then its file is removed, then the
// row goes; a file that cannot be removed puts the card back.
//
// A row is trusted only as far as the program wrote it: it is followed only
// to its own card's file (CardFilePlace) at the exact spelling the card
// gives, through real folders (no link on the way), and only while the
// card still holds what the row records (the new values of a store; no
// card naming that file after a deletion). Any
// other row is dropped with nothing done for it; a row whose card has
// changed since is dropped with its waiting file, which is the program's
// own. And before a card changes again, a row still pending for its file is
// settled first (SettlePendingChange), so that no later start undoes what
// the technician did since.
#pragma once
#include "archive/ArchiveRows.h"
#include "core/Archives.h"
#include "platform/Files.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

// What became of a card and its file.
enum class CardFileOutcome {
    Stored,      // the card stands with its file in place
    NotStored,   // the archive keeps the card and the file it had
    FileAtStart, // the card is stored; its file waits whole beside its name
                 // (or stands in place, its folder not written through) and
                 // the next start puts it in place
    Unknown,     // the archive could not be read again: the next start keeps
                 // the card with its new file or the old card with its old
                 // file, as the archive holds it
};
struct CardFileResult {
    CardFileOutcome outcome = CardFileOutcome::Stored;
    int error = 0;        // what failed: a file error number (platform/Files.h)
    QString failedFile;   // the file that could not be written: the card's file or the archive
    bool tooLong = false; // NotStored: a text too long for its field, nothing written
    bool stored() const { return outcome == CardFileOutcome::Stored; }
};

// "The card is stored; its file is put in place at the next start:"
constexpr int CardFileAtStartText = 892;

// The place of a card's own file under its archive's folder (ARCHIVI), as
// every writer names it: <kind's folder>/<make>/<model>/<FILE><extension>
// (EEPROM/.../<FILE>.TVO, DIR_DATI/.../<FILE>.DAT), make, model and FILE
// trimmed; empty when one of them cannot stand in a path. Places compare
// with their letter case: cards that differ only in it each have a file
// of their own where the file system tells them apart, and a file of
// another spelling is not the card's. (The kind's folder, the program's
// own name, is taken as it stands in whatever letter case.)
QString CardFilePlace(int kind, const CardValues& card);

// `card` as it is filed at `target`, its own file under ARCHIVI written by
// a writer that reuses a make or model folder standing in another letter
// case (core/Paths.h): MARCA and MODELLO take the spelling of those folders,
// the card's blanks around them kept, so that the card names its file as
// it stands. Store does so itself; a writer that finds the card to
// overwrite first looks for the card of this spelling.
CardValues CardAsFiled(const CardValues& card, const QString& target);

// One card stored with its file into the archive of `db` (its database
// file lies in ARCHIVI, the card's file below it), `rs` open on the card
// table `table` of that database.
class CardWithFile {
public:
    CardWithFile(dao::Database& db, dao::Recordset& rs, const QString& table);

    // The card's new file, written or copied whole beside `target`: 0 or
    // the file error number (nothing is left behind on a failure). A change
    // of `target` still pending from before is settled first
    // (SettlePendingChange); its failure is this call's. Without either,
    // the card is stored alone.
    int WriteFile(const QString& target, const QByteArray& bytes);
    int CopyFile(const QString& source, const QString& target);

    // Store `card`: the current row of `rs` edited (its values kept, to put
    // back) when `edit`, otherwise a card added; then the file put in place.
    // The card is stored as filed at the file (CardAsFiled). The file must
    // be the card's own (CardFilePlace): another one is not stored
    // (NotStored, kPathAccess). A file put in place whose folder cannot be
    // written through is a failed write: FileAtStart with the cause, the
    // card's row kept for the next start. A card stored alone settles a
    // change of its file still pending first.
    CardFileResult Store(const CardValues& card, bool edit);

    // Delete the card the current row of `rs` holds, and its own file
    // `target` (when it stands): the card goes with a row recording it,
    // the file is removed, the row goes. The caller settles a change of
    // `target` still pending first (SettlePendingChange) and finds the row
    // again afterwards. Stored: the card and its file are gone. NotStored:
    // the card stands with its file (`failedFile` the archive when it
    // refused, the file when the file could not be removed and the card was
    // put back). FileAtStart: the card is deleted, its file could not be
    // removed and the next start removes it. Unknown: the archive could not
    // be read again; the next start leaves the card with its file or
    // neither.
    CardFileResult Delete(const QString& target);

private:
    int settleFirst(const QString& target);
    CardFileResult putBack(const CardValues& card, const CardValues* before, const QString& where,
                           const QString& fresh, int cause);
    dao::Database& db_;
    dao::Recordset& rs_;
    QString table_;
    QString target_;
    files::PendingFile file_;
};

// The text a window tells for a card that was not stored as asked: `notStored`
// (the window's own) for NotStored, CardFileAtStartText, CardUnsureText.
int CardFileText(CardFileOutcome outcome, int notStored);

// Before a card changes (a store over it, a save of its file, a delete, a
// restore): a change of its file `target` (the card's own file, in the
// archive of `db`, cards in `table`) that a journal row still records is
// settled first, as the start would settle it: its waiting file put in
// place while the card holds the row's new values, a deleted card's file
// removed while no card naming that file stands, otherwise the row dropped
// with its waiting file. Stored when nothing is pending any more;
// NotStored with the file that could not be put in place or removed (or
// the archive, when its journal or cards could not be read) and the cause:
// the change must not go on, the next start would undo it.
CardFileResult SettlePendingChange(dao::Database& db, const QString& table, const QString& target);
// The same on the archive database `archive`, opened for the call.
CardFileResult SettlePendingChange(const QString& archive, const QString& table, const QString& target);

// At start, before anything is opened: finish or undo, from the journal of
// each archive under `folder` (the program's folder), the changes of cards
// and files that a stopped run left (see above). The working copies of a
// restore (DBEEPROM.MDB, DBDATI.MDB in `folder`) go when the program's list
// of temporary files names them (a restore of this program left them). An
// archive that cannot be read, or is damaged (left as it is for its
// repair), leaves its changes to a later start. Answers the waiting files
// that must stay (their change not settled yet), for the removal of the
// listed temporary files that follows, and the changes that could not be
// settled, to be told.
struct WaitingFilesKept {
    QStringList files;   // these files
    QStringList folders; // every file under these folders
    bool operator()(const QString& path) const;
};
// A card whose file the start could not put in place (or, `deleted`,
// remove): the vehicle (make, model and FILE), the file and its file error
// number (platform/Files.h). The row stays for a later start.
struct CardFileNotSettled {
    QString vehicle;
    QString file;
    int error = 0;
    bool deleted = false;
};
struct CardFilesSettled {
    WaitingFilesKept kept;
    std::vector<CardFileNotSettled> notSettled;
};
CardFilesSettled SettleCardFiles(const QString& folder);

// Tell the technician, a box each, which card's file the start could not
// put in place or remove, the file and the cause: until then the card
// stands beside its older file (or its file beside no card).
void TellCardFilesNotSettled(const std::vector<CardFileNotSettled>& notSettled);

// ---------------------------------------------------------------- a file that is not the card's

// "The file below is already in the archive, but no card names it: do I
// overwrite it?"
constexpr int UnnamedFileText = 843;

// Asked before a writer puts a card's file where a file already stands that
// no card names (a copy put there, what a failed delete left): a beep and
// the question `textId` (UnnamedFileText, or a restore's own that says what
// No leaves out), then on lines of their own the vehicle whose file would go
// there (`vehicle`: make, model and FILE, as the other questions name a
// card, kept whole on its line: BoxVehicleLine; the path may have to give
// way in the middle, where they stand) and the file. True for Yes; a box
// closed without a button answers No. The window that asks looks whether
// it is still open before it goes on.
bool UnnamedFileOverwriteAgreed(const QString& path, const QString& vehicle, int textId = UnnamedFileText);

// What a save over the card `make`, `model`, `file` tells instead, when its
// own file `path` is on this disk the own file of a look-alike card
// (LookAlikeOwningFile, `base` the program's folder): nothing is saved, and
// that card and the file are named. When the archive `archive` (that of
// `rs`) could not be read to know it, nothing is saved either: the
// window's `notStored` text, the archive and the cause. Empty when the file
// is no other card's. `rs` (a table of cards) is left anywhere.
QString LookAlikeOwnsFileText(dao::Recordset& rs, const QString& base, int kind, const QString& make,
                              const QString& model, const QString& file, const QString& path,
                              const QString& archive, int notStored);

// ---------------------------------------------------------------- writing back what was loaded

// A card and its own file as a window read them, kept while it edits the
// file, so that it writes the file back only over what it read: every
// field of the card as the archive held it (Null kept) and the file's
// bytes.
struct LoadedCard {
    CardValues card;
    files::LoadedFile file;
};
// The card the current row of `rs` (open on a card table) holds and its
// file `target`, as they stand now.
LoadedCard NoteLoadedCard(dao::Recordset& rs, const QString& target);
// The vehicle of a loaded card as the technician names it: make, model and
// FILE, trimmed.
QString LoadedCardVehicle(const LoadedCard& loaded);

// Whether a card and its file still stand as a window loaded them, asked
// right before the window writes the file back. A change of the file still
// pending is settled first (SettlePendingChange), as before any change of
// a card's file; then the card is looked for with every value it had, and
// the file compared byte for byte. `same`: the file may be written.
// Otherwise `error` (a file error number, platform/Files.h) and
// `failedFile` when the archive or the file could not be read, the pending
// change could not be settled, or nothing was loaded; with no error, the
// card or its file has changed since (or is gone), and nothing may be
// written over it.
struct LoadedCardCheck {
    bool same = false;
    int error = 0;
    QString failedFile;
    // Changed: the card itself (its values, or the card that names the
    // file) is no longer as loaded; otherwise only the file's bytes are.
    bool cardChanged = false;
    bool changed() const { return !same && error == 0; }
};
LoadedCardCheck CheckLoadedCard(const QString& archive, const QString& table, const LoadedCard& loaded);

// A file a window reads to write it back later, wherever it lies: its bytes
// and, where it is the own file of a card of the archive `archive` (cards in
// `table`) at the exact spelling that card gives (CardFilePlace), that card
// too (`card` empty otherwise: a file of another spelling is none's). A
// change of the file still pending in that archive is settled first
// (SettlePendingChange), so that the file read is the one that belongs to
// its card. The file is read all the same when the archive cannot be read
// or the change cannot be settled; `error` (a file error number) and
// `failedFile` then tell why.
LoadedCard NoteLoadedArchiveFile(const QString& archive, const QString& table, const QString& path,
                                 int* error = nullptr, QString* failedFile = nullptr);
// Whether such a file still stands as noted, asked right before the window
// writes it back: the pending change settled first, then the card whose own
// file it is now (or none) compared with the one noted, and the file byte
// for byte. Answered as CheckLoadedCard answers.
LoadedCardCheck CheckLoadedArchiveFile(const QString& archive, const QString& table, const LoadedCard& loaded);
