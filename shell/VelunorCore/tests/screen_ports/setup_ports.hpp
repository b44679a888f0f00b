#pragma once

// The setup screen's shell ports as the application runs them: the hold-key
// registration and the trust prompt answer on the main thread while the
// core's thread waits; key testing, key recording and activation watching
// are queued to main and act later, in the order they were asked. Each port
// records its calls, with the thread each ran on, in a call log.

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "VelunorCore/generated/audio_ports_objects.hpp"
#include "VelunorCore/generated/client_ports_objects.hpp"
#include "VelunorCore/generated/preference_ports_objects.hpp"
#include "VelunorCore/generated/screen_ports_objects.hpp"
#include "VelunorCore/generated/settings_port_interfaces_objects.hpp"
#include "VelunorCore/generated/setup_ports_objects.hpp"
#include "ports/target_ports.hpp"
#include "screen_ports/settings_ports.hpp"

namespace VelunorPlatform {
class MainQueue;
}

namespace VelunorCore::testing {

class MainSetupHotkey final : public SetupHotkey {
 public:
  MainSetupHotkey(VelunorPlatform::MainQueue& main, std::shared_ptr<CallLog> log) : main_(main), log_(std::move(log)) {}
  void sessionChanged(bool active) override;
  void pause(bool paused) override;
  void refresh() override;
  void retry() override;

 private:
  void onMain(std::string call);
  VelunorPlatform::MainQueue& main_;
  std::shared_ptr<CallLog> log_;
};

// Watches the selected key once started and records a key of the user's
// own into the sink it was given. The test presses the key and records keys
// through it, on main.
class MainSetupKeys final : public SetupKeys {
 public:
  MainSetupKeys(VelunorPlatform::MainQueue& main, std::shared_ptr<CallLog> log) : main_(main), log_(std::move(log)) {}
  void start(const std::shared_ptr<HeldKeyReport>& listener) override;
  void select(const HoldKey& key) override;
  void stop() override;
  void listen(const std::shared_ptr<KeyRecordingSink>& sink) override;
  void finished() override;

  // On main: tells the report the watched key went down or up; false when
  // nothing watches.
  bool hold(bool held);
  // On main: passes one recorded key event to the sink; false without one.
  // A sink that was no longer active when `listen` reached main is not
  // kept, as the shell's key monitor keeps only a live recording.
  bool record(const KeyEvent& event);
  // On main.
  bool watching() const { return report_ != nullptr; }
  // On main: the report and the sink kept, or nullptr.
  std::shared_ptr<HeldKeyReport> report() const { return report_; }
  std::shared_ptr<KeyRecordingSink> sink() const { return sink_; }
  std::optional<HoldKey> selected() const { return selected_; }

 private:
  void later(std::string call, std::function<void()> work);
  VelunorPlatform::MainQueue& main_;
  std::shared_ptr<CallLog> log_;
  // Touched on main only.
  std::shared_ptr<HeldKeyReport> report_;
  std::shared_ptr<KeyRecordingSink> sink_;
  std::optional<HoldKey> selected_;
};

// Answers `trusted` to each request; keeps the activation object while it
// observes.
class MainTrustPrompt final : public TrustPrompt {
 public:
  MainTrustPrompt(VelunorPlatform::MainQueue& main, std::shared_ptr<CallLog> log) : main_(main), log_(std::move(log)) {}
  bool request() override;
  void observeActivations(const std::shared_ptr<AppActivations>& listener) override;
  void stopActivations() override;

  // On main: the application became active; false when nothing observes.
  bool activate();
  // On main: the activations kept, or nullptr.
  std::shared_ptr<AppActivations> listener() const { return listener_; }

  std::atomic<bool> trusted{false};

 private:
  VelunorPlatform::MainQueue& main_;
  std::shared_ptr<CallLog> log_;
  // Touched on main only.
  std::shared_ptr<AppActivations> listener_;
};

// The application's key-value store in memory, under which the core's own
// device preferences (and their setup values) live.
class MemoryKeyValueStore final : public KeyValueStore {
 public:
  bool contains(const std::string& key) override;
  std::optional<bool> getBool(const std::string& key) override { return get<bool>(key); }
  std::optional<std::int64_t> getInt(const std::string& key) override { return get<std::int64_t>(key); }
  std::optional<std::string> getText(const std::string& key) override { return get<std::string>(key); }
  std::optional<std::vector<std::string>> getTexts(const std::string& key) override {
    return get<std::vector<std::string>>(key);
  }
  void setBool(const std::string& key, bool value) override { set(key, value); }
  void setInt(const std::string& key, std::int64_t value) override { set(key, value); }
  void setText(const std::string& key, const std::string& value) override { set(key, value); }
  void setTexts(const std::string& key, const std::vector<std::string>& value) override { set(key, value); }
  void remove(const std::string& key) override;

