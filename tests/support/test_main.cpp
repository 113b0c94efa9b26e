#include "platform/Resources.h"
#include "support/PlatformBoxes.h"
#include "support/TestEnv.h"

#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Before every test: a program box nobody answers fails the test at once.
class UnexpectedBoxes : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override { FailUnexpectedBoxes(); }
};

// A platform box (the serial-port error) while no PlatformBoxes answers them
// fails the running test with its text and is closed, so that the test ends.
void WatchPlatformBoxes(QTimer& timer)
{
    QObject::connect(&timer, &QTimer::timeout, [] {
        if (PlatformBoxes::alive() > 0)
            return;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(w);
            if (box && box->isVisible() && box->objectName() == "PlatformMessage") {
                ADD_FAILURE() << "unexpected platform box \"" << box->windowTitle().toStdString()
                              << "\": " << box->text().toStdString();
                box->reject();
            }
        }
    });
    timer.start(20);
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ApplyProgramFont();
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new UnexpectedBoxes);
    QTimer platformWatch;
    WatchPlatformBoxes(platformWatch);
    return RUN_ALL_TESTS();
}
