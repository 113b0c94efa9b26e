// Every writer of the program through its window on the tests' clock, its
// replies hit by faults drawn from a seed: a reply late (up to 28 s), lost,
// refused, or beside reply-shaped noise; a stray reply of a reply's form at
// any time; sometimes a second write clicked while the first is in doubt
// (a cell's, sometimes into the first write's cell), and sometimes the
// viewer's memory read again from its menu after the first write.
// Once the line has been quiet past every time-out, every wait has ended
// (nothing pending, owed or read back, no window greyed or saying that it
// waits, no busy cursor), and every window and file the writes touched
// shows what the ECU holds, or "?" where it could not be read. Whatever a
// window's status line says, a value it says held is the ECU's; so is a
// value the last notice says held, and "every value as written" is true.
// No notice says a value the ECU stored was not stored, or judges a write
// by a read made after a later write of its cell.
//
// One seed is one test: a failure names its seed, and what was drawn and
// what the ECU met; --gtest_filter='*/WriteSweep.*/<seed>' replays it (with
// TAVO_SWEEP_SEEDS naming a range that holds it, for a seed past the
// sweep's own).
//
// Replies carry no address and no checksum: a stray or noise that stands in
// for a reply the ECU never sends is a reply like any other, and no program
// can tell it apart. So a seed never pairs them: a reply letter that meets
// strays or noise has no lost replies, and no late replies to plain reads
// (a read-back is proved against a later reply; a plain read is not).
#include "core/Commands.h"
#include "core/Held.h"
#include "core/Line.h"
#include "core/Settlement.h"
#include "core/SharedEcu.h"
#include "core/SharedLink.h"
#include "core/SharedLive.h"
#include "ecu/ArchivedImage.h"
#include "ecu/ClockedProgram.h"
#include "ecu/HexImage.h"
#include "ecu/Ident.h"
#include "ecu/InEEPROM.h"
#include "ecu/Infile.h"
#include "ecu/LeggoIn.h"
#include "ecu/Programma.h"
#include "memview/LeggoEEPROM.h"
#include "memview/LeggoRAM.h"
#include "memview/ModDati.h"
#include "memview/ViewerState.h"
#include "platform/System.h"
#include "settings/Anomalie.h"
#include "settings/Imposta.h"
#include "support/CellEditor.h"
#include "support/Clicks.h"
#include "support/Ticks.h"
#include "support/Typing.h"
#include "tuning/MessaP.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableWidget>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace {
namespace TAVO_TEST_FILE {

SHARED_STATE(SharedApp, SharedLink, SharedEcu, SharedLive, SharedViewers);

using namespace clocked;

namespace {

// Under the sanitizers a seed costs four times as much: the checking build
// sweeps the first fifth of the seeds (every writer still many times over),
// the plain build all of them.
#ifdef __has_feature
#if __has_feature(address_sanitizer)
#define TAVO_SWEEP_SANITIZED
#endif
#endif
#if defined(TAVO_SWEEP_SANITIZED) || defined(__SANITIZE_ADDRESS__)
constexpr int kSeeds = 100;
#else
constexpr int kSeeds = 500;
#endif

// The writers, as the technician reaches them.
enum class Writer {
    EepromCell,
    RamCell,
    StepperReset,
    Apply,
    ApplyStored,
    Store,
    Restore,
    SettingsStore,
    SettingsReset,
    SettingsDefault,
    TpsMinimum,
    FaultClear,
    Identification,
    Numberplate,
    Programming,
    Initialising,
};
constexpr int kWriters = 16;

const char* NameOf(Writer w)
{
    static const char* const names[kWriters] = {
        "EEPROM cell",   "RAM cell",         "tuning stepper reset", "tuning apply",   "tuning apply stored",
        "tuning store",  "tuning restore",   "settings store",       "settings reset", "settings default",
        "T.P.S. minimum", "fault clear",     "identification",       "numberplate",    "programming",
        "initialising"};
    return names[int(w)];
}

// The letters of the replies a writer's commands get: its writes' and its
// reads' (its read-backs among them).
QByteArray LettersOf(Writer w)
{
    switch (w) {
    case Writer::RamCell:
    case Writer::StepperReset:
    case Writer::Apply:
    case Writer::ApplyStored:
    case Writer::Restore: return "wr";
    case Writer::Store: return "wirl";
    case Writer::Numberplate: return "lwr";
    default: return "il";
    }
}

// The commands a write sends (its read-backs and what follows come after).
int FramesOf(Writer w)
{
    switch (w) {
    case Writer::Apply:
    case Writer::ApplyStored:
    case Writer::Restore: return 3;
    case Writer::Store: return 6;
    case Writer::SettingsStore:
    case Writer::SettingsReset:
    case Writer::SettingsDefault: return 2;
    case Writer::Identification: return 4;
    case Writer::Numberplate: return 33;
    case Writer::Programming: return 29;
    case Writer::Initialising: return 28;
    default: return 1;
    }
}

// A writer the technician can use again at once from the same window.
bool Repeatable(Writer w)
{
    return w != Writer::Restore && w != Writer::Identification && w != Writer::Programming && w != Writer::Initialising;
}

// ---- what a seed draws

enum class Kind { Late, Lost, Refused, Noisy };

// A fault met by the `index`-th command the ECU receives from the write's
// click on.
struct CommandFault {
    int index = 0;
    Kind kind = Kind::Late;
    int delayMs = 0;   // a late reply's delay; a noisy one's real reply this late (0: at once)
    int noiseForm = 0; // noise: which reply-shaped text (see NoiseFor)
    int noiseByte = 0;
};

// A reply of the ECU's form that nothing asked for.
struct Stray {
    qint64 atMs = 0; // after the click
    char letter = 'i';
    int form = 0;
    int byte = 0;
};

struct Plan {
    int seed = 0;
    Writer writer = Writer::EepromCell;
    std::vector<CommandFault> faults;
    std::vector<Stray> strays;
    // The second write clicked this long after the first (once the window
    // takes it).
    std::optional<qint64> secondAt;
    // A cell's second write into the first write's cell (another value).
    bool sameCell = false;
    // The viewer's memory read again from its menu this long after the
    // first write (before the second, when there is one).
    std::optional<qint64> rereadAt;

