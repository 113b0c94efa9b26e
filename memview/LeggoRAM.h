// The RAM viewer: 512 bytes of the ECU's RAM from address 64, read from the
// ECU, shown by the RAM label map of the connected ECU's family and variant.
#pragma once
#include "memview/Viewer.h"

#include <array>

class QAction;

class LeggoRAM : public MemoryViewer {
    Q_OBJECT
public:
    static constexpr char Name[] = "LeggoRAM";

    // The window's load: captions, the table cleared, the RAM map of the
    // connected ECU read, tab 1 built; the read command disabled while the
    // port is closed.
    explicit LeggoRAM(QWidget* parent = nullptr);

    // File menu: 0 RAM reading, 1 Labels (the submenu), 2 separator, 3 Quit.
    std::array<QAction*, 4> MenuF{};
    // Labels submenu: 0 the AFTM map, 1 the OEM/S_OEM map.
    std::array<QAction*, 2> MenuL{};

    void MenuF_Click(int index);
    void MenuL_Click(int index);
    // Read the label file `NomeFR` (relative to AppFolder) into the table.
    void VisualizzoInfRAM(const QString& NomeFR);

    LabelTable& Table() const override;
    int ImageSize() const override;
    char Memory() const override { return 'R'; }
    QString ImagePath() const override;

protected:
    int ReadCode() const override;
    int WriteCode() const override;
    int ReadNotStoredText() const override;

private:
    void readRam();
};
