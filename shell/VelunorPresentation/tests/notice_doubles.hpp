#pragma once

#include <boost/asio/awaitable.hpp>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "VelunorAgent/System/system_notifying.hpp"
#include "VelunorAgent/Workspace/system_settings_opener.hpp"
#include "VelunorPlatform/Threads/main_queue.hpp"

namespace VelunorPresentation::Testing {

// System Settings as far as the shell opens it: the panes, in order.
struct RecordingSettings final : VelunorAgent::SystemSettingsOpener {
  bool open(VelunorAgent::SystemSettingsPane pane) override {
    opened.push_back(pane);
    return true;
  }
  std::vector<VelunorAgent::SystemSettingsPane> opened;
};

inline std::string name(VelunorAgent::SystemNotificationID id) {
  return id == VelunorAgent::SystemNotificationID::updateReady ? "updateReady" : "accessibilityLost";
}

// The system notices of the agent, with every call recorded in order. Once
// a call is answered, `answered` runs, and a check job is queued that stops
// the main queue when `until` holds: a test runs the queue until the state
// it waits for, never for a time.
class RecordingNotifying final : public VelunorAgent::SystemNotifying {
 public:
  RecordingNotifying(std::shared_ptr<VelunorAgent::SystemNotifying> inner, VelunorPlatform::MainQueue& main)
      : inner_(std::move(inner)), main_(&main) {}

  const OpenHandler& onOpen() const override { return inner_->onOpen(); }
  void setOnOpen(OpenHandler handler) override { inner_->setOnOpen(std::move(handler)); }
  boost::asio::awaitable<VelunorAgent::NotificationAuthorization> authorization() override {
    calls.emplace_back("authorization");
    return relay(inner_->authorization());
  }
  boost::asio::awaitable<bool> requestAuthorization() override {
    calls.emplace_back("requestAuthorization");
    return relay(inner_->requestAuthorization());
  }
  boost::asio::awaitable<void> post(VelunorAgent::SystemNotificationContent content) override {
    calls.push_back("post " + name(content.id));
    return relayVoid(inner_->post(std::move(content)));
  }
  void withdraw(VelunorAgent::SystemNotificationID id) override {
    calls.push_back("withdraw " + name(id));
    inner_->withdraw(id);
  }

  // Runs the main queue until `done` holds after an answer, then runs what
  // is left to run. Returns at once when it holds already.
  void runUntil(std::function<bool()> done) {
    if (!done()) {
      until = std::move(done);
      main_->run();
      until = nullptr;
    }
    while (main_->poll() > 0) {
    }
  }

  std::vector<std::string> calls;
  std::function<void()> answered;
  std::function<bool()> until;

 private:
  void tell() {
    if (answered) answered();
    main_->post([this] {
      if (until && until()) main_->stop();
    });
  }
  template <typename T>
  boost::asio::awaitable<T> relay(boost::asio::awaitable<T> inner) {
    T value = co_await std::move(inner);
    tell();
    co_return value;
  }
  boost::asio::awaitable<void> relayVoid(boost::asio::awaitable<void> inner) {
    co_await std::move(inner);
    tell();
  }

  std::shared_ptr<VelunorAgent::SystemNotifying> inner_;
  VelunorPlatform::MainQueue* main_;
};

}  // namespace VelunorPresentation::Testing