    std::string describe() const
    {
        static const char* const kinds[] = {"late", "lost", "refused", "noisy"};
        std::string s = "seed " + std::to_string(seed) + ": " + NameOf(writer);
        for (const CommandFault& f : faults) {
            s += "; command " + std::to_string(f.index) + " " + kinds[int(f.kind)];
            if (f.kind == Kind::Noisy)
                s += " (form " + std::to_string(f.noiseForm) + ", byte " + std::to_string(f.noiseByte) + ")";
            if (f.kind == Kind::Late || (f.kind == Kind::Noisy && f.delayMs > 0))
                s += " " + std::to_string(f.delayMs) + " ms";
        }
        for (const Stray& t : strays)
            s += "; stray '" + std::string(1, t.letter) + "' form " + std::to_string(t.form) + " at "
                 + std::to_string(t.atMs) + " ms";
        if (rereadAt)
            s += "; the viewer read again at " + std::to_string(*rereadAt) + " ms";
        if (secondAt)
            s += "; a second write at " + std::to_string(*secondAt) + " ms" + (sameCell ? ", into the same cell" : "");
        return s;
    }
};

// Draws with the seed's own generator: its raw numbers, which the standard
// fixes, so that a seed draws the same everywhere.
class Draw {
public:
    explicit Draw(int seed) : rng_(std::uint32_t(seed)) {}
    int below(int n) { return int(rng_() % std::uint32_t(n)); }
    int between(int lo, int hi) { return lo + below(hi - lo + 1); }
    bool chance(int percent) { return below(100) < percent; }

private:
    std::mt19937 rng_;
};

bool IsWriteLetter(char letter)
{
    return letter == 'i' || letter == 'w';
}

Plan DrawPlan(int seed)
{
    Draw d(seed);
    Plan p;
    p.seed = seed;
    p.writer = Writer(d.below(kWriters));
    const QByteArray letters = LettersOf(p.writer);
    const int frames = FramesOf(p.writer);
    const int faults = d.between(1, 3);
    std::set<int> taken;
    for (int k = 0; k < faults; ++k) {
        CommandFault f;
        // Most often the write's own frames (a long write's last one more
        // often than the others); else its read-backs and what follows.
        const int where = d.below(100);
        f.index = where < 40 ? d.below(frames) : where < 60 ? frames - 1 : frames + d.below(3);
        if (!taken.insert(f.index).second)
            continue;
        const int kind = d.below(100);
        f.kind = kind < 40 ? Kind::Late : kind < 55 ? Kind::Lost : kind < 70 ? Kind::Refused : Kind::Noisy;
        f.delayMs = d.chance(50) ? d.between(100, 6000) : d.between(6000, 28000);
        if (f.kind == Kind::Noisy && d.chance(50))
            f.delayMs = 0;
        f.noiseForm = d.below(4);
        f.noiseByte = d.below(256);
        p.faults.push_back(f);
    }
    // A stray most often answers like the write's own replies (what puts
    // a write in doubt): half of them within 3 s of the click, the others
    // at any time in its first 12 s.
    const int strays = d.chance(40) ? 0 : d.between(1, 2);
    const char writeLetter = IsWriteLetter(letters.at(0)) ? letters.at(0) : letters.at(1);
    for (int k = 0; k < strays; ++k) {
        Stray t;
        t.atMs = d.chance(50) ? d.between(0, 3000) : d.between(0, 12000);
        t.letter = d.chance(60) ? writeLetter : letters.at(d.below(int(letters.size())));
        t.form = d.below(3);
        t.byte = d.below(256);
        p.strays.push_back(t);
    }
    if (Repeatable(p.writer) && d.chance(75))
        p.secondAt = d.chance(50) ? d.between(300, 5000) : d.between(5000, 12000);
    // Drawn last, so that a seed keeps what it drew before these came.
    if (p.writer == Writer::EepromCell || p.writer == Writer::RamCell) {
        p.sameCell = p.secondAt && d.chance(50);
        if (d.chance(40))
            p.rereadAt = d.between(0, p.secondAt ? int(*p.secondAt) : 8000);
    }
    return p;
}

QByteArray HexByte(int value)
{
    return QByteArray::number(value & 0xFF, 16).toUpper().rightJustified(2, '0');
}

// Reply-shaped noise of a command's reply (`count` bytes asked for by a
// read): an acknowledgement, a refusal or a refusal's garbage for a write;
// one byte's digits, the whole reply's digits, or the letter alone for a
// read.
QByteArray NoiseFor(char letter, int count, int form, int byte)
{
    if (IsWriteLetter(letter)) {
        static const char* const words[] = {"ok", "no", "12", "o"};
        return Reply(letter, words[form % 4]);
    }
    switch (form % 4) {
    case 0: return Reply(letter, HexByte(byte));
    case 1: return Reply(letter, HexByte(byte).repeated(std::max(count, 1)));
    case 2: return Reply(letter, "00");
    default: return QByteArray("\x02") + letter + '\x03';
    }
}

QByteArray StrayFor(const Stray& t)
{
    if (IsWriteLetter(t.letter))
        return Reply(t.letter, t.form == 1 ? "no" : "ok");
    return Reply(t.letter, t.form == 2 ? HexByte(t.byte).repeated(16) : HexByte(t.byte));
}

// The texts of a wait: for an answer, a late reply, a read-back (with the
// seconds they count down).
bool IsWaitingText(const QString& text)
{
    for (int id : {882, 894, 895, 945, 958, 959}) {
        QStringList parts = Txt(id).split("%1");
        for (QString& part : parts)
            part = QRegularExpression::escape(part);
        const QRegularExpression wait("^" + parts.join("\\d+") + "$");
        for (const QString& line : text.split('\n'))
            if (wait.match(line).hasMatch())
                return true;
    }
    return false;
}

// The arguments (%1, %2, ...) of each line of `text` that reads as the
// text `id`, one list a line.
std::vector<QStringList> LinesAs(const QString& text, int id)
{
    const QString form = Txt(id);
    static const QRegularExpression argument("%([1-9])");
    QString pattern = "^";
    std::set<int> named;
    qsizetype from = 0;
    for (auto it = argument.globalMatch(form); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        pattern += QRegularExpression::escape(form.mid(from, m.capturedStart() - from));
        const int n = m.captured(1).toInt();
        pattern += named.insert(n).second ? QString("(?<a%1>.*?)").arg(n) : QString("\\k<a%1>").arg(n);
        from = m.capturedEnd();
    }
    const QRegularExpression line(pattern + QRegularExpression::escape(form.mid(from)) + "$");
    std::vector<QStringList> found;
    for (const QString& l : text.split('\n')) {
        const QRegularExpressionMatch m = line.match(l);
        if (!m.hasMatch())
            continue;
        QStringList arguments;
        for (int n = 1; n <= (named.empty() ? 0 : *named.rbegin()); ++n)
            arguments << m.captured(QString("a%1").arg(n));
        found.push_back(arguments);
    }
    return found;
}

// A value as a notice says it: hex digits with their H, or decimal (as a
// viewer in decimal shows its cells).
std::optional<int> SaidValue(QString said)
{
    said = said.trimmed();
    const bool hex = said.endsWith('H');
    if (hex)
        said.chop(1);
    bool ok = false;
    const int value = said.toInt(&ok, hex ? 16 : 10);
    return ok ? std::optional<int>(value) : std::nullopt;
}

// Whether `text` tells any value of a write by itself (held as written or
// otherwise, not read, not written).
bool SaysValuesOneByOne(const QString& text)
{
    for (int id : {904, 925, 926, 930, 931, 943, 944, 948, 983})
        if (!LinesAs(text, id).empty())
            return true;
    return false;
}

// The texts that say every value of a write is held as written.
bool SaysEveryValueAsWritten(const QString& text)
{
    for (int id : {900, 901, 918, 947, 993})
        if (!LinesAs(text, id).empty())
            return true;
    return false;
}

class WriteSweep : public SoemClockedLink, public ::testing::WithParamInterface<int> {
protected:
    void SetUp() override
    {
        SoemClockedLink::SetUp();
        AddCard(env, "Fiat", "Panda", "AB12", ArchivedBytes());
    }
    void TearDown() override
    {
        hook_.reset();
        strayTimers_.clear();
        SoemClockedLink::TearDown();
    }

    Plan plan;
    QPointer<TavoDialog> window;   // where the write is made
    QPointer<MemoryViewer> viewer; // a cell write's viewer
    int made = 0;                  // writes made
    size_t sentFrom = 0;           // the first frame sent since the click
    qsizetype logFrom = 0;         // the first command the ECU received since then
    std::string met;               // what the ECU's commands met

    // ---- the faults on the line

