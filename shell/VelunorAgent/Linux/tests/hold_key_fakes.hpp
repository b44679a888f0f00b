#pragma once

#include <gio/gio.h>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "VelunorAgent/Accessibility/accessibility_permission.hpp"
#include "VelunorAgent/Preferences/local_preferences.hpp"
#include "VelunorAgent/Registration/hold_to_talk_registration.hpp"
#include "VelunorAgent/Workspace/application_activations.hpp"

namespace VelunorAgent::Linux::tests {

// What a hold key's registration is made with besides its tap: the keys
// the person chose, accessibility trusted, no activation observed.
class Preferences final : public LocalPreferences {
 public:
  explicit Preferences(std::vector<HoldToTalkKey> keys) : keys_(std::move(keys)) {}
  std::vector<HoldToTalkKey> holdToTalkKeys() const override { return keys_; }
  void setHoldToTalkKeys(std::vector<HoldToTalkKey> keys) override { keys_ = std::move(keys); }
  std::optional<HoldToTalkKey> holdToTalkKey() const override {
    return keys_.empty() ? std::nullopt : std::optional(keys_[0]);
  }
  void setHoldToTalkKey(std::optional<HoldToTalkKey> key) override {
    keys_ = key ? std::vector<HoldToTalkKey>{*key} : std::vector<HoldToTalkKey>{};
  }
  bool clipboardFallbackConsent() const override { return true; }
  void setClipboardFallbackConsent(bool) override {}
  bool preferClipboardInsertion() const override { return false; }
  void setPreferClipboardInsertion(bool) override {}
  bool privacySeen() const override { return true; }
  void setPrivacySeen(bool) override {}
  bool setupCompleted() const override { return true; }
  void setSetupCompleted(bool) override {}
  std::optional<MicrophoneInputID> microphoneInput() const override { return std::nullopt; }
  void setMicrophoneInput(std::optional<MicrophoneInputID>) override {}
  bool microphoneFallback() const override { return true; }
  void setMicrophoneFallback(bool) override {}
  BarPosition barPosition() const override { return BarPosition::bottom; }
  void setBarPosition(BarPosition) override {}
  bool barShowsWords() const override { return true; }
  void setBarShowsWords(bool) override {}
  bool barHidesWhenIdle() const override { return false; }
  void setBarHidesWhenIdle(bool) override {}
  bool dictationSounds() const override { return false; }
  void setDictationSounds(bool) override {}
  bool reliabilityDiagnostics() const override { return false; }
  void setReliabilityDiagnostics(bool) override {}

 private:
  std::vector<HoldToTalkKey> keys_;
};

class NoActivations final : public ApplicationActivations {
 public:
  void start(std::function<void()>) override {}
  void stop() override {}
};

class Trusted final : public AccessibilityPermission {
 public:
  AccessibilityTrust status() override { return AccessibilityTrust::trusted; }
  AccessibilityTrust requestTrust() override { return AccessibilityTrust::trusted; }
};

// What the registration tells of holds, in order.
class ToldHolds final : public HoldToTalkListener {
 public:
  std::vector<std::string> told;
  void holdBegan(HoldToTalkKey, HoldIntent) override { told.push_back("began"); }
  void holdEnded() override { told.push_back("ended"); }
  void holdCancelled() override { told.push_back("cancelled"); }
  void holdLost() override { told.push_back("lost"); }
  void registrationChanged(const RegistrationStatus&) override {}
  bool claimsEscape() const override { return false; }
  void escapePressed() override {}
};

// The toolkits' accessibility switch on the session bus, as a person's
// settings turn it; on again when the test ends.
class AccessibilitySwitch {
 public:
  AccessibilitySwitch() : bus_(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr)) {}
  ~AccessibilitySwitch() {
    set(true);
    g_object_unref(bus_);
  }
  AccessibilitySwitch(const AccessibilitySwitch&) = delete;
  AccessibilitySwitch& operator=(const AccessibilitySwitch&) = delete;

  bool set(bool on) {
    GVariant* reply = g_dbus_connection_call_sync(
        bus_, "org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties", "Set",
        g_variant_new("(ssv)", "org.a11y.Status", "IsEnabled", g_variant_new_boolean(on ? TRUE : FALSE)), nullptr,
        G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
    if (reply == nullptr) return false;
    g_variant_unref(reply);
    return true;
  }

 private:
  GDBusConnection* bus_;
};

}  // namespace VelunorAgent::Linux::tests
