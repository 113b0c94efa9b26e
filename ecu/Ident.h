// Identification window: the factory data of the connected ECU (serial
// number, lot, product code, ECU information, testing section, numberplate)
// and its eight-character identification code, which the ZED edition can
// rewrite for an ECU with a factory identification.
//
// EEPROM areas (decimal): 256-263 serial number, 264-267 lot, 268-275
// product code, 304-307 product-code extension, 276-290 ECU information,
// 303 testing section, 291-298 numberplate or identification; the
// identification code at 46, 47 (make, model), 182-184 (vehicle type),
// 250-251 (EEPROM version, digits) and 368 (sensor type).
#pragma once
#include "core/Dialog.h"
#include "core/VehicleCard.h"
#include <QString>
#include <array>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

class Ident : public TavoDialog {
    Q_OBJECT
public:
    static constexpr char Name[] = "Ident";

    // The window's load: captions, the read sequence sent (window disabled
    // until its last reply).
    explicit Ident(QWidget* parent = nullptr);

    std::array<QLabel*, 11> LabCentr{};
    std::array<QLabel*, 6> InfCentra{};
    QGroupBox* BoxC = nullptr;
    std::array<QLineEdit*, 5> DatiCentr{}; // make, model, vehicle type, EEPROM version, sensor type
    QPushButton* TastoOEM = nullptr;
    QPushButton* Salva = nullptr;
    QPushButton* Esci = nullptr;

    void Salva_Click();
    void TastoOEM_Click();
    void Esci_Click();

    // What one read reply shows: `step` is the number of the frame answered
    // in the read sequence, `payload` its hex digits.
    void ShowReadStep(int step, const QByteArray& payload);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    // A link reset still due after a write that failed or was put in doubt
    // runs once the technician leaves the window.
    void Unloading() override;

private:
    bool boxKey(int index, QKeyEvent* event);
    int boxIndex(QObject* watched) const;
    CardBoxes cardBoxes_;
};

// The read sequence for an ECU of `variant` (EcuVariant, -1 when none was
// read): the frames of the factory data, then the identification code when
// the variant is not 0, then the numberplate when it is 1.
QByteArray IdentReadQueue(int variant);

// The four write frames of an identification code given as the boxes'
// texts (make, model, vehicle type, EEPROM version, sensor type).
QByteArray IdentWriteQueue(const std::array<QString, 5>& boxes);

// A write of the identification code that the ECU refused or did not
// acknowledge: the ECU may now hold part of the new code. The window says
// the failure text (an unanswered write: that the ECU is read back); a
// refusal is told in a box too, an unanswered write only by the notice of
// its read-back (core/ReadBack.h), whose values the window then shows. The
// link is reset, and the ECU read afresh, once the technician leaves the
// window: until then a later reply can still put the answer in doubt, and
// what the ECU holds stays in sight.
void IdentWriteFailed(int textId);

// Installs the reply cases of the reads (130, 'l') and writes (131, 'i'),
// and what a read-back of a write in doubt settles.
void RegisterIdentCases();
