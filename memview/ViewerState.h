// What the memory viewers keep between their windows: the label maps and the
// image on show. Only the viewers use it; they put it back to its start
// values at the program's reset (RegisterMemviewCases registers that).
#pragma once
#include "archive/CardFiles.h"
#include "core/LabelTable.h"
#include "core/SharedState.h"
#include <QString>

struct ViewerGroup {
    LabelTable EepromLabels;          // cell i: EEPROM address i
    LabelTable RamLabels;             // cell i: RAM address 64 + i
    int EepromImageSize = 0;          // cells in use; 512 from a viewer's load
    int RamImageSize = 0;
    QString EepromLabelFile;          // label files, relative to AppFolder
    QString RamLabelFile;             // the RAM map on show
    QString RamLabelEditFile;         // the RAM map under edit
    bool ImageFromEcu = false;        // edits go to the ECU, then into the image
    // The image file the EEPROM viewer opened (or saved as) as it read it,
    // with the card of the archived vehicle whose own image it is: a cell
    // edit or a copy of it goes on only while both still stand so.
    LoadedCard EepromFileRead;
};

extern ViewerGroup ViewerData;

// S.<Name> for the values above (core/SharedState.h).
struct SharedViewers {
    SHARED_FIELD(ViewerData, EepromLabels);
    SHARED_FIELD(ViewerData, RamLabels);
    SHARED_FIELD(ViewerData, EepromImageSize);
    SHARED_FIELD(ViewerData, RamImageSize);
    SHARED_FIELD(ViewerData, EepromLabelFile);
    SHARED_FIELD(ViewerData, RamLabelFile);
    SHARED_FIELD(ViewerData, RamLabelEditFile);
    SHARED_FIELD(ViewerData, ImageFromEcu);
    SHARED_FIELD(ViewerData, EepromFileRead);
};
