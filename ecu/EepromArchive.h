// The EEPROM archive: vehicle cards in table EEPROM of ARCHIVI/ARCHIVIO.MDB,
// each with the image of its ECU's EEPROM in
// ARCHIVI/EEPROM/<make>/<model>/<FILE>.TVO. What saving an image under a
// card needs without a window, and the three windows' openers.
#pragma once
#include "archive/ArchiveRows.h"
#include "archive/CardFiles.h"

#include <QByteArray>
#include <QString>
#include <array>

namespace dao {
class Database;
class Recordset;
enum class Error;
}

// ---- saving under a card

// Whether a numberplate is in the archive already: not at all, on a card
// of the same make and model (the recordset is left on that row, the one
// spelled exactly so where cards differ only in letter case: SeekVehicle),
// or only on cards of other vehicles. Make, model and plate compare trimmed
// and regardless of letter case.
enum class PlateUse { Free, SameVehicle, OtherVehicle };
PlateUse FindPlate(dao::Recordset& rs, const QString& plate, const QString& make, const QString& model);

// What a save does with a plate in that use: add a card, ask before
// overwriting the vehicle's card, or refuse. An S_OEM ECU in the OEM and
// ZED editions may not take a plate another vehicle uses.
enum class SaveChoice { Add, AskOverwrite, Refuse };
SaveChoice ChooseSave(PlateUse use, bool oemOrZedEdition, int ecuVariant);

// A card as the technician saves it: the texts of MARCA .. NOTE as they
// stand; make, model and FILE trimmed, each able to stand in a path (a new
// card's FILE upper case; over a vehicle's card, the make, model and FILE
// of that card as it spells them); whether the vehicle's card is to be
// overwritten; the ECU kind; and the image file that no card names which
// the technician agreed to have written over, if any.
struct SavedCard {
    std::array<QString, 8> boxes;
    QString make, model, file;
    bool overwrite = false;
    int tipoee = 0;
    QString agreedFile;
};

// The image file a save of `card` writes under `appFolder`: over a
// vehicle's card, that card's own file at its own spelling (RowOwnFile: a
// make or model folder of another letter case is another card's); for a
// new card, the make and model folders found in whatever letter case they
// stand (RowFolder), the file at the card's own name (RowNamedFile). Empty
// when a name cannot stand in a path.
QString SavedImagePath(const QString& appFolder, const SavedCard& card);

// Store a saved image and its card together (archive/CardFiles.h): the
// image is written whole beside an older image of `path`, its folders
// made; the card is stored as filed there (CardAsFiled: the spelling of
// folders reused in another letter case), the card that names `path` as its
// own file edited when `card.overwrite` is set and it is still there,
// otherwise a card added, with a record of the waiting image, and only then
// does the image take the older one's place. An image already at `path`
// is written over only when it is that card's own, or when no card names it
// and it is `card.agreedFile`; any other is left as it stands and nothing
// is stored (kPathAccess). Whatever fails, the archive keeps the older card
// with the older image byte for byte, or the new card with the new image; a
// stop part-way is settled by the next start from what the archive
// recorded. 0 when done; otherwise the file error number of
// platform/Files.h (the image could not be written or put in place, or the
// archive could not take the card), `failedFile` the file that could not be
// written (the image file or the archive database), and `outcome` what the
// archive holds then: the older card (NotStored), the new card with its
// image put in place at the next start (FileAtStart), or unknown (Unknown:
// the archive could not be read again).
int StoreImageWithCard(dao::Database& db, dao::Recordset& rs, const QString& path, const QByteArray& image,
                       const SavedCard& card, bool* added = nullptr, QString* failedFile = nullptr,
                       CardFileOutcome* outcome = nullptr);

// The vehicle's card as stored: MARCA .. NOTE as they stand, FILE, TIPOEE.
CardValues VehicleCardValues(const std::array<QString, 8>& boxes, const QString& file, int tipoee);

// What became of an image a read left in its scratch file.
enum class ImageSaveOutcome {
    Stored,    // stored with its card; the scratch file is gone
    NotWhole,  // the scratch file holds no whole image: nothing stored
    NotStored, // the archive could not take it: it keeps the older image and card
};
struct ImageSaveResult {
    ImageSaveOutcome outcome = ImageSaveOutcome::NotWhole;
    int error = 0;      // NotStored: as StoreImageWithCard answers it,
    QString failedFile; // with the file that could not be written,
    CardFileOutcome cardOutcome = CardFileOutcome::NotStored; // and what the archive holds then
    bool added = false; // Stored: a card was added (not the vehicle's edited)
    QString make, model; // Stored: the card's make and model as filed (CardAsFiled), trimmed
};

// Store the image of the scratch file `scratch` under `card` (db and rs open
// on the EEPROM archive, the image file under `appFolder` where
// SavedImagePath puts it), by StoreImageWithCard. The scratch file is
// removed once the image is stored and kept otherwise.
ImageSaveResult StoreSavedImage(dao::Database& db, dao::Recordset& rs, const QString& appFolder,
                                const QString& scratch, const SavedCard& card);

// ---- the windows (modal, captioned by the caller)

void OpenArchiveSave(const QString& caption);  // Infile
void OpenProgramming(const QString& caption);  // Programma
void OpenInitialising(const QString& caption); // InEEPROM

// Installs the reply cases of the identification writes that may follow a
// save (95, 'w') and a programming (99, 'i'); the block transfers' own cases
// are the transfer engine's.
void RegisterEepromArchiveCases();
