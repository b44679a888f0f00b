// The update service that stays off, and what an update state carries.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "VelunorShellSupport/app_updating.hpp"

namespace VelunorShellSupport::app_updating_test {

TEST(DisabledUpdates, StaysOffAndIgnoresEveryCommand) {
  DisabledUpdates updates;
  bool called = false;
  updates.observe([&called](const UpdateState&) { called = true; });
  updates.setAutomaticallyInstalls(true);
  updates.checkNow();
  updates.installNow();
  EXPECT_EQ(updates.state(), (UpdateState{UpdateState::off{UpdateOff::notConfigured}}));
  EXPECT_FALSE(updates.automaticallyInstalls());
  EXPECT_FALSE(called);
}

TEST(UpdateState, CarriesAVersionOnlyWhileAnUpdateIsInHand) {
  const UpdateVersion version{"2.0", "200"};
  const struct {
    UpdateState state;
    bool hasVersion;
  } cases[] = {
      {{UpdateState::idle{}}, false},
      {{UpdateState::checking{}}, false},
      {{UpdateState::available{version}}, true},
      {{UpdateState::downloading{version}}, true},
      {{UpdateState::ready{version, "s"}}, true},
      {{UpdateState::installing{version}}, true},
      {{UpdateState::failed{{UpdateFailure::offline{}}}}, false},
      {{UpdateState::off{}}, false},
  };
  for (const auto& row : cases) {
    EXPECT_EQ(row.state.version(), row.hasVersion ? std::optional(version) : std::nullopt) << row.state.value.index();
  }
}

}  // namespace VelunorShellSupport::app_updating_test
