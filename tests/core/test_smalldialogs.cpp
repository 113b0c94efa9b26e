// The language, computer-type, about and keyword dialogs.
#include "core/Infor.h"
#include "core/Messaggio.h"
#include "core/PassWord.h"
#include "core/Profile.h"
#include "core/SceltaLingua.h"
#include "core/SharedApp.h"
#include "core/SharedProcs.h"
#include "core/TipoComp.h"
#include "core/Ui.h"
#include "core/Windows.h"
#include "support/TestEnv.h"

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {
namespace TAVO_TEST_FILE {

SHARED_STATE(SharedApp);

namespace {

// Each test gets a fresh TestEnv and a list of every message the code under test would have shown,
// so that a test can check both what was written and what the user was told.
struct DialogFixture : ::testing::Test {
    TestEnv env;
    QStringList told;
    void SetUp() override
    {
        // Messages are answered here instead of shown, so a box never stops a test; each is kept
        // as title, flags and text joined by bars, such as "WARNING!|48|" followed by its text.
        SetMessageAnswerer([this](const QString& text, int flags, const QString& title) {
            told << QString("%1|%2|%3").arg(title).arg(flags).arg(text);
            return AnswerOk;
        });
    }
    // Keys sent by press go to the focus widget, so the window has to be active before any key is
    // sent.
    template <class W> static void showActive(W* w)
    {
        w->show();
        w->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    }
    // A key as the keyboard gives it: to the control that has the focus.
    static void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(QApplication::focusWidget(), key, modifiers);
    }
    // A key that was never written reads as "none", so expecting "none" means the dialog wrote
    // nothing.
    QString ini(const char* key) { return ReadProfile("IMPOSTAZIONI", key, "none", "TAVO.INI"); }
};

} // namespace

TEST_F(DialogFixture, LanguageRunningIsSelectedAndConfirmingItChangesNothing)
{
    // The running language is 4 and the chosen one 1; building the dialog sets the chosen language
    // back to 4 and checks its flag, Lingua[3], because the flags count from 0 and the languages
    // from 1.
    S.LanguageIndex = 4;
    S.ChosenLanguage = 1;
    QPointer<SceltaLingua> w = new SceltaLingua();
    EXPECT_TRUE(w->Lingua[3]->isChecked());
    EXPECT_EQ(S.ChosenLanguage, 4);
    EXPECT_EQ(w->Lingua[1]->text(), "French");
    EXPECT_EQ(w->Lingua[1]->toolTip(), "Alt-F2");
    // Confirming the running language writes no key and tells nothing; the dialog then deletes
    // itself, which the QPointer shows by turning null.
    QTest::mouseClick(w->Scegli, Qt::LeftButton);
    EXPECT_EQ(ini("Lingua"), "none");
    EXPECT_TRUE(told.isEmpty());
    EXPECT_EQ(S.ChosenLanguage, 4);
    EXPECT_TRUE(WaitFor([&w] { return w.isNull(); }, 2000));
}

TEST_F(DialogFixture, AnotherLanguageIsWrittenAndTheUserTold)
{
    QPointer<SceltaLingua> w = new SceltaLingua();
    showActive(w.data());
    EXPECT_EQ(QApplication::focusWidget(), w->Esci);
    // Alt-F2 picks the second flag, so the chosen language is 2 even before it is confirmed.
    press(Qt::Key_F2, Qt::AltModifier); // as a click on the French flag
    EXPECT_TRUE(w->Lingua[1]->isChecked());
    EXPECT_EQ(S.ChosenLanguage, 2);
    press(Qt::Key_F1, Qt::ShiftModifier); // not the choose key
    EXPECT_TRUE(told.isEmpty());
    // Plain F1 confirms: Lingua=2 is written and a warning with flags 48 is shown.
    press(Qt::Key_F1);
    EXPECT_EQ(ini("Lingua"), "2");
    EXPECT_EQ(told, QStringList{"WARNING!|48|" + Txt(296)});
    EXPECT_EQ(S.ChosenLanguage, 2);
    EXPECT_TRUE(WaitFor([&w] { return w.isNull(); }, 2000));
}

TEST_F(DialogFixture, LeavingTheLanguageDialogOtherwiseChangesNothing)
{
    // The exit key after a flag.
    QPointer<SceltaLingua> w = new SceltaLingua();
    showActive(w.data());
    press(Qt::Key_F3, Qt::AltModifier);
    EXPECT_EQ(S.ChosenLanguage, 3);
    // Escape puts the chosen language back to the running one, 4.
    press(Qt::Key_Escape);
    EXPECT_EQ(S.ChosenLanguage, 4);
    EXPECT_TRUE(WaitFor([&w] { return w.isNull(); }, 2000));

    // Closed with the side windows while it runs, after a flag.
    QPointer<SceltaLingua> modal = new SceltaLingua();
    // Later runs this once exec has started its loop, so the flag click and the close happen while
    // the dialog is modal, and nothing is confirmed.
    Later([&modal] {
        modal->Lingua[0]->click();
        CloseSideWindows();
    });
    modal->exec();
    EXPECT_EQ(S.ChosenLanguage, 4);
    EXPECT_EQ(ini("Lingua"), "none");
}

TEST_F(DialogFixture, ALanguageThatCannotBeWrittenIsReportedAndNothingChanges)
{
    // The folder stands where the INI file should be, so the write fails; the error is told with
    // flags 16, and the chosen language goes back to the running one.
    QDir().mkpath(env.path("TAVO.INI")); // a folder where the file should be
    QPointer<SceltaLingua> w = new SceltaLingua();
    w->Lingua[1]->click();
    QTest::mouseClick(w->Scegli, Qt::LeftButton);
    ASSERT_EQ(told.size(), 1);
    EXPECT_TRUE(told[0].startsWith("ERROR!|16|" + Txt(692))) << told[0].toStdString();
    EXPECT_EQ(S.ChosenLanguage, S.LanguageIndex);
}

TEST_F(DialogFixture, ComputerTypeSavedOrLeft)
{
    // Class 1 checks Velocita[1]; a click on Esci keeps the class and writes nothing, and only
    // Salva stores it.
    S.ComputerClass = 1;
    QPointer<TipoComp> w = new TipoComp();
    EXPECT_TRUE(w->Velocita[1]->isChecked());
    EXPECT_EQ(w->Velocita[0]->text(), "Slow");
    w->Velocita[0]->click();
    QTest::mouseClick(w->Esci, Qt::LeftButton);
    EXPECT_EQ(S.ComputerClass, 1);
    EXPECT_EQ(ini("Computer"), "none");

    w = new TipoComp();
    w->Velocita[0]->click();
    QTest::mouseClick(w->Salva, Qt::LeftButton);
    EXPECT_EQ(S.ComputerClass, 0);
    EXPECT_EQ(ini("Computer"), "0");
    EXPECT_TRUE(told.isEmpty());

    // Not written: told, and the class holds for this run.
    QFile::remove(ProfilePath("TAVO.INI"));
    // Salva still sets the class for this run, even though the file cannot be written now; the
    // failure is told with text 693.
    QDir().mkpath(env.path("TAVO.INI"));
    w = new TipoComp();
    EXPECT_TRUE(w->Velocita[0]->isChecked());
    w->Velocita[1]->click();
    QTest::mouseClick(w->Salva, Qt::LeftButton);
    EXPECT_EQ(S.ComputerClass, 1);
    ASSERT_EQ(told.size(), 1);
    EXPECT_TRUE(told[0].startsWith("ERROR!|16|" + Txt(693)));
}

TEST_F(DialogFixture, AboutBoxCaptionAndVersion)
{
    QPointer<Infor> w = new Infor();
    EXPECT_EQ(w->windowTitle(), "Information about TAVO programme for installers");
    EXPECT_EQ(w->lblVersion->text(), QString("Version ") + TAVO_VERSION_TEXT);
    EXPECT_EQ(w->lblTitle->text(), "TAVO programme for installers");
    EXPECT_FALSE(w->lblDescription->text().isEmpty());
    EXPECT_FALSE(w->lblDisclaimer->text().isEmpty());
    showActive(w.data());
    EXPECT_EQ(QApplication::focusWidget(), w->cmdOK);
    // Escape closes the about box, which deletes itself.
    press(Qt::Key_Escape);
    EXPECT_TRUE(WaitFor([&w] { return w.isNull(); }, 2000));
}

// The word and the number stand apart in every language.
TEST_F(DialogFixture, AboutBoxVersionReadsInEachLanguage)
{
    // Each word ends in a space, so the number stands apart; languages 1 to 4 map to indexes 0 to
    // 3.
    const char* words[] = {"Versione ", "Version ", "Versi\u00f3n ", "Version "};
    for (int language = 1; language <= 4; ++language) {
        S.LanguageIndex = language;
        QPointer<Infor> w = new Infor();
        EXPECT_EQ(w->lblVersion->text(), QString::fromUtf8(words[language - 1]) + TAVO_VERSION_TEXT);
        UnloadWindow(w.data());
    }
}

TEST_F(DialogFixture, KeywordPromptTakesLettersAndDigitsOnly)
{
    S.ServiceKeyword = "QAKVUL";
    QPointer<PassWord> w = new PassWord();
    // Building the prompt blanks the keyword to six spaces.
    EXPECT_EQ(S.ServiceKeyword, "      ");
    EXPECT_EQ(w->windowTitle(), "Enter the password");
    showActive(w.data());
    EXPECT_EQ(QApplication::focusWidget(), w->PassW);
    QTest::keyClicks(w->PassW, "a b.");
    QKeyEvent accented(QEvent::KeyPress, Qt::Key_Eacute, Qt::NoModifier, QString::fromUtf8("é"));
    QApplication::sendEvent(w->PassW, &accented);
    QTest::keyClicks(w->PassW, "-c1");
    // Spaces, the dot, the accented letter and the hyphen are refused, so "a b." then é then "-c1"
    // leaves "abc1".
    EXPECT_EQ(w->PassW->text(), "abc1");
    QTest::keyClicks(w->PassW, "xyz");
    EXPECT_EQ(w->PassW->text(), "abc1xy"); // six at most
    QTest::keyClick(w->PassW, Qt::Key_Backspace);
    QTest::keyClick(w->PassW, Qt::Key_Return); // to the OK button, not pressing it
    EXPECT_EQ(QApplication::focusWidget(), w->TastoOK);
    EXPECT_EQ(S.ServiceKeyword, "      ");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    // After the backspace the field holds "abc1x"; OK stores it upper-cased and padded to six
    // characters.
    EXPECT_EQ(S.ServiceKeyword, "ABC1X ");
    EXPECT_TRUE(WaitFor([&w] { return w.isNull(); }, 2000));

    w = new PassWord();
    QTest::keyClicks(w->PassW, "abc");
    EXPECT_EQ(w->PassW->text(), "abc");
    // Esci leaves the keyword blank whatever the field holds.
    QTest::mouseClick(w->Esci, Qt::LeftButton);
    EXPECT_EQ(S.ServiceKeyword, "      ");

    // The live window's prompt, closed with the side windows.
    S.ServiceKeyword = "XXXXXX";
    // AskServiceKeyword runs the prompt modally; closing it with the side windows leaves the
    // keyword blank.
    Later([] { CloseSideWindows(); });
    AskServiceKeyword();
    EXPECT_EQ(S.ServiceKeyword, "      ");
}

} // namespace TAVO_TEST_FILE
} // namespace
