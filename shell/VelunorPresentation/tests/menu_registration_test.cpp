// The menu over the real hold-to-talk registration on the simulated
// desktop: pausing, resuming and refreshing it, and its status changes
// reaching the menu as the application wires them.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "VelunorAgent/Accessibility/accessibility_permission.hpp"
#include "VelunorAgent/Registration/hold_to_talk_registration.hpp"
#include "VelunorAgent/Simulated/Shortcuts/session_shortcuts.hpp"
#include "VelunorAgent/Simulated/Tap/session_key_tap.hpp"
#include "VelunorAgent/Workspace/application_activations.hpp"
#include "VelunorPorts/key_registration.hpp"
#include "VelunorPresentation/menu_bar_model.hpp"
#include "key_desktop.hpp"
#include "menu_fixture.hpp"
#include "target_desktop.hpp"
#include "VelunorAgent/Simulated/Accessibility/simulated_trust.hpp"

namespace VelunorPresentation {
namespace {

namespace Agent = VelunorAgent;
using Intent = VelunorCore::MenuIntent;
using MenuStatus = VelunorCore::MenuBarStatus;

struct QuietListener final : Agent::HoldToTalkListener {
  void holdBegan(Agent::HoldToTalkKey, Agent::HoldIntent) override {}
  void holdEnded() override {}
  void holdCancelled() override {}
  void holdLost() override {}
  void registrationChanged(const Agent::RegistrationStatus&) override {}
  bool claimsEscape() const override { return false; }
  void escapePressed() override {}
};

class MenuRegistration : public Agent::testing::KeyDesktop {
 protected:
  MenuRegistration() {
    world_.setSeesFnKey(true);
    preferences_->keys = {Agent::HoldToTalkKey::fn};
    registration_ =
        Agent::HoldToTalkRegistration::create({preferences_, VelunorAgent::Simulated::accessibilityPermission(world_),
                                               std::make_shared<Agent::Simulated::SessionShortcuts>(world_.keyboard()),
                                               std::make_shared<Agent::Simulated::SessionKeyTap>(world_),
                                               std::make_shared<Agent::WorkspaceActivations>(world_.workspace())},
                                              std::make_shared<QuietListener>(), false);
    registration_->sessionChanged(true);
    MenuBarModel::Services services;
    services.registration = registration_;
    services.keyRegistration = [](const Agent::RegistrationStatus& status) {
      return VelunorPorts::keyRegistration(status);
    };
    services.microphone = std::make_shared<Testing::SetMicrophone>();
    services.settings = std::make_shared<Testing::RecordingSettings>();
    services.dictationAvailable = true;
    services.setupCompleted = [] { return true; };
    services.open = [](const WindowDestination&) {};
    services.quit = [] {};
    model_ = MenuBarModel::make(queue_, std::move(services));
    // As the application wires them: each status change reaches the menu.
    registration_->setOnStatusChange(
        [this](const Agent::RegistrationStatus& status) { model_->registrationChanged(status); });
  }
  template <typename Case>
  bool shows() const {
    return std::holds_alternative<Case>(model_->state().status.value);
  }

  std::shared_ptr<Agent::testing::MemoryLocalPreferences> preferences_ =
      std::make_shared<Agent::testing::MemoryLocalPreferences>();
  std::shared_ptr<Agent::HoldToTalkRegistration> registration_;
  std::shared_ptr<MenuBarModel> model_;
};

TEST_F(MenuRegistration, PauseAndResumeSuspendTheRegistrationForThePerson) {
  ASSERT_TRUE(shows<MenuStatus::ready>());
  model_->perform(Intent{Intent::pause{}});
  EXPECT_EQ(registration_->status(), Agent::RegistrationStatus{Agent::RegistrationStatus::suspended{}});
  EXPECT_TRUE(shows<MenuStatus::paused>());
  EXPECT_EQ(model_->state().icon, VelunorCore::MenuBarIcon::off);
  model_->perform(Intent{Intent::resume{}});
  EXPECT_EQ(registration_->status(),
            (Agent::RegistrationStatus{Agent::RegistrationStatus::registered{Agent::HoldToTalkKey::fn}}));
  EXPECT_TRUE(shows<MenuStatus::ready>());
}

// Opening the menu refreshes the registration, so the menu shows the trust
// as it is now; the block the lost tap left is lifted by the menu's retry.
TEST_F(MenuRegistration, OpeningRefreshesAndRetryLiftsTheBlock) {
  world_.setTrusted(false);
  model_->menuWillOpen();
  EXPECT_TRUE(shows<MenuStatus::untrusted>());
  world_.setTrusted(true);
  model_->menuWillOpen();
  ASSERT_TRUE(shows<MenuStatus::listenFailed>());
  model_->perform(Intent{Intent::retryHotkey{}});
  EXPECT_TRUE(shows<MenuStatus::ready>());
}

}  // namespace
}  // namespace VelunorPresentation
