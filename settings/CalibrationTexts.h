// Display texts of the one-digit codes of the self-calibration values (the
// code as the ECU or a read-out gives it, as text).
//
// TextNormalInverted and TextAnalogOnOff trim blanks first and answer eight
// dashes for a code they do not know; the three others compare the text as
// it stands and answer four dashes.
#pragma once
#include <QString>

QString TextNormalInverted(const QString& raw); // T.P.S. direction: "0" NORMAL, "1" INVERTED
QString TextAnalogOnOff(const QString& raw);    // T.P.S. kind: "0" ANALOG., "1" ON-OFF
QString TextLambdaType(const QString& raw);     // "0" NORMAL, "1" WITH ABS., "2" RESIST.
QString TextLambdaRange(const QString& raw);    // "1" 0-1V, "2" 0.7-1.6V, "4" 0-5V
QString TextRelay(const QString& raw);          // "0" NP, "1" NC12
