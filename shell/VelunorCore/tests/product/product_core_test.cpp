// The product core library: the same exports as the testing one, but every
// test block, test object and screen catalogue is refused.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "VelunorCore/generated/screen_catalogue_converters.hpp"
#include "VelunorCore/generated/screen_values_converters.hpp"
#include "VelunorCore/generated/settings_ports_converters.hpp"
#include "VelunorCore/generated/testing_devices_objects.hpp"
#include "core/core_fixture.hpp"
#include "ports/screen_ports.hpp"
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

// No product core has a test block, so none serves the screen catalogue,
// even with screens and a good document.
TEST_F(CoreFixture, TheProductCoreServesNoScreenCatalogue) {
  PlatformPorts lent = ports();
  lent.screens = ScreenPorts{std::make_shared<PlainShellFormatter>(), std::make_shared<StayingNavigator>(),
                             std::make_shared<ClosedLinks>(), std::nullopt};
  auto made = Core::new_(config(kOrigin), lent);
  ASSERT_TRUE(made);
  const auto core = kept(std::move(*made));
  const std::string document = R"({"format": "velunor.bar-states.v1", "cases": [{"id": "x", "steps": []}]})";
  const std::vector<std::uint8_t> fixture(document.begin(), document.end());
  EXPECT_EQ(*core->testingScreenCatalogue(ScreenName::bar, fixture).error().typed(), CatalogueError::NotTesting);
  EXPECT_EQ(*core->testingScreenVisibleCatalogue(ScreenName::bar, fixture).error().typed(), CatalogueError::NotTesting);
  const MicrophoneInputsState state{"Use", "Level",     "", {}, MicrophonePick{MicrophonePick::systemDefault{}},
                                    false, std::nullopt};
  EXPECT_EQ(*core->testingMicrophoneVisible("mic", state).error().typed(), CatalogueError::NotTesting);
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
