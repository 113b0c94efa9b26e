// The offline editor's look-ups in the EEPROM archive: a listed vehicle's
// card and its archived image file. No window is needed.
//
// A listed vehicle is told apart by its list entry (make in capitals, one
// blank, model) together with its FILE: rows match on trimmed values with
// letter case ignored, whether the archive stored them padded with blanks
// or not. When several rows match, the first in the order of index
// PER_FILE wins. Each look-up opens ARCHIVIO.MDB exclusively into ArchiveDb
// and ArchiveRs and closes both before it returns; the image look-up closes
// every archive handle (CloseArchives).
#pragma once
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

ArchiveLookup ReadVehicleCard(const QString& entry, const QString& file, VehicleCard& card);

// The image file of the vehicle: AppFolder/ARCHIVI/EEPROM/make/model/file.TVO
// built from the row's trimmed values, every folder and the file found
// regardless of letter case. `path` gets the path of the matching row even
// when its file is missing (then NotFound); a row whose make, model or file
// cannot stand as a path part leaves `path` empty and is not found.
ArchiveLookup FindVehicleImage(const QString& entry, const QString& file, QString& path);

// Read an archived image file into its 1024 hex digits (upper case), by the
// program's one reading of image files (ReadImageFile).
ImageRead ReadImageDigits(const QString& path, QByteArray& digits);
