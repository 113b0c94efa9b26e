// The EEPROM viewer: the ECU's 512 bytes of EEPROM, read from the ECU or
// opened from an archived image file, shown by the EEPROM label map.
#pragma once
#include "archive/CardFiles.h"
#include "core/Timers.h"
#include "memview/Viewer.h"

#include <array>

class QAction;

// Whether the image file the viewer opened, and the card of the archived
// vehicle whose own image it is, still stand as the viewer read them
// (S.EepromFileRead; CheckLoadedArchiveFile, archive/CardFiles.h, which
// settles a change of the file still pending first): asked right before a
// cell edit is written into the file or the file is copied.
LoadedCardCheck CheckEepromFileRead();
// What the viewer tells when they changed since, as `check` found them:
// nothing written, the vehicle (where the file is an archived vehicle's
// and its card changed) and the file named, and how to see them as they
// now stand.
QString EepromFileChangedText(const LoadedCardCheck& check);

class LeggoEEPROM : public MemoryViewer {
    Q_OBJECT
public:
    static constexpr char Name[] = "LeggoEEPROM";

    // The window's load: captions, the table cleared, no image (ImageFile
    // blank, ImageFromEcu false), CONFEE.INI read, tab 1 built; the read
    // command disabled while the port is closed.
    explicit LeggoEEPROM(QWidget* parent = nullptr);

    QLabel* Informo = nullptr; // what a cell edit changes (551, 552)
    // File menu: 0 Open, 1 Save as, 3 EEPROM reading, 5 Labels, 7 Quit
    // (2, 4, 6 separators).
    std::array<QAction*, 8> MenuF{};

    void MenuF_Click(int index);
    // Read the label file `NomeFE` (relative to AppFolder) into the table.
    void VisualizzoInfEE(const QString& NomeFE);

    LabelTable& Table() const override;
    int ImageSize() const override;
    char Memory() const override { return 'F'; }
    QString ImagePath() const override;

protected:
    int ReadCode() const override;
    int WriteCode() const override;
    int ReadNotStoredText() const override;

private:
    void openImage();
    void saveImageAs();
    // Save as refused while a value read back may still be taken back: the
    // status line says why and the seconds left (`left`, ms), said again as
    // they change (copyWait_) until the wait ends, when the text goes.
    void sayCopyWait(qint64 left);
    void onCopyWait();
    void readEeprom();
    void editLabels();

    AppTimer copyWait_;
    QString copyWaitSaid_; // the count on show
};
