#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "VelunorCore/generated/setup_ports_objects.hpp"
#include "VelunorPlatform/Simulated/recording_announcer.hpp"
#include "VelunorPresentation/microphone_input_views.hpp"
#include "core/main_thread.hpp"
#include "screen_core.hpp"

namespace VelunorPresentation {
namespace {

namespace Views = VelunorPlatform::Views;
using VelunorCore::MicrophoneInputsIntent;
using VelunorCore::MicrophoneInputsState;

// The picker's node in a body.
const Views::Node* pickerIn(const Views::Node& node) {
  if (node.kind == Views::NodeKind::picker) return &node;
  for (const auto& child : node.children) {
    if (const auto* found = pickerIn(child)) return found;
  }
  return nullptr;
}

// The rows over the microphone inputs screen of a test core: the core tells
// the relay from its threads, the store reads on the shell's main thread,
// and a pick goes back to the core's microphone choice.
struct CoreRows : VelunorScreenSupport::Testing::ScreenCore {
  // Blocks until a state the store published meets `done`.
  bool waitForState(const std::function<bool(const MicrophoneInputsState&)>& done) {
    std::unique_lock lock(mutex);
    return told.wait_for(lock, std::chrono::seconds(30), [&] { return latest && done(*latest); });
  }

  std::mutex mutex;
  std::condition_variable told;
  std::optional<MicrophoneInputsState> latest;
};

TEST_F(CoreRows, ThePickedMicrophoneReachesTheCoresChoice) {
  VelunorCore::testing::MainThread main;
  const auto core = clientless();
  ASSERT_TRUE(core);
  VelunorPlatform::Simulated::RecordingAnnouncer announcer;
  const auto level = MicrophoneLevelStore::make(main.queue);
  auto ports = screens.microphone();
  ports.levels = level->observer();
  auto rows = core->microphoneInputsScreen(VelunorCore::MicrophoneInputsHost::setup, ports);
  ASSERT_TRUE(rows);
  auto store = main.run([&] {
    auto made = std::make_shared<MicrophoneInputStore>(main.queue, *rows, level, announcer);
    // Heard after the store's own hook.
    made->screen->onChange = [this, own = made->screen->onChange](const MicrophoneInputsState& state) {
      own(state);
      std::lock_guard lock(mutex);
      latest = state;
      told.notify_all();
    };
    made->send(MicrophoneInputsIntent{MicrophoneInputsIntent::enter{}});
    return made;
  });
  rows.reset();
  // The screen lists the one built-in input beside the system default.
  ASSERT_TRUE(waitForState([](const MicrophoneInputsState& state) { return state.options.size() == 2; }));
  main.run([&] {
    const auto body = MicrophoneInputRows{store, std::nullopt, true}.body();
    const auto* picker = pickerIn(body);
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->tags, (std::vector<std::string>{"default", "input:built-in"}));
    picker->onSelect("input:built-in");
  });
  EXPECT_TRUE(screens.log->waitFor("choose built-in"));
  // The store keeps the screen alive; once it goes the screen may go too.
  main.run([&] { store.reset(); });
  shutDown(core);
}

}  // namespace
}  // namespace VelunorPresentation
