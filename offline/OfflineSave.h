// Saving an edited image of the offline editor, without a window: the
// values the tabs show (as an OfflineDecoding holds them) put back into the
// image's hex digits, and the image written to the scratch file and over
// the archived image file.
//
// Only what the technician changed reaches the image: a control nobody
// edited (since the image was decoded or last saved) leaves its bytes
// exactly as they are, so that nothing is lost to the rounding of the shown
// values and an untouched image saves byte for byte. An edited value is
// converted to the image's units, rounded (halves to the even neighbour)
// and written most significant byte first. Where two controls write the
// same bytes, the edited one decides; both edited, the later one in the
// order below (tab 9; 0; 1; 2; 3 with its maps; 4 with its map;
// 5; 6, 7, 8 in the ZED edition; 12; 11; 10; 13 and 14 in ZED and OEM).
// The lambda map, its axes and the control mode are written for S_OEM
// images (class 1) only; in the standard control mode the map's first cell
// takes the two thresholds.
//
// A changed value that does not fit its bytes (0..255, 0..65535) is not
// cut: the save stops at it as a failing page check does. So does a changed
// stepper reset whose cell (the address image byte 64 holds) is byte 64
// itself, an identification byte or another parameter's cell.
#pragma once
#include "archive/CardFiles.h"
#include "offline/OfflineChecks.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <vector>

struct ParamSet;

namespace offline {

struct OfflineEncoding {
    // Set when the save must stop; Image is then the image unchanged.
    std::optional<OfflineStop> Stop;
    QByteArray Image;
    int Changed = 0; // edited controls written
    // What the written records' texts become once the image is stored: the
    // value in its control's scale, as a decoding of the new image gives it.
    std::vector<std::function<void(ParamSet&)>> Texts;
};

// Whether the technician edited the control named.
using EditedControl = std::function<bool(const ControlRef&)>;

// Encode the edited values of `controls` into a copy of `image` (two hex
// digits a byte) for an image of class `imageClass` (0 or 1) in the given
// edition. `params` gives the addresses and the byte counts.
OfflineEncoding EncodeOfflineImage(const QByteArray& image, const OfflineDecoding& controls, const ParamSet& params,
                                   int imageClass, bool editionZed, bool editionOem, const EditedControl& edited);

// The records of `params` take the texts of a stored encoding.
void TakeSavedTexts(const OfflineEncoding& encoding, ParamSet& params);

// The controls as the save leaves them: in the standard control mode of an
// S_OEM image the map's first cell shows the two thresholds.
void MirrorFirstMapCell(OfflineDecoding& controls, int imageClass);

// The hex image file of the digits: lines of 32 digits, each with CR LF
// (the last line shorter when the digits do not fill it).
QByteArray OfflineImageFile(const QByteArray& digits);

// The scratch image the save writes, in the program folder.
inline constexpr const char* ScratchImageName = "NUOVAEE.EEP";

// What a save of the image became.
struct OfflineStored {
    bool written = false;
    // Nothing written, or the archived file as it was: the file error
    // number of the first failure (platform/Files.h) and the file it failed
    // at (the archived file, the archive or the scratch file).
    int error = 0;
    QString failedFile;
    // Nothing written with no failure: the vehicle's card or its image file
    // changed since the editor opened it (or last saved it); `cardChanged`
    // when the card did (its values, or the card that names the file),
    // otherwise only the image file's bytes.
    bool cardChanged = false;
    bool changed() const { return !written && error == 0; }
};

// Write the image into the scratch file, then replace the archived image
// file of the vehicle `opened` (the card and the file as the editor opened
// them) by a complete copy of it (through a temporary file in its folder),
// only while the card and its file still stand as opened
// (CheckLoadedCard, archive/CardFiles.h: a save of the card still waiting
// for that file is settled first). A stored image becomes what `opened`
// holds of the file.
OfflineStored StoreOfflineImage(const QByteArray& digits, LoadedCard& opened);

} // namespace offline
