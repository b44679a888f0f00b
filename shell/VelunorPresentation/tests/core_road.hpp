#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "VelunorCore/generated/client_handles_objects.hpp"
#include "VelunorCore/generated/http_hook_objects.hpp"
#include "VelunorPlatform/Simulated/manual_host_clock.hpp"
#include "VelunorPlatform/Simulated/recording_announcer.hpp"
#include "VelunorPlatform/Views/Probe/probe.hpp"
#include "VelunorPlatform/Views/Runtime/window.hpp"
#include "core/main_thread.hpp"
#include "main_changes.hpp"
#include "screen_core.hpp"
#include "support/bootstrap_samples.hpp"

namespace VelunorPresentation::Testing {

inline std::vector<std::uint8_t> bytesOf(const std::string& text) { return {text.begin(), text.end()}; }

// What a road's hook was sent, as "METHOD target", from whichever thread
// the core sends on.
class HeardRequests {
 public:
  void heard(std::string request) {
    std::lock_guard lock(mutex_);
    requests_.push_back(std::move(request));
  }
  // How many began with `prefix`.
  std::size_t count(const std::string& prefix) const {
    std::lock_guard lock(mutex_);
    std::size_t n = 0;
    for (const auto& one : requests_) n += one.starts_with(prefix) ? 1 : 0;
    return n;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> requests_;
};

// Answers what a service hook meets before its own calls: the device's
// enrolment, the bootstrap with its policy and capabilities, and the
// preferences. False for any other request, which is left unanswered.
inline bool answeredAccount(VelunorCore::HttpRequest& request, VelunorCore::HttpReply& reply) {
  namespace bootstrap = ::velunor::client::testing::bootstrap_samples;
  const auto target = request.target();
  if (request.method() == "POST" && target.starts_with("/v1/devices")) {
    reply.finish(VelunorCore::HttpAnswer{201, bytesOf(bootstrap::device(bootstrap::kFirstDevice))});
  } else if (target.starts_with("/v1/bootstrap")) {
    reply.finish(VelunorCore::HttpAnswer{
        200, bytesOf(bootstrap::body("[" + bootstrap::device(bootstrap::kFirstDevice) + "]",
                                     R"(,"policyContract":"api-policy-2")" + std::string(bootstrap::kCapabilities)))});
  } else if (target.starts_with("/v1/preferences")) {
    reply.finish(VelunorCore::HttpAnswer{200, bytesOf(bootstrap::preferences())});
  } else {
    return false;
  }
  return true;
}

// A test core whose every request goes to the harness's hook, its device
// enrolled, with a pane's window on the shell's main thread. The test
// plays the main window's part: it tells a screen it is shown, as the
// window's pane signals do; the panes only draw and send.
template <typename Hook>
struct CoreRoad : VelunorScreenSupport::Testing::ScreenCore {
  void SetUp() override {
    auto block = VelunorCore::CoreTesting{
        9, VelunorCore::TestClockMode{VelunorCore::TestClockMode::instant{}}, {}, {}, hook, {}, {}};
    auto configured = config(std::nullopt, block);
    configured.build = build;
    auto built = VelunorCore::Core::new_(
        configured, VelunorCore::PlatformPorts{signer, store, identity, exclusion, std::nullopt, screens.services()});
    ASSERT_TRUE(built);
    core = kept(std::move(*built));
    ASSERT_TRUE(VelunorCore::testing::run((*core->account())->enrollDevice("Studio", std::nullopt, std::nullopt)));
  }
  void TearDown() override {
    main.run([&] {
      window.reset();
      dropStores();
    });
    if (core) shutDown(core);
    ScreenCore::TearDown();
  }
  // Lets the test's stores go on the main thread, after the window.
  virtual void dropStores() = 0;

  // Each change the store applies on main wakes the waits.
  template <typename Store>
  void heard(const std::shared_ptr<Store>& followed) {
    followed->onChange = [this, own = followed->onChange](const auto& state) {
      if (own) own(state);
      mainChanges.told();
    };
  }
  // Blocks until `done`, asked on the main thread after each change a store
  // applied there, holds.
  bool waitUntil(const std::function<bool()>& done) { return mainChanges.waitUntil(done); }

  // A probe of the window, on the main thread.
  template <typename Act>
  auto onProbe(Act act) {
    return main.run([&] {
      VelunorPlatform::Views::Probe probe(main.queue, *window);
      return act(probe);
    });
  }
  bool press(const std::string& identifier) {
    return onProbe([&](VelunorPlatform::Views::Probe& probe) { return probe.press(identifier); });
  }
  // On the main thread already: inside a wait.
  bool drawn(const std::string& identifier) {
    return VelunorPlatform::Views::Probe(main.queue, *window).exists(identifier);
  }

  VelunorCore::testing::MainThread main;
  VelunorPlatform::Simulated::ManualHostClock clock;
  VelunorPlatform::Simulated::RecordingAnnouncer announcer;
  // The app's build facts the core is made with; a screen that reports them
  // (the problem report) stays unavailable without them.
  std::optional<VelunorCore::BuildFacts> build;
  std::shared_ptr<Hook> hook = std::make_shared<Hook>();
  std::shared_ptr<VelunorCore::Core> core;
  std::unique_ptr<VelunorPlatform::Views::ViewWindow> window;
  MainChanges mainChanges{main};
};

}  // namespace VelunorPresentation::Testing
