#include "core/FrameCutter.h"

#include "core/Commands.h"
#include "core/Serial.h"
#include "core/SharedApp.h"
#include "core/SharedEcu.h"
#include "core/SharedLink.h"
#include "core/Timers.h"
#include "core/Ui.h"
#include "platform/CommControl.h"

#include <initializer_list>
#include <utility>

SHARED_STATE(SharedApp, SharedLink, SharedEcu);

namespace {
constexpr char kStx = 0x02;
constexpr char kEtx = 0x03;

// Nothing of a light-family ECU is served outside the ZED edition.
bool LightEcuLocked()
{
    return S.EcuFamily == 1 && !S.EditionZed;
}

// The echo shows the buffer as it came, but a byte that no font can draw
// (STX, ETX, other control codes) as a middle dot, not as an empty box.
QString EchoText(const QByteArray& buffer)
{
    QString text = QString::fromLatin1(buffer);
    for (QChar& c : text)
        if (c.unicode() < 0x20 || (c.unicode() >= 0x7f && c.unicode() < 0xa0))
            c = QChar(0x00b7);
    return text;
}

// The receive echo of one pass of the frame cutter: the buffer as the pass
// found it, shown once, when the pass ends or hands a frame on.
class PassEcho {
public:
    void take(const QByteArray& buffer)
    {
        buffer_ = buffer;
        due_ = true;
    }
    void show()
    {
        if (!due_)
            return;
        due_ = false;
        if (MainServices().Echo)
            MainServices().Echo(LightEcuLocked() ? QString() : EchoText(buffer_));
    }
    ~PassEcho() { show(); }

private:
    QByteArray buffer_;
    bool due_ = false;
};

void SetLamps(const QColor& ok, const QColor& ko)
{
    if (MainServices().Lamps)
        MainServices().Lamps(ok, ko);
}

// Line noise that forms a frame: one of no letter the ECU sends, or a reply
// or self-calibration letter without its frame's form.
bool IsNoise(const QByteArray& frame)
{
    if (frame.size() < 3)
        return true;
    const char letter = frame[1];
    if (letter == 'D')
        return false;
    if (letter == 'T' || letter == 'V')
        return !IsSelfCalFrame(frame);
    return !IsReplyFrame(frame);
}

const QColor kWhite(255, 255, 255);
const QColor kGreen(0, 255, 0);
const QColor kRed(255, 0, 0);
} // namespace

FrameHandlers& FrameDispatch()
{
    static FrameHandlers handlers;
    return handlers;
}

void OnTelefonoComm(int event)
{
    if (event != CommControl::EventReceive)
        return;
    S.RxBuffer += Telefono().Input();
    BoundRxBuffer();
}

void BoundRxBuffer()
{
    QByteArray& rx = S.RxBuffer;
    if (rx.size() <= kRxBufferBound)
        return;
    const qsizetype firstStx = rx.indexOf(kStx);
    if (firstStx < 0) {
        rx.clear();
        return;
    }
    rx.remove(0, firstStx);
    const qsizetype lastEtx = rx.lastIndexOf(kEtx);
    const qsizetype tailStart = lastEtx + 1; // 0 when no frame is complete
    const qsizetype tailStx = rx.lastIndexOf(kStx);
    if (tailStx < tailStart) {
        rx.truncate(tailStart);          // no frame starts in the tail
        return;
    }
    rx.remove(tailStart, tailStx - tailStart);
    if (rx.size() - tailStart > kRxBufferBound)
        rx.truncate(tailStart);          // a run far longer than any frame
}