    void arm(qint64 clicked)
    {
        clicked_ = clicked;
        // The strays' letters meet no lost reply and no late plain read.
        for (const Stray& t : plan.strays)
            noisy_.insert(t.letter);
        hook_.emplace(ecu->sim, [this](const QByteArray& body) { meet(body); });
        for (const Stray& t : plan.strays) {
            auto timer = std::make_unique<AppTimer>(int(std::max<qint64>(1, clicked + t.atMs - TestClock::Now())));
            AppTimer* at = timer.get();
            at->setHandler([this, at, t] {
                at->setEnabled(false);
                if (lost_.count(t.letter))
                    return;
                ecu->sim.sendRaw(StrayFor(t));
                met += " | " + std::to_string(TestClock::Now() - clicked_) + " stray "
                       + StrayFor(t).mid(1).chopped(1).toStdString();
            });
            at->setEnabled(true);
            strayTimers_.push_back(std::move(timer));
        }
    }

    // No more faults: the line is sound from now on.
    void disarm() { armed_ = false; }

    void meet(const QByteArray& body)
    {
        ecu->sim.clearFaults();
        noteCells(body);
        if (!armed_ || body.isEmpty())
            return;
        const int k = seen_++;
        const CommandFault* f = nullptr;
        for (const CommandFault& c : plan.faults)
            if (c.index == k)
                f = &c;
        if (!f)
            return;
        const char command = body.at(0);
        const char letter = char(command - 'A' + 'a');
        const bool write = command == 'I' || command == 'W';
        // A read while writes in doubt have the line is theirs (or the
        // probe's): proved against later replies.
        const bool plainRead = !write && !(ReadBackWaiting() && !OperationUnderWay());
        const int count = body.mid(4, 3).toInt();
        std::string what = std::to_string(TestClock::Now() - clicked_) + " " + body.left(7).toStdString() + " ";
        const auto late = [&](int ms) {
            if (plainRead && noisy_.count(letter)) {
                what += "(late plain read spared)";
                return;
            }
            if (plainRead)
                lateReads_.insert(letter);
            ecu->sim.setLateDelay(ms);
            ecu->sim.setFault(EcuSim::Fault::LateReply, 1);
            what += "late " + std::to_string(ms) + " ms";
        };
        switch (f->kind) {
        case Kind::Late: late(f->delayMs); break;
        case Kind::Lost:
            if (noisy_.count(letter)) {
                if (!plainRead)
                    late(f->delayMs);
                else
                    what += "(lost spared)";
            } else {
                lost_.insert(letter);
                ecu->sim.setFault(EcuSim::Fault::NoReply, 1);
                what += "lost";
            }
            break;
        case Kind::Refused:
            if (write) {
                ecu->sim.setFault(EcuSim::Fault::RefuseWrite, 1);
                what += "refused";
            } else {
                what += "(a read: not refused)";
            }
            break;
        case Kind::Noisy:
            if (lost_.count(letter) || lateReads_.count(letter)) {
                what += "(noise spared)";
                break;
            }
            noisy_.insert(letter);
            ecu->sim.sendRaw(NoiseFor(letter, count, f->noiseForm, f->noiseByte));
            what += "noise " + NoiseFor(letter, count, f->noiseForm, f->noiseByte).mid(1).chopped(1).toStdString();
            if (f->delayMs > 0 && !plainRead) {
                what += ", ";
                late(f->delayMs);
            }
            break;
        }
        met += " | " + what;
    }

    // What the written cells held as each command came (before it), and
    // the cell writes the ECU received: whether it stored a value, and the
    // order of the writes.
    bool cellWriter() const { return plan.writer == Writer::EepromCell || plan.writer == Writer::RamCell; }
    int cellHeld(int cell) const
    {
        return plan.writer == Writer::RamCell ? ramValue(EcuSim::kRamBase + cell, 1) : eeValue(cell, 1);
    }
    void noteCells(const QByteArray& body)
    {
        if (!body.isEmpty() && (body.at(0) == 'I' || body.at(0) == 'W'))
            toldBeforeWrite_.push_back(told.size());
        if (!cellWriter())
            return;
        for (int cell : {cellOf(0), 20})
            heldAsCame_[cell].push_back(cellHeld(cell));
        const char write = plan.writer == Writer::RamCell ? 'W' : 'I';
        if (body.size() >= 9 && body.at(0) == write && body.mid(4, 3).toInt() == 1) {
            const int cell = body.mid(1, 3).toInt() - (write == 'W' ? EcuSim::kRamBase : 0);
            cellWrites_.push_back({cell, int(body.mid(7, 2).toInt(nullptr, 16)), heldAsCame_[cell].size()});
        }
    }
    struct CellWrite {
        int cell = 0;
        int value = 0;
        size_t from = 0; // the first of heldAsCame_ after it
    };
    // Whether the ECU stored `value` into `cell` from a write of it.
    bool stored(int cell, int value) const
    {
        const auto at = heldAsCame_.find(cell);
        for (const CellWrite& w : cellWrites_) {
            if (w.cell != cell || w.value != value)
                continue;
            if (cellHeld(cell) == value)
                return true;
            if (at != heldAsCame_.end())
                for (size_t k = w.from; k < at->second.size(); ++k)
                    if (at->second[k] == value)
                        return true;
        }
        return false;
    }
    // Whether the ECU received a write of `later` into `cell` after one of
    // `earlier`.
    bool writtenAfter(int cell, int earlier, int later) const
    {
        bool seen = false;
        for (const CellWrite& w : cellWrites_) {
            if (w.cell != cell)
                continue;
            if (seen && w.value == later)
                return true;
            seen = seen || w.value == earlier;
        }
        return false;
    }

    // ---- the writers

    template <typename Viewer> void openViewer()
    {
        Viewer* w = readViewer<Viewer>();
        viewer = w;
        window = w;
    }

    MessaP* tuningPage(int page)
    {
        MessaP* w = openTuningPage(page);
        window = w;
        return w;
    }

    Imposta* settingsPage(int page)
    {
        S.TuningPage = page;
        Imposta* w = open<Imposta>();
        EXPECT_TRUE(idle(w, 30000));
        window = w;
        return w;
    }

    void openWriter()
    {
        switch (plan.writer) {
        case Writer::EepromCell: openViewer<LeggoEEPROM>(); break;
        case Writer::RamCell: openViewer<LeggoRAM>(); break;
        case Writer::StepperReset: tuningPage(0); break;
        case Writer::Apply:
        case Writer::ApplyStored:
        case Writer::Store:
        case Writer::Restore: tuningPage(7); break;
        case Writer::SettingsStore:
        case Writer::SettingsDefault: settingsPage(5); break;
        case Writer::SettingsReset: {
            // A value stored first, on a sound line: the reset puts it back.
            Imposta* w = settingsPage(5);
            TypeAndLeave(w->ValInibiz[0], "7");
            Press(Qt::Key_F1);
            EXPECT_TRUE(idle(w, 3000));
            ecu->run(kCommandTimeoutMs + kLateReplyMs);
            break;
        }
        case Writer::TpsMinimum: {
            Imposta* w = settingsPage(1);
            EXPECT_TRUE(w->MemorTPS->isVisible());
            break;
        }
        case Writer::FaultClear: {
            Anomalie* w = open<Anomalie>();
            EXPECT_TRUE(idle(w, 30000));
            window = w;
            break;
        }
        case Writer::Identification: {
            Ident* w = open<Ident>();
            EXPECT_TRUE(idle(w, 10000));
            window = w;
            break;
        }
        case Writer::Numberplate: {
            Infile* w = open<Infile>();
            TypeCard(w);
            window = w;
            break;
        }
        case Writer::Programming: window = PickForProgramming(open<Programma>()); break;
        case Writer::Initialising: window = open<InEEPROM>(); break;
        }
        told.clear();
    }

