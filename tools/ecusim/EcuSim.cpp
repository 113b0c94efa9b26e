/*
 * Simulates an ECU on a serial line, over a pseudo-terminal opened by open or over a callback set
 * by attach. Incoming bytes collect in rx_ and are cut into STX/ETX commands, which handleCommand
 * answers by reading or writing two memory images, eeprom_ and ram_. Every outgoing byte goes
 * through send, which either calls the attached output or queues in tx_ for non-blocking writes to
 * the pty master. A timer sends periodic frames: queued script frames first, then self-calibration
 * frames while a procedure runs, otherwise live data frames with optional line noise. Faults set
 * by setFault drop, refuse, shorten, garble or delay replies, and delayed replies are held so that
 * answers keep their order.
 */
#include "ecusim/EcuSim.h"

#include <QFileInfo>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>

#include <cerrno>
#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

namespace ecusim {

namespace {

// Frame delimiters: Frame puts these around every body it sends, and cutCommands takes a command
// to be the bytes between them.
constexpr char kStx = 0x02;
constexpr char kEtx = 0x03;
// Ceiling for tx_ when nothing drains the pty: once exceeded, send keeps only the newest 32768
// bytes.
constexpr qsizetype kMaxPendingOutput = 64 * 1024;

// Zero-padded decimal of a fixed width; with truncate set, a longer number keeps its first width
// digits, so Digits(7, 3) is "007" and Digits(12345, 4) is "1234".
QByteArray Digits(unsigned value, int width)
{
    return QByteArray::number(value).rightJustified(width, '0', true);
}

QByteArray Frame(const QByteArray& body)
{
    return kStx + body + kEtx;
}

// Accepts upper and lower case; -1 tells callers to reject the whole image or command.
int HexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Only ASCII digits pass, and empty text fails; callers pass at most four digits, so value stays
// within 0..9999.
bool ParseDecimal(const QByteArray& text, int& value)
{
    value = 0;
    if (text.isEmpty())
        return false;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + (c - '0');
    }
    return true;
}

// Control characters shown as <xx> so that a log stays one line per command.
QString Printable(const QByteArray& bytes)
{
    QString out;
    for (char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        if (b < 0x20 || b >= 0x7F)
            out += QStringLiteral("<%1>").arg(b, 2, 16, QLatin1Char('0')).toUpper();
        else
            out += QLatin1Char(ch);
    }
    return out;
}

} // namespace

EcuSim::EcuSim(QObject* parent)
    : QObject(parent), eeprom_(defaultEeprom()), ram_(defaultRam())
{
    // Created stopped; open, attach and setLiveRate start it once a pty or an output callback
    // exists.
    tick_ = new QTimer(this);
    connect(tick_, &QTimer::timeout, this, &EcuSim::onTick);
}

EcuSim::~EcuSim()
{
    close();
}

QByteArray EcuSim::defaultEeprom()
{
    // Starts from all zeros, with kMemorySize bytes.
    QByteArray e(kMemorySize, '\0');
    e[32] = 1;                          // lambda sensor range code
    // Two-byte values are stored high byte first, as put in storeSetupValues writes them: 0x07D0
    // is 2000.
    e[58] = char(0x07);                 // changeover revs 2000
    e[59] = char(0xD0);
    for (int i = 240; i <= 244; ++i)    // no faults stored
        e[i] = char(0xFF);
    for (int i = 256; i <= 319; ++i)    // factory zone blank: base family, no identification
        e[i] = char(0xFF);
    return e;
}

QByteArray EcuSim::defaultRam()
{
    QByteArray r(kMemorySize, '\0');
    // Each cell holds the low byte of its own index, so reads at different offsets return
    // different data; cell 300 holds 0x2C.
    for (int i = 0; i < kMemorySize; ++i)
        r[i] = char(i & 0xFF);
    return r;
}

