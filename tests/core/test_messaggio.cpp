// The program's message box: button sets, icons, focus, answers, placement.
#include "core/Messaggio.h"
#include "app/Tavo.h"
#include "core/Commands.h"
#include "core/SharedApp.h"
#include "core/SharedLink.h"
#include "core/SharedProcs.h"
#include "core/Ui.h"
#include "core/Widgets.h"
#include "core/Windows.h"
#include "platform/Files.h"
#include "support/TestEnv.h"
#include "support/WindowFit.h"

#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QPointer>
#include <gtest/gtest.h>

namespace {
namespace TAVO_TEST_FILE {

SHARED_STATE(SharedApp, SharedLink);

namespace {
struct Seen {
    QStringList visible;   // visible buttons, left to right
    QList<int> lefts;      // their left edges, twips
    QString focus;
    bool picture = false;
};

Seen inspect(Messaggio* box)
{
    Seen s;
    QList<QPushButton*> buttons = box->findChildren<QPushButton*>();
    std::sort(buttons.begin(), buttons.end(), [](auto* a, auto* b) { return a->x() < b->x(); });
    for (QPushButton* b : buttons)
        if (!b->isHidden()) {
            s.visible << b->objectName();
            s.lefts << qRound(ToTwips(b->x()) / 15.0) * 15;
        }
    s.focus = box->property("initialFocus").toString();
    s.picture = box->Immagine->pixmap().isNull() == false;
    return s;
}

// Shows a box, inspects it once it is open, then presses `key` on it
// (Enter by default) or clicks the named button.
int showAndAnswer(int flags, Seen* seen, const QString& click = QString())
{
    SetMessageAnswerer({}); // the real box
    Later([=] {
        auto* box = FindWindow<Messaggio>();
        ASSERT_NE(box, nullptr);
        if (seen)
            *seen = inspect(box);
        if (click.isEmpty())
            QTest::keyClick(box->focusWidget() ? box->focusWidget() : box, Qt::Key_Return);
        else
            box->findChild<QPushButton*>(click)->click();
    });
    return ShowMessage("Question?", flags, "WARNING!", 4);
}
} // namespace

TEST(ShowMessage, ButtonSetsFocusAndEnter)
{
    struct Case {
        int flags;
        QStringList buttons;
        const char* focus;
        int enterAnswer;
        bool picture;
    };
    const Case cases[] = {
        {0, {"TastoOK"}, "TastoOK", 1, false},
        {36, {"TastoYes", "TastoNo"}, "TastoNo", 7, true},
        {48, {"TastoOK"}, "TastoOK", 1, true},
        {64, {"TastoOK"}, "TastoOK", 1, true},
        {16, {"TastoOK"}, "TastoOK", 1, true},
        {21, {"TastoRetry", "TastoCancel"}, "TastoCancel", 2, true},
        {19, {"TastoYes", "TastoNo", "TastoCancel"}, "TastoNo", 7, true},
        {1, {"TastoOK", "TastoCancel"}, "TastoCancel", 2, false},
        {2, {"TastoAbort", "TastoRetry", "TastoIgnore"}, "TastoAbort", 3, false},
    };
    for (const Case& c : cases) {
        TestEnv env;
        S.DialogResult = 99;
        Seen seen;
        const int answer = showAndAnswer(c.flags, &seen);
        SCOPED_TRACE(c.flags);
        EXPECT_EQ(seen.visible, c.buttons);
        EXPECT_EQ(seen.focus, c.focus);
        EXPECT_EQ(answer, c.enterAnswer);
        EXPECT_EQ(S.DialogResult, answer);
        EXPECT_EQ(seen.picture, c.picture);
    }
}

TEST(ShowMessage, ButtonPlacesFollowTheirCount)
{
    TestEnv env;
    SetMessageAnswerer({}); // the real box
    Seen one, two, three;
    showAndAnswer(0, &one);
    showAndAnswer(4, &two);
    showAndAnswer(3, &three);
    // Left edges of 1935; 1107.5 and 2762.5; 693.75, 1935 and 3176.25 twips,
    // to the nearest pixel.
    auto near = [](int got, double want) { return std::abs(got - want) <= 15; };
    ASSERT_EQ(one.lefts.size(), 1);
    EXPECT_TRUE(near(one.lefts[0], 1935));
    ASSERT_EQ(two.lefts.size(), 2);
    EXPECT_TRUE(near(two.lefts[0], 1107.5));
    EXPECT_TRUE(near(two.lefts[1], 2762.5));
    ASSERT_EQ(three.lefts.size(), 3);
    EXPECT_TRUE(near(three.lefts[0], 693.75));
    EXPECT_TRUE(near(three.lefts[1], 1935));
    EXPECT_TRUE(near(three.lefts[2], 3176.25));
    // A box with two buttons after one with three shows only the two.
    EXPECT_EQ(two.visible.size(), 2);
}

TEST(ShowMessage, ClickYesAndEscapeDoesNothing)
{
    TestEnv env;
    SetMessageAnswerer({}); // the real box
    EXPECT_EQ(showAndAnswer(36, nullptr, "TastoYes"), 6);
    EXPECT_EQ(S.DialogResult, 6);

    bool stillOpen = false;
    Later([&] {
        auto* box = FindWindow<Messaggio>();
        QTest::keyClick(box, Qt::Key_Escape);
        Settle();
        stillOpen = FindWindow<Messaggio>() == box && box->isVisible();
        box->TastoOK->click();
    });
    EXPECT_EQ(ShowMessage("Notice", 48, "WARNING!", 4), 1);
    EXPECT_TRUE(stillOpen);
}

TEST(ShowMessage, EnterOfTheKeypadPressesTheFocusedButton)
{
    TestEnv env;
    SetMessageAnswerer({}); // the real box
    Later([] {
        auto* box = FindWindow<Messaggio>();
        QTest::keyClick(box->focusWidget(), Qt::Key_Enter, Qt::KeypadModifier);
        Settle();
        if (FindWindow<Messaggio>() == box)
            box->TastoYes->click(); // the key did nothing: end the box with another answer
    });
    EXPECT_EQ(ShowMessage("Question?", 36, "WARNING!", 4), 7);
}

TEST(ShowMessage, PlacedFromTheMainWindowsSizeNotItsPlace)
{
    TestEnv env;
    SetMessageAnswerer({}); // the real box
    Tavo main;
    main.resize(900, 600);
    main.move(200, 100);
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    const QSize mainSize = main.frameGeometry().size();
    // Position: column (0 left, 1 centre, 2 right) and row (0 top, 1 middle, 2 bottom).
    for (int position : {0, 1, 2, 3, 4, 5, 6, 7, 8}) {
        QRect box;
        Later([&] {
            auto* b = FindWindow<Messaggio>();
            box = b->frameGeometry();
            b->TastoOK->click();
        });
        ShowMessage("Notice", 48, "WARNING!", position);
        SCOPED_TRACE(position);
        const int col = position % 3, row = position / 3;
        // The box's outer size counts its title bar and borders, which a
        // test platform may not draw: allow for them.
        const int slackX = Tw(90), slackY = Tw(405);
        const double wantX = col == 0 ? 0 : col == 1 ? mainSize.width() / 2.0 - box.width() / 2.0 : mainSize.width() - box.width();
        const double wantY = row == 0 ? 0 : row == 1 ? mainSize.height() / 2.0 - box.height() / 2.0 : mainSize.height() - box.height();
        EXPECT_NEAR(box.x(), wantX, col == 0 ? 0 : slackX);
        EXPECT_NEAR(box.y(), wantY, row == 0 ? 0 : slackY);
    }
}

TEST(ShowMessage, DuringTheMainWindowsLoadCentredOnTheScreen)
{
    TestEnv env;
    SetMessageAnswerer({}); // the real box
    Tavo main; // loading: not shown yet, so not yet at its maximised size
    QRect box;
    Later([&] {
        auto* b = FindWindow<Messaggio>();
        box = b->frameGeometry();
        b->TastoOK->click();
    });
    ShowMessage("Archive damaged", 16, "WARNING!", 4);
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_NEAR(box.center().x(), area.width() / 2, Tw(90));
    EXPECT_NEAR(box.center().y(), area.height() / 2, Tw(405));
}

TEST(ShowMessage, ClosedWithoutAButtonAnswersTheCautiousChoice)
{
    struct Case {
        int flags;
        int answer;
    };
    for (const Case c : {Case{36, 7}, Case{21, 2}, Case{1, 2}, Case{3, 2}, Case{0, 1}, Case{2, 3}}) {
        TestEnv env;
        SetMessageAnswerer({}); // the real box
        S.DialogResult = 6; // an earlier box's Yes must not leak into this one
        Later([] { CloseWindowsExceptMain(); });
        EXPECT_EQ(ShowMessage("Question?", c.flags, "WARNING!", 4), c.answer) << c.flags;
        EXPECT_EQ(S.DialogResult, c.answer);
    }
}

TEST(ShowMessage, TitleTextAndCentredPlace)
{
    TestEnv env;
    SetMessageAnswerer({}); // the real box
    QString title, text;
    QPoint place;
    QSize size;
    Later([&] {
        auto* box = FindWindow<Messaggio>();
        title = box->windowTitle();
        text = box->Segnalazione->text();
        place = box->pos();
        size = box->size();
        box->TastoOK->click();
    });
    ShowMessage("EEPROM file: cleared!", 48, "WARNING!", 4);
    EXPECT_EQ(title, "WARNING!");
    EXPECT_EQ(text, "EEPROM file: cleared!");
    // Without a main window the box is centred on the screen's area.
    EXPECT_GT(place.x(), 0);
    EXPECT_GT(place.y(), 0);
}

// A cut write told once the main window is back stands until its OK: the
// side windows' closing (a procedure's end, the readout after it, a link
// reset) leaves it, and nothing waits on it. A box that went without its OK
// is told again.
TEST(CutWriteNotice, StandsUntilItsOkAndIsToldAgainWhenItWentUnread)
{
    TestEnv env;
    Tavo main;
    main.show();
    SetMessageAnswerer({}); // the real box
    // Should the program wait in the box, the test's step is freed by its OK.
    bool held = false;
    QTimer release;
    const int base = QThread::currentThread()->loopLevel();
    QObject::connect(&release, &QTimer::timeout, [&] {
        Messaggio* box = FindWindow<Messaggio>();
        if (QThread::currentThread()->loopLevel() > base && box && box->isVisible()) {
            held = true;
            box->TastoOK->click();
        }
    });
    release.start(5);

    S.CutWriteNotice = "Cut.";
    ShowCutWriteNotice();
    Settle();
    QPointer<Messaggio> box = FindWindow<Messaggio>();
    ASSERT_FALSE(box.isNull());
    EXPECT_TRUE(box->isVisible());
    EXPECT_EQ(box->Segnalazione->text(), "Cut.");
    EXPECT_TRUE(S.CutWriteNotice.isEmpty());
    CloseSideWindows();
    Settle();
    ASSERT_FALSE(box.isNull());
    EXPECT_TRUE(box->isVisible());

    UnloadWindow(box);
    Settle();
    EXPECT_EQ(S.CutWriteNotice, "Cut.");
    ShowCutWriteNotice();
    Settle();
    box = FindWindow<Messaggio>();
    ASSERT_FALSE(box.isNull());
    EXPECT_TRUE(box->isVisible());
    EXPECT_EQ(box->focusWidget(), box->TastoOK);
    QTest::keyClick(box->focusWidget(), Qt::Key_Return);
    Settle();
    EXPECT_EQ(FindWindow<Messaggio>(), nullptr);
    EXPECT_TRUE(S.CutWriteNotice.isEmpty());
    ShowCutWriteNotice();
    Settle();
    EXPECT_EQ(FindWindow<Messaggio>(), nullptr);
    EXPECT_FALSE(held) << "the program waited in the box";
}

// A box naming a file in a folder whose names are long (57 to 69
// characters, as a make and a model can be): in every language the path
// stands whole on a line of its own within the box, its folders giving way
// in their middle, the file's name whole; the box grows for the rest.
// A read-back's notice lays its values one to a line: in every language its
// box is as wide as its longest line needs, so that no line wraps, and no
// wider than a 1024 x 768 screen; its text replaced in place (a read again)
// is laid out anew, and the box stays until its OK.
TEST(ShowMessage, ANoticeOfValuesLaysOneALineOnA1024By768Screen)
{
    for (int language = 1; language <= 4; ++language) {
        SCOPED_TRACE(language);
        TestEnv env;
        S.LanguageIndex = language;
        SetMessageAnswerer({}); // the real box
        const QString held = Txt(931).arg(Txt(932), "255", "128");
        const QStringList lines = {
            Txt(897).arg(Txt(969)),
            Txt(926).arg("INIEZ_RIT_MAX (" + Txt(898).arg("00F0H-00F3H") + ")", "FFFFFFFFH", "00010203H"),
            held,
            Txt(948).arg(Txt(936).arg(Txt(932))),
            Txt(904).arg(Txt(899).arg("004AH")),
        };
        QPointer<Messaggio> box = TellNotice(lines.join('\n'), Icon::Exclamation);
        ASSERT_FALSE(box.isNull());
        ASSERT_TRUE(WaitFor([&box] { return box->isVisible(); }, 2000));
        EXPECT_LE(box->frameGeometry().width(), 1024);
        EXPECT_GT(box->width(), MessageTextWidth()) << "wider than a question's box";
        expectWhole(box->Segnalazione);
        EXPECT_GE(box->Segnalazione->height(), box->Segnalazione->heightForWidth(box->Segnalazione->width()));
        for (QPushButton* b : box->findChildren<QPushButton*>())
            if (!b->isHidden()) {
                EXPECT_TRUE(box->rect().contains(b->geometry())) << b->objectName().toStdString();
            }

        // Ninety values, as a map page's store cut at its first frame: the
        // box stays within the screen, its OK in it, and its lines scroll.
        QStringList many = {Txt(897).arg(Txt(974))};
        for (int k = 0; k < 90; ++k)
            many << Txt(948).arg(QStringLiteral("Map %1").arg(k));
        ReplaceNotice(box, many.join('\n'));
        EXPECT_LE(box->frameGeometry().height(), 768);
        EXPECT_LE(box->frameGeometry().width(), 1024);
        EXPECT_TRUE(box->rect().contains(box->TastoOK->geometry()));
        expectWhole(box->Segnalazione);
        auto* scroll = box->findChild<QScrollArea*>();
        ASSERT_NE(scroll, nullptr);
        EXPECT_TRUE(scroll->isVisible());
        EXPECT_GT(scroll->verticalScrollBar()->maximum(), 0) << "its lines scroll";

        ReplaceNotice(box, Txt(947).arg(Txt(969)));
        EXPECT_EQ(box->Segnalazione->text(), Txt(947).arg(Txt(969)));
        expectWhole(box->Segnalazione);
        EXPECT_TRUE(box->Segnalazione->isVisible());
        EXPECT_TRUE(box->isVisible());
        QTest::mouseClick(box->TastoOK, Qt::LeftButton);
        EXPECT_TRUE(WaitFor([&box] { return box.isNull() || !box->isVisible(); }, 2000));
    }
}

// A word the box cannot break (a long model's name) would be cut at the
// text's edge: the box grows sideways until it is whole, its buttons spread
// over the grown box; a word too wide for a 1024 x 768 screen grows it to
// what that screen holds, no further.
TEST(ShowMessage, AWordTooWideForTheTextGrowsTheBox)
{
    TestEnv env;
    const QString model = "GRANDE_PUNTO_Natural_Power_1.4_8V_Metano_Dualfuel";
    for (const QString& word : {model, model.repeated(4)}) {
        SCOPED_TRACE(word.toStdString());
        SetMessageAnswerer({}); // the real box
        int width = 0, clientWidth = 0;
        QStringList lines;
        QList<QRect> buttons;
        Later([&] {
            auto* box = FindWindow<Messaggio>();
            ASSERT_NE(box, nullptr);
            width = box->frameGeometry().width();
            clientWidth = box->width();
            const QLabel* l = box->Segnalazione;
            lines = WrappedLines(l->text(), l->font(), l->contentsRect().width());
            for (const QString& line : lines)
                if (word == model) {
                    EXPECT_LE(QFontMetrics(l->font()).horizontalAdvance(line.trimmed()), l->contentsRect().width())
                        << line.toStdString();
                }
            EXPECT_TRUE(box->rect().contains(l->geometry()));
            for (QPushButton* b : {box->TastoYes, box->TastoNo}) {
                EXPECT_TRUE(box->rect().contains(b->geometry())) << b->objectName().toStdString();
                buttons << b->geometry();
            }
            QTest::mouseClick(box->TastoNo, Qt::LeftButton);
        });
        EXPECT_EQ(ShowMessage(Txt(843) + "\nFIAT " + word + " ZZ999XY", 36, "WARNING!", 4), AnswerNo);
        EXPECT_GT(clientWidth, Tw(4965 - 90)) << "wider than its design";
        EXPECT_LE(width, 1024);
        ASSERT_EQ(buttons.size(), 2);
        EXPECT_NEAR(buttons[0].center().x(), clientWidth / 3.0, 8);
        EXPECT_NEAR(buttons[1].center().x(), clientWidth * 2 / 3.0, 8);
        if (word == model) {
            EXPECT_TRUE(lines.contains(model) || lines.contains(model + " ")) << lines.join(" | ").toStdString();
        }
    }
}

// A vehicle's line stays whole on its line where a 1024 x 768 screen holds
// it; one longer than that (names of 50 wide letters each) wraps between
// its parts, each of them whole, the box still on the screen.
TEST(ShowMessage, AVehicleTooLongForTheScreenWrapsBetweenItsParts)
{
    TestEnv env;
    const QStringList shortOne{"FIAT", "PANDA", "AB123CD"};
    const QStringList longOne{QString(50, 'W'), QString(50, 'M'), "WWWWWWWWWW"};
    for (const QStringList& vehicle : {shortOne, longOne}) {
        SCOPED_TRACE(vehicle.join(' ').toStdString());
        Messaggio box;
        box.prepare(Txt(843) + "\n" + BoxVehicleLine(vehicle.join(' ')) + "\n/ARCHIVI/EEPROM/X.TVO", 36, "WARNING!",
                    4);
        const QLabel* l = box.Segnalazione;
        const QStringList lines = WrappedLines(l->text(), l->font(), l->contentsRect().width());
        for (const QString& line : lines)
            EXPECT_LE(QFontMetrics(l->font()).horizontalAdvance(line.trimmed()), l->contentsRect().width())
                << line.toStdString();
        if (vehicle == shortOne) {
            EXPECT_TRUE(lines.contains(vehicle.join(QChar::Nbsp))) << lines.join(" | ").toStdString();
        } else {
            for (const QString& part : vehicle)
                EXPECT_TRUE(lines.contains(part) || lines.contains(part + " ")) << lines.join(" | ").toStdString();
        }
        EXPECT_LE(box.width() + Tw(90), 1024);
    }
}

TEST(ShowMessage, ALongPathIsFittedToTheBox)
{
    TestEnv env;
    const QString make = "OFFICINE MECCANICHE RIUNITE DI VEICOLI INDUSTRIALI E AUTOBUS"; // 61
    const QString model = QString("STRADALE A GAS METANO CON RIDUTTORE DI PRESSIONE E MISCELATORE VERSIONE 2"); // 74
    const QString path = env.path("ARCHIVI/DIR_DATI/" + make.left(57) + "/" + model.left(69) + "/AB123CD.DAT");
    for (int language = 1; language <= 4; ++language) {
        SCOPED_TRACE(language);
        S.LanguageIndex = language;
        const QString text = NotWrittenFileText(690, path, files::kDiskFull);
        expectNamesFile(BoxRoom(), text, Txt(690), path, files::kDiskFull);
        SetMessageAnswerer({}); // the real box
        QStringList drawn;
        int room = 0;
        QFont font;
        Later([&] {
            auto* box = FindWindow<Messaggio>();
            ASSERT_NE(box, nullptr);
            font = box->Segnalazione->font();
            room = LabelTextRect(box->Segnalazione).width();
            drawn = WrappedLines(box->Segnalazione->text(), font, room);
            EXPECT_LE(box->Segnalazione->geometry().bottom(), box->TastoOK->y()) << "the text above the button";
            QTest::mouseClick(box->TastoOK, Qt::LeftButton);
        });
        ShowMessage(text, 16, "WARNING!", 4);
        // The path's line as the box lays its text out: whole, inside.
        const QString pathLine = text.split('\n')[1];
        ASSERT_TRUE(drawn.contains(pathLine)) << drawn.join(" | ").toStdString();
        EXPECT_LE(QFontMetrics(font).boundingRect(pathLine).width(), room) << pathLine.toStdString();
        EXPECT_LE(QFontMetrics(font).horizontalAdvance(pathLine), room) << pathLine.toStdString();
    }
}

} // namespace TAVO_TEST_FILE
} // namespace