bool IsReplyFrame(QByteArrayView frame)
{
    if (frame.size() < 3 || frame.front() != kStx || frame.back() != kEtx)
        return false;
    const char letter = frame.at(1);
    const QByteArrayView payload(frame.constData() + 2, frame.size() - 3);
    if (letter == 'l' || letter == 'r') {
        if (payload.isEmpty() || payload.size() % 2 != 0)
            return false;
        for (char c : payload)
            if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')))
                return false;
        return true;
    }
    if (letter == 'i' || letter == 'w') {
        // The ECU's acknowledgement always carries its status ("ok" or its
        // refusal): an empty one is noise.
        if (payload.isEmpty() || payload.size() > 4)
            return false;
        for (char c : payload)
            if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')))
                return false;
        return true;
    }
    return false;
}

namespace {
// The form of a self-calibration frame of one type: its length (a minimum
// when `atLeast`), and where its numbers stand (decimal digits). Every other
// place between the type and the ETX holds a code or a character no window
// reads, and takes any byte: a code the handler does not know means "none"
// (no instruction, no direction shown), as the ECU's table says.
struct SelfCalForm {
    char letter;
    char type;
    int length;
    bool atLeast;
    std::initializer_list<std::pair<int, int>> digits; // 1-based position, width
};

const SelfCalForm kSelfCalForms[] = {
    {'T', '0', 4, true, {}},
    {'T', '1', 14, true, {{4, 3}, {7, 3}, {10, 3}}},
    {'T', '2', 10, false, {{4, 4}}},
    {'T', '3', 19, false, {{4, 4}, {8, 3}, {11, 3}, {14, 3}}},
    {'T', '4', 17, false, {{4, 4}, {8, 3}, {11, 3}, {14, 3}}},
    {'T', '5', 19, false, {{5, 4}, {9, 3}, {13, 4}}},
    {'V', '1', 11, false, {{4, 3}, {7, 3}}},
    {'V', '2', 10, false, {{4, 4}}},
    {'V', '3', 12, false, {{4, 3}, {7, 3}}},
    {'V', '4', 7, false, {{4, 3}}},
    {'V', '5', 23, false, {{4, 3}, {7, 3}, {10, 4}, {15, 4}}},
};
} // namespace

bool IsSelfCalFrame(QByteArrayView frame)
{
    if (frame.size() < 4 || frame.front() != kStx || frame.back() != kEtx)
        return false;
    for (const SelfCalForm& form : kSelfCalForms) {
        if (form.letter != frame.at(1) || form.type != frame.at(2))
            continue;
        if (form.atLeast ? frame.size() < form.length : frame.size() != form.length)
            return false;
        for (const auto& [position, width] : form.digits)
            for (int i = position - 1; i < position - 1 + width; ++i)
                if (frame.at(i) < '0' || frame.at(i) > '9')
                    return false;
        return true;
    }
    return false;
}

namespace {
// The whole frames of `rx` as the frame cutter would cut them, each ETX
// closing the frame that begins at the newest STX before it (and after the
// previous ETX): `visit` gets each frame's start and length, and answers how
// far on to look (its start to look again from the same place, after a
// removal).
template <typename Visit> void ForEachWholeFrame(const QByteArray& rx, Visit visit)
{
    qsizetype from = 0;
    for (;;) {
        const qsizetype etx = rx.indexOf(kEtx, from);
        if (etx < 0)
            return;
        const qsizetype stx = rx.lastIndexOf(kStx, etx);
        if (stx >= from)
            from = visit(stx, etx - stx + 1);
        else
            from = etx + 1;
    }
}
} // namespace

bool ReplyWaiting(const QByteArray& rx, char letter)
{
    bool found = false;
    ForEachWholeFrame(rx, [&](qsizetype start, qsizetype length) {
        const QByteArrayView frame = QByteArrayView(rx).sliced(start, length);
        found = IsReplyFrame(frame) && (!letter || frame.at(1) == letter);
        return found ? rx.size() : start + length;
    });
    return found;
}

bool HasCompleteFrame(const QByteArray& rx)
{
    const qsizetype stx = rx.indexOf(kStx);
    return stx >= 0 && rx.indexOf(kEtx, stx) > stx;
}