// An image is 32 lines, each 32 hex digits plus CR LF, 34 bytes per line and 1088 in all; each
// line fills 16 bytes, 512 in total, and bytes is assigned only after every line has parsed.
bool EcuSim::readHexImage(const QString& path, QByteArray& bytes, QString* error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error) *error = QStringLiteral("cannot read %1").arg(path);
        return false;
    }
    const QByteArray text = f.readAll();
    if (text.size() != 32 * 34) {
        if (error) *error = QStringLiteral("%1: %2 bytes, an image has 1088").arg(path).arg(text.size());
        return false;
    }
    QByteArray out(kMemorySize, '\0');
    for (int line = 0; line < 32; ++line) {
        const char* p = text.constData() + line * 34;
        if (p[32] != '\r' || p[33] != '\n') {
            if (error) *error = QStringLiteral("%1: line %2 does not end with CR LF").arg(path).arg(line + 1);
            return false;
        }
        for (int i = 0; i < 16; ++i) {
            const int hi = HexValue(p[2 * i]), lo = HexValue(p[2 * i + 1]);
            if (hi < 0 || lo < 0) {
                if (error) *error = QStringLiteral("%1: line %2 holds a character that is no hex digit").arg(path).arg(line + 1);
                return false;
            }
            out[line * 16 + i] = char(hi * 16 + lo);
        }
    }
    bytes = out;
    return true;
}

// Inverse of readHexImage: 16 bytes per line in upper-case hex, each line ended by CR LF.
QByteArray EcuSim::toHexImage(const QByteArray& bytes)
{
    QByteArray out;
    for (int line = 0; line < 32; ++line) {
        out += bytes.mid(line * 16, 16).toHex().toUpper();
        out += "\r\n";
    }
    return out;
}

bool EcuSim::loadEeprom(const QString& path, QString* error)
{
    return readHexImage(path, eeprom_, error);
}

bool EcuSim::loadRam(const QString& path, QString* error)
{
    return readHexImage(path, ram_, error);
}

bool EcuSim::open(const QString& linkPath, QString* error)
{
    // Every failure also calls close, so a descriptor or link made before the failing step does
    // not stay behind.
    auto fail = [&](const QString& why) {
        if (error) *error = why;
        close();
        return false;
    };
    // A symbolic link left at linkPath is replaced, but any other file there is refused rather
    // than deleted.
    close();
    const QFileInfo existing(linkPath);
    if (existing.isSymLink())
        QFile::remove(linkPath);
    else if (existing.exists())
        return fail(QStringLiteral("%1 exists and is not a link").arg(linkPath));

    // O_NOCTTY keeps the pty from becoming the controlling terminal of this process.
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0)
        return fail(QStringLiteral("posix_openpt failed"));
    if (::grantpt(master_) != 0 || ::unlockpt(master_) != 0)
        return fail(QStringLiteral("grantpt/unlockpt failed"));
    const char* name = ::ptsname(master_);
    if (!name)
        return fail(QStringLiteral("ptsname failed"));
    slaveName_ = QString::fromLocal8Bit(name);

    // The simulator keeps the terminal side open itself, raw and silent, so
    // the line stays up while the program closes and reopens its port.
    slave_ = ::open(name, O_RDWR | O_NOCTTY);
    if (slave_ < 0)
        return fail(QStringLiteral("cannot open %1").arg(slaveName_));
    // cfmakeraw turns off echo and line editing so that bytes pass unchanged; if tcgetattr fails
    // the settings are left as they were.
    termios tio{};
    if (::tcgetattr(slave_, &tio) == 0) {
        ::cfmakeraw(&tio);
        ::tcsetattr(slave_, TCSANOW, &tio);
    }
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);

    if (!QFile::link(slaveName_, linkPath))
        return fail(QStringLiteral("cannot link %1").arg(linkPath));
    linkPath_ = linkPath;

    // The write notifier starts disabled; onWritable turns it on only while tx_ holds bytes, since
    // a pty master is almost always writable.
    readNotifier_ = new QSocketNotifier(master_, QSocketNotifier::Read, this);
    connect(readNotifier_, &QSocketNotifier::activated, this, &EcuSim::onReadable);
    writeNotifier_ = new QSocketNotifier(master_, QSocketNotifier::Write, this);
    writeNotifier_->setEnabled(false);
    connect(writeNotifier_, &QSocketNotifier::activated, this, &EcuSim::onWritable);
    // clock_ times the log lines written by writeLog.
    clock_.start();
    if (rateMs_ > 0)
        tick_->start(rateMs_);
    return true;
}

