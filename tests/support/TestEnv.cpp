#include "support/TestEnv.h"

#include "app/Wiring.h"
#include "core/Messaggio.h"
#include "core/SharedApp.h"
#include "core/Timers.h"
#include "core/Windows.h"
#include "offline/print/TuningSheet.h"
#include "platform/System.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QFile>
#include <QTimer>
#include <gtest/gtest.h>

SHARED_STATE(SharedApp);

TestEnv::TestEnv(const QString& edition) : dir_(std::make_unique<QTemporaryDir>())
{
    ResetProgram();
    InstallProgram();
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

void FailUnexpectedBoxes()
{
    SetMessageAnswerer([](const QString& text, int flags, const QString& title) {
        ADD_FAILURE() << "unexpected message box \"" << title.toStdString() << "\": " << text.toStdString();
        const int set = flags & 15;
        return ClosedBoxAnswer(set > 5 ? 0 : set); // a set beyond 5 shows OK alone
    });
}

void Later(std::function<void()> action, int delayMs)
{
    QTimer::singleShot(delayMs, std::move(action));
}

void Pump(int ms)
{
    QElapsedTimer t;
    t.start();
    do {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    } while (t.elapsed() < ms);
}

bool WaitFor(const std::function<bool()>& done, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms)
        Pump(5);
    return done();
}
