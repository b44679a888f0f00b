// One write from the core's call of the text inserter to its reply, through
// the dictation bundle's adapters and the assembled chain into an editor's
// field that takes the text at once; beside it, the bare hop of a core
// thread to the main thread that every synchronous port call pays. The
// calling thread plays the core; a thread of its own runs the main queue.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <future>
#include <memory>
#include <set>
#include <string>
#include <thread>

#include "VelunorAgent/Simulated/System/simulated_key_backends.hpp"
#include "VelunorAgent/Accessibility/accessibility_permission.hpp"
#include "VelunorAgent/Simulated/System/simulated_desktop_backends.hpp"
#include "VelunorAgent/Admission/secure_target_detection.hpp"
#include "VelunorAgent/Context/accessibility_context_capture.hpp"
#include "VelunorAgent/Execution/Checks/revalidation.hpp"
#include "VelunorPlatform/Defaults/file_user_defaults.hpp"
#include "VelunorPlatform/Simulated/scripted_host.hpp"
#include "VelunorPlatform/Simulated/world.hpp"
#include "VelunorPlatform/Threads/host_clock.hpp"
#include "VelunorPorts/desktop_dictation_ports.hpp"
#include "VelunorPorts/desktop_local_preferences.hpp"
#include "VelunorPorts/desktop_target_handle.hpp"
#include "VelunorPorts/on_main.hpp"
#include "VelunorShellPorts/user_defaults_store.hpp"
#include "scripted_lease.hpp"
#include "VelunorAgent/Simulated/Accessibility/simulated_trust.hpp"

namespace {

namespace fs = std::filesystem;
using namespace VelunorCore;

// The core's reply, which the core's thread waits on.
class AwaitedInsert final : public InsertReply {
 public:
  AwaitedInsert() : InsertReply(NoHandle{}) {}
  void finish(const ActionExecution& answer) const override { answered_.set_value(answer); }
  bool isCancelled() const override { return false; }
  ActionExecution answer() const { return answered_.get_future().get(); }

 private:
  mutable std::promise<ActionExecution> answered_;
};

// An editor whose field has focus and takes every write at once, the
// dictation bundle over it, and the main queue run by a thread of its own
// once the desktop is set up.
class Desktop {
 public:
  Desktop()
      : folder_(fs::temp_directory_path() / ("velunor-ports-bench-" + std::to_string(::getpid()))),
        editor_(world_.addApplication({"com.example.editor", "Editor", 501, {}})),
        field_(editor_.window("Document").addTextField("body", u"Hello world")) {
    fs::create_directories(folder_);
    queue_.poll();
    defaults_ = std::make_unique<VelunorPlatform::FileUserDefaults>(folder_ / "defaults");
    store_ = std::make_shared<VelunorShellPorts::UserDefaultsStore>(*defaults_);
    preferences_ = std::make_shared<VelunorPorts::DesktopLocalPreferences>(store_, queue_);
    bundle_ = std::make_unique<VelunorPorts::DesktopDictationPorts>(
        preferences_, [](std::string_view, const std::set<VelunorAgent::ApplicationPolicyOperation>&) { return true; },
        [](const VelunorAgent::ClipboardReport&) {}, nullptr, nullptr,
        VelunorPorts::DictationDesktop{VelunorAgent::Simulated::desktopBackends(world_), world_.workspace(),
                                       world_.pasteboard(), clock_, host_, queue_});
    const auto trust = VelunorAgent::Simulated::accessibilityPermission(world_);
    contexts_ = VelunorAgent::SystemContextCapture::make(
        VelunorAgent::Simulated::desktopBackends(world_).tree, queue_, trust,
        VelunorAgent::SystemSecureTargetDetection::make(bundle_->targets()->capture(), queue_));
    world_.user().focus(editor_);
    world_.user().click(field_);
    queue_.poll();
    // The core's calls start once the other thread has become the main one.
    std::promise<void> running;
    queue_.post([&running] { running.set_value(); });
    main_ = std::jthread([this] { queue_.run(); });
    running.get_future().wait();
  }
  ~Desktop() {
    queue_.post([this] { queue_.stop(); });
    main_.join();
    // The adapters hand their main-thread parts to the queue as they go.
    bundle_.reset();
    contexts_.reset();
    while (queue_.poll() > 0) {
    }
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }

