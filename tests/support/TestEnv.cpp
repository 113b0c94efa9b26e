#include "support/TestEnv.h"

#include "app/Wiring.h"
#include "core/Messaggio.h"
#include "core/SharedApp.h"
#include "core/Timers.h"
#include "core/Windows.h"
#include "offline/print/TuningSheet.h"
#include "platform/Resources.h"
#include "platform/System.h"

#include "support/PlatformBoxes.h"

#include <QAbstractPrintDialog>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFile>
#include <QHash>
#include <QMessageBox>
#include <QPageSetupDialog>
#include <QPrintPreviewDialog>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <gtest/gtest.h>
#include <optional>

SHARED_STATE(SharedApp);

TestEnv::TestEnv(const QString& edition) : dir_(std::make_unique<QTemporaryDir>())
{
    // A quit that an earlier test's program loop left waiting would end
    // every modal loop of this one at once.
    QCoreApplication::removePostedEvents(QCoreApplication::instance(), QEvent::Quit);
    ResetProgram();
    InstallProgram();
    // The toolkit speaks its own English until this test's settings load a
    // language, whatever an earlier test (one that failed half-way too) left.
    UseToolkitLanguage(4);
    FailUnexpectedBoxes();
    S.AppFolder = dir_->path();
    SetBuildEditionText(edition);
    S.EditionText = edition.trimmed().toUpper();
    S.EditionLuma = S.EditionText == "LUMA";
    S.EditionZed = S.EditionText == "ZED";
    S.EditionOem = S.EditionText == "OEM";
    // A print job that a test did not ask for goes nowhere: the print dialog
    // is cancelled (no real dialog may wait for an answer).
    SetPrintDestinationDialogs({[] { return 1; }, [](QPrinter&, QWidget*) { return false; },
                                [](QWidget*, const QString&) { return QString(); }});
}

TestEnv::~TestEnv()
{
    // (A test that ended half-way may have left the tests' clock running.)
    if (TestClock::Running())
        TestClock::Stop();
    ResetProgram();
    FailUnexpectedBoxes();
    ClearBuildEditionText();
}

QString TestEnv::folder() const
{
    return dir_->path();
}

QString TestEnv::path(const QString& relative) const
{
    return dir_->path() + "/" + relative;
}

void TestEnv::writeFile(const QString& relative, const QByteArray& bytes) const
{
    const QString p = path(relative);
    QDir().mkpath(QFileInfo(p).path());
    QFile f(p);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
}

QByteArray TestEnv::readFile(const QString& relative) const
{
    QFile f(path(relative));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

namespace {
void failMissingText(int id)
{
    ADD_FAILURE() << "no text " << id << " in the string table (base id " << id % 1000 << " of block "
                  << id / 1000 + 1 << ")";
}
} // namespace

void FailMissingTexts()
{
    OnMissingText(failMissingText);
}

MissingTextsAsked::MissingTextsAsked()
{
    OnMissingText(nullptr);
}

MissingTextsAsked::~MissingTextsAsked()
{
    FailMissingTexts();
}

void FailUnexpectedBoxes()
{
    // A program that asks again whenever its box is closed (a name asked
    // for anew after an overwrite question answered No) would ask for ever,
    // printing a failure each time: the same box a third time ends the run,
    // the test named, instead of filling the log until the time-out.
    auto asked = std::make_shared<QHash<QString, int>>();
    SetMessageAnswerer([asked](const QString& text, int flags, const QString& title) {
        ADD_FAILURE() << "unexpected message box \"" << title.toStdString() << "\": " << text.toStdString();
        if (++(*asked)[title + '\n' + text] >= 3) {
            const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
            std::fprintf(stderr, "\n%s.%s: the same unexpected box came three times: the program asks again "
                                 "whenever it is closed; the run ends here\n",
                         test ? test->test_suite_name() : "?", test ? test->name() : "?");
            std::fflush(nullptr);
            std::_Exit(1);
        }
        const int set = flags & 15;
        return ClosedBoxAnswer(set > 5 ? 0 : set); // a set beyond 5 shows OK alone
    });
}

namespace {

int& expectedDialogs()
{
    static int n = 0;
    return n;
}

// What the test does with a dialog about to run: nullopt lets it run.
std::optional<int> watchDialog(QDialog& dialog)
{
    const std::string title = dialog.windowTitle().toStdString();
    auto* box = qobject_cast<QMessageBox*>(&dialog);
    if (box && box->objectName() == "PlatformMessage") {
        if (PlatformBoxes* boxes = PlatformBoxes::current()) {
            boxes->take(*box);
            return QDialog::Accepted;
        }
        ADD_FAILURE() << "unexpected platform box \"" << title << "\": " << box->text().toStdString();
        return QDialog::Rejected;
    }
    const bool file = qobject_cast<QFileDialog*>(&dialog);
    const bool print = qobject_cast<QAbstractPrintDialog*>(&dialog) || qobject_cast<QPageSetupDialog*>(&dialog)
                    || qobject_cast<QPrintPreviewDialog*>(&dialog);
    if ((file || print) && expectedDialogs() == 0) {
        ADD_FAILURE() << "unexpected " << (file ? "file" : "print") << " dialog \"" << title << "\"";
        return QDialog::Rejected;
    }
    return std::nullopt;
}

} // namespace

void WatchDialogs()
{
    SetDialogWatcher(watchDialog);
}

ExpectDialogs::ExpectDialogs()
{
    ++expectedDialogs();
}

ExpectDialogs::~ExpectDialogs()
{
    --expectedDialogs();
}

void Later(std::function<void()> action, int delayMs)
{
    QTimer::singleShot(delayMs, std::move(action));
}

void Pump(int ms)
{
    WaitFor([] { return false; }, ms);
}

void Settle()
{
    // A call queued behind everything posted so far comes through once all
    // of it has run; the rounds take what that work posts in turn.
    for (int round = 0; round < 3; ++round) {
        bool through = false;
        QMetaObject::invokeMethod(QCoreApplication::instance(), [&through] { through = true; }, Qt::QueuedConnection);
        while (!through)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

bool WaitFor(const std::function<bool()>& done, int ms)
{
    const QDeadlineTimer deadline(std::max(ms, 0));
    // Wakes the loop to ask `done` and the clock again when no event comes.
    QTimer wake;
    wake.setTimerType(Qt::PreciseTimer);
    wake.start(std::clamp(ms, 1, 10));
    bool first = true;
    while (!done() && (first || !deadline.hasExpired())) {
        first = false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return done();
}
