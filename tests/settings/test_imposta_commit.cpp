// A key or button of the settings window pressed while a box is being typed
// in acts as if the technician had left the box with Tab first: the same
// frames on the line, the same page afterwards, and nothing the page shows
// changes when the box is left later.
#include "core/Look.h"
#include "core/Messaggio.h"
#include "core/SharedApp.h"
#include "core/SharedEcu.h"
#include "core/SharedLink.h"
#include "core/SharedLive.h"
#include "core/Windows.h"
#include "ecu/Decoder.h"
#include "settings/Imposta.h"
#include "support/LineEcu.h"
#include "support/TestEnv.h"
#include "support/Typing.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <algorithm>
#include <gtest/gtest.h>

namespace {
namespace TAVO_TEST_FILE {

SHARED_STATE(SharedApp, SharedLink, SharedEcu, SharedLive);

namespace {

enum class Act { F1, F2, F5, Esc, AcquireFull, DragLevel2 };

struct Case {
    const char* what;
    int page;
    const char* box; // the box typed in
    const char* typed;
    Act act;
    QStringList frames; // what the action puts on the line
    const char* shows;  // a line of what the page shows afterwards
};

class ImpostaCommitTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetMessageAnswerer([this](const QString& text, int, const QString&) {
            asked << text;
            return AnswerNo;
        });
        QByteArray& m = ecu.eeprom();
        auto put = [&m](int address, const QByteArray& bytes) { m.replace(address, bytes.size(), bytes); };
        m[18] = 20;
        m[19] = char(230);
        put(24, "\x64");
        put(58, "\x07\xD0");
        put(6, "\x02\x8A"); // overlap 650, shown 5
        put(238, "\x0A");
        put(122, QByteArray("\x00\x04", 2));
        // Tank: empty 45, low 57, levels 92 127 162, extrafull 205, full 190
        // (the defaults are 50 and 200 with their spread).
        const int tank[7] = {45, 57, 92, 127, 162, 205, 190}; // 112..118
        for (int i = 0; i < 7; ++i)
            m[112 + i] = char(tank[i]);
        m[256] = 'A';
        put(46, "\xFF\xFF");
        put(182, "\xFF\xFF\xFF");
        put(250, "\xFF\xFF");
        put(368, "\xFF");
        read_ = m;
    }

    // The page opened afresh on the EEPROM as first set up, its read done.
    Imposta* open(int page)
    {
        ecu.eeprom() = read_;
        DecodeEepromText(read_.toHex().toUpper());
        S.TuningPage = page;
        auto* w = new Imposta();
        ShowActive(w);
        ecu.answer(99);
        EXPECT_TRUE(w->isEnabled());
        ecu.sent.clear();
        asked.clear();
        return w;
    }

    void act(Imposta* w, Act a)
    {
        QWidget* focus = QApplication::focusWidget();
        switch (a) {
        case Act::F1: QTest::keyClick(focus, Qt::Key_F1); break;
        case Act::F2: QTest::keyClick(focus, Qt::Key_F2); break;
        case Act::F5: QTest::keyClick(focus, Qt::Key_F5); break;
        case Act::Esc: QTest::keyClick(focus, Qt::Key_Escape); break;
        case Act::AcquireFull: {
            // Its access key, as the caption marks it.
            const QString caption = w->Acquisisci[1]->text();
            const char letter = caption.at(caption.indexOf(u'&') + 1).toLower().toLatin1();
            QTest::keyClick(focus, letter, Qt::AltModifier);
            EXPECT_TRUE(WaitFor([w] { return !w->Acquisisci[1]->isDown(); }, 2000));
            break;
        }
        case Act::DragLevel2: {
            const QPoint at(1, 1), to(1, -8);
            QTest::mousePress(w->Livello[2], Qt::LeftButton, {}, at);
            QTest::mouseMove(w->Livello[2], to);
            QTest::mouseRelease(w->Livello[2], Qt::LeftButton, {}, to);
            break;
        }
        }
        ecu.answer(20);
        Settle();
    }

    // What the technician sees on the page (boxes by their number, whatever
    // the focus trimmed) and what he was asked.
    QStringList seen(const QPointer<Imposta>& w, int page) const
    {
        QStringList lines{"asked: " + asked.join(" / ")};
        if (!w || !w->isVisible())
            return lines << "closed";
        QList<QLineEdit*> boxes = w->MP1[page]->findChildren<QLineEdit*>();
        std::sort(boxes.begin(), boxes.end(),
                  [](QLineEdit* a, QLineEdit* b) { return a->objectName() < b->objectName(); });
        for (QLineEdit* box : boxes)
            lines << box->objectName() + " " + box->text().trimmed() + " " + look::BackColor(box).name();
        if (page == 3)
            for (const auto* marker : w->Livello)
                lines << marker->objectName() + " " + QString::number(marker->Top());
        return lines << "status: " + w->Segnalazione->text();
    }

    static std::string text(const QStringList& lines) { return lines.join(u'\n').toStdString(); }

