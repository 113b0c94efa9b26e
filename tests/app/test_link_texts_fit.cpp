// The link's own status texts stand whole in the status line of every window
// that may show them, in each language: the wait for a late reply or for a
// read-back before a frame goes out (with the most seconds it can say), the
// wait for an answer, a single write that may or may not be done (no answer, or replies
// out of step; the fault clear's own), a write in doubt being read back and
// what the read-back leaves, an operation given up before it was sent, and
// the save's numberplate write after its image was filed.
#include "archive/Ripri.h"
#include "archive/SalvatP.h"
#include "core/Dialog.h"
#include "core/SharedApp.h"
#include "core/SharedProcs.h"
#include "core/Widgets.h"
#include "ecu/Ident.h"
#include "ecu/InEEPROM.h"
#include "ecu/Infile.h"
#include "ecu/LeggoIn.h"
#include "ecu/Programma.h"
#include "memview/LeggoEEPROM.h"
#include "memview/LeggoRAM.h"
#include "offline/MessaPOff.h"
#include "platform/Files.h"
#include "settings/Anomalie.h"
#include "settings/CalibrationReadouts.h"
#include "settings/Imposta.h"
#include "support/Clicks.h"
#include "support/TestEnv.h"
#include "support/WindowFit.h"
#include "tuning/MessaP.h"
#include "tuning/TuningFixture.h"

#include <QFontMetrics>
#include <QLabel>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>

namespace {
namespace TAVO_TEST_FILE {

SHARED_STATE(SharedApp);

namespace {
// The wait for a late reply, or for a read-back that has the line, says how
// long it may still last: 30 s at most; the readout's cannot be given up,
// every other's says that Esc does.
constexpr int kReadoutWaiting = -894, kWaiting = -945, kReadoutReadBack = -958, kReadBackWaiting = -959;
constexpr int kMayOrMayNot = 858, kOutOfStep = 859, kNotWritten = 867, kNotRead = 868;
constexpr int kWaitingForAnswer = 882, kChecking = 895, kReadBack = 905, kNotReadBack = 906;
const std::vector<int> kSingleWrite = {kWaiting, kReadBackWaiting, kWaitingForAnswer, kMayOrMayNot, kOutOfStep, kNotWritten, kNotRead,
                                       kChecking, kReadBack, kNotReadBack};
// A memory viewer's, and the cell editor's refusal.
std::vector<int> cellWriteTexts()
{
    std::vector<int> texts = kSingleWrite;
    texts.push_back(927);
    return texts;
}
// The fault clear's own: no answer, out of step.
const std::vector<int> kFaultClear = {kWaiting, kReadBackWaiting, kWaitingForAnswer, 883, 884, kNotWritten, kNotRead,
                                      kChecking, kReadBack, kNotReadBack};
const std::vector<int> kBlockWrite = {kWaiting, kReadBackWaiting, kWaitingForAnswer, kNotWritten, kChecking, kReadBack, kNotReadBack};
}

TEST(LinkTexts, StandWholeInEveryStatusLineThatShowsThem)
{
    struct Case {
        const char* window;
        std::function<TavoDialog*()> open;
        std::vector<int> texts;
    };
    const Case cases[] = {
        {"LeggoEEPROM", [] { return new LeggoEEPROM(); }, cellWriteTexts()},
        {"LeggoRAM", [] { return new LeggoRAM(); }, cellWriteTexts()},
        {"Anomalie", [] { return new Anomalie(); }, kFaultClear},
        {"Imposta", [] { return new Imposta(); }, kSingleWrite},
        {"MessaP", [] { return new MessaP(); }, kSingleWrite},
        {"Infile", [] { return new Infile(); }, {kWaiting, kReadBackWaiting, kWaitingForAnswer, 863, 864, 865, kNotRead, kChecking, kReadBack, kNotReadBack}},
        {"Programma", [] { return new Programma(); }, kBlockWrite},
        {"InEEPROM", [] { return new InEEPROM(); }, kBlockWrite},
        {"LeggoIn", [] { return new LeggoIn(); }, {kReadoutWaiting, kReadoutReadBack, kWaitingForAnswer}},
        {"Ident", [] { return new Ident(); }, kSingleWrite},
        {"AutoTarOff", [] { return new AutoTarOff(); }, {kWaiting, kReadBackWaiting, kWaitingForAnswer, kNotRead}},
        {"ManTarOff", [] { return new ManTarOff(); }, {kWaiting, kReadBackWaiting, kWaitingForAnswer, kNotRead}},
    };
    for (int language = 1; language <= 4; ++language) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.window) + " " + std::to_string(language));
            TestEnv env;
            S.LanguageIndex = language;
            tuningtest::TestEcu ecu;
            ecu.decode();
            TavoDialog* w = ShowActive(c.open());
            ASSERT_NE(w->Segnalazione, nullptr);
            for (int text : c.texts) {
                if (text < 0)
                    w->SayText(Txt(-text).arg(30));
                else
                    w->Say(text);
                ASSERT_FALSE(w->Segnalazione->text().isEmpty());
                expectWhole(w->Segnalazione);
            }
            delete w;
        }
    }
}

