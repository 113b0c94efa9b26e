// Display texts of the one-digit codes that the ECU's calibration stores
// (T.P.S. direction and kind, lambda sensor type and range, relay): the
// read-outs, the self-calibration windows and the offline editor show the
// same words. Each takes the code as text (the byte's decimal value) and
// changes nothing.
#pragma once
#include <QString>

// Trimmed first: "0" NORMAL (368), "1" INVERTED (369), else "--------".
QString TextNormalInverted(const QString& raw);
// Trimmed first: "0" ANALOG. (366), "1" ON-OFF (367), else "--------".
QString TextAnalogOnOff(const QString& raw);
// As given: "0" NORMAL (467), "1" WITH ABS. (468), "2" RESIST. (469), else "----".
QString TextLambdaType(const QString& raw);
// As given: "1" 0-1V, "2" 0.7-1.6V, "4" 0-5V, else "----".
QString TextLambdaRange(const QString& raw);
// As given: "0" NP, "1" NC12, else "----".
QString TextRelay(const QString& raw);
