// The program's reset between runs: what the subsystems registered is put
// back, the serial control included.
#include "app/Wiring.h"
#include "core/Resets.h"
#include "core/Serial.h"
#include "core/SharedEcu.h"
#include "core/SharedLink.h"
#include "memview/ViewerState.h"
#include "platform/CommControl.h"
#include "support/SimEnv.h"

#include <gtest/gtest.h>

namespace {
namespace TAVO_TEST_FILE {

SHARED_STATE(SharedLink, SharedEcu, SharedViewers);

TEST(ProgramReset, ClosesTheSerialControlAndForgetsTheViewersStateAndTheSharedState)
{
    SimEnv sim;
    ASSERT_TRUE(sim.linked);
    ASSERT_TRUE(sim.openPort());
    ASSERT_TRUE(Telefono().PortOpen());
    S.EepromImageSize = 512;
    S.EepromLabels.Nome[3] = "RPM     ";
    S.RamLabelFile = "ETICHETTE\\RAM.ETI";
    S.ImageFromEcu = true;
    S.EcuFamily = 1;
    S.RxBuffer = "L0102";

    ResetProgram();

    EXPECT_FALSE(Telefono().PortOpen());
    EXPECT_EQ(S.EepromImageSize, 0);
    EXPECT_TRUE(S.EepromLabels.Nome[3].isEmpty());
    EXPECT_TRUE(S.RamLabelFile.isEmpty());
    EXPECT_FALSE(S.ImageFromEcu);
    EXPECT_EQ(S.EcuFamily, 0);
    EXPECT_TRUE(S.RxBuffer.isEmpty());
    InstallProgram();
}

TEST(ProgramReset, RunsEachRegisteredResetOnceAndTheLatestUnderAName)
{
    TestEnv env;
    int first = 0, second = 0;
    RegisterReset("test: counter", [&first] { ++first; });
    RegisterReset("test: counter", [&second] { ++second; });

    ResetProgram();
    InstallProgram();

    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
    // Nothing of this test may run at a later test's reset.
    RegisterReset("test: counter", {});
}

} // namespace TAVO_TEST_FILE
} // namespace
