#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "VelunorAgent/Preferences/local_preferences.hpp"
#include "VelunorCore/generated/preference_ports_objects.hpp"
#include "VelunorCore/generated/settings_port_interfaces_objects.hpp"
#include "VelunorPlatform/Threads/main_queue.hpp"
#include "VelunorPorts/desktop_preference_changes.hpp"

namespace VelunorPorts {

// This device's preferences as the shell's modules read them, kept by the
// core's own preferences object over the given store: the keys, defaults
// and type rules are the core's, so the shell and the core never disagree
// on a value. Main thread.
class DesktopLocalPreferences final : public VelunorAgent::LocalPreferences {
 public:
  DesktopLocalPreferences(const std::shared_ptr<VelunorCore::KeyValueStore>& store, VelunorPlatform::MainQueue& queue);

  // A stored key the shell does not know is left out.
  std::vector<VelunorAgent::HoldToTalkKey> holdToTalkKeys() const override;
  // A key the core does not know is left out.
  void setHoldToTalkKeys(std::vector<VelunorAgent::HoldToTalkKey> keys) override;
  std::optional<VelunorAgent::HoldToTalkKey> holdToTalkKey() const override;
  // Puts the key first; none drops the first key.
  void setHoldToTalkKey(std::optional<VelunorAgent::HoldToTalkKey> key) override;

  bool clipboardFallbackConsent() const override;
  void setClipboardFallbackConsent(bool on) override;
  bool preferClipboardInsertion() const override;
  void setPreferClipboardInsertion(bool on) override;
  bool privacySeen() const override;
  void setPrivacySeen(bool on) override;
  bool setupCompleted() const override;
  void setSetupCompleted(bool on) override;
  // A stored text that is no valid input id reads as none.
  std::optional<VelunorAgent::MicrophoneInputID> microphoneInput() const override;
  void setMicrophoneInput(std::optional<VelunorAgent::MicrophoneInputID> input) override;
  bool microphoneFallback() const override;
  void setMicrophoneFallback(bool on) override;
  VelunorAgent::BarPosition barPosition() const override;
  void setBarPosition(VelunorAgent::BarPosition position) override;
  bool barShowsWords() const override;
  void setBarShowsWords(bool on) override;
  bool barHidesWhenIdle() const override;
  void setBarHidesWhenIdle(bool on) override;
  bool dictationSounds() const override;
  void setDictationSounds(bool on) override;
  bool reliabilityDiagnostics() const override;
  void setReliabilityDiagnostics(bool on) override;

  // Runs after the core stored new hold keys.
  const std::function<void()>& holdToTalkKeysChanged() const { return changes_->holdKeys; }
  void setHoldToTalkKeysChanged(std::function<void()> action) { changes_->holdKeys = std::move(action); }

  // The settings screen's port onto these preferences; barChanged runs
  // after the core stored a bar setting.
  std::shared_ptr<VelunorCore::LocalSettings> localSettings(std::function<void()> barChanged);
  // The setup screen's port onto the same device preferences.
  std::shared_ptr<VelunorCore::SetupLocal> setupLocal() const { return schema_->setupLocal(); }

 private:
  VelunorPlatform::MainQueue* queue_;
  std::shared_ptr<DesktopPreferenceChanges> changes_;
  std::shared_ptr<VelunorCore::DevicePreferences> schema_;
};

}  // namespace VelunorPorts
