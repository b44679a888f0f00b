#pragma once

#include <boost/asio/awaitable.hpp>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "VelunorPlatform/Threads/main_queue.hpp"
#include "VelunorPorts/key_registration.hpp"
#include "VelunorPresentation/menu_bar_model.hpp"
#include "settings_screens.hpp"
#include "notice_doubles.hpp"

// The menu bar model over the core's own menu functions, with the shell's
// services as small recording doubles and the writing-style store over a
// settings screen the test holds.
namespace VelunorPresentation::Testing {

using VelunorAgent::RegistrationStatus;

// The hold keys' registration: its status as the test sets it, and every
// call the menu makes of it.
struct RecordingRegistration final : VelunorAgent::HotkeyRegistering {
  RegistrationStatus status() const override { return current; }
  VelunorAgent::ReplacementShortcutStatus replacement() const override { return {}; }
  const StatusChange& onStatusChange() const override { return change; }
  void setOnStatusChange(StatusChange callback) override { change = std::move(callback); }
  void sessionChanged(bool) override {}
  void pause(bool, VelunorAgent::PauseOwner) override {}
  void suspend(bool on, VelunorAgent::SuspensionReason) override { calls.emplace_back(on ? "suspend" : "unsuspend"); }
  void refresh() override { calls.emplace_back("refresh"); }
  void retry() override { calls.emplace_back("retry"); }

  RegistrationStatus current{RegistrationStatus::registered{VelunorAgent::HoldToTalkKey::fn}};
  std::vector<std::string> calls;
  StatusChange change;
};

struct SetMicrophone final : VelunorAgent::MicrophonePermission {
  VelunorCore::MicrophoneAuthorization status() override { return current; }
  boost::asio::awaitable<VelunorCore::MicrophoneAuthorization> request() override { co_return current; }
  VelunorCore::MicrophoneAuthorization current = VelunorCore::MicrophoneAuthorization::authorized;
};

// A settings state whose writing style offers the default tones, `formal`
// chosen, with a notice and its action when asked.
inline VelunorCore::SettingsState toneSettings(
    std::optional<VelunorCore::SettingsIntent> noticeAction = std::nullopt,
    VelunorCore::SelectableWritingTone chosen = VelunorCore::SelectableWritingTone::formal) {
  using VelunorCore::SelectableWritingTone;
  using VelunorCore::SettingsIntent;
  VelunorCore::SettingsState state;
  VelunorCore::SettingsChoice choice;
  choice.id = "writingStyle.defaultTone";
  choice.label = "Default tone";
  choice.enabled = true;
  for (const auto& [title, tone] :
       {std::pair{"Formal", SelectableWritingTone::formal}, std::pair{"Friendly", SelectableWritingTone::friendly}}) {
    choice.options.push_back({title, SettingsIntent{SettingsIntent::defaultTone{tone}}, tone == chosen});
  }
  state.writingStyle.defaultTone = choice;
  if (noticeAction) {
    state.writingStyle.message = "Your writing style could not be loaded";
    state.writingStyle.noticeAction = VelunorCore::SettingsControl{
        "writingStyle.notice", "Try again", VelunorCore::ControlRole{VelunorCore::ControlRole::primary{}},
        *noticeAction,         true,        false};
  }
  return state;
}

class MenuFixture {
 protected:
  MenuFixture() { queue_.poll(); }

  MenuBarModel::Services services() {
    MenuBarModel::Services made;
    made.registration = registration_;
    made.keyRegistration = [](const RegistrationStatus& status) { return VelunorPorts::keyRegistration(status); };
    made.microphone = microphone_;
    made.settings = settings_;
    made.notifier = notifier_;
    made.dictationAvailable = true;
    made.setupCompleted = [this] { return setupCompleted_; };
    made.open = [this](const WindowDestination& destination) { opened_.push_back(destination); };
    made.quit = [this] { ++quits_; };
    made.writingStyle = writingStyle_;
    made.frontmostApplication = [this] { return front_; };
    return made;
  }
  std::shared_ptr<MenuBarModel> make() { return make(services()); }
  std::shared_ptr<MenuBarModel> make(MenuBarModel::Services made) {
    model_ = MenuBarModel::make(queue_, std::move(made));
    model_->onState = [this](const VelunorCore::MenuBarState& state) { published_.push_back(state); };
    return model_;
  }
  // A writing-style store over a settings screen the test holds.
  void holdSettings(VelunorCore::SettingsState state) {
    settingsScreen_ = std::make_shared<HeldSettings>(std::move(state));
    writingStyle_ = SettingsStore::make(
        queue_, [screen = settingsScreen_] { return screen->state(); },
        [screen = settingsScreen_](const VelunorCore::SettingsIntent& intent) { screen->send(intent); },
        [screen = settingsScreen_](const std::shared_ptr<VelunorCore::ScreenObserver>& relay) {
          screen->observe(relay);
        });
    drain();
  }
  void publishSettings(VelunorCore::SettingsState state) {
    settingsScreen_->publish(std::move(state));
    drain();
  }
  void drain() {
    while (queue_.poll() > 0) {
    }
  }
  // The entry of the current menu with that identifier, at any depth.
  static const VelunorCore::MenuItem* find(const std::vector<VelunorCore::MenuItem>& items, const std::string& id) {
    for (const auto& item : items) {
      if (item.id == id) return &item;
      if (const auto* child = find(item.children, id)) return child;
    }
    return nullptr;
  }
  const VelunorCore::MenuItem* entry(const std::string& id) const { return find(model_->state().items, id); }

  VelunorPlatform::MainQueue queue_{1};
  std::shared_ptr<RecordingRegistration> registration_ = std::make_shared<RecordingRegistration>();
  std::shared_ptr<SetMicrophone> microphone_ = std::make_shared<SetMicrophone>();
  std::shared_ptr<RecordingSettings> settings_ = std::make_shared<RecordingSettings>();
  std::shared_ptr<VelunorAgent::SystemNotifying> notifier_;
  bool setupCompleted_ = true;
  std::vector<WindowDestination> opened_;
  int quits_ = 0;
  std::optional<VelunorAgent::ChosenApplication> front_;
  std::shared_ptr<HeldSettings> settingsScreen_;
  std::shared_ptr<SettingsStore> writingStyle_;
  std::shared_ptr<MenuBarModel> model_;
  std::vector<VelunorCore::MenuBarState> published_;
};

}  // namespace VelunorPresentation::Testing
