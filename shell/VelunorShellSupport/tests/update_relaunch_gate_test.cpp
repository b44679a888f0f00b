// The gate that holds update installs while a dictation runs, and the
// updates that are off.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "VelunorShellSupport/app_updating.hpp"
#include "VelunorShellSupport/update_relaunch_gate.hpp"

namespace VelunorShellSupport::update_relaunch_gate_test {

TEST(UpdateRelaunchGate, RunsAtOnceWhenNotBusy) {
  bool busy = false;
  UpdateRelaunchGate gate([&busy] { return busy; });
  bool ran = false;
  gate.whenIdle([&ran] { ran = true; });
  EXPECT_TRUE(ran);
  EXPECT_FALSE(gate.isHolding());
  EXPECT_FALSE(gate.busy());
}

TEST(UpdateRelaunchGate, HoldsUntilABusyChangeFindsTheDictationOver) {
  bool busy = true;
  UpdateRelaunchGate gate([&busy] { return busy; });
  std::vector<std::string> ran;
  gate.whenIdle([&ran] { ran.push_back("first"); });
  gate.whenIdle([&ran] { ran.push_back("second"); });
  EXPECT_TRUE(gate.busy());
  EXPECT_TRUE(gate.isHolding());

  gate.busyChanged();
  EXPECT_TRUE(ran.empty());
  EXPECT_TRUE(gate.isHolding());

  busy = false;
  EXPECT_TRUE(gate.isHolding());  // the change is not seen until told
  gate.busyChanged();
  EXPECT_EQ(ran, (std::vector<std::string>{"first", "second"}));
  EXPECT_FALSE(gate.isHolding());

  // Each ran once.
  busy = true;
  gate.busyChanged();
  busy = false;
  gate.busyChanged();
  EXPECT_EQ(ran.size(), 2u);
}

TEST(UpdateRelaunchGate, AnActionHeldWhileReleasingWaitsForTheNextChange) {
  bool busy = true;
  UpdateRelaunchGate gate([&busy] { return busy; });
  std::vector<std::string> ran;
  gate.whenIdle([&] {
    ran.push_back("first");
    busy = true;  // a new dictation starts inside the first action
    gate.whenIdle([&ran] { ran.push_back("later"); });
  });
  gate.whenIdle([&ran] { ran.push_back("second"); });
  busy = false;
  gate.busyChanged();
  EXPECT_EQ(ran, (std::vector<std::string>{"first", "second"}));
  EXPECT_TRUE(gate.isHolding());
  busy = false;
  gate.busyChanged();
  EXPECT_EQ(ran.back(), "later");
}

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

}  // namespace VelunorShellSupport::update_relaunch_gate_test
