// Saving the offline editor's image under another vehicle: the card of the
// new vehicle (same make and model, locked and shown as locked, a new
// numberplate, the other fields free), and its storing as a new row of the
// EEPROM archive with its own image file beside the opened vehicle's.
//
// The opened vehicle's row and image file are never touched. The new file
// is written from the image the editor holds, its edits included, and
// stored with the row: both or neither (archive/CardFiles.h).
#pragma once
#include "archive/CardFiles.h"
#include "core/Dialog.h"
#include "core/VehicleCard.h"

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <array>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// Store `card` as a new vehicle: the image file
// AppFolder/ARCHIVI/EEPROM/<make>/<model>/<plate>.TVO written from `digits`
// (whole, beside its name), then a row of table EEPROM holding the card's
// values trimmed and padded with blanks to their lengths and `tipoee` (Null
// stays Null) with a record of the waiting file, and only then the file put
// in place (archive/CardFiles.h: the row and its file change together,
// whatever stops or fails). Refused (false, nothing left behind) when the
// plate is blank, cannot stand as a file name, already names a vehicle of
// that make and model (trimmed, case ignored) or an existing image file
// there, or when the archive cannot be opened or the file or the row cannot
// be written. `path` gets the new file's path; `refusal` the text that says
// why a card was refused (CardFileAtStartText when the row is stored and
// its file is put in place at the next start, CardUnsureText when the
// archive could not be read again), and `fileError` the file error number
// (platform/Files.h) when the file or the row could not be written (a full
// disk is kDiskFull), else 0, and `failedFile` then the file that could not
// be written: the new image file or the archive database.
// `stored` gets the new card and its file as stored (the card as filed,
// CardAsFiled: a make or model folder reused in another letter case gives
// it its spelling), for the editor to save into them later (LoadedCard,
// archive/CardFiles.h). An image file already at the new file's place,
// which no card names (the plate is free), is replaced only when it is
// `agreedFile`: otherwise the card is refused with UnnamedFileText
// (archive/CardFiles.h) and `path` names that file, for the technician to
// be asked.
bool StoreNewVehicle(const std::array<QString, 9>& card, const QVariant& tipoee, const QByteArray& digits,
                     QString* path = nullptr, int* refusal = nullptr, int* fileError = nullptr,
                     QString* failedFile = nullptr, LoadedCard* stored = nullptr, const QString& agreedFile = {});

// Why a new vehicle was refused: a plate missing or unfit for a file name,
// a plate the make and model already hold, an archive that cannot be
// written.
constexpr int PlateNotValidText = 821;
constexpr int PlateTakenText = 822;
constexpr int ArchiveNotWrittenText = 823;

class AltroF1 : public TavoDialog {
    Q_OBJECT
public:
    static constexpr char Name[] = "AltroF1";

    // The load: DialogResult 2, title, captions and faces.
    explicit AltroF1(QWidget* parent = nullptr);

    QGroupBox* Scheda = nullptr;
    // The card's values. The notes (7) are typed and shown in Notes, a box
    // of several lines that wraps them; Inf_Scheda(7) holds them as stored,
    // one line like every card keeps them, and is never shown.
    std::array<QLineEdit*, 9> Inf_Scheda{};
    QPlainTextEdit* Notes = nullptr;
    std::array<QLabel*, 9> LabScheda{};
    QLabel* T_E = nullptr;
    QPushButton* TastoConferma = nullptr;
    QPushButton* TastoCancel = nullptr;

    // What the new vehicle takes besides its card: the ECU type code of the
    // vehicle it comes from and the image to write.
    QVariant Tipoee;
    QByteArray ImageText;
    // The new vehicle's image file, once stored, and its card with the
    // file as stored.
    QString NewImagePath;
    LoadedCard NewVehicle;

    // The card's nine texts as the boxes hold them.
    std::array<QString, 9> Card() const;

    void TastoConferma_Click();
    void TastoCancel_Click();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Captions as wide as their texts in the current font, the boxes beside
    // them.
    void layoutCard();
    void notesTyped();
    void notesStored();
    CardBoxes cardBoxes_;
    bool syncing_ = false;
};
