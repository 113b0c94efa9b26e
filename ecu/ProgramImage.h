// What programming does to an archived image before it goes into the ECU:
// the stoichiometry repair, the check that the image suits the connected
// ECU, and the changes an S_OEM ECU needs. Also the numberplate as the ECU
// keeps it (ten characters from EEPROM byte 291).
//
// Images here are the 1024 upper-case hex digits of a whole EEPROM image
// (byte k at digits 2k, 2k + 1).
#pragma once
#include <QByteArray>
#include <QString>

// Older images hold FF in the second or third stoichiometry value (bytes 88,
// 89): then bytes 86 and 87 swap and 88 and 89 take the old byte 86.
void RepairStoichiometry(QByteArray& digits);

// The class of an image, coded as an archive card's TIPOEE: 5 x L + C, L 1
// when byte 319 is 11 (light family), C the class of the image's own
// identification code (0 AFTM, 1 S_OEM, 2 OEM).
int ImageClass(const QByteArray& digits);

// Whether the image may go into the connected ECU of `variant` (EcuVariant:
// -1 none, 0 AFTM, 1 S_OEM, 2 OEM), `family` and identification `ecuIdCode`,
// and the image made fit for it:
//   AFTM:  an image of the same class;
//   S_OEM: an S_OEM or AFTM image of the same family; its identification
//          bytes become "S"; an AFTM image also gets control mode FF and its
//          standard lean and rich thresholds in every map cell;
//   OEM:   an image whose code has the ECU's characters 1-5 and 8 and a
//          version (characters 6-7) at least the ECU's;
//   none:  never.
// False leaves `digits` as it was.
bool AdaptImageForEcu(QByteArray& digits, int variant, int family, const QString& ecuIdCode);

// The numberplate or identification as written into the ECU: trimmed,
// padded with blanks and cut to ten characters, each character as two hex
// digits of its code.
QByteArray PlateHexDigits(const QString& plate);