void EcuSim::close()
{
    // Works from any state: each resource is released only when held, and descriptors go back to
    // -1, so open can call it first and the destructor can call it last.
    tick_->stop();
    delete readNotifier_;
    readNotifier_ = nullptr;
    delete writeNotifier_;
    writeNotifier_ = nullptr;
    // Removed only while it is still a link, so a file that has since replaced it stays.
    if (!linkPath_.isEmpty() && QFileInfo(linkPath_).isSymLink())
        QFile::remove(linkPath_);
    linkPath_.clear();
    if (slave_ >= 0)
        ::close(slave_);
    if (master_ >= 0)
        ::close(master_);
    slave_ = master_ = -1;
    slaveName_.clear();
    rx_.clear();
    tx_.clear();
}

// Zero or less stops the timer; a positive rate starts it at once only when a pty or callback
// exists, otherwise it waits for open or attach.
void EcuSim::setLiveRate(int ms)
{
    rateMs_ = ms;
    if (ms <= 0)
        tick_->stop();
    else if (isOpen() || output_)
        tick_->start(ms);
}

// counter_ advances by one per frame, and each field uses its pinned value when that is zero or
// more, else a moving pattern: at n = 100, revs are 850 + 3700 % 2200 = 2350. Values print through
// Digits, so a pinned revs of 12345 prints as 1234.
QByteArray EcuSim::nextLiveFrame()
{
    const unsigned n = counter_++;
    auto value = [this](LiveField f, int moving) {
        const int pinned = pinned_[static_cast<int>(f)];
        return pinned >= 0 ? pinned : moving;
    };
    QByteArray b = "D";
    b += Digits(value(LiveField::Revs, 850 + (n * 37) % 2200), 4);  // engine revs
    b += Digits(value(LiveField::Lambda, (n * 13) % 256), 3);       // lambda sensor
    b += "000";                                                     // not used
    b += Digits(value(LiveField::Tps, (n * 5) % 256), 3);           // throttle position
    b += Digits(value(LiveField::GasLevel, 128 + n % 8), 3);        // gas level
    b += Digits(value(LiveField::Stepper, 100 + n % 50), 3);        // stepper position
    // A zero pinnedArea_ means no pinned area; the area then steps through '0' to '5', changing
    // every ten frames.
    b += pinnedArea_ ? pinnedArea_ : char('0' + (n / 10) % 6);      // working area
    b += char('0' + (n / 20) % 2);           // pumping
    b += '0';                                // not used
    b += char('0' + n % 2);                  // rich/lean
    b += '0';                                // not used
    b += char('2' + (n / 50) % 2);           // feeding state
    b += '1';                                // changeover switch
    b += char('0' + n % 10);                 // LED state
    return Frame(b);
}

void EcuSim::setLiveValue(LiveField field, int value)
{
    pinned_[static_cast<int>(field)] = value;
}

void EcuSim::setWorkingArea(char area)
{
    pinnedArea_ = area;
}

// The name is trimmed and compared without case, so " Revs " selects LiveField::Revs; an unknown
// name leaves field unchanged.
bool EcuSim::liveFieldFromName(const QString& name, LiveField& field)
{
    static const std::pair<const char*, LiveField> kNames[] = {
        {"revs", LiveField::Revs}, {"lambda", LiveField::Lambda}, {"tps", LiveField::Tps},
        {"gas", LiveField::GasLevel}, {"stepper", LiveField::Stepper},
    };
    for (const auto& [text, value] : kNames)
        if (name.trimmed().compare(QLatin1String(text), Qt::CaseInsensitive) == 0) {
            field = value;
            return true;
        }
    return false;
}

// A negative tick counts as 0; type 0 or an unknown type gives the bare "T<type>", which
// endSelfCalibration sends as "T0". Type 2 at tick 5 gives T2080500.
QByteArray EcuSim::selfConfigFrame(int type, int tick)
{
    const unsigned t = static_cast<unsigned>(tick < 0 ? 0 : tick);
    QByteArray b = "T" + QByteArray::number(type);
    switch (type) {
    case 1:
        b += Digits((t * 20) % 256, 3) + "020" + "230" + "0" + ((t / 10) % 2 ? "1" : "0");
        break;
    case 2:
        b += Digits(800 + t % 100, 4) + "00";
        break;
    case 3:
        b += "3000" + Digits((t * 17) % 256, 3) + "010" + "240" + "1" + "0";
        break;
    case 4:
        b += "3000" + Digits((t * 3) % 256, 3) + Digits(90 + t % 20, 3) + "080";
        break;
    case 5:
        b += QByteArray::number((t / 10) % 7) + "0850" + "128" + "1" + "0240" + "0" + "0";
        break;
    default:
        break;
    }
    return Frame(b);
}