    // The values the writes type: the first write's, the second's.
    static int cellValue(int which) { return which == 0 ? 0x4D : 0x42; }
    int cellOf(int which) const { return which == 1 && plan.sameCell ? 10 : 10 + 10 * which; }
    static QString tuningTyped(Writer w, int which)
    {
        if (w == Writer::StepperReset)
            return which == 0 ? "150" : "120";
        return which == 0 ? "77" : w == Writer::Store ? "66" : "55";
    }
    static int tpsOf(int which) { return which == 0 ? 25 : 40; }
    static QString plateOf(int which) { return which == 0 ? "AB12" : "XB222"; }

    // The technician makes write `which` (0, then 1): keys and clicks.
    void makeWrite(int which)
    {
        ++made;
        if (plan.writer != Writer::EepromCell && plan.writer != Writer::RamCell && window) {
            ShowActive(window.data());
            QApplication::setActiveWindow(window);
        }
        switch (plan.writer) {
        case Writer::EepromCell:
        case Writer::RamCell: WriteCell(viewer, cellOf(which), QString::number(cellValue(which))); break;
        case Writer::StepperReset: {
            auto* w = static_cast<MessaP*>(window.data());
            TypeOver(w->ValLam[4], tuningTyped(plan.writer, which));
            PressKey(Qt::Key_F8);
            break;
        }
        case Writer::Apply:
        case Writer::Store: {
            auto* w = static_cast<MessaP*>(window.data());
            TypeOver(w->ValStechio[0], tuningTyped(plan.writer, which));
            PressKey(plan.writer == Writer::Apply ? Qt::Key_F1 : Qt::Key_F5);
            break;
        }
        case Writer::ApplyStored:
        case Writer::Restore: {
            auto* w = static_cast<MessaP*>(window.data());
            QTest::mouseClick(w->ValStechio[1], Qt::LeftButton);
            // Leaving asks whether to restore the stored values: Yes.
            PressKey(plan.writer == Writer::ApplyStored ? Qt::Key_F2 : Qt::Key_Escape);
            break;
        }
        case Writer::SettingsStore: {
            auto* w = static_cast<Imposta*>(window.data());
            TypeAndLeave(w->ValInibiz[0], which == 0 ? "7" : "9");
            Press(Qt::Key_F1);
            break;
        }
        case Writer::SettingsReset: Press(Qt::Key_F2); break;
        case Writer::SettingsDefault: Press(Qt::Key_F5); break;
        case Writer::TpsMinimum: {
            auto* w = static_cast<Imposta*>(window.data());
            const int value = tpsOf(which);
            ecu->sim.setLiveValue(EcuSim::LiveField::Tps, value);
            EXPECT_TRUE(ecu->runUntil([value] { return S.CurrentSample[0].RawText[2].toInt() == value; }, 3000));
            Tick(w->TimerTPS); // the display's own timer
            Click(w->MemorTPS);
            break;
        }
        case Writer::FaultClear: Press(Qt::Key_F2); break;
        case Writer::Identification: {
            TypeIdentificationCode(static_cast<Ident*>(window.data()));
            Press(Qt::Key_F1);
            break;
        }
        case Writer::Numberplate: {
            auto* w = static_cast<Infile*>(window.data());
            if (which == 1) {
                QLineEdit* plate = w->Inf_Scheda[8];
                QTest::mouseClick(plate, Qt::LeftButton);
                QTest::keyClick(plate, Qt::Key_End);
                for (int k = 0; k < 5; ++k)
                    QTest::keyClick(plate, Qt::Key_Backspace);
                QTest::keyClicks(plate, plateOf(1));
            }
            Press(Qt::Key_F1);
            break;
        }
        case Writer::Programming: Press(Qt::Key_F1); break;
        case Writer::Initialising:
            Press(Qt::Key_F1);
            Press(Qt::Key_F5);
            break;
        }
    }

    // The window takes a second write: enabled, and for a cell, no editor
    // open over its viewer, no read of its own running and a value on show
    // in the cell (a viewer that shows no image has none to edit).
    bool takesSecondWrite() const
    {
        if (!window || !window->isVisible() || !window->isEnabled())
            return false;
        if (FindWindow<ModDati>())
            return false;
        return !viewer || (viewer->MenuP[0]->isEnabled() && !shownAt(cellOf(1)).isEmpty());
    }

    // What the viewer's box of `cell` shows (empty: no image on show).
    QString shownAt(int cell) const
    {
        QLineEdit* box = viewer ? viewer->ValueBox(0, cell) : nullptr;
        return box ? box->text().trimmed() : QString();
    }

    // The viewer takes a read of the memory: no editor open over it, and
    // its menu enabled (no read of its own running).
    bool takesRead() const
    {
        return viewer && viewer->isVisible() && viewer->isEnabled() && !FindWindow<ModDati>()
               && viewer->MenuP[0]->isEnabled();
    }

    // The technician reads the viewer's memory again from its menu, as
    // soon as the viewer takes it, and waits for the read to end; a read
    // that leaves no image on show he makes again (three times at most).
    void readAgain()
    {
        QAction* read = plan.writer == Writer::EepromCell ? static_cast<LeggoEEPROM*>(viewer.data())->MenuF[3]
                                                           : static_cast<LeggoRAM*>(viewer.data())->MenuF[0];
        for (int attempt = 0; attempt < 3; ++attempt) {
            if (!ecu->runUntil([this] { return takesRead(); }, kCommandTimeoutMs + kLateReplyMs)) {
                met += " | the read never taken";
                return;
            }
            met += " | " + std::to_string(TestClock::Now() - clicked_) + " read again";
            ChooseMenuItem(viewer->Menu, viewer->MenuP[0], read);
            if (!ecu->runUntil([this] { return !viewer || viewer->MenuP[0]->isEnabled(); },
                               4 * (kCommandTimeoutMs + kLateReplyMs))) {
                met += " | the read never ended";
                return;
            }
            if (!viewer || !shownAt(cellOf(0)).isEmpty())
                return;
            met += " (no image: \"" + viewer->Segnalazione->text().toStdString() + "\")";
        }
    }

    // ---- what is shown and filed

    QByteArray filed(const QString& image, int cell) const
    {
        return env.readFile(image).mid(34 * (cell / 16) + 2 * (cell % 16), 2);
    }

    int eeValue(int address, int bytes) const
    {
        int v = 0;
        for (int b = 0; b < bytes; ++b)
            v = v * 256 + uint8_t(ecu->sim.eeprom()[address + b]);
        return v;
    }
    int ramValue(int address, int bytes) const
    {
        int v = 0;
        for (int b = 0; b < bytes; ++b)
            v = v * 256 + uint8_t(ecu->sim.ram()[address - EcuSim::kRamBase + b]);
        return v;
    }

    // Whether a notice said that the write of `operation` could not be read
    // back (its values then stay as the last reply showed them).
    bool toldNotRead(int operation) const
    {
        for (const QString& t : told)
            if (t.startsWith(Txt(946).arg(Txt(operation))))
                return true;
        return false;
    }

