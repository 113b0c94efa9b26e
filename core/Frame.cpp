/*
 * Builds and reads the line's text frames: a command is STX, a letter, three-digit address and
 * count, upper-case hex data, then ETX; a reply is cut from the queue at its first ETX, its
 * payload taken between its first two bytes and its last, and ok at bytes 2–3 marks it
 * acknowledged.
 */
#include "core/Frame.h"

namespace {
constexpr char kStx = 0x02;
constexpr char kEtx = 0x03;

QByteArray threeDigits(int value)
{
    // Keeps the rightmost three characters: 7 gives 007, while 1234 would give 234.
    return ("000" + QByteArray::number(value)).right(3);
}
} // namespace

QByteArray CommandFrame(char letter, int address, int count, const QByteArray& hexData)
{
    QByteArray frame;
    frame += kStx;
    frame += letter;
    frame += threeDigits(address);
    frame += threeDigits(count);
    frame += hexData.toUpper();
    frame += kEtx;
    return frame;
}

int CommandField(const QByteArray& frame, int at)
{
    // Answers -1 when the three bytes from at run past the frame or any of them is not a decimal
    // digit.
    if (at < 0 || frame.size() < at + 3)
        return -1;
    int value = 0;
    for (int i = at; i < at + 3; ++i) {
        const char c = frame.at(i);
        if (c < '0' || c > '9')
            return -1;
        value = value * 10 + (c - '0');
    }
    return value;
}

QByteArray QueueHead(const QByteArray& queue)
{
    const qsizetype etx = queue.indexOf(kEtx);
    // With no ETX yet, the whole queue comes back as it stands.
    return etx < 0 ? queue : queue.left(etx + 1);
}

QByteArray ReplyPayload(const QByteArray& frame)
{
    if (frame.size() < 3)
        return {};
    return frame.mid(2, frame.size() - 3);
}

bool IsGoodAck(const QByteArray& frame)
{
    return frame.size() >= 4 && frame.at(2) == 'o' && frame.at(3) == 'k';
}
