#pragma once

// One whole dictation through the port adapters: a core of the testing core
// library, with the scripted dictation server and the manual test clock in
// its test block, whose session ports are the adapters over the simulated
// desktop. The user holds fn over the editor's field, the microphone plays
// a short sample, and the server's plan is written by the assembled chain.
// The test's thread is the main thread and serves the main queue whenever
// it waits, so that the core's threads can reach it.

#include <boost/asio/thread_pool.hpp>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "VelunorAgent/Execution/Checks/dictation_action_executor.hpp"
#include "VelunorAgent/Registration/hold_to_talk_registration.hpp"
#include "VelunorPlatform/Simulated/manual_host_clock.hpp"
#include "VelunorPlatform/Threads/host_clock.hpp"
#include "VelunorPorts/desktop_capture_clock.hpp"
#include "VelunorPorts/desktop_disruptions.hpp"
#include "VelunorPorts/desktop_focused_target.hpp"
#include "VelunorPorts/desktop_microphone.hpp"
#include "VelunorPorts/desktop_microphone_inputs.hpp"
#include "VelunorPorts/desktop_microphone_permission.hpp"
#include "VelunorPorts/desktop_text_inserter.hpp"
#include "VelunorPorts/desktop_trigger.hpp"
#include "core/session_fixture.hpp"
#include "writing_desktop.hpp"

namespace VelunorPorts::testing {

// Hands each event to the recording observer, then to `next` when a test
// set one before the core started, then tells the waits.
class ToldObserver final : public VelunorCore::CoreObserver {
 public:
  explicit ToldObserver(std::shared_ptr<VelunorCore::testing::RecordingCoreObserver> inner)
      : inner_(std::move(inner)) {}
  std::expected<void, VelunorCore::BoundaryError<VelunorCore::PortFailure>> onEvent(
      const VelunorCore::CoreEvent& event) override;

  std::shared_ptr<VelunorCore::CoreObserver> next;

 private:
  std::shared_ptr<VelunorCore::testing::RecordingCoreObserver> inner_;
};

// The desktop's clock as the chain sees it: each wait it starts tells the
// test's waits, which then move the clock on.
class ToldClock final : public VelunorPlatform::HostClock {
 public:
  explicit ToldClock(VelunorPlatform::Simulated::ManualHostClock& inner) : inner_(&inner) {}
  std::uint64_t hostNanoseconds() const override { return inner_->hostNanoseconds(); }
  std::int64_t wallMilliseconds() const override { return inner_->wallMilliseconds(); }
  boost::asio::awaitable<bool> sleep(boost::asio::any_io_executor executor, std::chrono::nanoseconds duration) override;

 private:
  VelunorPlatform::Simulated::ManualHostClock* inner_;
};

class WholeDictation : public VelunorAgent::testing::WritingDesktop {
 protected:
  using Matches = std::function<bool(const VelunorCore::CoreEvent&)>;

  // `screens` are the core's screen ports, for a test that shows a screen
  // over the dictation.
  explicit WholeDictation(std::optional<VelunorCore::ScreenPorts> screens = std::nullopt);
  ~WholeDictation() override;

  // The core over the adapters, started on main with the hold key
  // registered and an application policy that denies nothing: armed.
  void armed();
  // The user presses and lets go of fn.
  void pressFn();
  void releaseFn();
  // From the hold over the focused field to the server's plan, which the
  // session hands to the text inserter; `whileHeld` runs on main once the
  // server hears the audio, fn still held (where a test has the server tell
  // what it heard so far, with `hear`); `meanwhile` runs on main once the
  // transcript is final, before the plan is sent.
  void dictateUntilPlanned(const std::string& plan, const std::function<void()>& meanwhile = {},
                           const std::function<void()>& whileHeld = {});
  // The server's partial transcript, served until the core tells it as the
  // words of the listening phase.
  void hear(const std::string& partial);
  // Serves the write until the server has the core's result, moving the
  // desktop's clock on whenever the chain waits on it.
  void serveTheWrite();
  // The server's plan: `text` at the caret `at` of the first target.
  static std::string planAt(std::int64_t at, std::string_view text);
  // The core shut down, its threads ended; the main queue served meanwhile.
  // Once: a fixture whose own members the main queue's blocks reach shuts
  // down in its own destructor, before those members go.
  void shutDown();

  // Serves the main queue until `done` holds, re-checked at each change
  // told; `done` runs on another thread.
  void serveUntil(const std::function<bool()>& done);
  // The next event from the cursor on that matches, the main queue served
  // while it comes; the cursor moves past it.
  VelunorCore::CoreEvent await(const Matches& matches);

  static constexpr std::int64_t kNowMs = VelunorCore::testing::session::SessionCore::kNowMs;

  VelunorCore::testing::TemporaryDirectory caches_;
  std::shared_ptr<VelunorCore::TestClock> coreClock_ = VelunorCore::TestClock::new_();
  std::shared_ptr<VelunorCore::TestDictationServer> server_ = VelunorCore::TestDictationServer::new_();
  std::shared_ptr<VelunorCore::testing::RecordingCoreObserver> observer_ =
      std::make_shared<VelunorCore::testing::RecordingCoreObserver>();
  std::shared_ptr<VelunorCore::testing::ScriptedIdentity> identity_ =
      std::make_shared<VelunorCore::testing::ScriptedIdentity>();
  std::shared_ptr<VelunorCore::testing::MemoryPasteboard> copies_ =
      std::make_shared<VelunorCore::testing::MemoryPasteboard>();
  std::shared_ptr<ToldObserver> told_ = std::make_shared<ToldObserver>(observer_);
  ToldClock desktopClock_{world_.clock()};
  boost::asio::thread_pool pool_{1};

  // The built-in microphone, the system's default input, playing a short
  // sample while it runs.
  VelunorPlatform::Simulated::AudioDevice& microphone_;

  std::shared_ptr<DesktopFocusedTarget> targets_ = std::make_shared<DesktopFocusedTarget>(capture_, contexts_, queue_);
  std::shared_ptr<VelunorAgent::DictationActionExecutor> chain_;
  std::shared_ptr<DesktopTextInserter> inserter_;
  std::shared_ptr<DesktopTrigger> trigger_ = std::make_shared<DesktopTrigger>(queue_);
  std::shared_ptr<VelunorAgent::HoldToTalkRegistration> registration_;
  std::shared_ptr<VelunorCore::Core> core_;
  bool shutDown_ = false;
  std::size_t cursor_ = 0;
};

}  // namespace VelunorPorts::testing
