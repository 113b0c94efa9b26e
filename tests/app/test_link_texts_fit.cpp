// The link's own status texts stand whole in the status line of every window
// that may show them, in each language: the wait for a late reply before a
// first frame goes out, the wait for an answer's request time-out, a single
// write that may or may not be done (no answer, or replies out of step; the
// fault clear's own), an operation given up before it was sent, and the
// save's numberplate write after its image was filed.
#include "core/Dialog.h"
#include "core/SharedApp.h"
#include "core/SharedProcs.h"
#include "ecu/Ident.h"
#include "ecu/InEEPROM.h"
#include "ecu/Infile.h"
#include "ecu/LeggoIn.h"
#include "ecu/Programma.h"
#include "memview/LeggoEEPROM.h"
#include "memview/LeggoRAM.h"
#include "settings/Anomalie.h"
#include "settings/CalibrationReadouts.h"
#include "settings/Imposta.h"
#include "support/Clicks.h"
#include "support/TestEnv.h"
#include "support/WindowFit.h"
#include "tuning/MessaP.h"
#include "tuning/TuningFixture.h"

#include <QLabel>
#include <functional>
#include <gtest/gtest.h>

SHARED_STATE(SharedApp);

namespace {
constexpr int kWaiting = 857, kMayOrMayNot = 858, kOutOfStep = 859, kNotWritten = 867, kNotRead = 868;
constexpr int kWaitingForAnswer = 882;
const std::vector<int> kSingleWrite = {kWaiting, kWaitingForAnswer, kMayOrMayNot, kOutOfStep, kNotWritten, kNotRead};
// The fault clear's own: no answer, out of step.
const std::vector<int> kFaultClear = {kWaiting, kWaitingForAnswer, 883, 884, kNotWritten, kNotRead};
}

TEST(LinkTexts, StandWholeInEveryStatusLineThatShowsThem)
{
    struct Case {
        const char* window;
        std::function<TavoDialog*()> open;
        std::vector<int> texts;
    };
    const Case cases[] = {
        {"LeggoEEPROM", [] { return new LeggoEEPROM(); }, kSingleWrite},
        {"LeggoRAM", [] { return new LeggoRAM(); }, kSingleWrite},
        {"Anomalie", [] { return new Anomalie(); }, kFaultClear},
        {"Imposta", [] { return new Imposta(); }, kSingleWrite},
        {"MessaP", [] { return new MessaP(); }, kSingleWrite},
        {"Infile", [] { return new Infile(); }, {kWaiting, kWaitingForAnswer, 863, 864, 865, kNotRead}},
        {"Programma", [] { return new Programma(); }, {kWaiting, kWaitingForAnswer, kNotWritten}},
        {"InEEPROM", [] { return new InEEPROM(); }, {kWaiting, kWaitingForAnswer, kNotWritten}},
        {"LeggoIn", [] { return new LeggoIn(); }, {kWaiting, kWaitingForAnswer}},
        {"Ident", [] { return new Ident(); }, kSingleWrite},
        {"AutoTarOff", [] { return new AutoTarOff(); }, {kWaiting, kWaitingForAnswer, kNotRead}},
        {"ManTarOff", [] { return new ManTarOff(); }, {kWaiting, kWaitingForAnswer, kNotRead}},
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
                w->Say(text);
                ASSERT_FALSE(w->Segnalazione->text().isEmpty());
                expectWhole(w->Segnalazione);
            }
            delete w;
        }
    }
}