    // What the notices say of the written cells that is untrue: the value
    // the last notice naming a cell says it holds (written as sent, or
    // held otherwise) is the ECU's; a value said not stored was not stored
    // by the ECU; and no write is judged by a read made after a later
    // write of its cell (what that read found is the later write's).
    QStringList untrueCellNotices(const std::set<int>& cells) const
    {
        QStringList wrong;
        const char memory = plan.writer == Writer::RamCell ? 'W' : 'I';
        for (const int cell : cells) {
            const QString name = CellsName(memory, memory == 'W' ? EcuSim::kRamBase + cell : cell);
            const int held = cellHeld(cell);
            std::optional<int> lastSaid;
            qsizetype lastBox = -1;
            const std::vector<bool> standing = standingNotices();
            // (What a box said that a correction replaced no longer stands:
            // only what the technician is left with is judged.)
            for (qsizetype b = 0; b < told.size(); ++b) {
                if (!standing[size_t(b)])
                    continue;
                const QString& box = told[b];
                for (const QStringList& a : LinesAs(box, 925))
                    if (a.value(0) == name) {
                        lastSaid = SaidValue(a.value(1));
                        lastBox = b;
                    }
                for (const QStringList& a : LinesAs(box, 904))
                    if (a.value(0) == name) {
                        lastSaid.reset();
                        lastBox = b;
                    }
                for (const QStringList& a : LinesAs(box, 926)) {
                    if (a.value(0) != name)
                        continue;
                    const std::optional<int> holds = SaidValue(a.value(1)), written = SaidValue(a.value(2));
                    lastSaid = holds;
                    lastBox = b;
                    if (written && stored(cell, *written))
                        wrong << QString("a notice says %1 was not stored into cell %2; the ECU stored it")
                                     .arg(a.value(2))
                                     .arg(cell);
                    if (written && holds && writtenAfter(cell, *written, *holds))
                        wrong << QString("a notice judges the write of %1 into cell %2 by a read made after the "
                                         "later write of %3")
                                     .arg(a.value(2), QString::number(cell), a.value(1));
                }
            }
            if (lastSaid && *lastSaid != held && !writtenAfterTold(lastBox))
                wrong << QString("the last notice naming cell %1 says it holds %2; the ECU holds %3")
                             .arg(cell)
                             .arg(HexByte(*lastSaid).constData(), HexByte(held).constData());
        }
        return wrong;
    }

    // The last notice told that says what the ECU holds (a verdict of a
    // read-back), when no write reached the ECU after it was told (a
    // later write is one it cannot know of); empty when there is none.
    QString lastVerdict() const
    {
        // A read-back's head, or a verdict told in one line.
        static const int verdicts[] = {896, 897, 946, 984, 900, 901, 918, 925, 926, 930, 931,
                                       933, 934, 943, 944, 947, 983, 992, 993};
        for (qsizetype box = told.size() - 1; box >= 0; --box)
            for (int id : verdicts)
                if (!LinesAs(told[box], id).empty())
                    return writtenAfterTold(box) ? QString() : told[box];
        return {};
    }
    // The operations a notice names: in the head of each operation's part,
    // or in its one line when it tells a write found done in one.
    static QStringList OperationsOf(const QString& box)
    {
        QStringList names;
        for (int id : {896, 897, 946, 984, 947, 992, 993})
            for (const QStringList& a : LinesAs(box, id))
                if (!names.contains(a.value(0)))
                    names << a.value(0);
        names.sort();
        return names;
    }
    // The cells a notice names on lines of their own.
    static QStringList CellsNamedIn(const QString& box)
    {
        QStringList cells;
        for (int id : {904, 925, 926})
            for (const QStringList& a : LinesAs(box, id))
                cells << a.value(0);
        return cells;
    }
    // Which notices told still stand: a correction (a box headed as one)
    // replaces what the box it corrects said. Which box that is the texts
    // do not say: it is one of the same operations told before it, and,
    // where the correction names cells, one that names one of them or none.
    // Every such box is taken as replaced, so that a box a correction may
    // have replaced is not judged.
    std::vector<bool> standingNotices() const
    {
        std::vector<bool> standing(size_t(told.size()), true);
        for (qsizetype b = 0; b < told.size(); ++b) {
            if (std::none_of(std::begin(kCorrections), std::end(kCorrections),
                             [&](int head) { return told[b].startsWith(Txt(head) + "\n"); }))
                continue;
            const QStringList operations = OperationsOf(told[b]);
            const QStringList cells = CellsNamedIn(told[b]);
            for (qsizetype e = b - 1; e >= 0; --e) {
                if (operations.isEmpty() || OperationsOf(told[e]) != operations)
                    continue;
                const QStringList named = CellsNamedIn(told[e]);
                if (cells.isEmpty() || named.isEmpty()
                    || std::any_of(named.begin(), named.end(), [&cells](const QString& c) { return cells.contains(c); }))
                    standing[size_t(e)] = false;
            }
        }
        return standing;
    }
    // Whether a write command reached the ECU after notice `box` was told.
    bool writtenAfterTold(qsizetype box) const
    {
        return std::any_of(toldBeforeWrite_.begin(), toldBeforeWrite_.end(), [box](qsizetype n) { return n > box; });
    }

    // The values `text` says the value named `name` holds (930, 931, 983).
    static std::vector<QString> SaidHeld(const QString& text, const QString& name)
    {
        std::vector<QString> said;
        for (int id : {930, 931, 983})
            for (const QStringList& a : LinesAs(text, id))
                if (a.value(0) == name)
                    said.push_back(a.value(1));
        return said;
    }

