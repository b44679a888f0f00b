// The product core library: the same exports as the testing one, but every
// test block and test object is refused.

#include <gtest/gtest.h>

#include "VelunorCore/generated/testing_devices_objects.hpp"
#include "core/core_fixture.hpp"
#include "run_awaitable.hpp"

namespace VelunorCore::testing {
namespace {

TEST_F(CoreFixture, TheProductCoreRefusesATestBlock) {
  for (const auto& origin : {std::optional<std::string>(kOrigin), std::optional<std::string>()}) {
    const auto made = Core::new_(config(origin, loopback(8)), ports());
    ASSERT_FALSE(made);
    ASSERT_NE(made.error().typed(), nullptr);
    EXPECT_EQ(*made.error().typed(), CoreStartError::Configuration);
  }
  const auto core = built(config(kOrigin));
  ASSERT_TRUE(core);
  EXPECT_TRUE(core->hasClient());
  // No test core, so no device removal.
  EXPECT_FALSE(core->testingDevices());
  run(core->shutdownCompleted());
}

TEST(ProductCoreDeathTest, MakingATestClockStopsTheShell) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH((void)TestClock::new_(), "velunor: test harness not built");
  EXPECT_DEATH((void)TestWallClock::new_(0), "velunor: test harness not built");
  EXPECT_DEATH((void)TestDictationServer::new_(), "velunor: test harness not built");
  EXPECT_DEATH((void)LiveTap::new_(false), "velunor: test harness not built");
}

}  // namespace
}  // namespace VelunorCore::testing
