// The restore's conflict dialog: the local archive already holds the
// backup row's own card (its make, model and FILE spelled alike). The
// technician overwrites the local row (Yes), skips the backup row (No) or
// stores it under a new FILE, correcting its card on the way (Rename, then
// Confirm; Undo goes back to the question).
//
// The dialog writes nothing: it reads the backup row (the current row of
// SourceRs), checks a new name against RestoreFolder, RestoreExtension and
// the local archive open in ArchiveDb (without moving ArchiveRs, whose
// current row stays the row in conflict), and hands back its answer. The
// restore then writes the row and copies the file.
#pragma once
#include "core/Dialog.h"
#include "core/VehicleCard.h"

#include <QString>
#include <QVariant>
#include <array>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The answers of AskConflict.
constexpr int kConflictRenamed = 1;   // store under RestoreFile, with the corrections
constexpr int kConflictOverwrite = 6; // overwrite the local row and its file
constexpr int kConflictSkip = 7;      // leave the local row and file as they are

// The texts of boxes 2 to 7 (ANNO, SIGLA_MOTORE, TIPO_CENTR, RIDUTTORE,
// MISCELATORE, NOTE) as the dialog holds them when a rename is confirmed:
// a box the technician entered is padded with blanks to its length, one he
// never entered keeps the stored text (Null for a Null left empty).
struct ConflictCorrections {
    std::array<QVariant, 6> values;
};

// Ask about the current row of SourceRs, restored into the archive of
// `kind` (1 EEPROM: text 575, 2 data: text 576). The dialog opens at the
// top-left corner of the screen and answers kConflictOverwrite,
// kConflictSkip or kConflictRenamed (then RestoreFile holds the new name as
// box 8 held it, and `corrections` the card's corrections). A dialog closed
// without a button (the side windows closed under it) answers kConflictSkip.
// The answer is also left in DialogResult.
int AskConflict(int kind, ConflictCorrections* corrections = nullptr);

class AltroF : public TavoDialog {
    Q_OBJECT
public:
    static constexpr char Name[] = "AltroF";

    // The load: captions, and the card filled from the current row of
    // SourceRs. `kind` names the local archive a new name is checked in.
    explicit AltroF(int kind, QWidget* parent = nullptr);

    QGroupBox* Scheda = nullptr;
    std::array<QLineEdit*, 9> Inf_Scheda{};
    std::array<QLabel*, 9> LabScheda{};
    QPushButton* TastoYes = nullptr;
    QPushButton* TastoNo = nullptr;
    QPushButton* TastoRinomina = nullptr;
    QPushButton* TastoConferma = nullptr;
    QPushButton* TastoCancel = nullptr;

    void TastoYes_Click();
    void TastoNo_Click();
    void TastoRinomina_Click();
    void TastoCancel_Click();
    void TastoConferma_Click();

    // kConflictSkip until a button answered.
    int Answer() const { return answer_; }
    ConflictCorrections Corrections() const;

    // A new name: empty, not usable as a file name (core/Paths.h, at most 10
    // characters), the name of a file in RestoreFolder, or held in the local
    // archive under the backup row's make and model: refused.
    bool NameAccepted(const QString& name) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void close(int answer);
    // The file already standing in RestoreFolder under the new name `text`
    // when no card of the backup row's make and model holds that name (so
    // no card names the file); empty otherwise.
    QString unnamedFileAt(const QString& text) const;
    // Whether the local archive holds `name` under the backup row's make
    // and model; `read` false when the archive could not be read.
    bool heldByVehicle(const QString& name, bool& read) const;
    CardBoxes cardBoxes_;
    int kind_;
    int answer_ = kConflictSkip;
    QString sourceFile_;
    std::array<bool, 9> sourceNull_{};
};
