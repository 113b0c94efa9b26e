// Self-calibration: the layouts of the progress and result frames, how the
// procedure moves between live data, the first-acquisition and
// manual-setting windows and back, and what it does to a command in flight,
// the main window's controls and the data time-out.
#include "app/Tavo.h"
#include "core/Commands.h"
#include "core/FrameCutter.h"
#include "core/LineSink.h"
#include "core/Messaggio.h"
#include "core/Replies.h"
#include "core/SharedEcu.h"
#include "core/SharedLink.h"
#include "core/SharedProcs.h"
#include "core/SharedSelfCal.h"
#include "core/Timers.h"
#include "core/Ui.h"
#include "core/Windows.h"
#include "platform/System.h"
#include "settings/Anomalie.h"
#include "settings/AutoTar.h"
#include "settings/ManTar.h"
#include "settings/SelfCal.h"
#include "support/Frames.h"
#include "support/PrintTexts.h"
#include "support/TestEnv.h"

#include <QAction>
#include <QLabel>
#include <QPointer>
#include <gtest/gtest.h>

namespace {
namespace TAVO_TEST_FILE {

SHARED_STATE(SharedLink, SharedEcu, SharedSelfCal);

namespace {

QString R8(const QString& text)
{
    return (QString(8, ' ') + text).right(8);
}

void T(const QByteArray& body)
{
    QByteArray f = F(body);
    OnSelfConfigFrame(f);
}

void V(const QByteArray& body)
{
    QByteArray f = F(body);
    OnSetupValueFrame(f);
}

// The main window's controls as EnableMainControls leaves them.
bool controlsEnabled(Tavo& main)
{
    return main.MainMenu[0]->isEnabled() && main.Button("Anomalie")->Action->isEnabled();
}

} // namespace

TEST(ProgressFrames, LayoutsByType)
{
    TestEnv env;
    struct Case {
        QByteArray body;
        bool complete;
        QStringList cells; // right-aligned in 8 when complete
        int instruction;
    };
    const QString b;
    const Case cases[] = {
        // step 1: reading, minimum, maximum, direction, instruction
        {"T1045020230" "0" "0", true, {"045", "020", "230", "0", b, b}, 275},
        {"T1045020230" "0" "1", true, {"045", "020", "230", "0", b, b}, 276},
        {"T1045020230" "0" "7", true, {"045", "020", "230", "0", b, b}, 0},
        {"T1000020255" "1" "0", true, {"255", "235", "0", "1", b, b}, 275},     // inverted
        {"T1045020230" "0", true, {"045", "020", "230", "0", b, b}, 0},         // 14: no instruction
        {"T1045020230" "0" "1" "99", true, {"045", "020", "230", "0", b, b}, 276}, // 17: cut to 15
        {"T104502023", false, {}, 0},                                           // 13: too short
        // step 2: revs; 3: revs, reading, min, max, amplification, type; 4: revs, T.P.S., position, reset
        {"T20850" "ab", true, {"0850", b, b, b, b, b}, 328},
        {"T20850" "a", false, {}, 0},
        {"T33000" "128" "010" "240" "1" "0", true, {"3000", "128", "010", "240", "1", "0"}, 277},
        {"T33000" "128" "010" "240" "1", false, {}, 0},
        {"T43000" "050" "095" "080", true, {"3000", "050", "095", "080", b, b}, 277},
        {"T43000" "050" "095" "0800", false, {}, 0},
        // manual setting: step, revs, level, relay, overlap x 120, kind, direction
        {"T5" "0" "0850" "128" "1" "0240" "0" "1", true, {"0850", "128", "1", "2", "0", "1"}, 278},
        {"T5" "6" "0850" "128" "1" "0360" "0" "1", true, {"0850", "128", "1", "3", "0", "1"}, 284},
        {"T5" "9" "0850" "128" "1" "0240" "0" "1", true, {"0850", "128", "1", "2", "0", "1"}, 285},
        {"T5" "9" "0850" "128" "1" "0240" "0", false, {}, 0},
        {"T0", false, {}, 0},
        {"T7" "123", false, {}, 0},
        {"TX045020230" "0" "0", false, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body.toStdString());
        QByteArray f = F(c.body);
        if (f.size() > 2 && f[2] == '1')
            NormaliseTpsFrame(f);
        const ProgressFrame p = ReadProgressFrame(f);
        EXPECT_EQ(p.complete, c.complete);
        if (!c.complete)
            continue;
        QStringList shown(p.cells.begin(), p.cells.end());
        QStringList expected;
        for (const QString& t : c.cells)
            expected << R8(t);
        EXPECT_EQ(shown, expected);
        EXPECT_EQ(p.instruction, c.instruction);
    }

    // The normalised step-1 frame: 15 characters, ETX last.
    QByteArray f14 = F("T1045020230" "0");
    NormaliseTpsFrame(f14);
    EXPECT_EQ(f14, F("T1045020230" "0" " "));
    QByteArray f17 = F("T1045020230" "0" "1" "99");
    NormaliseTpsFrame(f17);
    EXPECT_EQ(f17, F("T1045020230" "0" "1"));
}

TEST(SetupValueFrames, LayoutsByType)
{
    TestEnv env;
    struct Case {
        QByteArray body;
        QStringList texts;
    };
    const Case cases[] = {
        {"V1" "020" "230" "0", {" 020", " 230", "NORMAL"}},
        {"V1" "000" "255" "1", {" 255", "   0", "INVERTED"}},
        {"V2" "0850" "xx", {"0850"}},
        {"V3" "010" "240" "2" "1", {" 010", " 240", "0.7-1.6V", "WITH ABS."}},
        {"V4" "080", {" 080"}},
        {"V5" "030" "220" "2000" "1" "0360" "1" "77" "0", {" 030", " 220", "2000", "NC12", "   3", "ON-OFF", "NORMAL"}},
        {"V5" "030" "220" "2000" "0" "0360" "0" "00" "1", {" 030", " 220", "2000", "NP", "   3", "ANALOG.", "INVERTED"}},
        {"V5" "030" "220" "12345" "0" "0360" "0" "00" "1", {}}, // 24 characters
        {"V1" "020" "230", {}},
        {"V4" "0800", {}},
        {"V0", {}},
        {"V9" "1", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body.toStdString());
        const std::vector<QString> texts = ReadSetupValueFrame(F(c.body));
        EXPECT_EQ(QStringList(texts.begin(), texts.end()), c.texts);
    }
}

TEST(SelfCalibration, TpsMaximumTakesThePlaceOfTheReadingWhileItMoves)
{
    TestEnv env;
    const char* maxima[] = {"200", "210", "210"};
    QStringList readings;
    for (const char* max : maxima) {
        T(QByteArray("T1" "045" "020") + max + "0" "0");
        readings << S.SelfConfigReadings[0].LatestText;
    }
    // The first frame after entering never replaces the reading.
    EXPECT_EQ(readings, QStringList({R8("045"), R8("210"), R8("045")}));
    EXPECT_EQ(S.SelfConfigCount, 3);
    EXPECT_TRUE(S.SelfConfigFlag);
    EXPECT_EQ(S.LastTpsMax, 210);
}

TEST(SelfCalibration, ProceduresMoveBetweenTheWindows)
{
    TestEnv env;
    Tavo main;
    main.ApplyMainCaptions();
    int boxes = 0;
    SetMessageAnswerer([&boxes](const QString&, int, const QString&) { ++boxes; return AnswerOk; });
    S.InitialReadoutDue = false;
    ASSERT_TRUE(controlsEnabled(main));

    T("T1" "045" "020" "230" "0" "0");
    AutoTar* first = FindWindow<AutoTar>();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(S.SpecialMode, 1);
    EXPECT_FALSE(controlsEnabled(main));
    EXPECT_EQ(first->windowTitle(), "T.P.S. self-configuration");
    EXPECT_EQ(first->Segnalazione->text(), "Start the engine and keep the accelerator completely released");
    EXPECT_TRUE(Timers().TimeOutDati.enabled());

    // Another step: the same window, laid out anew.
    T("T2" "0850" "00");
    EXPECT_EQ(FindWindow<AutoTar>(), first);
    EXPECT_EQ(S.SpecialMode, 2);
    EXPECT_EQ(first->windowTitle(), "REVS self-configuration");
    EXPECT_EQ(first->NomeA->text(), "Revs N.");
    EXPECT_FALSE(first->LabAuto[1]->isVisibleTo(first));
    EXPECT_EQ(S.ChartYRange.High, 8000);
    EXPECT_EQ(S.SelfConfigCount, 1); // counted anew

    // The manual setting closes the first acquisition: its unload is at once.
    QPointer<AutoTar> gone(first);
    T("T5" "3" "0850" "128" "1" "0240" "0" "0");
    ASSERT_TRUE(FindWindow<AutoTar>() == nullptr);
    ManTar* manual = FindWindow<ManTar>();
    ASSERT_NE(manual, nullptr);
    EXPECT_EQ(manual->windowTitle(), "NC1-NC2/NP relay manual configuration");
    EXPECT_EQ(S.SpecialMode, 5);
    EXPECT_FALSE(controlsEnabled(main));

    T("T1" "045" "020" "230" "0" "1");
    EXPECT_EQ(FindWindow<ManTar>(), nullptr);
    ASSERT_NE(FindWindow<AutoTar>(), nullptr);
    EXPECT_EQ(S.SpecialMode, 1);
    EXPECT_TRUE(WaitFor([&] { return gone.isNull(); }, 2000));

    // The end: every side window closed, controls back, the ECU to be read again.
    T("T0");
    EXPECT_EQ(FindWindow<AutoTar>(), nullptr);
    EXPECT_EQ(S.SpecialMode, -1);
    EXPECT_TRUE(controlsEnabled(main));
    EXPECT_TRUE(S.InitialReadoutDue);
    EXPECT_TRUE(Timers().TimeOutDati.enabled());
    EXPECT_FALSE(S.SelfConfigFlag);
    EXPECT_EQ(boxes, 0);
}

// A read cut off this way left nothing in the ECU: nothing is told of it.
// The ECU runs a procedure of its own: nothing it owed is waited for any
// more, and a reply that still comes finds nothing waiting for it.
TEST(SelfCalibration, AFrameAbandonsAReadInFlightSilently)
{
    TestEnv env;
    std::vector<QByteArray> sent;
    SetLineSink([&sent](const QByteArray& f) { sent.push_back(f); });
    int boxes = 0;
    SetMessageAnswerer([&boxes](const QString&, int, const QString&) { ++boxes; return AnswerOk; });
    S.RxBuffer = "\x02" "D1234";

    QPointer<Anomalie> faults = new Anomalie();
    ASSERT_EQ(S.PendingCommand, PendFaultRead);
    ASSERT_TRUE(Timers().TimeOutComandi.enabled());
    SetBusyCursor(true);

    T("T4" "3000" "050" "095" "080");
    EXPECT_EQ(FindWindow<Anomalie>(), nullptr);
    EXPECT_EQ(S.PendingCommand, PendIdle);
    EXPECT_TRUE(S.CommandQueue.isEmpty());
    EXPECT_FALSE(Timers().TimeOutComandi.enabled());
    EXPECT_FALSE(BusyCursorShown());
    EXPECT_TRUE(S.RxBuffer.isEmpty());
    EXPECT_FALSE(LineOwesReply()) << "nothing the ECU owed is waited for";
    EXPECT_TRUE(S.CutWriteNotice.isEmpty());

    // The reply that comes late finds nothing waiting for it.
    QByteArray late = F("lFF00FF05FF");
    OnEepromReply(late);
    EXPECT_TRUE(WaitFor([&] { return faults.isNull(); }, 2000));
    EXPECT_EQ(sent.size(), 1u);
    EXPECT_EQ(boxes, 0);
    EXPECT_EQ(S.SpecialMode, 4);
}

// Only a frame of its type's form is the ECU's: a type that is no digit, a
// wrong length, a value that is no number, a type without a form (6..9, a
// result of type 0) is line noise, and changes nothing at all: the command
// in flight goes on, the receive buffer and the controls stay.
TEST(SelfCalibration, FramesWithoutTheirFormAreNoise)
{
    TestEnv env;
    Tavo main;
    const QByteArray noise[] = {
        "TA" "045" "020" "230" "0" "0", "V-" "080",
        "T1" "045" "020" "23",                        // type 1 shorter than 14
        "T1" "045" "0X0" "230" "0" "0",               // a value that is no number
        "T2" "0850" "0", "T3" "3000" "128", "T4" "3000" "128" "090" "08",
        "T5" "0" "08A0" "128" "1" "0240" "0" "0",
        "T6", "T9" "1234",
        "V0", "V1" "020" "230", "V2" "08500", "V3" "010" "240" "1", "V4" "08", "V5" "030",
        "V7" "123",
    };
    for (const QByteArray& body : noise) {
        SCOPED_TRACE(body.toStdString());
        S.RxBuffer = "x";
        S.PendingCommand = PendFaultRead;
        Timers().TimeOutComandi.setEnabled(true);
        if (body.startsWith('T'))
            T(body);
        else
            V(body);
        EXPECT_EQ(S.SpecialMode, -1);
        EXPECT_EQ(S.PendingCommand, PendFaultRead);
        EXPECT_TRUE(Timers().TimeOutComandi.enabled());
        EXPECT_EQ(S.RxBuffer, "x");
        EXPECT_TRUE(controlsEnabled(main));
        EXPECT_EQ(FindWindow<AutoTar>(), nullptr);
    }
    S.PendingCommand = PendIdle;

    // Inside a procedure too, a result of the wrong length writes nothing.
    T("T3" "3000" "128" "010" "240" "1" "0");
    AutoTar* w = FindWindow<AutoTar>();
    ASSERT_NE(w, nullptr);
    V("V3" "010" "240" "1");
    EXPECT_EQ(w->LambdaTar[0]->text(), "");
    V("V3" "010" "240" "1" "0");
    EXPECT_EQ(w->LambdaTar[0]->text(), " 010");
    EXPECT_EQ(w->LambdaTar[2]->text(), "0-1V");
    EXPECT_EQ(w->LambdaTar[3]->text(), "NORMAL");
}

// The form of each type, as the frame cutter tells the ECU's frames from
// line noise: the length of its type (type 0 any), decimal digits where a
// number stands; a code, and a character no window reads, may be any byte.
TEST(SelfCalFrameForm, ByType)
{
    struct Case {
        QByteArray body;
        bool form;
    };
    const Case cases[] = {
        {"T0", true},
        {"T0 ", true},                                   // an end of any length
        {"T0" "\x01\xff" "abc", true},
        {"T", false},                                    // no type
        {"T1" "045" "020" "230" "0", true},              // 14: no instruction code
        {"T1" "045" "020" "230" "0" "1", true},          // 15
        {"T1" "045" "020" "230" "0" "1" "xyz", true},    // longer: the rest ignored
        {"T1" "045" "020" "230" "0" "1" "\x7f\x80\xff", true},
        {"T1" "045" "020" "230" " " "1", true},          // the direction is a code
        {"T1" "045" "020" "230" "A" "1", true},
        {"T1" "045" "020" "230" "0" "\x01", true},      // so is the instruction
        {"T1" "045" "020" "230" "0" "\xe9", true},
        {"T1" "045" "0 0" "230" "0" "1", false},         // a number is digits
        {"T1" "045" "020" "23", false},                  // 13
        {"T2" "0850" "00", true},
        {"T2" "0850" "\x04\xff", true},                // two characters no window shows
        {"T2" "0850" "0", false},
        {"T3" "3000" "128" "010" "240" "1" "0", true},
        {"T3" "3000" "128" "010" "240" "\x7f" "x", true},
        {"T3" "3000" "128" "010" "240" "1", false},
        {"T4" "3000" "128" "090" "080", true},
        {"T4" "3000" "128" "09 " "080", false},
        {"T5" "9" "0850" "128" "1" "0240" "0" "0", true}, // any step code
        {"T5" "\x01" "0850" "128" "\xff" "0240" " " "\x01", true},
        {"T5" "0" "0850" "128" "1" "024" "0" "0", false},
        {"T6", false},                                   // a type without a row
        {"T9" "1234", false},
        {"V0", false},
        {"V6" "123", false},
        {"V1" "020" "230" "0", true},
        {"V1" "020" "230" " ", true},                    // the direction is a code
        {"V1" "020" "23A" "0", false},
        {"V2" "0850" "00", true},
        {"V2" "0850" "\xff ", true},
        {"V3" "010" "240" "1" "0", true},
        {"V3" "010" "240" "\x01" "a", true},
        {"V4" "080", true},
        {"V4" "08A", false},
        {"V5" "030" "220" "2000" "1" "0360" "0" "00" "0", true},
        {"V5" "030" "220" "2000" "1" "0360" "0" "\x8f\xf0" "0", true}, // raw flag bytes
        {"V5" "030" "220" "2000" "A" "0360" "\x01" "00" " ", true},
        {"V5" "030" "220" "2000" "1" "036" "0" "00" "0", false},
        {"D0" "123", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsSelfCalFrame(F(c.body)), c.form) << c.body.toHex().toStdString();
}

TEST(SelfCalibration, EndWithoutAProcedureStillResets)
{
    TestEnv env;
    Tavo main;
    EnableMainControls(false);
    S.InitialReadoutDue = false;
    S.RxBuffer = "abc";
    S.PendingCommand = PendFaultClear;
    QPointer<Anomalie> side = new Anomalie();
    T("T0");
    EXPECT_TRUE(S.RxBuffer.isEmpty());
    EXPECT_EQ(S.PendingCommand, PendIdle);
    EXPECT_EQ(FindWindow<Anomalie>(), nullptr);
    EXPECT_TRUE(controlsEnabled(main));
    EXPECT_TRUE(S.InitialReadoutDue);
    EXPECT_EQ(S.SpecialMode, -1);
}

// The end of a procedure, of whatever length, leaves no window; the next
// step enters the procedure anew: the command in flight abandoned, the side
// windows closed, the controls locked, the step's window opened.
TEST(SelfCalibration, AfterItsEndAStepEntersTheProcedureAnew)
{
    TestEnv env;
    Tavo main;
    T("T2" "0850" "00");
    ASSERT_NE(FindWindow<AutoTar>(), nullptr);
    T("T0" "\x7f" "7");
    EXPECT_EQ(FindWindow<AutoTar>(), nullptr);
    EXPECT_EQ(S.SpecialMode, -1);
    EXPECT_TRUE(controlsEnabled(main));
    EXPECT_TRUE(S.InitialReadoutDue);

    QPointer<Anomalie> side = new Anomalie();
    S.PendingCommand = PendFaultRead;
    Timers().TimeOutComandi.setEnabled(true);
    T("T2" "0850" "00");
    Settle();
    EXPECT_TRUE(side.isNull() || WindowGoing(side));
    EXPECT_EQ(FindWindow<Anomalie>(), nullptr);
    EXPECT_EQ(S.PendingCommand, PendIdle);
    EXPECT_FALSE(Timers().TimeOutComandi.enabled());
    EXPECT_FALSE(controlsEnabled(main));
    ASSERT_NE(FindWindow<AutoTar>(), nullptr);
    EXPECT_EQ(FindWindow<AutoTar>()->windowTitle(), Txt(261));
    EXPECT_EQ(S.SpecialMode, 2);
}

TEST(SelfCalibration, SilenceEndsInTheLinkReset)
{
    TestEnv env;
    Tavo main;
    auto& dataTimeout = Timers().TimeOutDati;

    // A lone result frame opens the manual setting, which switches the data
    // time-out off; the frame switches it on again.
    V("V5" "030" "220" "2000" "1" "0360" "0" "00" "0");
    ManTar* manual = FindWindow<ManTar>();
    ASSERT_NE(manual, nullptr);
    EXPECT_EQ(manual->DatiTar[4]->text(), "   3");
    EXPECT_FALSE(controlsEnabled(main));
    ASSERT_TRUE(dataTimeout.enabled());
    dataTimeout.fire(); // four seconds of silence
    EXPECT_EQ(FindWindow<ManTar>(), nullptr);
    EXPECT_EQ(S.SpecialMode, -1);
    EXPECT_TRUE(controlsEnabled(main));
    EXPECT_TRUE(S.InitialReadoutDue);

    // An S_OEM ECU: its window opens once, nothing is taken from its frames,
    // and its silence ends the same way.
    S.EcuVariant = 1;
    T("T5" "0" "0850" "128" "1" "0240" "0" "0");
    ManTar* oem = FindWindow<ManTar>();
    ASSERT_NE(oem, nullptr);
    T("T5" "1" "0850" "128" "1" "0240" "0" "0");
    EXPECT_EQ(FindWindow<ManTar>(), oem);
    EXPECT_EQ(oem->windowTitle(), "Manual setting");
    EXPECT_EQ(S.SelfConfigCount, 0);
    EXPECT_FALSE(S.SelfConfigFlag);
    EXPECT_EQ(S.SpecialMode, 5);
    EXPECT_FALSE(controlsEnabled(main));
    ASSERT_TRUE(dataTimeout.enabled());
    dataTimeout.fire();
    EXPECT_EQ(FindWindow<ManTar>(), nullptr);
    EXPECT_TRUE(controlsEnabled(main));
}

} // namespace TAVO_TEST_FILE
} // namespace