// The fixed values follow the layout storeSetupValues parses, so sendSetupValue(4) sends "V4080"
// and also writes 80 to eeprom cell 4.
QByteArray EcuSim::setupValueFrame(int type)
{
    QByteArray b = "V" + QByteArray::number(type);
    switch (type) {
    case 1: b += QByteArray("020") + "230" + "0"; break;
    case 2: b += QByteArray("0850") + "00"; break;
    case 3: b += QByteArray("010") + "240" + "1" + "0"; break;
    case 4: b += "080"; break;
    case 5: b += QByteArray("030") + "220" + "2000" + "1" + "0360" + "0" + "00" + "0"; break;
    default: break;
    }
    return Frame(b);
}

void EcuSim::startSelfCalibration(int type)
{
    // While procedure_ is above zero, onTick sends self-configuration frames in place of live
    // frames until endSelfCalibration sets it to -1.
    procedure_ = type;
    reply(selfConfigFrame(type, 0));
}

void EcuSim::endSelfCalibration()
{
    procedure_ = -1;
    reply(selfConfigFrame(0));
}

void EcuSim::sendSelfConfig(int type)
{
    // Uses counter_ without advancing it, unlike onTick.
    reply(selfConfigFrame(type, static_cast<int>(counter_)));
}

void EcuSim::sendSetupValue(int type)
{
    const QByteArray frame = setupValueFrame(type);
    storeSetupValues(frame);
    reply(frame);
}

// Four phases T1 to T4 of n frames each, each followed by its V frame, and a final T0: 4n + 5
// frames. With n = 4, the throttle maximum in T1 runs 150, 170, 190, 210, and the last digit is
// "0" for t = 0 and 1 and "1" from t = 2, because 2t < n decides it.
QList<QByteArray> EcuSim::firstAcquisitionScript(int framesPerStep)
{
    const unsigned n = static_cast<unsigned>(framesPerStep < 1 ? 1 : framesPerStep);
    QList<QByteArray> out;
    for (unsigned t = 0; t < n; ++t) {
        // The throttle moves; its maximum rises to 230 and holds there; the
        // instruction moves from "release" to "accelerate" halfway.
        const unsigned max = std::min(230u, 150u + 20 * t);
        out << Frame("T1" + Digits((30 + 15 * t) % 256, 3) + "020" + Digits(max, 3) + "0" + (2 * t < n ? "0" : "1"));
    }
    out << Frame("V1020230" "0");
    for (unsigned t = 0; t < n; ++t)
        out << Frame("T2" + Digits(800 + (7 * t) % 100, 4) + "00");
    out << Frame("V20850" "00");
    for (unsigned t = 0; t < n; ++t)
        out << Frame("T33000" + Digits((23 * t) % 256, 3) + "010" "240" "1" "0");
    out << Frame("V3010240" "1" "0");
    for (unsigned t = 0; t < n; ++t)
        out << Frame("T43000" + Digits((3 * t) % 256, 3) + Digits(90 + t % 20, 3) + "080");
    out << Frame("V4080");
    out << Frame("T0");
    return out;
}

QList<QByteArray> EcuSim::manualSettingScript(int framesPerStep)
{
    // Seven steps, 0 to 6, of n frames each, then the V5 frame and T0: 7n + 2 frames; n below 1
    // counts as 1.
    const unsigned n = static_cast<unsigned>(framesPerStep < 1 ? 1 : framesPerStep);
    QList<QByteArray> out;
    for (unsigned step = 0; step <= 6; ++step)
        for (unsigned t = 0; t < n; ++t)
            out << Frame("T5" + QByteArray::number(step) + Digits(850 + t, 4) + Digits(128 + t % 8, 3) + "1" "0240"
                         "0" "0");
    out << Frame("V5" "030" "220" "2000" "1" "0360" "0" "00" "0");
    out << Frame("T0");
    return out;
}

void EcuSim::runFirstAcquisition(int framesPerStep)
{
    // Replaces any script still pending; onTick sends one frame per tick ahead of all other
    // periodic frames.
    script_ = firstAcquisitionScript(framesPerStep);
}

void EcuSim::runManualSetting(int framesPerStep)
{
    script_ = manualSettingScript(framesPerStep);
}

