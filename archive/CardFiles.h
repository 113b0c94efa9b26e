// A card of an archive and the file it names, changed together: the one
// way the EEPROM save, the recording card, the offline save-as and the
// restores store a card with its file, and what the start does with a
// change a stopped run left.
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
#pragma once
#include "archive/ArchiveRows.h"
#include "core/Archives.h"
#include "platform/Files.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

// What became of a card and its file.
enum class CardFileOutcome {
    Stored,      // the card stands with its file in place
    NotStored,   // the archive keeps the card and the file it had
    FileAtStart, // the card is stored; its file waits whole beside its name
                 // and the next start puts it in place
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

// One card stored with its file into the archive of `db` (its database
// file lies in ARCHIVI, the card's file below it), `rs` open on the card
// table `table` of that database.
class CardWithFile {
public:
    CardWithFile(dao::Database& db, dao::Recordset& rs, const QString& table);

    // The card's new file, written or copied whole beside `target`: 0 or
    // the file error number (nothing is left behind on a failure). Without
    // either, the card is stored alone.
    int WriteFile(const QString& target, const QByteArray& bytes);
    int CopyFile(const QString& source, const QString& target);

    // Store `card`: the current row of `rs` edited (its values kept, to put
    // back) when `edit`, otherwise a card added; then the file put in place.
    CardFileResult Store(const CardValues& card, bool edit);

private:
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

// At start, before anything is opened: finish or undo, from the journal of
// each archive under `folder` (the program's folder), the changes of cards
// and files that a stopped run left (see above). The working copies of a
// restore (DBEEPROM.MDB, DBDATI.MDB in `folder`) go when the program's list
// of temporary files names them (a restore of this program left them). An
// archive that cannot be read, or is damaged (left as it is for its
// repair), leaves its changes to a later start. Answers the waiting files
// that must stay (their change not settled yet), for the removal of the
// listed temporary files that follows.
struct WaitingFilesKept {
    QStringList files;   // these files
    QStringList folders; // every file under these folders
    bool operator()(const QString& path) const;
};
WaitingFilesKept SettleCardFiles(const QString& folder);
