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

#include "VelunorCore/generated/preference_ports_objects.hpp"
#include "VelunorCore/generated/settings_port_interfaces_objects.hpp"
#include "VelunorCore/generated/setup_ports_objects.hpp"
#include "ports/target_ports.hpp"

namespace VelunorPlatform {
class MainQueue;
}

namespace VelunorCore::testing {

class MainSetupHotkey final : public SetupHotkey {
 public:
  MainSetupHotkey(VelunorPlatform::MainQueue& main, std::shared_ptr<CallLog> log)
      : main_(main), log_(std::move(log)) {}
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
  MainSetupKeys(VelunorPlatform::MainQueue& main, std::shared_ptr<CallLog> log)
      : main_(main), log_(std::move(log)) {}
  void start(const std::shared_ptr<HeldKeyReport>& listener) override;
  void select(const HoldKey& key) override;
  void stop() override;
  void listen(const std::shared_ptr<KeyRecordingSink>& sink) override;
  void finished() override;

  // On main: tells the report the watched key went down or up; false when
  // nothing watches.
  bool hold(bool held);
  // On main: passes one recorded key event to the sink; false without one.
  bool record(const KeyEvent& event);
  // On main.
  bool watching() const { return report_ != nullptr; }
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
  MainTrustPrompt(VelunorPlatform::MainQueue& main, std::shared_ptr<CallLog> log)
      : main_(main), log_(std::move(log)) {}
  bool request() override;
  void observeActivations(const std::shared_ptr<AppActivations>& listener) override;
  void stopActivations() override;

  // On main: the application became active; false when nothing observes.
  bool activate();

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

}  // namespace VelunorCore::testing