    // What a window or file shows that the ECU does not hold (and is not
    // "?"), one line each; empty when all is true.
    QStringList untrue()
    {
        QStringList wrong;
        const auto expect = [&wrong](bool holds, const QString& what) {
            if (!holds)
                wrong << what;
        };
        switch (plan.writer) {
        case Writer::EepromCell:
        case Writer::RamCell: {
            const bool ram = plan.writer == Writer::RamCell;
            const QString image = ram ? ViewerRamImageName : ViewerEepromImageName;
            std::set<int> cells;
            for (int which = 0; which < made; ++which)
                cells.insert(cellOf(which));
            for (const int cell : cells) {
                const int held = cellHeld(cell);
                if (!viewer) {
                    wrong << "the viewer closed";
                    continue;
                }
                // "?", or no image on show after a read that failed.
                const QString box = shownAt(cell);
                if (box == "?" || box.isEmpty())
                    continue;
                expect(box == QString::number(held),
                       QString("cell %1 shows %2, the ECU holds %3").arg(cell).arg(box).arg(held));
                const QString file = QString::fromLatin1(filed(image, cell));
                expect(file == QString::fromLatin1(HexByte(held)),
                       QString("cell %1 filed as %2, the ECU holds %3").arg(cell).arg(file).arg(held));
            }
            wrong << untrueCellNotices(cells);
            break;
        }
        case Writer::StepperReset: {
            const TuneVar& v = S.EcuParams.LambdaVars[4];
            const int held = ramValue(v.RamAddr, v.ByteCount);
            auto* w = qobject_cast<MessaP*>(window.data());
            const QString shown = w ? w->LamDef[5]->text().trimmed() : QString();
            if (w && shown != "?") {
                expect(shown == QString::number(held),
                       QString("the running reset shows %1, the ECU holds %2").arg(shown).arg(held));
                expect(v.CurrentRaw == held,
                       QString("the running reset kept as %1, the ECU holds %2").arg(v.CurrentRaw).arg(held));
            }
            if (w) {
                const QString box = w->ValLam[4]->text().trimmed();
                expect(box == "?" || box == QString::number(held) || box == tuningTyped(plan.writer, 0)
                           || box == tuningTyped(plan.writer, 1),
                       QString("the reset's box shows %1, the ECU holds %2").arg(box).arg(held));
            }
            break;
        }
        case Writer::Apply:
        case Writer::ApplyStored:
        case Writer::Store:
        case Writer::Restore: {
            const int operation = plan.writer == Writer::Store     ? 974
                                  : plan.writer == Writer::Restore ? 975
                                                                   : 972;
            auto* w = qobject_cast<MessaP*>(window.data());
            for (int k = 0; k < 3; ++k) {
                const TuneVar& v = S.EcuParams.StoichVars[k];
                const int running = ramValue(v.RamAddr, v.ByteCount), stored = eeValue(v.EeAddr, v.ByteCount);
                const QString box = w ? w->ValStechio[k]->text().trimmed() : QString();
                const QString label = w ? w->StechioDef[k]->text().trimmed() : QString();
                // (The running box is the column the technician edits: after
                // the stored values are applied it keeps his last value, and
                // the heading marks the stored column as the one the ECU
                // runs. What it stands for is the set's running value.)
                if (w)
                    expect(label == "?" || label == QString::number(stored),
                           QString("stored value %1 shows %2, the ECU holds %3").arg(k).arg(label).arg(stored));
                // The set keeps what the ECU holds, unless the page shows
                // the value unknown (or, closed, a notice said so).
                const bool unknownRunning = w ? box == "?" : toldNotRead(operation);
                const bool unknownStored = w ? label == "?" : toldNotRead(operation);
                if (!unknownRunning)
                    expect(v.CurrentRaw == running,
                           QString("running value %1 kept as %2 (its box shows %3), the ECU holds %4")
                               .arg(k)
                               .arg(v.CurrentRaw)
                               .arg(w ? box : QString("closed"))
                               .arg(running));
                if (!unknownStored)
                    expect(v.InitialRaw == stored,
                           QString("stored value %1 kept as %2, the ECU holds %3").arg(k).arg(v.InitialRaw).arg(stored));
            }
            break;
        }
        case Writer::SettingsStore:
        case Writer::SettingsReset:
        case Writer::SettingsDefault: {
            auto* w = qobject_cast<Imposta*>(window.data());
            for (int k = 0; k < 2; ++k) {
                const SettingVar& v = S.EcuParams.FullLoadInhibitVars[k];
                const int held = eeValue(v.EeAddr, v.ByteCount);
                const QString box = w ? w->ValInibiz[k]->text().trimmed() : QString();
                const bool typed = plan.writer == Writer::SettingsStore && k == 0 && (box == "7" || box == "9");
                if (w)
                    expect(box == "?" || typed || box == QString::number(held),
                           QString("setting %1 shows %2, the ECU holds %3").arg(k).arg(box).arg(held));
                if (box != "?")
                    expect(v.CurrentRaw == held,
                           QString("setting %1 kept as %2, the ECU holds %3").arg(k).arg(v.CurrentRaw).arg(held));
            }
            break;
        }
        case Writer::TpsMinimum: {
            // The window shows no stored minimum: its status line says what
            // the ECU holds, or nothing once it holds the value taken.
            // Whatever it says, a value the status line or the last notice
            // says held is the ECU's.
            const int held = eeValue(18, 1);
            const QString name = Txt(932);
            for (const QString& text : {lastVerdict(), window ? window->Segnalazione->text() : QString()})
                for (const QString& value : SaidHeld(text, name))
                    expect(value == QString::number(held),
                           "\"" + text + "\" says the ECU holds " + value + ", it holds " + QString::number(held));
            auto* w = qobject_cast<Imposta*>(window.data());
            if (!w)
                break;
            const int last = tpsOf(made - 1);
            const QString said = w->Segnalazione->text();
            if (said.isEmpty())
                expect(held == last, QString("nothing said, the ECU holds %1, not %2 as taken").arg(held).arg(last));
            else if (said == Txt(317))
                expect(held != last, QString("told refused, the ECU holds %1 as taken").arg(held));
            else if (said.startsWith(name + ":") && said.contains(QRegularExpression("\\d")))
                expect(said.startsWith(Txt(930).arg(name, QString::number(held)))
                           || said.startsWith(Txt(931).arg(name, QString::number(held), QString::number(tpsOf(0))))
                           || said.startsWith(Txt(931).arg(name, QString::number(held), QString::number(tpsOf(1)))),
                       "says \"" + said + "\", the ECU holds " + QString::number(held));
            break;
        }
        case Writer::FaultClear: {
            auto* w = qobject_cast<Anomalie*>(window.data());
            if (!w)
                break;
            QTableWidget* list = w->ElencoAnomalie;
            QStringList shown;
            for (int r = 1; r < list->rowCount(); ++r)
                if (list->item(r, 0) && !list->item(r, 0)->text().isEmpty())
                    shown << list->item(r, 0)->text();
            if (shown.value(0) == "?")
                break;
            const QStringList held = FaultNames(ecu->sim.eeprom().mid(240, 5).toHex().toUpper());
            expect(shown == held, "the list shows " + shown.join(", ") + "; the ECU holds " + held.join(", "));
            break;
        }
        case Writer::Identification: {
            auto* w = qobject_cast<Ident*>(window.data());
            if (!w)
                break;
            const std::pair<int, int> cells[5] = {{46, 1}, {47, 1}, {182, 3}, {250, 2}, {368, 1}};
            const char* typed[5] = {"F", "G", "HJK", "07", "H"};
            for (int k = 0; k < 5; ++k) {
                const QString box = w->DatiCentr[k]->text().trimmed();
                const QString held =
                    QString::fromLatin1(ecu->sim.eeprom().mid(cells[k].first, cells[k].second)).trimmed();
                expect(box == "?" || box == held || box == typed[k],
                       QString("identification box %1 shows %2, the ECU holds %3").arg(k).arg(box, held));
            }
            break;
        }
        case Writer::Numberplate: {
            const QByteArray held = ecu->sim.ram().mid(291 - EcuSim::kRamBase, 10);
            const QByteArray last = plateOf(made - 1).toLatin1().leftJustified(10, ' ');
            auto* w = qobject_cast<Infile*>(window.data());
            if (w) {
                const QString said = w->Segnalazione->text();
                if (said == Txt(312))
                    expect(held == last, "told saved, the ECU's numberplate is \"" + QString::fromLatin1(held) + "\"");
                else if (said == Txt(863))
                    expect(held != last, "told refused, the ECU's numberplate is \"" + QString::fromLatin1(held) + "\"");
                // Every text of the save's end says its image saved: the
                // last save's file is there.
                if (said == Txt(312) || said == Txt(863) || said == Txt(864) || said == Txt(865) || said == Txt(866))
                    expect(QFile::exists(env.path("ARCHIVI/EEPROM/Fiat/Panda/" + plateOf(made - 1) + ".TVO")),
                           "says \"" + said + "\", the last save's image is not in the archive");
            }
            // A numberplate the last notice says held is the ECU's.
            const QString verdict = lastVerdict();
            for (int id : {943, 944})
                for (const QStringList& a : LinesAs(verdict, id))
                    expect(a.value(1).trimmed() == QString::fromLatin1(held).trimmed(),
                           "the last notice says the ECU holds \"" + a.value(1) + "\", it holds \""
                               + QString::fromLatin1(held) + "\"");
            // An image saved is the ECU's (or the one archived before).
            const QByteArray ecuImage = EcuSim::toHexImage(ecu->sim.eeprom());
            for (int which = 0; which < made; ++which) {
                const QString file = "ARCHIVI/EEPROM/Fiat/Panda/" + plateOf(which) + ".TVO";
                if (!QFile::exists(env.path(file)))
                    continue;
                const QByteArray bytes = env.readFile(file);
                expect(bytes == ecuImage || (which == 0 && bytes == EcuSim::toHexImage(ArchivedBytes())),
                       file + " holds an image that is not the ECU's");
            }
            break;
        }
        case Writer::Programming:
        case Writer::Initialising: {
            // Told done, or every value as written, by the window or any
            // notice: the ECU holds every byte the write sent.
            const bool programming = plan.writer == Writer::Programming;
            const QString said = window ? window->Segnalazione->text() : QString();
            if (said == Txt(programming ? 316 : 458) || SaysEveryValueAsWritten(said))
                expect(notHeld().isEmpty(), "says \"" + said + "\", the ECU does not hold what was written:" + notHeld());
            for (const QString& box : told)
                if (SaysEveryValueAsWritten(box))
                    expect(notHeld().isEmpty(),
                           "a notice says \"" + box + "\", the ECU does not hold what was written:" + notHeld());
            break;
        }
        }
        // The last notice that says every value held as written is true:
        // the ECU holds every byte the writes sent last.
        // It may speak of an earlier write than the last (whose refusal
        // stands, told by its window), and only of cells read back: every
        // cell read after a write of it holds what one of the writes wrote.
        // (A notice that tells values one by one is checked above; so is a
        // cell's, which names no cell where the writes went to two.)
        const QString verdict = lastVerdict();
        const bool twoCells = cellWriter() && made == 2 && !plan.sameCell;
        if (SaysEveryValueAsWritten(verdict) && !SaysValuesOneByOne(verdict) && !twoCells) {
            QStringList cells;
            for (const Unheld& u : notHeldCells(true, true))
                if (readAfterAWrite(u.memory, u.address))
                    cells << u.text();
            if (!cells.isEmpty())
                wrong << "the last notice says \"" + verdict
                             + "\", the ECU holds what no write wrote: " + cells.join(", ");
        }
        return wrong;
    }

