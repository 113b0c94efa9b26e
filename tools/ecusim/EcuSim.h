// Simulated ECU on a pseudo-terminal, for tests and demonstrations.
//
// It opens a pseudo-terminal, links its terminal side where it is told (for
// example <folder>/COM1), streams live frames at a chosen rate, answers the
// read and write commands from a 512-byte EEPROM image and a 512-byte RAM image
// (RAM addresses 64..575), can run a self-calibration procedure or send single
// self-calibration frames, logs every command it receives and injects faults
// on request.
//
// The simulator knows the line protocol on its own terms: it deliberately
// shares no code with the program it is meant to check.
//
// It is driven by the Qt event loop of the thread it lives in.
#pragma once
#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QFile>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

class QSocketNotifier;
class QTimer;

namespace ecusim {

class EcuSim : public QObject {
    Q_OBJECT
public:
    enum class Fault {
        None,
        NoReply,      // commands are logged but never answered
        RefuseWrite,  // writes are answered with a refusal instead of "ok"
        ShortReply,   // read replies lose their last byte
        GarbledReply, // read replies carry characters that are no hex digits
        LateReply,    // replies come after lateDelay() milliseconds, and the
                      // replies to later commands after them, in order
        Noise,        // bytes of line noise (never STX) before every frame sent
        LiveStopped,  // no live frames (the ECU stops streaming)
    };

    static constexpr int kMemorySize = 512;
    static constexpr int kRamBase = 64;

    explicit EcuSim(QObject* parent = nullptr);
    ~EcuSim() override;

    // Opens the pseudo-terminal and links its terminal side at `linkPath`
    // (an existing link there is replaced; any other existing file is left
    // alone and the call fails). Live frames start at the current rate.
    bool open(const QString& linkPath, QString* error = nullptr);
    void close();
    bool isOpen() const { return master_ >= 0; }
    QString terminalName() const { return slaveName_; }
    QString linkPath() const { return linkPath_; }

    // In the tester's own process, without a terminal: everything the
    // simulator would send goes to `output`, and receive() takes what the
    // program puts on the line. Live frames start at the current rate.
    void attach(std::function<void(const QByteArray&)> output);
    // Bytes from the program, cut into commands and answered as on the terminal.
    void receive(const QByteArray& bytes);

    // Memory images (cell i of the RAM is address 64 + i).
    QByteArray& eeprom() { return eeprom_; }
    QByteArray& ram() { return ram_; }
    static QByteArray defaultEeprom();
    static QByteArray defaultRam();

    // Hex image files: 32 lines of 32 upper-case hex digits, each ended by CR LF.
    static bool readHexImage(const QString& path, QByteArray& bytes, QString* error = nullptr);
    static QByteArray toHexImage(const QByteArray& bytes);
    bool loadEeprom(const QString& path, QString* error = nullptr);
    bool loadRam(const QString& path, QString* error = nullptr);

    // Live frames every `ms` milliseconds; 0 sends none.
    void setLiveRate(int ms);
    int liveRate() const { return rateMs_; }
    // The next live frame as it would be sent (30 characters, STX to ETX).
    QByteArray nextLiveFrame();

    // Pinned live values (the frames otherwise move them on their own):
    // a value below 0, or '\0' for the working area, lets it move again.
    enum class LiveField { Revs, Lambda, Tps, GasLevel, Stepper };
    void setLiveValue(LiveField field, int value);
    void setWorkingArea(char area);
    static bool liveFieldFromName(const QString& name, LiveField& field);

    // A self-calibration procedure: while it runs, progress frames of the
    // type take the place of the live frames; ending it sends the type-0
    // frame and live data resumes.
    void startSelfCalibration(int type);
    void endSelfCalibration();
    int selfCalibrationType() const { return procedure_; }
    static QByteArray selfConfigFrame(int type, int tick = 0); // 'T', well formed
    static QByteArray setupValueFrame(int type);               // 'V', well formed
    void sendSelfConfig(int type);
    void sendSetupValue(int type);          // also stores its values, as the ECU does

    // Scripted procedures, one frame per tick of the live rate in place of
    // the live frames; live data resumes after the last frame (type 0).
    // First acquisition: steps 1 to 4, each `framesPerStep` progress frames
    // with moving readings (step 1's T.P.S. maximum rises, then holds) and a
    // result frame. Manual setting: progress frames through the manual step
    // codes 0..6, `framesPerStep` each, then the result frame. Every result
    // frame stores its values in the EEPROM where the ECU keeps them (see
    // storeSetupValues). A LiveStopped fault silences these frames too.
    static QList<QByteArray> firstAcquisitionScript(int framesPerStep);
    static QList<QByteArray> manualSettingScript(int framesPerStep);
    void runFirstAcquisition(int framesPerStep = 12);
    void runManualSetting(int framesPerStep = 4);
    bool scriptRunning() const { return !script_.isEmpty(); }
    // The values of a well-formed result frame into the EEPROM: type 1 T.P.S.
    // direction, minimum, maximum at 17, 18, 19; 2 idle revs at 50-51; 3
    // lambda amplification, type, minimum, maximum at 32..35; 4 stepper reset
    // at 4; 5 low-fuel and full thresholds at 113 and 118, changeover revs at
    // 58-59, relay at 2, overlap time x 120 at 6-7, T.P.S. kind and direction
    // at 16 and 17. Anything else is ignored.
    void storeSetupValues(const QByteArray& frame);

