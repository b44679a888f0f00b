#pragma once

// The settings screen and its key-recording sheet held by the test, for the
// states a core cannot be made to show on demand: each holds a state and
// tells every new one under the next revision, as a core screen would.

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "VelunorCore/generated/settings_and_setup_screens_objects.hpp"
#include "VelunorCore/generated/values_objects.hpp"
#include "held_screen.hpp"

namespace VelunorPresentation::Testing {

using namespace VelunorCore;

class HeldSheet final : public KeyRecordingScreen {
 public:
  explicit HeldSheet(KeyRecordingState state) : KeyRecordingScreen(NoHandle{}), held_(std::move(state)) {}

  void dismiss() const override { ++dismissed; }
  void observe(const std::shared_ptr<ScreenObserver>& observer) const override { held_.observe(observer); }
  std::uint64_t revision() const override { return revision_; }
  void send(const KeyRecordingIntent& intent) const override { held_.send(intent); }
  KeyRecordingState state() const override { return held_.state(); }

  void publish(KeyRecordingState state) {
    held_.hold(std::move(state), ++revision_);
    held_.tell(revision_);
  }
  std::vector<KeyRecordingIntent> sent() const { return held_.sent(); }

  mutable int dismissed = 0;

 private:
  mutable VelunorScreenSupport::Testing::HeldScreen<KeyRecordingState, KeyRecordingIntent> held_;
  std::uint64_t revision_ = 0;
};

class HeldSettings final : public SettingsScreenProtocol {
 public:
  explicit HeldSettings(SettingsState state) : held_(std::move(state)) {}

  void observe(const std::shared_ptr<ScreenObserver>& observer) const override { held_.observe(observer); }
  // The next scripted answer, then the last one again; none at first.
  std::optional<std::shared_ptr<KeyRecordingScreen>> recordingSheet() const override {
    ++asked;
    if (!answers.empty()) {
      last = answers.front();
      answers.pop_front();
    }
    if (!last) return std::nullopt;
    return last;
  }
  std::uint64_t revision() const override { return revision_; }
  void send(const SettingsIntent& intent) const override { held_.send(intent); }
  SettingsState state() const override { return held_.state(); }

  void publish(SettingsState state) {
    held_.hold(std::move(state), ++revision_);
    held_.tell(revision_);
  }
  std::vector<SettingsIntent> sent() const { return held_.sent(); }

  mutable std::deque<std::shared_ptr<HeldSheet>> answers;
  mutable std::shared_ptr<HeldSheet> last;
  mutable int asked = 0;

 private:
  mutable VelunorScreenSupport::Testing::HeldScreen<SettingsState, SettingsIntent> held_;
  std::uint64_t revision_ = 0;
};

inline SettingsControl settingsControl(std::string id, std::string title, SettingsIntent intent,
                                       ControlRole role = ControlRole{ControlRole::secondary{}}) {
  return SettingsControl{std::move(id), std::move(title), std::move(role), std::move(intent), true, false};
}

inline ShortcutRow shortcutRow(HoldKey key, std::string name, std::vector<std::string> caps) {
  return ShortcutRow{
      key,
      name,
      std::move(caps),
      settingsControl("settings.shortcuts.change." + holdKeyRaw(key), "Change", {SettingsIntent::changeKey{key}}),
      settingsControl("settings.shortcuts.remove." + holdKeyRaw(key), "Remove", {SettingsIntent::removeShortcut{key}}),
      std::nullopt,
      false,
      std::nullopt};
}

// The shortcuts section with these rows and nothing to report.
inline ShortcutSettings shortcuts(std::vector<ShortcutRow> rows) {
  return ShortcutSettings{"Hold to talk",
                          "Hold the key while you speak; let go to write.",
                          "Stop and throw away",
                          "esc",
                          std::move(rows),
                          settingsControl("settings.shortcuts.add", "Add another key", {SettingsIntent::add{}}),
                          std::nullopt,
                          std::nullopt,
                          false,
                          std::nullopt,
                          std::nullopt,
                          false};
}

inline ShortcutSettings fnOnly() { return shortcuts({shortcutRow(HoldKey::fn, "fn", {"fn"})}); }

inline SettingsState settingsState(ShortcutSettings shown = fnOnly()) {
  SettingsState state{};
  state.selection = SettingsPane::shortcuts;
  state.shortcuts = std::move(shown);
  return state;
}

inline SettingsState recordingState(bool recording, std::string announcement = {}) {
  auto state = settingsState();
  state.shortcuts.recording = recording;
  if (!announcement.empty()) state.shortcuts.announcement = std::move(announcement);
  return state;
}

inline RecordingControl recordingControl(std::string id, std::string title, KeyRecordingIntent intent,
                                         ControlRole role) {
  return RecordingControl{std::move(id), std::move(title), std::move(role), intent};
}

// The sheet as the core opens it, with Cancel; `caps` and `chip` as judged.
inline KeyRecordingState sheetState(std::vector<std::string> caps = {},
                                    std::optional<RecordingChip> chip = std::nullopt, bool usable = false) {
  std::vector<RecordingControl> controls{
      recordingControl("keyRecording.cancel", "Cancel", KeyRecordingIntent::cancel, ControlRole{ControlRole::quiet{}})};
  if (usable) {
    controls.push_back(recordingControl("keyRecording.tryAnother", "Try another", KeyRecordingIntent::tryAnother,
                                        ControlRole{ControlRole::secondary{}}));
    controls.push_back(recordingControl("keyRecording.use", "Use this key", KeyRecordingIntent::use,
                                        ControlRole{ControlRole::primary{}}));
  }
  return KeyRecordingState{"Press the key you want to hold",
                           "Hold it down for a moment, then let go.",
                           "Modifier keys, fn and F1 to F20 work best.",
                           "On some keyboards the F keys need fn held as well.",
                           std::nullopt,
                           std::move(caps),
                           std::move(chip),
                           std::move(controls),
                           false};
}

}  // namespace VelunorPresentation::Testing