// A status line naming a file with a long path, in every language: the
// path's line, as drawn (its ink included), leaves a few pixels of the
// line free, the path's folders giving way in their middle, its file's
// name whole.
TEST(FilePaths, StatusLinesKeepAMarginInEveryLanguage)
{
    struct Case {
        const char* window;
        std::function<TavoDialog*()> open;
        std::function<QString()> format;
        bool causeBelow;
    };
    const Case cases[] = {
        {"LeggoEEPROM", [] { return new LeggoEEPROM(); }, [] { return Txt(873) + " %1"; }, false},
        {"Infile", [] { return new Infile(); }, [] { return QStringLiteral("%1"); }, false},
        {"LeggoIn", [] { return new LeggoIn(); }, [] { return QStringLiteral("%1"); }, false},
        {"Programma", [] { return new Programma(); }, [] { return QStringLiteral("%1"); }, true},
        {"MessaPOff", [] { return new MessaPOff(); }, [] { return Txt(823) + " %1"; }, false},
        {"Ripri", [] { return new Ripri(); }, [] { return QStringLiteral("%1"); }, true},
        {"SalvatP", [] { return new SalvatP(); }, [] { return QStringLiteral("%1"); }, true},
    };
    const QString make = "OFFICINE MECCANICHE RIUNITE DI VEICOLI INDUSTRIALI E AUTOBUS";
    const QString model = "STRADALE A GAS METANO CON RIDUTTORE DI PRESSIONE E MISCELATORE";
    int tight = 0;
    for (int language = 1; language <= 4; ++language) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.window) + " " + std::to_string(language));
            TestEnv env;
            S.LanguageIndex = language;
            TavoDialog* w = ShowActive(c.open());
            for (int cut = 0; cut < 24; ++cut) {
                const QString path = env.path("ARCHIVI/EEPROM/" + make + "/" + model.left(model.size() - cut) + "/AB12.TVO");
                const QString text =
                    TextWithFittedPath(w->Segnalazione, c.format(), path, files::kDiskFull, c.causeBelow);
                w->SayText(text);
                const int room = LabelTextRect(w->Segnalazione).width();
                const QFontMetrics metrics(w->Segnalazione->font());
                for (const QString& line : text.split('\n')) {
                    if (!line.contains("AB12.TVO"))
                        continue;
                    const int drawn = std::max(metrics.horizontalAdvance(line), metrics.boundingRect(line).width());
                    EXPECT_LE(drawn + 2, room) << line.toStdString();
                    tight += drawn + 2 > room;
                }
            }
            delete w;
        }
    }
    EXPECT_EQ(tight, 0);
}

} // namespace TAVO_TEST_FILE
} // namespace