    // A cell the ECU does not hold as the last write frame sent it.
    struct Unheld {
        char memory = 'I'; // 'I': EEPROM, 'W': RAM
        int address = 0;
        int held = 0;
        int written = 0;
        QString text() const
        {
            return QString("%1%2: %3 not %4").arg(memory == 'W' ? "RAM " : "").arg(address).arg(held).arg(written);
        }
    };
    // The EEPROM cells (and with `ram`, the RAM cells) the ECU does not
    // hold as the last write frame since the click sent them; with
    // `anyWrite`, as no write frame since the click sent them.
    std::vector<Unheld> notHeldCells(bool ram = false, bool anyWrite = false) const
    {
        std::map<std::pair<char, int>, char> written;
        std::set<std::tuple<char, int, char>> ever;
        for (size_t k = sentFrom; k < ecu->sent.size(); ++k) {
            const QByteArray& f = ecu->sent[k];
            if (f.size() < 9 || !(f.at(1) == 'I' || (ram && f.at(1) == 'W')))
                continue;
            const int address = f.mid(2, 3).toInt(), count = f.mid(5, 3).toInt();
            const QByteArray bytes = QByteArray::fromHex(f.mid(8, 2 * count));
            for (int i = 0; i < bytes.size(); ++i) {
                written[{f.at(1), address + i}] = bytes.at(i);
                ever.insert({f.at(1), address + i, bytes.at(i)});
            }
        }
        std::vector<Unheld> cells;
        for (const auto& [at, byte] : written) {
            const char held = at.first == 'I' ? ecu->sim.eeprom().at(at.second)
                                              : ecu->sim.ram().at(at.second - EcuSim::kRamBase);
            if (held != byte && !(anyWrite && ever.count({at.first, at.second, held})))
                cells.push_back({at.first, at.second, uint8_t(held), uint8_t(byte)});
        }
        return cells;
    }
    // The same, the first few, as "cell: held not written".
    QString notHeld() const
    {
        QStringList cells;
        for (const Unheld& u : notHeldCells())
            if (cells.size() < 8)
                cells << u.text();
        return cells.isEmpty() ? QString() : " " + cells.join(", ");
    }
    // Whether the ECU received a read of the cell after a write of it,
    // since the click.
    bool readAfterAWrite(char memory, int address) const
    {
        const char read = memory == 'I' ? 'L' : 'R';
        bool written = false;
        for (const QString& c : ecu->sim.commandLog().mid(logFrom)) {
            if (c.size() < 7 || (c.at(0) != memory && c.at(0) != read))
                continue;
            const int first = c.mid(1, 3).toInt(), count = c.mid(4, 3).toInt();
            if (address < first || address >= first + count)
                continue;
            if (c.at(0) == read && written)
                return true;
            written = written || c.at(0) == memory;
        }
        return false;
    }

    // ---- every wait ended

    // What still waits, or is greyed or busy, one line each.
    QStringList stillWaiting()
    {
        QStringList waits;
        if (S.PendingCommand != PendIdle)
            waits << QString("operation %1 pending").arg(S.PendingCommand);
        if (OperationUnderWay())
            waits << "an operation under way";
        if (ReadBackWaiting())
            waits << QString("a read-back waiting (%1)")
                     .arg(QStringList{"idle", "waiting", "reading", "proving", "voided"}.value(int(ReadBackStage())));
        if (LineOwesReply())
            waits << "the line still owed a reply";
        if (BusyCursorShown())
            waits << "the busy cursor";
        std::vector<QWidget*> windows = OpenWindows();
        if (std::find(windows.begin(), windows.end(), main.get()) == windows.end())
            windows.push_back(main.get());
        for (QWidget* w : windows) {
            if (!w || !w->isVisible())
                continue;
            const QString name = w->objectName().isEmpty() ? w->metaObject()->className() : w->objectName();
            if (!w->isEnabled())
                waits << name + " greyed";
            for (QLabel* label : w->findChildren<QLabel*>())
                if (label->isVisibleTo(w) && IsWaitingText(label->text()))
                    waits << name + " says \"" + label->text() + "\"";
        }
        return waits;
    }

    // Runs the clock until the line is quiet (nothing pending, owed or read
    // back, and the ECU owes nothing), `ms` at most: what still keeps it
    // from quiet then, empty once quiet. Meanwhile the technician reads a
    // readout's failure and presses its OK, which it waits for (a reset
    // link is read again, and a read of the ECU may fail as any other).
    QStringList untilQuiet(qint64 ms)
    {
        for (qint64 spent = 0;; spent += 100) {
            auto* readout = FindWindow<LeggoIn>();
            if (readout && readout->Esci->isVisible() && readout->Esci->isEnabled()) {
                met += " | readout failed: \"" + readout->Segnalazione->text().toStdString() + "\", OK";
                Click(readout->Esci);
            }
            if (S.PendingCommand == PendIdle && !OperationUnderWay() && !ReadBackWaiting() && !LineOwesReply()
                && !ecu->sim.repliesOwed() && !FindWindow<LeggoIn>())
                return {};
            if (spent >= ms) {
                QStringList waits = stillWaiting();
                if (ecu->sim.repliesOwed())
                    waits << "the ECU still owed a reply";
                if (FindWindow<LeggoIn>())
                    waits << "a readout still open";
                return waits;
            }
            ecu->run(100);
        }
    }

