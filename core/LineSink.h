// Tests can take the frames the program puts on the line without a serial
// port: while a sink is set, the engine hands every frame to it instead of
// the serial control.
#pragma once
#include <QByteArray>
#include <functional>

using LineSink = std::function<void(const QByteArray&)>;
void SetLineSink(LineSink sink);   // empty function: back to the serial control
const LineSink& CurrentLineSink();
