// The setup flow's share of the launched application: the setup section over
// the core's setup screen, and what reaches that screen from the
// application's activation, the hold key's registration, the core's
// account events and its navigation requests.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "VelunorCore/generated/core_events_objects.hpp"
#include "VelunorPorts/key_registration.hpp"
#include "launched_app.hpp"

namespace VelunorApp::launched_setup_test {
namespace {

using VelunorAgent::HoldToTalkKey;
using VelunorAgent::RegistrationStatus;
using VelunorCore::CoreEvent;
using VelunorCore::SetupScreenIntent;
using VelunorCore::ShellDestination;
using SetupLaunch = testing::LaunchedApp;

SetupScreenIntent registrationChanged(const RegistrationStatus& status) {
  return {SetupScreenIntent::registrationChanged{VelunorPorts::keyRegistration(status)}};
}
const SetupScreenIntent activated{SetupScreenIntent::activated{}};
const SetupScreenIntent resigned{SetupScreenIntent::resigned{}};
const SetupScreenIntent reauthenticate{SetupScreenIntent::requireReauthentication{}};
const SetupScreenIntent enrol{SetupScreenIntent::requireEnrollment{}};
const SetupScreenIntent deletionPending{SetupScreenIntent::accountDeletionPending{}};

TEST_F(SetupLaunch, AFirstLaunchMakesTheSetupSectionOverTheCoresScreenAndTellsItTheKeysRegistration) {
  launch();
  const auto screen = core()->setup();
  ASSERT_TRUE(screen);
  ASSERT_TRUE(delegate_->setup());
  EXPECT_TRUE(delegate_->stepKeys());
  EXPECT_TRUE(delegate_->setupSignals());
  EXPECT_FALSE(delegate_->setup()->setupCompleted());
  // The registration as launch found it is the first thing the screen hears.
  ASSERT_FALSE(screen->sent().empty());
  EXPECT_EQ(screen->sent().front(), registrationChanged(delegate_->hotkey()->status()));
}

TEST_F(SetupLaunch, WithoutACoreThereIsNoSetupSectionAndNothingIsSent) {
  outcomes_->failWithClient = true;
  outcomes_->failWithoutClient = true;
  launch();
  EXPECT_EQ(delegate_->core(), nullptr);
  EXPECT_EQ(delegate_->setup(), nullptr);
  EXPECT_EQ(delegate_->setupRows(), nullptr);
  // The step and the signals are the shell's own, made either way.
  EXPECT_TRUE(delegate_->stepKeys());
  EXPECT_TRUE(delegate_->setupSignals());
  // Every road to the setup screen ends at its absence.
  application_.raiseActivation();
  application_.raiseResignation();
  delegate_->hotkey()->onStatusChange()(RegistrationStatus{RegistrationStatus::signedOut{}});
  delegate_->navigator()->navigate(ShellDestination::reauthenticate);
  settle();
  EXPECT_EQ(delegate_->setup(), nullptr);
}

// Each road, in the order the screen hears them: the application resigning
// and becoming active again (the setup window a first launch opens made it
// active), a change of the registration, the core's three
// account events and its three navigation requests of the setup flow.
TEST_F(SetupLaunch, EveryRoadReachesTheSetupScreenAsItsIntent) {
  launch();
  const auto screen = core()->setup();
  ASSERT_TRUE(screen);
  const auto before = screen->sent().size();
  const RegistrationStatus registered{RegistrationStatus::registered{*HoldToTalkKey::fromRawValue("rightOption")}};

  application_.raiseResignation();
  settle();
  application_.raiseActivation();
  settle();
  delegate_->hotkey()->onStatusChange()(registered);
  for (const auto& event :
       {CoreEvent{CoreEvent::reauthenticationRequired{}}, CoreEvent{CoreEvent::enrollmentRequired{}},
        CoreEvent{CoreEvent::accountDeletionPending{}}}) {
    ASSERT_TRUE(delegate_->dictationPorts()->observer()->onEvent(event));
  }
  settle();
  for (const auto destination :
       {ShellDestination::reauthenticate, ShellDestination::enrollment, ShellDestination::deletionPending}) {
    delegate_->navigator()->navigate(destination);
  }
  settle();

  const auto sent = screen->sent();
  ASSERT_GE(sent.size(), before);
  const std::vector<SetupScreenIntent> heard(sent.begin() + static_cast<std::ptrdiff_t>(before), sent.end());
  EXPECT_EQ(heard, (std::vector<SetupScreenIntent>{resigned, activated, registrationChanged(registered), reauthenticate,
                                                   enrol, deletionPending, reauthenticate, enrol, deletionPending}));
  // The registration still reaches the core as before.
  EXPECT_EQ(core()->told().registrations.back(), false);
}

}  // namespace
}  // namespace VelunorApp::launched_setup_test