void EcuSim::storeSetupValues(const QByteArray& frame)
{
    // Only a whole frame, STX, 'V', a type digit, the body and ETX, is taken; the body is what
    // lies between the type digit and ETX.
    if (frame.size() < 4 || frame[0] != kStx || frame[1] != 'V' || !frame.endsWith(kEtx))
        return;
    const QByteArray body = frame.mid(3, frame.size() - 4);
    int v[8] = {};
    auto number = [&body](int from, int width, int& out) { return ParseDecimal(body.mid(from, width), out); };
    // Writes high byte first: put(50, 850, 2) stores 0x03 at 50 and 0x52 at 51; a one-byte put
    // keeps only the low eight bits.
    auto put = [this](int address, int value, int bytes) {
        for (int i = bytes - 1; i >= 0; --i, value >>= 8)
            eeprom_[address + i] = char(value & 0xFF);
    };
    switch (frame[2]) {
    case '1':
        // Each case needs the exact body length and all its digit fields to parse; otherwise
        // nothing is written.
        if (body.size() == 7 && number(0, 3, v[0]) && number(3, 3, v[1]) && number(6, 1, v[2])) {
            put(18, v[0], 1);
            put(19, v[1], 1);
            put(17, v[2], 1);
        }
        break;
    case '2':
        if (body.size() == 6 && number(0, 4, v[0]))
            put(50, v[0], 2);
        break;
    case '3':
        if (body.size() == 8 && number(0, 3, v[0]) && number(3, 3, v[1]) && number(6, 1, v[2]) && number(7, 1, v[3])) {
            put(34, v[0], 1);
            put(35, v[1], 1);
            put(32, v[2], 1);
            put(33, v[3], 1);
        }
        break;
    case '4':
        if (body.size() == 3 && number(0, 3, v[0]))
            put(4, v[0], 1);
        break;
    case '5':
        // Body characters 16 and 17 are not read.
        if (body.size() == 19 && number(0, 3, v[0]) && number(3, 3, v[1]) && number(6, 4, v[2])
            && number(10, 1, v[3]) && number(11, 4, v[4]) && number(15, 1, v[5]) && number(18, 1, v[6])) {
            put(113, v[0], 1);
            put(118, v[1], 1);
            put(58, v[2], 2);
            put(2, v[3], 1);
            put(6, v[4], 2);
            put(16, v[5], 1);
            put(17, v[6], 1);
        }
        break;
    default:
        break;
    }
}

void EcuSim::sendRaw(const QByteArray& bytes)
{
    send(bytes);
}

void EcuSim::sendNoise(int count)
{
    // noiseSeed_ is a linear congruential state kept across calls; the modulus leaves out the
    // terminating zero of the table.
    static const char kNoise[] = "#%&*+-./0123456789:;<=>?@ABCXYZ\x01\x03\x7F\xFF ";
    QByteArray b;
    for (int i = 0; i < count; ++i) {
        noiseSeed_ = noiseSeed_ * 1103515245u + 12345u;
        b += kNoise[(noiseSeed_ >> 16) % (sizeof(kNoise) - 1)];
    }
    // Goes through send, not reply, so no frameSent signal is emitted.
    send(b);
}

void EcuSim::setLineNoise(int bytes, int marksPerCent, bool replyBursts, quint32 seed)
{
    // lineNoise draws r from 0 to 199: with marksPerCent 5, r below 5 adds STX and 5 to 9 adds
    // ETX, each 5 times in 200. Resetting lineNoiseTicks_ restarts the count for bursts.
    lineNoiseBytes_ = bytes > 0 ? bytes : 0;
    lineNoiseMarks_ = marksPerCent;
    lineNoiseBursts_ = replyBursts;
    lineNoiseSeed_ = seed;
    lineNoiseTicks_ = 0;
}

