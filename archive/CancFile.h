// The two delete windows: CancFile deletes an archived EEPROM image (a row
// of ARCHIVIO.MDB and its .TVO file), CancFileD a data recording (a row of
// ARCHDATI.MDB and its .DAT file). The technician finds the vehicle by the
// beginning of its make and model, sees its card and confirms; the row goes
// first, then its file, then the model and make folders left empty.
//
// The archive is open, for this window alone, from load to unload:
// CancFile holds it in ArchiveDb/ArchiveRs, CancFileD in ArchiveDb/DataRs.
#pragma once
#include "core/Dialog.h"
#include "core/VehicleCard.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <array>

class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace dao {
class Recordset;
}

// Which rows each window lists for the connected ECU (EcuVariant, EcuFamily;
// TIPOEE as a number, Null for a row without it). The two tables differ on
// purpose: an AFTM ECU sees S_OEM recordings of its family, not S_OEM images.
bool EepromRowListed(const QVariant& tipoee, int variant, int family);
bool DataRowListed(const QVariant& tipoee, int variant, int family);

// True when the make or model `value` of a row begins with the typed
// `prefix` (each trimmed, letter case ignored; an empty prefix admits all).
bool BeginsWithTyped(const QString& value, const QString& prefix);

class VehicleDeleteWindow : public TavoDialog {
    Q_OBJECT
public:
    QListWidget* ElencoEsi = nullptr;
    QListWidget* NomeEsi = nullptr; // hidden: the FILE of each entry
    QGroupBox* Scheda = nullptr;
    std::array<QLineEdit*, 2> Inf_Scheda{};
    std::array<QLabel*, 7> InfSc{};
    std::array<QLabel*, 9> LabScheda{};
    QLabel* T_E = nullptr;
    QPushButton* Cancella = nullptr;
    QPushButton* Esci = nullptr;

    // False when the archive could not be opened at load (the technician
    // has been told; the window is not to be shown).
    bool ArchiveOpen() const { return open_; }

    void BuildList();
    void ElencoEsi_Click();
    void Cancella_Click();
    void Esci_Click();

    void done(int result) override;

protected:
    // Which rows the window lists: given TIPOEE, EcuVariant, EcuFamily.
    using RowFilter = bool (*)(const QVariant& tipoee, int variant, int family);
    VehicleDeleteWindow(const char* name, int kind, RowFilter listed, QWidget* parent);
    ~VehicleDeleteWindow() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    dao::Recordset& rs() const;
    void closeArchive();
    void listFor(const QString& make, const QString& model);
    void showArchiveAgain();
    CardBoxes cardBoxes_;
    // The card shown, as the archive stores it (MARCA, MODELLO, FILE, blanks
    // and letter case kept): the one row a delete takes.
    QStringList shown_;
    // The typed beginnings the list was last built for.
    QString listedMake_, listedModel_;
    int kind_;
    RowFilter listed_;
    bool open_ = false;
    bool listReady_ = false;
};

class CancFile : public VehicleDeleteWindow {
    Q_OBJECT
public:
    static constexpr char Name[] = "CancFile";
    // The load: captions, the EEPROM archive opened, the full list built.
    explicit CancFile(QWidget* parent = nullptr);
};

class CancFileD : public VehicleDeleteWindow {
    Q_OBJECT
public:
    static constexpr char Name[] = "CancFileD";
    // The load: captions, the data archive opened, the full list built.
    explicit CancFileD(QWidget* parent = nullptr);
};
