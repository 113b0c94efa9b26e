// The link's own status texts stand whole in the status line of every window
// that may show them, in each language: the wait for a late reply before a
// first frame goes out, and a single write that may or may not be done.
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
constexpr int kWaiting = 857, kMayOrMayNot = 858;
}

TEST(LinkTexts, StandWholeInEveryStatusLineThatShowsThem)
{
    struct Case {
        const char* window;
        std::function<TavoDialog*()> open;
        std::vector<int> texts;
    };
    const Case cases[] = {
        {"LeggoEEPROM", [] { return new LeggoEEPROM(); }, {kWaiting, kMayOrMayNot}},
        {"LeggoRAM", [] { return new LeggoRAM(); }, {kWaiting, kMayOrMayNot}},
        {"Anomalie", [] { return new Anomalie(); }, {kWaiting, kMayOrMayNot}},
        {"Imposta", [] { return new Imposta(); }, {kWaiting, kMayOrMayNot}},
        {"MessaP", [] { return new MessaP(); }, {kWaiting, kMayOrMayNot}},
        {"Infile", [] { return new Infile(); }, {kWaiting, kMayOrMayNot}},
        {"Programma", [] { return new Programma(); }, {kWaiting}},
        {"InEEPROM", [] { return new InEEPROM(); }, {kWaiting}},
        {"LeggoIn", [] { return new LeggoIn(); }, {kWaiting}},
        {"Ident", [] { return new Ident(); }, {kWaiting}},
        {"AutoTarOff", [] { return new AutoTarOff(); }, {kWaiting}},
        {"ManTarOff", [] { return new ManTarOff(); }, {kWaiting}},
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
