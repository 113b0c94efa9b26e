#include "platform/Resources.h"
#include "support/TestEnv.h"

#include <QApplication>
#include <gtest/gtest.h>

namespace {

// Before every test: a program box nobody answers fails the test at once.
class UnexpectedBoxes : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override { FailUnexpectedBoxes(); }
};

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ApplyProgramFont();
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new UnexpectedBoxes);
    WatchDialogs();
    FailMissingTexts();
    return RUN_ALL_TESTS();
}