QByteArray EcuSim::lineNoise()
{
    auto next = [this](quint32 range) {
        lineNoiseSeed_ = lineNoiseSeed_ * 1103515245u + 12345u;
        // Uses bits 8 to 31 of the state, reduced into 0..range-1.
        return ((lineNoiseSeed_ >> 8) & 0xFFFFFF) % range;
    };
    // Printable, but never a letter an ECU frame begins with.
    auto character = [&] {
        for (;;) {
            const char c = char(0x20 + next(0x7F - 0x20));
            if (!QByteArrayView("DTVliwr").contains(c))
                return c;
        }
    };
    QByteArray noise;
    for (int i = 0; i < lineNoiseBytes_; ++i) {
        const quint32 r = next(200);
        if (r < quint32(lineNoiseMarks_))
            noise += kStx;
        else if (r < quint32(2 * lineNoiseMarks_))
            noise += kEtx;
        else
            noise += character();
    }
    // Every fifth tick with bursts on adds four framed bursts, one per reply letter, each '#' and
    // then zero to five more characters.
    if (lineNoiseBursts_ && ++lineNoiseTicks_ % 5 == 0) {
        for (char letter : {'l', 'i', 'r', 'w'}) {
            // A mark no reply holds, then a few characters more.
            QByteArray body = QByteArray(1, letter) + '#';
            for (quint32 n = next(6); n > 0; --n)
                body += character();
            noise += kStx + body + kEtx;
        }
    }
    return noise;
}

void EcuSim::setFault(Fault fault, int times, int after)
{
    // Noise and LiveStopped are flags that can stand beside the one reply fault; any other fault
    // replaces the current one. Zero or negative times keeps the fault until cleared, and after
    // counts commands answered normally first.
    switch (fault) {
    case Fault::Noise: noise_ = true; break;
    case Fault::LiveStopped: liveStopped_ = true; break;
    case Fault::None: clearFaults(); break;
    default:
        fault_ = fault;
        faultTimes_ = times;
        faultAfter_ = after > 0 ? after : 0;
        break;
    }
}

void EcuSim::clearFaults()
{
    // Replies held behind a late one go out with it all the same.
    fault_ = Fault::None;
    // -1 means no limit: consumeReplyFault counts down only a positive value.
    faultTimes_ = -1;
    faultAfter_ = 0;
    noise_ = liveStopped_ = false;
}

bool EcuSim::faultFromName(const QString& name, Fault& fault)
{
    // Trimmed and lower-cased, so " NoReply " matches; an unknown name leaves fault unchanged.
    const QString n = name.trimmed().toLower();
    static const std::pair<const char*, Fault> kNames[] = {
        {"none", Fault::None}, {"noreply", Fault::NoReply}, {"refuse", Fault::RefuseWrite},
        {"short", Fault::ShortReply}, {"garbled", Fault::GarbledReply}, {"late", Fault::LateReply},
        {"noise", Fault::Noise}, {"nolive", Fault::LiveStopped},
    };
    for (const auto& [text, value] : kNames) {
        if (n == QLatin1String(text)) {
            fault = value;
            return true;
        }
    }
    return false;
}

bool EcuSim::setLogFile(const QString& path)
{
    if (logFile_.isOpen())
        logFile_.close();
    logFile_.setFileName(path);
    // Appends to an existing file; if opening fails, writeLog keeps lines only in log_.
    return logFile_.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text);
}

void EcuSim::writeLog(const QString& line)
{
    log_.append(line);
    if (logFile_.isOpen()) {
        // Each line starts with milliseconds since open or attach, or 0 before either has run.
        logFile_.write(QStringLiteral("%1 %2\n").arg(clock_.isValid() ? clock_.elapsed() : 0).arg(line).toUtf8());
        logFile_.flush();
    }
}