  VelunorPlatform::MainQueue& queue() noexcept { return queue_; }

  // What the core holds once it planned a write at the field's caret: the
  // field reset first, the action under a new identifier.
  struct Planned {
    CapturedTarget target;
    RevalidationSnapshot snapshot;
    InsertionRequest action;
  };
  Planned plan() {
    VelunorPorts::onMain(queue_, [this] { world_.user().edit(field_, u"Hello world"); });
    const auto& targets = bundle_->targets();
    auto target = targets->complete(targets->begin().value()).value();
    const VelunorAgent::ClearedTarget cleared{VelunorPorts::DesktopTargetHandle::held(target)->captured};
    const auto context = VelunorPorts::onMain(
        queue_, [&] { return contexts_->capture(cleared, RequestedOperation::insert, ContextReach::full); });
    char id[37];
    std::snprintf(id, sizeof id, "00000000-0000-4000-8000-%012llu", static_cast<unsigned long long>(++actions_));
    InsertionRequest action{
        ActionAnchor{"00000000-0000-4000-8000-0000000000b1", id, cleared.target.id,
                     ActionPrecondition{SelectionRange{11, 11}, std::nullopt, std::nullopt, std::nullopt}},
        ActionEdit{ActionEdit::insertText{" again"}}};
    return {std::move(target), VelunorAgent::revalidationSnapshot(context), std::move(action)};
  }
  // The core's call of the inserter, answered once the write is verified.
  ActionExecution write(const Planned& planned) {
    const auto reply = std::make_shared<AwaitedInsert>();
    (void)bundle_->inserter()->execute(planned.action, planned.target, planned.snapshot, {},
                                       std::make_shared<VelunorPorts::testing::ScriptedLease>(), reply);
    return reply->answer();
  }

 private:
  fs::path folder_;
  VelunorPlatform::MainQueue queue_;
  VelunorPlatform::Simulated::World world_{queue_};
  VelunorPlatform::Simulated::ScriptedHost host_;
  VelunorPlatform::RealTimeHostClock clock_;
  VelunorPlatform::Simulated::Application& editor_;
  VelunorPlatform::Simulated::Element& field_;
  std::unique_ptr<VelunorPlatform::FileUserDefaults> defaults_;
  std::shared_ptr<VelunorShellPorts::UserDefaultsStore> store_;
  std::shared_ptr<VelunorPorts::DesktopLocalPreferences> preferences_;
  std::unique_ptr<VelunorPorts::DesktopDictationPorts> bundle_;
  std::shared_ptr<VelunorAgent::FocusedContextCapture> contexts_;
  std::uint64_t actions_ = 0;
  std::jthread main_;
};

void OnMainRoundTrip(benchmark::State& state) {
  Desktop desktop;
  for (auto _ : state) benchmark::DoNotOptimize(VelunorPorts::onMain(desktop.queue(), [] { return 1; }));
}
BENCHMARK(OnMainRoundTrip)->UseRealTime();

void OneWriteThroughTheInserter(benchmark::State& state) {
  Desktop desktop;
  for (auto _ : state) {
    state.PauseTiming();
    const auto planned = desktop.plan();
    state.ResumeTiming();
    const auto answer = desktop.write(planned);
    const auto* reported = std::get_if<ActionExecution::reported>(&answer.value);
    if (reported == nullptr || !std::holds_alternative<ActionReport::applied>(reported->result.value)) {
      state.SkipWithError("the write was not applied");
      break;
    }
  }
}
BENCHMARK(OneWriteThroughTheInserter)->UseRealTime();

}  // namespace