 private:
  using Value = std::variant<bool, std::int64_t, std::string, std::vector<std::string>>;
  template <typename T>
  std::optional<T> get(const std::string& key) {
    std::lock_guard lock(mutex_);
    const auto found = values_.find(key);
    if (found == values_.end()) return std::nullopt;
    if (const auto* value = std::get_if<T>(&found->second)) return *value;
    return std::nullopt;
  }
  void set(const std::string& key, Value value);

  std::mutex mutex_;
  std::map<std::string, Value> values_;
};

// The sign-in service for an e-mail code: signed out until a code was
// verified, then signed in. Starting and verifying a code keep their replies
// for the test to answer later, from a thread of its own; tokens are
// answered inline. Calls are logged as "identity.<method>".
class EmailCodeIdentity final : public IdentityProvider {
 public:
  explicit EmailCodeIdentity(std::shared_ptr<CallLog> log) : log_(std::move(log)) {}

  void accessToken(const std::shared_ptr<TokenReply>& reply) override;
  void refreshedAccessToken(const std::shared_ptr<TokenReply>& reply) override;
  void state(const std::shared_ptr<IdentityStateReply>& reply) override;
  void signOut(const std::shared_ptr<DoneReply>& reply) override;
  void accountEmail(const std::shared_ptr<EmailReply>& reply) override;
  void signIn(const BrowserRoute& route, const std::shared_ptr<DoneReply>& reply) override;
  void startEmailCode(const std::string& address, const std::shared_ptr<ChallengeReply>& reply) override;
  void verifyEmailCode(const std::string& code, const std::shared_ptr<IdentityChallenge>& challenge,
                       const std::shared_ptr<DoneReply>& reply) override;
  void resendEmailCode(const std::shared_ptr<IdentityChallenge>& challenge,
                       const std::shared_ptr<DoneReply>& reply) override;
  void socialProviders(const std::shared_ptr<SocialReply>& reply) override;

  // From a new thread, which it joins: the latest start answered with a new
  // challenge, the latest verification answered as done (signing in).
  void sendCode();
  void acceptCode();

  // The addresses and codes the core passed on, in order.
  std::vector<std::string> addresses() const;
  std::vector<std::string> codes() const;
  // The challenges handed to the core, and those it handed back.
  std::vector<std::shared_ptr<IdentityChallenge>> challenges() const;
  std::vector<std::shared_ptr<IdentityChallenge>> handedBack() const;

  Kept<ChallengeReply> starts;
  Kept<DoneReply> verifications;

 private:
  std::shared_ptr<CallLog> log_;
  std::atomic<bool> signedIn_{false};
  mutable std::mutex mutex_;
  std::vector<std::string> addresses_;
  std::vector<std::string> codes_;
  std::vector<std::shared_ptr<IdentityChallenge>> challenges_;
  std::vector<std::shared_ptr<IdentityChallenge>> handedBack_;
};

// The permissions as the system reports them; a test changes them as the
// user would in System Settings.
class SwitchablePermissions final : public PermissionStatus {
 public:
  MicrophoneAuthorization microphoneAuthorization() override { return microphone.load(); }
  AccessibilityTrust accessibilityTrust() override { return accessibility.load(); }

  std::atomic<MicrophoneAuthorization> microphone{MicrophoneAuthorization::notDetermined};
  std::atomic<AccessibilityTrust> accessibility{AccessibilityTrust::untrusted};
};

// The system's microphone prompt: each request keeps its reply until the
// test answers it from a thread of its own, as the prompt's task does.
// Requests are logged as "microphone.request".
class PromptingMicrophone final : public MicrophonePermission {
 public:
  explicit PromptingMicrophone(std::shared_ptr<CallLog> log) : log_(std::move(log)) {}
  MicrophoneAuthorization status() override { return current.load(); }
  void request(const std::shared_ptr<MicrophoneRequestReply>& reply) override;

  // From a new thread, which it joins: stores the answer as the status and
  // finishes the latest reply with it.
  void answer(MicrophoneAuthorization authorization);

  std::atomic<MicrophoneAuthorization> current{MicrophoneAuthorization::notDetermined};
  Kept<MicrophoneRequestReply> replies;

 private:
  std::shared_ptr<CallLog> log_;
};

// The machine's microphone inputs, changed by the test as devices come and
// go; a watch keeps its listener, which the test tells of a change. Calls
// are logged as "inputs.<method>".
class WatchedInputs final : public MicrophoneInputs {
 public:
  explicit WatchedInputs(std::shared_ptr<CallLog> log) : log_(std::move(log)) {}
  MicrophoneInputList available() override;
  void start(const std::shared_ptr<InputsListener>& listener) override;
  void stop() override;

  void setInputs(MicrophoneInputList inputs);

  Kept<InputsListener> listeners;

 private:
  std::shared_ptr<CallLog> log_;
  std::mutex mutex_;
  MicrophoneInputList inputs_{{MicrophoneInputInfo{"built-in", "Built-in Microphone", true}}, "built-in"};
};

}  // namespace VelunorCore::testing
