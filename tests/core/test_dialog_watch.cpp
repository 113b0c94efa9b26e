// The tests' watch over the dialogs the program runs: a file or print dialog
// or a platform box that the test does not expect fails it at once, answered
// as cancelled, instead of waiting for a click until the time-out.
#include "core/Dialog.h"
#include "core/Windows.h"
#include "memview/ImageFileDialog.h"
#include "platform/System.h"
#include "support/PlatformBoxes.h"
#include "support/TestEnv.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QTimer>
#include <functional>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

namespace {
namespace TAVO_TEST_FILE {

namespace {

// The program's own print dialog, run as the program runs it.
int RunPrintDialog()
{
    QPrinter printer;
    QPrintDialog dialog(&printer);
    return ExecModal(&dialog);
}

} // namespace

TEST(DialogWatch, AnUnexpectedDialogFailsTheTestAtOnceAndIsCancelled)
{
    TestEnv env;
    struct Case {
        const char* name;
        std::function<bool()> run; // true: answered as cancelled
        const char* failure;
    };
    const Case cases[] = {
        {"file dialog", [] { return ChooseImageFile(nullptr, false).isEmpty(); },
         "unexpected file dialog \"File EEPROM TAVO\""},
        {"print dialog", [] { return RunPrintDialog() == QDialog::Rejected; }, "unexpected print dialog"},
        {"platform box", [] { return PlatformMessage("The port is gone", "ERROR!"), true; },
         "unexpected platform box \"ERROR!\": The port is gone"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Were the dialog shown, this would end it after a while: the test
        // would then pass, but late.
        bool shown = false;
        QTimer rescue;
        QObject::connect(&rescue, &QTimer::timeout, [&shown] {
            if (auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                shown = true;
                modal->reject();
            }
        });
        rescue.start(2000);
        bool cancelled = false;
        EXPECT_NONFATAL_FAILURE(cancelled = c.run(), c.failure);
        EXPECT_TRUE(cancelled);
        EXPECT_FALSE(shown);
    }
}

TEST(DialogWatch, ExpectedDialogsAndTheProgramsOwnWindowsRun)
{
    TestEnv env;
    // A test that drives the real file dialog.
    {
        const ExpectDialogs expected;
        QString title;
        Later([&title] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            title = dialog->windowTitle();
            dialog->reject();
        });
        EXPECT_EQ(ChooseImageFile(nullptr, false), QString());
        EXPECT_EQ(title, "File EEPROM TAVO");
    }
    // Platform boxes answered for the test that expects them.
    {
        PlatformBoxes boxes;
        PlatformMessage("Error in the serial door configuration", "ERROR!", "COM1");
        EXPECT_EQ(boxes.texts, QStringList{"ERROR!|Error in the serial door configuration"});
        EXPECT_EQ(boxes.details, QStringList{"COM1"});
    }
    // A window of the program is no dialog of the platform: it runs.
    QPointer<TavoDialog> window = new TavoDialog("Sample");
    bool ran = false;
    Later([&ran, window] {
        ran = window && window->isVisible();
        UnloadWindow(window);
    });
    ExecModal(window);
    EXPECT_TRUE(ran);
}

} // namespace TAVO_TEST_FILE
} // namespace