    struct Run {
        QStringList frames, after; // of the action
        QStringList storedFrames, stored; // of a Tab and F1 afterwards
    };

    // The case run with the box left by Tab before the action or not.
    Run run(const Case& c, bool tabFirst)
    {
        Run r;
        S.CurrentSample[0].RawText[3] = " 180";
        QPointer<Imposta> w = open(c.page);
        auto* box = w->findChild<QLineEdit*>(QString::fromLatin1(c.box));
        TypeOver(box, QString::fromLatin1(c.typed));
        if (tabFirst)
            QTest::keyClick(box, Qt::Key_Tab);
        act(w, c.act);
        r.frames = ecu.sentText();
        r.after = seen(w, c.page);
        if (!w || !w->isVisible())
            return r;
        // Leaving the box now changes nothing on the page.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        const char* path = tabFirst ? "Tab first" : "at once";
        EXPECT_EQ(text(seen(w, c.page)), text(r.after)) << "Tab after the action, " << path;
        // F1 then stores what the page shows: after a write, exactly what the
        // ECU holds already.
        const bool written = S.PendingCommand == PendIdle && !ecu.sent.empty();
        const QByteArray held = ecu.eeprom();
        ecu.sent.clear();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F1);
        ecu.answer(20);
        Settle();
        if (written) {
            const QByteArray& now = ecu.eeprom();
            QStringList changed;
            for (int i = 0; i < held.size(); ++i)
                if (now.at(i) != held.at(i))
                    changed << QStringLiteral("byte %1: %2 -> %3").arg(i).arg(uchar(held.at(i))).arg(uchar(now.at(i)));
            EXPECT_EQ(text(changed), "") << "F1 after the action, " << path;
        }
        r.storedFrames = ecu.sentText();
        // Without the markers: F1 finishes the box the focus is in, and a
        // level box finished puts its marker at the rounded level.
        r.stored = seen(w, c.page).filter(QRegularExpression("^(?!Livello)"));
        UnloadWindow(w);
        EXPECT_TRUE(WaitFor([&w] { return w.isNull(); }, 2000));
        return r;
    }

    TestEnv env{"ZED"};
    LineEcu ecu{QByteArray(512, '\0')};
    QByteArray read_;
    QStringList asked;
};

} // namespace

TEST_F(ImpostaCommitTest, KeyOrButtonWhileTypingActsAsAfterTab)
{
    // Typing 40 as the empty level (45) spreads 48 84 120 156 199 below and
    // above the full level 190.
    const QStringList spread = {"I11200128", "I118001BE", "I11300130", "I11400154", "I11500178", "I1160019C",
                                "I117001C7"};
    const Case cases[] = {
        {"store", 3, "ValSerb(0)", "40", Act::F1, spread, "ValSerb(2) 48 #ffffff"},
        {"reset", 3, "ValSerb(0)", "40", Act::F2,
         {"I1120012D", "I118001BE", "I11300139", "I1140015C", "I1150017F", "I116001A2", "I117001CD"},
         "ValSerb(0) 45 #ffffff"},
        {"default", 3, "ValSerb(0)", "40", Act::F5,
         {"I11200132", "I118001C8", "I11300139", "I1140015C", "I1150017F", "I116001A2", "I117001D3"},
         "ValSerb(1) 200 #ffffff"},
        {"exit, answered No", 3, "ValSerb(0)", "40", Act::Esc, {},
         "asked: Not yet set modification values: do you want to quit the same?"},
        // Level 1 typed outside its neighbours is put back: nothing to ask.
        {"exit", 3, "ValSerb(3)", "300", Act::Esc, {}, "closed"},
        {"acquisition by its access key", 3, "ValSerb(0)", "40", Act::AcquireFull, {}, "ValSerb(1) 180 #ff0000"},
        {"marker dragged", 3, "ValSerb(0)", "40", Act::DragLevel2, {}, "ValSerb(4) 137 #ff0000"},
        // The overlap time read as 650 (shown 5), reset while 7 is typed:
        // stored afterwards unchanged, it goes back as 650, not as 5 x 120.
        {"reset of the switchover page", 0, "ValCom(2)", "7", Act::F2,
         {"I02400164", "I05800207D0", "I006002028A", "I2380010A", "I1220020004"}, "ValCom(2) 5 #ffffff"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Run atOnce = run(c, false);
        const Run afterTab = run(c, true);
        EXPECT_EQ(text(atOnce.frames), text(c.frames));
        EXPECT_EQ(text(afterTab.frames), text(c.frames));
        EXPECT_TRUE(atOnce.after.contains(QString::fromLatin1(c.shows))) << text(atOnce.after);
        EXPECT_EQ(text(atOnce.after), text(afterTab.after));
        EXPECT_EQ(text(atOnce.storedFrames), text(afterTab.storedFrames));
        EXPECT_EQ(text(atOnce.stored), text(afterTab.stored));
    }
}

} // namespace TAVO_TEST_FILE
} // namespace
