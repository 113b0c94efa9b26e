// What the three parameter windows share, one table over the tuning window,
// the installation settings and the offline editor: a box clicked shows its
// value selected and typing replaces it, the key rules, Enter on to the next
// box (selected too), the leave's format and change mark, and a failed
// check sending the technician back to the bad box with its value selected.
#include "core/Look.h"
#include "core/PendingCodes.h"
#include "core/SharedApp.h"
#include "core/SharedEcu.h"
#include "core/SharedLink.h"
#include "core/Vb.h"
#include "core/SharedProcs.h"
#include "core/Windows.h"
#include "ecu/Decoder.h"
#include "offline/MessaPOff.h"
#include "offline/OfflineFixtures.h"
#include "settings/Imposta.h"
#include "support/LineEcu.h"
#include "support/TestEnv.h"
#include "support/Typing.h"
#include "tuning/MessaP.h"
#include "tuning/TuningFixture.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace {
namespace TAVO_TEST_FILE {

SHARED_STATE(SharedApp, SharedEcu, SharedLink);

namespace {

using tuningtest::TestEcu;

// A window opened on its page, shown and active, with the two boxes the
// table types into (the second where Enter goes from the first).
struct Opened {
    QPointer<TavoDialog> window;
    QLineEdit* first = nullptr;
    QLineEdit* second = nullptr;
};

struct Window {
    const char* name;
    const char* edition;
    std::function<Opened(std::unique_ptr<LineEcu>&)> open;
    const char* firstTyped; // a good value for the first box
    const char* secondBad;  // a value of the second box its check refuses
    Qt::Key saveKey;
    int message;
};

Opened openTuning(std::unique_ptr<LineEcu>& line)
{
    auto ecu = std::make_unique<TestEcu>();
    ecu->listen();
    ecu->putEe(52, 6000, 2);
    ecu->putRam(99, 6000, 2); // petrol switch
    ecu->putEe(54, 5500, 2);
    ecu->putRam(101, 5500, 2); // gas re-switch
    ecu->decode();
    S.TuningPage = 5;
    auto* w = new MessaP();
    tuningtest::AnswerReads(*ecu, PendTuneLoad);
    line = std::move(ecu);
    ShowActive(w);
    return {w, w->ValFG[0], w->ValFG[1]};
}

Opened openSettings(std::unique_ptr<LineEcu>& line)
{
    QByteArray memory(512, '\0');
    memory[18] = 20; // the T.P.S. range
    memory[19] = char(230);
    memory[24] = 100;                                          // T.P.S. threshold
    memory.replace(58, 2, "\x07\xD0");                         // 2000 r.p.m.
    memory.replace(6, 2, "\x02\x8A");                          // overlap
    memory[238] = 10;
    memory.replace(122, 2, QByteArray("\x00\x04", 2));
    for (int a : {46, 47, 182, 183, 184, 250, 251, 368})
        memory[a] = char(0xFF);
    DecodeEepromText(memory.toHex().toUpper());
    line = std::make_unique<LineEcu>(memory);
    S.TuningPage = 0;
    auto* w = new Imposta();
    line->answer();
    ShowActive(w);
    return {w, w->ValCom[0], w->ValCom[1]};
}

Opened openOffline(std::unique_ptr<LineEcu>&)
{
    auto* w = new MessaPOff();
    w->ImageText = OfflineFixture("AFTM"); // petrol switch 6000, re-switch 5500
    w->DecodeOfflineImage(w->ImageText);
    w->ShowImageEditing();
    ShowActive(w);
    ClickTab(w->Cartelle, 5);
    return {w, w->ValFG[0], w->ValFG[1]};
}

const Window kWindows[] = {
    {"tuning", "ZED", openTuning, "5000", "4900", Qt::Key_F1, 456},
    {"settings", "ZED", openSettings, "150", "1000", Qt::Key_F1, 515},
    {"offline", "ZED", openOffline, "5000", "4900", Qt::Key_F5, 456},
};

} // namespace

TEST(PageWindows, EveryBoxIsEditedAlike)
{
    for (const Window& win : kWindows) {
        SCOPED_TRACE(win.name);
        TestEnv env(win.edition);
        FailUnexpectedBoxes();
        std::unique_ptr<LineEcu> line;
        const Opened page = win.open(line);
        ASSERT_TRUE(page.window);
        QLineEdit* first = page.first;
        QLineEdit* second = page.second;
        const QString shown = first->text();

        // A click shows the value trimmed and selected: typing replaces it;
        // letters, '.' and '-' are refused.
        QTest::mouseClick(first, Qt::LeftButton);
        EXPECT_EQ(first->text(), shown.trimmed());
        EXPECT_EQ(first->selectedText(), shown.trimmed());
        QTest::keyClicks(first, QString::fromLatin1(win.firstTyped) + "a.-");
        EXPECT_EQ(first->text(), win.firstTyped);

        // Enter goes on to the next box, selected for typing over; the box
        // left shows its value right-aligned in 8, red as it changed.
        QTest::keyClick(first, Qt::Key_Return);
        EXPECT_EQ(QApplication::focusWidget(), second);
        EXPECT_EQ(second->selectedText(), second->text());
        EXPECT_EQ(first->text(), vb::RightAlign(win.firstTyped, 8));
        EXPECT_EQ(look::BackColor(first), look::Red);

        // A value the check refuses, the window's key pressed in the box:
        // the message, the technician back in the box with the value
        // selected; nothing written.
        QTest::keyClicks(second, win.secondBad);
        PressKey(win.saveKey);
        EXPECT_EQ(page.window->Segnalazione->text(), Txt(win.message));
        EXPECT_EQ(QApplication::focusWidget(), second);
        EXPECT_EQ(second->selectedText(), second->text());
        EXPECT_EQ(second->text().trimmed(), win.secondBad);
        EXPECT_EQ(S.PendingCommand, PendIdle);
        UnloadWindow(page.window);
        EXPECT_TRUE(WaitFor([&] { return page.window.isNull(); }, 2000));
    }
}

} // namespace TAVO_TEST_FILE
} // namespace