    // Line noise after every live frame, as a noisy line brings it between
    // the ECU's own frames, which stay whole: `bytes` bytes a tick (0:
    // none), `marksPerCent` of them STX or ETX, the others printable
    // characters that no frame of the ECU begins with; with `replyBursts`,
    // every fifth tick also a burst of garbage frames, one beginning with
    // each reply letter ('l', 'i', 'r', 'w'), none of a reply's form. The
    // same seed gives the same noise.
    void setLineNoise(int bytes, int marksPerCent = 3, bool replyBursts = false, quint32 seed = 1);

    // Any bytes, as they stand (tests of malformed input).
    void sendRaw(const QByteArray& bytes);
    // `count` bytes of line noise at once (never STX).
    void sendNoise(int count);

    // A fault for the next `times` commands (reply faults) or until cleared
    // (times < 0; Noise and LiveStopped are always until cleared). With
    // `after` > 0 a reply fault starts only after that many more commands
    // were answered normally (so the k-th command from now on is the first
    // one hit: after = k - 1).
    void setFault(Fault fault, int times = -1, int after = 0);
    void clearFaults();
    Fault fault() const { return fault_; }
    void setLateDelay(int ms) { lateMs_ = ms; }
    int lateDelay() const { return lateMs_; }
    // Replies the ECU still owes: late ones, and those held behind them.
    bool repliesOwed() const { return lateOutstanding_ > 0 || !heldReplies_.isEmpty(); }
    // Who keeps a late reply back for its delay: by default the simulator's
    // own timer; a tester on a clock of its own hands in its scheduler.
    using Scheduler = std::function<void(int ms, std::function<void()> send)>;
    void setScheduler(Scheduler later) { later_ = std::move(later); }
    // One tick of the live rate now: a live frame, or the next frame of a
    // procedure (nothing while the ECU is silent). For a tester that keeps
    // the time itself (live rate 0).
    void tick() { onTick(); }
    static bool faultFromName(const QString& name, Fault& fault);

    // Commands received, as the text between STX and ETX, oldest first;
    // "?" before a command that was not understood.
    QStringList commandLog() const { return log_; }
    void clearLog() { log_.clear(); }
    // Also append each logged line (with milliseconds since open) to a file.
    bool setLogFile(const QString& path);

signals:
    void commandReceived(const QByteArray& command); // between STX and ETX
    void frameSent(const QByteArray& frame);

private:
    void onReadable();
    void cutCommands();
    void onWritable();
    void onTick();
    void handleCommand(const QByteArray& body);
    QByteArray answer(const QByteArray& body, bool& valid);
    void reply(const QByteArray& frame);
    void send(const QByteArray& bytes);
    void writeLog(const QString& line);
    bool consumeReplyFault(Fault f);

    int master_ = -1;
    int slave_ = -1;
    QString slaveName_, linkPath_;
    QSocketNotifier* readNotifier_ = nullptr;
    QSocketNotifier* writeNotifier_ = nullptr;
    QTimer* tick_ = nullptr;
    QByteArray rx_, tx_;
    std::function<void(const QByteArray&)> output_;
    QByteArray eeprom_, ram_;
    int rateMs_ = 100;
    unsigned counter_ = 0;
    int procedure_ = -1;
    QList<QByteArray> script_;
    Fault fault_ = Fault::None;
    int faultTimes_ = -1;
    bool noise_ = false, liveStopped_ = false;
    int lateMs_ = 6000;
    Scheduler later_;
    QStringList log_;
    QFile logFile_;
    QElapsedTimer clock_;
    quint32 noiseSeed_ = 12345;
    QByteArray lineNoise();
    void schedule(int ms, std::function<void()> action);
    void sendHeldReplies();
    // The time the ECU takes for each command that waited behind a late reply.
    static constexpr int kHeldReplyGapMs = 150;
    // The replies owed, in the order of their commands: a late one is ready
    // once its delay has passed, and none goes before those ahead of it.
    struct Owed {
        quint64 id = 0;
        QByteArray frame;
        bool ready = false;
    };
    int lateOutstanding_ = 0;  // late replies whose delay has not passed
    QList<Owed> heldReplies_;  // replies not sent yet, late ones among them
    quint64 lastOwed_ = 0;
    bool heldGoing_ = false;   // the next ready one goes after its gap
    int lineNoiseBytes_ = 0, lineNoiseMarks_ = 0;
    bool lineNoiseBursts_ = false;
    quint32 lineNoiseSeed_ = 1;
    unsigned lineNoiseTicks_ = 0;
    int faultAfter_ = 0;
    int pinned_[5] = {-1, -1, -1, -1, -1};
    char pinnedArea_ = '\0';
};

} // namespace ecusim