void CutFrames()
{
    QByteArray& rx = S.RxBuffer;
    bool blank = true;
    for (char c : rx)
        if (c != ' ') {
            blank = false;
            break;
        }
    if (blank)
        return;

    // The echo is set once per tick, with the text of the last pass; a frame
    // handed on shows it first, so that whatever the handler shows stays.
    PassEcho echo;
    for (;;) {
        echo.take(rx);
        const qsizetype stx = rx.indexOf(kStx);
        if (stx < 0)
            return;
        rx.remove(0, stx);
        const qsizetype etx = rx.indexOf(kEtx);
        if (etx < 0)
            return;
        QByteArray frame = rx.left(etx + 1);
        rx.remove(0, etx + 1);
        const qsizetype newest = frame.lastIndexOf(kStx);
        if (newest > 0)
            frame.remove(0, newest);

        // Line noise is dropped and never counts as the tick's frame: it
        // neither delays a reply nor passes for one.
        if (IsNoise(frame))
            continue;
        const bool live = frame[1] == 'D';
        // Stale live frames give way to a backlog: on a slow computer past
        // 240 waiting characters, on any computer past about a second of
        // frames. Replies and self-calibration frames are never dropped.
        const qsizetype staleAfter = S.ComputerClass != 1 ? 240 : kStaleLiveBacklog;
        if (live && rx.size() > staleAfter)
            continue;

        if (LightEcuLocked()) {
            // The refused ECU is still there: its frames keep the link
            // alive, so that it is neither reset nor read again while they
            // come; once they stop, the data time-out resets the link.
            AppTimer& dataTimeout = Timers().TimeOutDati;
            dataTimeout.setEnabled(false);
            dataTimeout.setEnabled(true);
            return;
        }
        echo.show();
        FrameHandlers& h = FrameDispatch();
        switch (frame[1]) {
        case 'D':
            if (h.Live) h.Live(frame);
            // While a reply is awaited (an operation's, a read-back's, a
            // probe's) a live frame only proves that the link is alive: with
            // newer frames already waiting, the next one is cut in the same
            // tick, so that a reply never waits behind live frames.
            // (The buffer, mostly empty by now, is looked at first: the
            // record is asked only when a frame waits.)
            if (HasCompleteFrame(rx) && (S.PendingCommand != PendIdle || LineOwesReply()))
                continue;
            break;
        case 'T':
            if (h.SelfConfig) h.SelfConfig(frame);
            break;
        case 'V':
            if (S.EcuVariant != 1 && S.EcuVariant != 2 && h.SetupValue)
                h.SetupValue(frame);
            break;
        case 'i':
        case 'l':
            // A reply no request awaits (a stray) takes no tick of its own.
            if (h.Eeprom && !h.Eeprom(frame))
                continue;
            break;
        case 'r':
        case 'w':
            if (h.Ram && !h.Ram(frame))
                continue;
            break;
        default:
            break;
        }
        return;
    }
}

void UpdateRxIndicator(int event)
{
    int& state = S.LinkState;
    int& count = S.LinkStateCount;
    auto lit = [&](bool good) {
        SetLamps(good ? kGreen : kWhite, good ? kWhite : kRed);
        state = 0;
        count = 0;
    };
    switch (event) {
    case 0:
        if (state == -1) {
            lit(true);
        } else if (state == 0 || state == 2) {
            if (count < 2) {
                ++count;
            } else if (state == 0) {
                SetLamps(kWhite, kWhite);
                state = 2;
                count = 0;
            } else {
                lit(true);
            }
        }
        break;
    case 1:
        if (state == -1 || state == 0) {
            lit(false);
        } else if (state == 2) {
            if (count < 2)
                ++count;
            else
                lit(false);
        }
        break;
    case 2:
        SetLamps(kWhite, kWhite);
        state = -1;
        count = 0;
        break;
    default:
        break;
    }
}
