// The offline editor's look-ups in the EEPROM archive: a listed vehicle's
// card and its archived image file. No window is needed.
//
// A listed vehicle is told apart by the make and model its list line keeps
// (ListedCard, core/ArchiveLists.h) together with its FILE: rows match
// on trimmed values, whether the archive stored them padded with blanks or
// not, the card spelled exactly so before any that differs only in letter
// case (SeekVehicle, archive/ArchiveRows.h): cards that differ only in it
// each have a file of their own. When several rows match alike, the first
// in the order of index PER_FILE wins. Each look-up opens ARCHIVIO.MDB exclusively into ArchiveDb
// and ArchiveRs and closes both before it returns; the image look-up closes
// every archive handle (CloseArchives).
#pragma once
#include "archive/CardFiles.h"
#include "ecu/HexImage.h"
#include <QByteArray>
#include <QString>
#include <QVariant>
#include <array>

enum class ArchiveLookup {
    Found,
    NotFound,    // no such row, or its image file is not there
    Unavailable, // the archive could not be opened or read
};

// The card of one vehicle: MARCA, MODELLO, ANNO, SIGLA_MOTORE, TIPO_CENTR,
// RIDUTTORE, MISCELATORE, NOTE and FILE as stored (a Null field as ""),
// and TIPOEE (Null when missing).
struct VehicleCard {
    std::array<QString, 9> Fields;
    QVariant Tipoee;
};

ArchiveLookup ReadVehicleCard(const QString& make, const QString& model, const QString& file, VehicleCard& card);

// The image file of the vehicle: the card's own file (RowOwnFile,
// archive/ArchiveRows.h), AppFolder/ARCHIVI/EEPROM/make/model/file.TVO at
// the spelling of the row's trimmed values; a file of another spelling is
// not the card's. `path` gets the path of the matching row even when its
// file is missing (then NotFound); a row whose make, model or file cannot
// stand as a path part leaves `path` empty and is not found.
ArchiveLookup FindVehicleImage(const QString& make, const QString& model, const QString& file, QString& path);

// Read an archived image file into its 1024 hex digits (upper case), by the
// program's one reading of image files (ReadImageFile).
ImageRead ReadImageDigits(const QString& path, QByteArray& digits);

// Open the listed vehicle's image for editing. Its row is found as
// FindVehicleImage finds it, and a save of its card still waiting for that
// file is settled first (SettlePendingChange, archive/CardFiles.h), so that
// the image opened is the one that belongs to the card; then the card and
// the file are read together (NoteLoadedCard): what the editor keeps to
// write the file back only over them.
struct OpenedImage {
    VehicleCard card;  // the card, as ReadVehicleCard gives it
    LoadedCard loaded; // the card and the file's bytes (loaded.file.path: the image's path)
    QByteArray digits; // the image's 1024 hex digits
    ImageRead read = ImageRead::Unreadable;
    // Waiting: the file error number and the file of the save that could
    // not be settled.
    int error = 0;
    QString failedFile;
};
enum class ImageOpen {
    Opened,
    NotFound,    // no such row, or its image file is not there
    Unavailable, // the archive could not be opened or read
    Waiting,     // the file of the card's last save could not be put in place
    NotRead,     // the file could not be read (error), or holds no image (read)
};
ImageOpen OpenVehicleImage(const QString& make, const QString& model, const QString& file, OpenedImage& opened);
