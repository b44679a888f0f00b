#include "whole_dictation.hpp"
#include "VelunorAgent/Simulated/System/simulated_desktop_backends.hpp"

#include <boost/asio/post.hpp>

#include <string>

#include "VelunorAgent/Simulated/System/simulated_key_backends.hpp"
#include "VelunorAgent/Accessibility/accessibility_permission.hpp"
#include "VelunorAgent/Execution/system_action_execution.hpp"
#include "VelunorAgent/Keys/virtual_key.hpp"
#include "VelunorAgent/Microphone/microphone_permission.hpp"
#include "VelunorAgent/Simulated/Shortcuts/session_shortcuts.hpp"
#include "VelunorAgent/Simulated/Tap/session_key_tap.hpp"
#include "VelunorCore/generated/core_config_objects.hpp"
#include "VelunorPlatform/Events/modifier_flags.hpp"
#include "VelunorPlatform/Simulated/audio_system.hpp"
#include "VelunorPorts/desktop_local_prefs.hpp"
#include "core_thread.hpp"
#include "run_awaitable.hpp"
#include "VelunorAgent/Simulated/Accessibility/simulated_trust.hpp"

namespace VelunorPorts::testing {

using namespace VelunorCore;
using namespace VelunorCore::testing::session;

std::expected<void, BoundaryError<PortFailure>> ToldObserver::onEvent(const CoreEvent& event) {
  auto told = inner_->onEvent(event);
  if (next) (void)next->onEvent(event);
  VelunorCore::testing::tellChange();
  return told;
}

boost::asio::awaitable<bool> ToldClock::sleep(boost::asio::any_io_executor executor,
                                              std::chrono::nanoseconds duration) {
  // Told from the executor once this wait is queued on the clock.
  boost::asio::post(executor, [] { VelunorCore::testing::tellChange(); });
  co_return co_await inner_->sleep(std::move(executor), duration);
}

WholeDictation::WholeDictation(std::optional<VelunorCore::ScreenPorts> screens)
    : microphone_(world_.audio().addDevice({"builtin-mic-uid", "Built-in Audio Analog Stereo",
                                            VelunorPlatform::Simulated::AudioTransport::builtIn, 48000, 1})) {
  world_.audio().setDefaultInput("builtin-mic-uid");
  world_.audio().setAccess(VelunorPlatform::RecordingAccess::allowed);
  microphone_.play({0.25f, -0.25f, 0.5f, -0.5f});
  world_.setSeesFnKey(true);
  preferences_->keys = {VelunorAgent::HoldToTalkKey::fn};
  // The field holds a line the user is writing, the caret at its end, where
  // the server's plan puts the dictated words.
  world_.user().edit(body_, u"Notes ");
  queue_.poll();

  chain_ = VelunorAgent::SystemActionExecution::make(
      trust_, detection_, capture_, preferences_, nullptr, nullptr, [](const VelunorAgent::InsertionDiagnostic&) {},
      [](std::string_view, const std::set<VelunorAgent::ApplicationPolicyOperation>&) { return true; }, nullptr,
      VelunorAgent::executionDesktop(systemBackends(), world_.pasteboard(), desktopClock_, queue_));
  inserter_ = std::make_shared<DesktopTextInserter>(chain_, targets_, nullptr, queue_);

  const CoreConfig config{std::nullopt,
                          "1.2.3",
                          caches_.path().string(),
                          "com.velunor.tests",
                          CopyPlatform::macos,
                          CoreTesting{9, TestClockMode{TestClockMode::manual{coreClock_}}, kNowMs, {}, {}, {}, server_},
                          std::nullopt,
                          std::nullopt,
                          CoreLinks{},
                          std::nullopt,
                          std::nullopt};
  // The session's ports, every one an adapter over the desktop but the copy
  // of what was heard and the observer. The core reads the same preferences
  // as the desktop's capture and chain: one consent decides for both.
  const SessionPorts session{
      std::make_shared<DesktopMicrophone>(queue_, world_.audio().sources()),
      std::make_shared<DesktopCaptureClock>(world_.audio().sources()),
      std::make_shared<DesktopMicrophonePermission>(
          std::make_shared<VelunorAgent::SystemMicrophonePermission>(world_.audio().sources()), pool_.get_executor()),
      std::make_shared<DesktopMicrophoneInputs>(queue_, world_.audio().sources()),
      targets_,
      inserter_,
      trigger_,
      std::make_shared<DesktopLocalPrefs>(preferences_, queue_),
      std::make_shared<DesktopDisruptions>(world_.workspace(), queue_),
      copies_,
      told_,
      std::nullopt};
  const PlatformPorts ports{std::make_shared<VelunorCore::testing::P256KeySigner>(),
                            std::make_shared<VelunorCore::testing::MemorySecureStore>(),
                            identity_,
                            std::make_shared<VelunorCore::testing::DirectoryBackupExclusion>(caches_.path()),
                            session,
                            std::move(screens)};
  auto made = Core::new_(config, ports);
  if (!made) {
    ADD_FAILURE() << "the core was refused";
    return;
  }
  core_ = VelunorCore::testing::CoreFixture::kept(std::move(*made));
}

WholeDictation::~WholeDictation() {
  if (core_) shutDown();
  if (velunor_test_join_cores != nullptr) velunor_test_join_cores();
  core_.reset();
  registration_.reset();
  pool_.join();
  queue_.poll();
  // The microphone's streams are closed on the capture's own queue, on the
  // background threads, in their own time: the last one is waited for, so
  // that none is closed after the desktop it runs on is gone.
  queue_.serveWhile([&] { world_.audio().waitForLiveStreams(0); });
}

void WholeDictation::armed() {
  ASSERT_TRUE(core_);
  identity_->answerInline(VelunorShellSupport::IdentityState::signedOut);
  const auto handle = core_->boundaryCloneHandle();
  velunor_test_open_application_policy(handle, kNowMs);
  CoreCallStatus freed{};
  velunor_ffi_fn_free_core(handle, &freed);
  core_->start();
  registration_ = VelunorAgent::HoldToTalkRegistration::create(
      {preferences_, VelunorAgent::Simulated::accessibilityPermission(world_),
       std::make_shared<VelunorAgent::Simulated::SessionShortcuts>(world_.keyboard()),
       std::make_shared<VelunorAgent::Simulated::SessionKeyTap>(world_),
       std::make_shared<VelunorAgent::WorkspaceActivations>(world_.workspace())},
      trigger_->holdListener(), /*offersReplacement=*/true);
  registration_->sessionChanged(true);
  (void)await(VelunorCore::testing::session::armed());
}

void WholeDictation::pressFn() {
  world_.user().modifierChanged(VelunorAgent::VirtualKey::function, VelunorPlatform::ModifierFlag::function);
  queue_.poll();
}

void WholeDictation::releaseFn() {
  world_.user().modifierChanged(VelunorAgent::VirtualKey::function, 0);
  queue_.poll();
}

void WholeDictation::dictateUntilPlanned(const std::string& plan, const std::function<void()>& meanwhile,
                                         const std::function<void()>& whileHeld) {
  microphone_.runInRealTime(true);
  pressFn();
  (void)await(is<CoreEvent::sessionStarted>());
  ASSERT_TRUE(server_->emit(json(R"({"type":"sessionAccepted"})")));
  serveUntil([&] { return server_->audioFrames() > 0; });
  if (whileHeld) {
    whileHeld();
    queue_.poll();
  }
  // Past the tap window: this hold is a dictation.
  coreClock_->advance(0.5);
  releaseFn();
  serveUntil([&] { return server_->audioEnded() == 1; });
  microphone_.runInRealTime(false);
  ASSERT_TRUE(server_->emit(json(R"({"type":"transcriptFinal","text":"hello world"})")));
  (void)await(phaseIs<DictationPhase::writing>());
  if (meanwhile) {
    meanwhile();
    queue_.poll();
  }
  ASSERT_TRUE(server_->emit(json(plan)));
}

void WholeDictation::hear(const std::string& partial) {
  const std::string event = R"({"type":"transcriptPartial","text":")" + partial + R"("})";
  ASSERT_TRUE(server_->emit(json(event)));
  (void)await([&](const CoreEvent& told) {
    const auto* phase = std::get_if<CoreEvent::phase>(&told.value);
    const auto* listening = phase != nullptr ? std::get_if<DictationPhase::listening>(&phase->value.value) : nullptr;
    return listening != nullptr && listening->partial == partial;
  });
}

void WholeDictation::serveTheWrite() {
  using namespace std::chrono_literals;
  // Bounded only so that a chain that never ends fails the test.
  for (int step = 0; step < 1000; ++step) {
    serveUntil([&] { return !server_->actionResults().empty() || world_.clock().pendingSleeps() > 0; });
    if (!server_->actionResults().empty()) return;
    world_.clock().advance(10ms);
  }
  ADD_FAILURE() << "the write never ended";
}

std::string WholeDictation::planAt(std::int64_t at, std::string_view text) {
  const auto caret = std::to_string(at);
  return std::string(R"({"type":"actionPlanned","action":{"type":"insertText","sessionId":")") + kServerSession +
         R"(","actionId":"22222222-2222-4222-8222-222222222222","targetId":"00000000-0000-4000-8000-000000000001",)" +
         R"("precondition":{"selectionRange":{"start":)" + caret + R"(,"end":)" + caret + R"(}},"text":")" +
         std::string(text) + R"("}})";
}

void WholeDictation::shutDown() {
  if (shutDown_ || !core_) return;
  shutDown_ = true;
  fromCoreThread(queue_, [&] { VelunorCore::testing::run(core_->shutdownCompleted()); });
}

void WholeDictation::serveUntil(const std::function<bool()>& done) {
  fromCoreThread(queue_, [&] { VelunorCore::testing::waitUntil(done); });
}

CoreEvent WholeDictation::await(const Matches& matches) {
  std::optional<std::size_t> found;
  serveUntil([&] {
    const auto events = observer_->events();
    for (auto i = cursor_; i < events.size(); ++i) {
      if (matches(events[i])) {
        found = i;
        return true;
      }
    }
    return false;
  });
  if (!found) throw std::runtime_error("no such event after " + std::to_string(cursor_));
  cursor_ = *found + 1;
  return observer_->events()[*found];
}

}  // namespace VelunorPorts::testing