    bool idle(TavoDialog* w, qint64 ms)
    {
        return ecu->runUntil([w] { return S.PendingCommand == PendIdle && w->isEnabled(); }, ms);
    }

private:
    std::optional<OnCommands> hook_;
    std::map<int, std::vector<int>> heldAsCame_;
    std::vector<CellWrite> cellWrites_;
    std::vector<qsizetype> toldBeforeWrite_; // the notices told as each write command came
    std::list<std::unique_ptr<AppTimer>> strayTimers_;
    bool armed_ = true;
    qint64 clicked_ = 0;
    int seen_ = 0;
    std::set<char> noisy_, lost_, lateReads_;
};

} // namespace

TEST_P(WriteSweep, EveryWriteEndsAndShowsWhatTheEcuHolds)
{
    plan = DrawPlan(GetParam());
    SCOPED_TRACE(plan.describe());
    openWriter();
    ASSERT_TRUE(window) << "the writer's window did not open";
    ASSERT_EQ(S.PendingCommand, PendIdle);

    const qint64 clicked = TestClock::Now();
    sentFrom = ecu->sent.size();
    logFrom = ecu->sim.commandLog().size();
    arm(clicked);
    makeWrite(0);
    if (plan.rereadAt) {
        ecu->run(std::max<qint64>(0, clicked + *plan.rereadAt - TestClock::Now()));
        readAgain();
    }
    if (plan.secondAt) {
        ecu->run(std::max<qint64>(0, clicked + *plan.secondAt - TestClock::Now()));
        // As soon as the window takes it.
        if (ecu->runUntil([this] { return takesSecondWrite(); }, kCommandTimeoutMs + kLateReplyMs))
            makeWrite(1);
        else
            met += " | the second write never taken";
    }
    // The faults end with the strays: from then on the line is sound.
    ecu->run(std::max<qint64>(0, clicked + 15000 - TestClock::Now()));
    disarm();
    // The line quiet: nothing pending, owed or read back, and the ECU owes
    // nothing; then past every time-out and every request's window. A line
    // still busy by the first limit fails here: the clock run on after it
    // would end every window and hide a request that never leaves.
    const qint64 quietLimit = 4 * (kCommandTimeoutMs + kLateReplyMs);
    const QStringList notQuiet = untilQuiet(quietLimit);
    ecu->run(kCommandTimeoutMs + kLateReplyMs + kQuietLineMs + 1000);
    untilQuiet(kCommandTimeoutMs + kLateReplyMs);

    SCOPED_TRACE("met:" + met);
    SCOPED_TRACE("the ECU received: " + ecu->sim.commandLog().mid(logFrom).join(' ').toStdString());
    SCOPED_TRACE("told: " + told.join(" || ").toStdString());
    EXPECT_TRUE(notQuiet.isEmpty()) << "seed " << GetParam() << ": the line not quiet " << quietLimit / 1000
                                    << " s after the faults ended: " << notQuiet.join("; ").toStdString();
    const QStringList waits = stillWaiting();
    EXPECT_TRUE(waits.isEmpty()) << waits.join("; ").toStdString();
    const QStringList wrong = untrue();
    EXPECT_TRUE(wrong.isEmpty()) << wrong.join("; ").toStdString();
}

// TAVO_SWEEP_SEEDS=FIRST-LAST runs seeds FIRST to LAST-1 in place of the
// sweep's own seeds (those below and the ones found once), to run it longer.
std::optional<std::pair<int, int>> SeedRange()
{
    const QByteArray range = qgetenv("TAVO_SWEEP_SEEDS");
    const QRegularExpressionMatch m = QRegularExpression("^(\\d+)-(\\d+)$").match(QString::fromLatin1(range));
    if (range.isEmpty())
        return std::nullopt;
    if (!m.hasMatch() || m.captured(1).toInt() >= m.captured(2).toInt()) {
        std::fprintf(stderr, "TAVO_SWEEP_SEEDS=%s: expected FIRST-LAST, FIRST below LAST\n", range.constData());
        std::exit(2);
    }
    return std::make_pair(m.captured(1).toInt(), m.captured(2).toInt());
}

std::vector<int> SweepSeeds(std::vector<int> own)
{
    if (const auto range = SeedRange()) {
        own.clear();
        for (int seed = range->first; seed < range->second; ++seed)
            own.push_back(seed);
    }
    return own;
}

std::vector<int> OwnSeeds()
{
    std::vector<int> seeds;
    for (int seed = 0; seed < kSeeds; ++seed)
        seeds.push_back(seed);
    return seeds;
}

// A seed's test is named by its seed, whatever list it comes from.
std::string SeedName(const ::testing::TestParamInfo<int>& info)
{
    return std::to_string(info.param);
}

INSTANTIATE_TEST_SUITE_P(Seeds, WriteSweep, ::testing::ValuesIn(SweepSeeds(OwnSeeds())), SeedName);
// Seeds past the range that a longer sweep found failing once: a write held
// behind a read-back whose front a later write left with every write read
// (1598), a settings default whose frame never went out after an earlier
// read-back was left to it (988), and a store over a reopened read-back
// (2917). Past 3,000: the simulated ECU answering out of order, a late reply
// whose delay ended while an earlier late one was still owed going first
// (5828, 8253, 10063, 10400, 11729, 12788, 13633, 17425); a settings
// default held behind a read-back that could not read a value the default
// then never wrote (19468); a tuning stepper reset held behind a
// read-back, then refused, the page keeping the value before the read
// (4180, 9409, 19525); a read-back that took noise or a stray for its
// answer, its own reply then taken late by a later read past its time-out
// after the first read's verdict had stood (4216, 18734); a write read no
// more as a later one had gone out over it, which left a batch read already
// at the front with no quiet line awaited (a fault clear written twice,
// 3032; a stepper reset, 839); a programming whose blocks, read again after
// their read's late reply, were told as every value written while its
// refused numberplate stood (5472). Once the checks of what the notices say
// read them as they are told: a cell write judged by the value a later write
// of its cell put there, or named with digits no write sent (100106, 101009,
// 102503, 107319, 108670, 108755, 110483, 111015, 111126, 113557, 113835,
// 114564, 114589, 115380); a read-back that took noise for its answer,
// whose own late reply a readout's read took (106933, 108377, 117392); a
// write's late answer after its read took noise (87618, 85778); a verdict
// told from a read made before a later write that was then acknowledged, a
// settled write read again saying that it waits over a later write's
// result, a stray that left unread the writes a noise reply had let pass
// (T.P.S. minimum: 95621, 84261, 98174, 110828, 114023, 74938); a stored
// value read back while a later store waited, which then never wrote it
// (84977, 101559); a programming told complete by its numberplate's answer
// while its blocks were read back not as sent (72321); and a fault of the
// sweep's own, a T.P.S. minimum whose last verdict, a correction that could
// not read it, was passed over for the box it replaced (74820).
INSTANTIATE_TEST_SUITE_P(FoundOnce, WriteSweep,
                         ::testing::ValuesIn(SeedRange() ? std::vector<int>{}
                                                         : std::vector<int>{988,    1598,   2917,   863,    1120,   2039,
                                                                            5828,   8253,   10063,  10400,  11729,  12788,
                                                                            13633,  17425,  19468,  4180,   9409,   19525,
                                                                            4216,   18734,  3032,   839,    5472,   100106,
                                                                            101009, 102503, 107319, 108670, 108755, 110483,
                                                                            111015, 111126, 113557, 113835, 114564, 114589,
                                                                            115380, 106933, 108377, 117392, 87618,  85778,
                                                                            95621,  84261,  98174,  110828, 114023, 74938,
                                                                            84977,  101559, 72321,  74820}),
                         SeedName);

} // namespace TAVO_TEST_FILE
} // namespace
