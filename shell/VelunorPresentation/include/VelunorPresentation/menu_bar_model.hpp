#pragma once

#include <boost/asio/awaitable.hpp>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "VelunorAgent/Microphone/microphone_permission.hpp"
#include "VelunorAgent/Registration/hotkey_registering.hpp"
#include "VelunorAgent/System/system_notifying.hpp"
#include "VelunorAgent/Workspace/chosen_application.hpp"
#include "VelunorAgent/Workspace/system_settings_opener.hpp"
#include "VelunorCore/generated/bar_and_menu.hpp"
#include "VelunorCore/generated/dictation_handle.hpp"
#include "VelunorCore/generated/dictation_phase.hpp"
#include "VelunorCore/generated/settings_screen.hpp"
#include "VelunorPlatform/Threads/main_queue.hpp"
#include "VelunorPresentation/notification_policy.hpp"
#include "VelunorPresentation/settings_store.hpp"
#include "VelunorPresentation/window_destination.hpp"
#include "VelunorScreenSupport/screen_store.hpp"
#include "VelunorShellSupport/update_state.hpp"

namespace VelunorCore {
class CoreDictationProtocol;
}  // namespace VelunorCore

namespace VelunorPresentation {

// The shell object behind the status item's menu. It keeps the menu's
// inputs current from the shell's services and the core's events, asks the
// core for the menu after every change, publishes each new menu to its one
// observer, and carries out a chosen entry. What the menu holds is the
// core's alone. Main thread.
class MenuBarModel : public std::enable_shared_from_this<MenuBarModel> {
  struct Private {};

 public:
  using KeyRegistrationOf = std::function<VelunorCore::KeyRegistration(const VelunorAgent::RegistrationStatus&)>;
  using OpenWindow = std::function<void(const WindowDestination&)>;
  using Frontmost = std::function<std::optional<VelunorAgent::ChosenApplication>()>;
  using HeardSwitch = std::function<boost::asio::awaitable<VelunorCore::SwitchOutcome>()>;

  struct Services {
    std::shared_ptr<VelunorAgent::HotkeyRegistering> registration;
    KeyRegistrationOf keyRegistration;
    std::shared_ptr<VelunorAgent::MicrophonePermission> microphone;
    std::shared_ptr<VelunorAgent::SystemSettingsOpener> settings;
    // Without one there is no notification policy.
    std::shared_ptr<VelunorAgent::SystemNotifying> notifier;
    bool dictationAvailable = false;
    std::function<bool()> setupCompleted;
    OpenWindow open;
    std::function<void()> quit;
    // The settings screen as the menu reads it: the source of the default tone.
    std::shared_ptr<SettingsStore> writingStyle;
    Frontmost frontmostApplication;
  };

  // Computes the first menu without publishing it (no observer is set yet),
  // tells the notification policy the trust it starts with, and follows the
  // writing-style store when there is one.
  static std::shared_ptr<MenuBarModel> make(VelunorPlatform::MainQueue& main, Services services);
  MenuBarModel(Private, VelunorPlatform::MainQueue& main, Services services);
  MenuBarModel(const MenuBarModel&) = delete;
  MenuBarModel& operator=(const MenuBarModel&) = delete;

  const VelunorCore::MenuBarState& state() const noexcept { return state_; }
  const VelunorCore::MenuBarInputs& inputs() const noexcept { return inputs_; }
  // Told each new menu.
  std::function<void(const VelunorCore::MenuBarState&)> onState;

  // The dictation's answers; each absent one reads as its neutral value (no
  // copy, no heard text, no replacement, not busy).
  std::function<bool()> recoveryAvailable;
  std::function<bool()> copyRecovery;
  std::function<std::optional<std::string>()> lastHeard;
  std::function<bool()> copyLastHeard;
  HeardSwitch useHeardInstead;
  // Told when the heard text ended up on the pasteboard.
  std::function<void()> heardCopied;
  std::function<bool()> isBusy;

  // Points the seven dictation closures at the handle, held weakly: once it
  // is gone they answer false, nothing or unavailable.
  void useDictation(const std::shared_ptr<VelunorCore::CoreDictationProtocol>& dictation);

  // Carries out a chosen entry, when the menu offers it.
  void perform(const VelunorCore::MenuIntent& intent);
  // Refreshes what is read on demand; called just before the menu shows.
  void menuWillOpen();

  void observe(const VelunorCore::DictationPhase& phase);
  void busyChanged() { update(); }
  void progressChanged() { update(); }
  void lastHeardChanged();
  void accountChanged(std::optional<std::string> email, bool updateRequired);
  void updateChanged(const VelunorShellSupport::UpdateState& state);
  void registrationChanged(const VelunorAgent::RegistrationStatus& status);

  bool usingHeard() const noexcept { return usingHeard_; }
  const std::shared_ptr<NotificationPolicy>& notifications() const noexcept { return notifications_; }

 private:
  void update();
  VelunorCore::MenuBarState computed() const;
  void tellRegistration() const;
  void useHeard();
  void followWritingStyle();
  void send(const VelunorCore::SettingsIntent& intent) const;
  static boost::asio::awaitable<void> replace(std::weak_ptr<MenuBarModel> weak);

  VelunorPlatform::MainQueue* main_;
  Services services_;
  std::shared_ptr<NotificationPolicy> notifications_;
  VelunorAgent::RegistrationStatus registrationStatus_;
  bool registrationKnown_;
  VelunorCore::MenuBarInputs inputs_;
  VelunorCore::MenuBarState state_;
  bool usingHeard_ = false;
  std::shared_ptr<void> following_;
};

}  // namespace VelunorPresentation
