// The frame helpers of the line tests: a frame is its body between STX and ETX.
#pragma once
#include <QByteArray>

inline const QByteArray STX("\x02"), ETX("\x03");
inline QByteArray F(const QByteArray& body) { return STX + body + ETX; }