void EcuSim::onReadable()
{
    char buf[4096];
    for (;;) {
        // Reads until the non-blocking master returns 0 or an error other than EINTR, then cuts
        // whatever is complete.
        const ssize_t n = ::read(master_, buf, sizeof buf);
        if (n > 0) {
            rx_.append(buf, n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        break;
    }
    cutCommands();
}

void EcuSim::attach(std::function<void(const QByteArray&)> output)
{
    // Once set, send uses this callback in place of the pty.
    output_ = std::move(output);
    clock_.start();
    if (rateMs_ > 0)
        tick_->start(rateMs_);
}

void EcuSim::receive(const QByteArray& bytes)
{
    rx_ += bytes;
    cutCommands();
}

void EcuSim::cutCommands()
{
    // Commands are cut as a receiver on the ECU would: from the newest STX
    // before an ETX; anything else is line noise.
    for (;;) {
        // For "\x02L0\x02L001002\x03" the body is "L001002" and the bytes before the second STX
        // are dropped; an ETX with no STX before it only drops the bytes up to it.
        const qsizetype etx = rx_.indexOf(kEtx);
        if (etx < 0)
            break;
        const qsizetype stx = rx_.lastIndexOf(kStx, etx);
        QByteArray body = stx >= 0 ? rx_.mid(stx + 1, etx - stx - 1) : QByteArray();
        rx_.remove(0, etx + 1);
        if (stx >= 0)
            handleCommand(body);
    }
    // An unfinished tail beyond 4096 bytes is cut back to its last STX, or emptied when it holds
    // none.
    if (rx_.size() > 4096)
        rx_ = rx_.mid(rx_.lastIndexOf(kStx) < 0 ? rx_.size() : rx_.lastIndexOf(kStx));
}

bool EcuSim::consumeReplyFault(Fault f)
{
    // Never matches while commands are still to be spared; a positive count ends the fault when it
    // reaches zero.
    if (fault_ != f || faultAfter_ > 0)
        return false;
    if (faultTimes_ > 0 && --faultTimes_ == 0)
        fault_ = Fault::None;
    return true;
}

QByteArray EcuSim::answer(const QByteArray& body, bool& valid)
{
    valid = false;
    if (body.size() < 7)
        return {};
    const char letter = body[0];
    int address = 0, count = 0;
    if (!ParseDecimal(body.mid(1, 3), address) || !ParseDecimal(body.mid(4, 3), count) || count < 1)
        return {};
    const bool eeprom = letter == 'L' || letter == 'I';
    const bool ram = letter == 'R' || letter == 'W';
    if (!eeprom && !ram)
        return {};
    const int base = eeprom ? 0 : kRamBase;
    // The whole range must lie inside the image: address - base + count at most kMemorySize.
    if (address < base || address - base + count > kMemorySize)
        return {};
    QByteArray& memory = eeprom ? eeprom_ : ram_;
    const int cell = address - base;

    if (letter == 'L' || letter == 'R') {
        if (body.size() != 7)
            return {};
        valid = true;
        QByteArray hex = memory.mid(cell, count).toHex().toUpper();
        // A short reply loses its last byte, two hex digits; a garbled one gets non-hex characters
        // at both ends.
        if (consumeReplyFault(Fault::ShortReply))
            hex.chop(2);
        else if (consumeReplyFault(Fault::GarbledReply))
            hex[0] = 'Z', hex[hex.size() - 1] = 'G';
        return Frame(QByteArray(1, char(letter + 32)) + hex);
    }

    const QByteArray data = body.mid(7);
    if (data.size() != 2 * count)
        return {};
    QByteArray bytes;
    for (int i = 0; i < count; ++i) {
        const int hi = HexValue(data[2 * i]), lo = HexValue(data[2 * i + 1]);
        if (hi < 0 || lo < 0)
            return {};
        bytes += char(hi * 16 + lo);
    }
    // valid means the command was understood, so a refused write still counts as answered.
    valid = true;
    const QByteArray letterByte(1, char(letter + 32));
    // A refused write leaves memory unchanged, while short and garbled write replies come after
    // the data is stored.
    if (consumeReplyFault(Fault::RefuseWrite))
        return Frame(letterByte + "no");
    memory.replace(cell, count, bytes);
    if (consumeReplyFault(Fault::ShortReply))
        return Frame(letterByte + "o");
    if (consumeReplyFault(Fault::GarbledReply))
        return Frame(letterByte + "k0");
    return Frame(letterByte + "ok");
}

void EcuSim::handleCommand(const QByteArray& body)
{
    emit commandReceived(body);
    // A fault that waits for its command lets this one through untouched.
    const bool spared = faultAfter_ > 0;
    // The destructor runs on every return, so a command that found faultAfter_ above zero lowers
    // it by one: with after = 2, the first two commands pass and the third meets the fault.
    struct Countdown {
        int& after;
        bool spared;
        ~Countdown()
        {
            if (spared && after > 0)
                --after;
        }
    } countdown{faultAfter_, spared};
    if (consumeReplyFault(Fault::NoReply)) {
        writeLog(Printable(body) + QStringLiteral(" (no reply)"));
        return;
    }
    bool valid = false;
    const bool late = fault_ == Fault::LateReply;
    const QByteArray frame = answer(body, valid);
    // Commands that are not understood get no reply and are logged with a leading "?".
    if (!valid) {
        writeLog(QStringLiteral("?") + Printable(body));
        return;
    }
    // The late frame is held with ready false under a rising id, and its timer marks it ready. If
    // it heads the queue and no paced sending runs, it goes out at once, and sendHeldReplies then
    // paces the rest.
    if (late && consumeReplyFault(Fault::LateReply)) {
        writeLog(Printable(body) + QStringLiteral(" (late)"));
        // The ECU answers in order: the commands that came meanwhile are
        // answered after the late reply, one after the other.
        // A late reply that comes while another is owed still waits its
        // turn behind it.
        ++lateOutstanding_;
        const quint64 id = ++lastOwed_;
        heldReplies_.append({id, frame, false});
        schedule(lateMs_, [this, id] {
            --lateOutstanding_;
            for (Owed& owed : heldReplies_)
                if (owed.id == id)
                    owed.ready = true;
            if (!heldGoing_ && !heldReplies_.isEmpty() && heldReplies_.first().id == id)
                reply(heldReplies_.takeFirst().frame);
            sendHeldReplies();
        });
        return;
    }
    writeLog(Printable(body));
    // While any reply is held, a ready reply queues behind it so the ECU's answer order holds.
    if (!heldReplies_.isEmpty())
        heldReplies_.append({++lastOwed_, frame, true});
    else
        reply(frame);
}

void EcuSim::schedule(int ms, std::function<void()> action)
{
    // When later_ is set, it receives the delay and the action in place of a Qt single-shot timer.
    if (later_)
        later_(ms, std::move(action));
    else
        QTimer::singleShot(ms, this, std::move(action));
}

void EcuSim::sendHeldReplies()
{
    // Stops at the first entry not yet ready, so a reply never overtakes an earlier one;
    // heldGoing_ keeps a single chain of timers running.
    if (heldGoing_ || heldReplies_.isEmpty() || !heldReplies_.first().ready)
        return;
    heldGoing_ = true;
    // Replies leave kHeldReplyGapMs apart, one per timer.
    schedule(kHeldReplyGapMs, [this] {
        heldGoing_ = false;
        if (heldReplies_.isEmpty() || !heldReplies_.first().ready)
            return;
        reply(heldReplies_.takeFirst().frame);
        sendHeldReplies();
    });
}

void EcuSim::reply(const QByteArray& frame)
{
    // With the noise flag set, five noise bytes go ahead of each frame; only frames sent through
    // reply raise frameSent.
    if (noise_)
        sendNoise(5);
    send(frame);
    emit frameSent(frame);
}

void EcuSim::onTick()
{
    // A silent ECU sends nothing at all, procedure frames included.
    if (liveStopped_)
        return;
    // Script frames come first and also write any V values they carry, then procedure frames, then
    // live frames.
    if (!script_.isEmpty()) {
        const QByteArray frame = script_.takeFirst();
        storeSetupValues(frame);
        reply(frame);
        return;
    }
    if (procedure_ > 0) {
        // counter_ advances here so successive procedure frames change.
        reply(selfConfigFrame(procedure_, static_cast<int>(counter_++)));
        return;
    }
    reply(nextLiveFrame());
    // Line noise follows only live frames, never script or procedure frames.
    if (lineNoiseBytes_ > 0 || lineNoiseBursts_)
        send(lineNoise());
}

void EcuSim::send(const QByteArray& bytes)
{
    // An attached callback takes every byte; without it and without a pty, output is dropped.
    if (output_) {
        output_(bytes);
        return;
    }
    if (master_ < 0)
        return;
    // A line nobody reads keeps only its newest output.
    tx_ += bytes;
    // Past 65536 bytes only the newest 32768 are kept, which can cut a frame in half.
    if (tx_.size() > kMaxPendingOutput)
        tx_ = tx_.right(kMaxPendingOutput / 2);
    onWritable();
}

void EcuSim::onWritable()
{
    // Writes until tx_ is empty or the master would block; the notifier stays on only while bytes
    // remain, so writing resumes when the pty can take more.
    while (!tx_.isEmpty() && master_ >= 0) {
        const ssize_t n = ::write(master_, tx_.constData(), static_cast<size_t>(tx_.size()));
        if (n > 0) {
            tx_.remove(0, n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        break;
    }
    if (writeNotifier_)
        writeNotifier_->setEnabled(!tx_.isEmpty());
}

} // namespace ecusim
