#include <gtest/gtest.h>

#include <boost/asio/thread_pool.hpp>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "VelunorAgent/Simulated/System/simulated_key_backends.hpp"
#include "VelunorApp/microphone_rows.hpp"
#include "VelunorAgent/Simulated/System/simulated_desktop_backends.hpp"
#include "VelunorPlatform/Simulated/recording_announcer.hpp"
#include "VelunorPlatform/Simulated/world.hpp"
#include "core/main_thread.hpp"
#include "screen_core.hpp"
#include "target_desktop.hpp"

namespace VelunorApp {
namespace {

using VelunorCore::MicrophoneInputsHost;
using VelunorCore::MicrophoneInputsIntent;
using VelunorCore::MicrophoneInputsState;

// The rows over a test core's microphone inputs screen and the simulated
// desktop's capture devices, made and used on the shell's main thread.
struct MicrophoneRows : VelunorScreenSupport::Testing::ScreenCore {
  MicrophoneRows() {
    main.run([&] {
      world = std::make_unique<VelunorPlatform::Simulated::World>(main.queue);
      world->audio().addDevice({"desk-uid", "Desk", VelunorPlatform::Simulated::AudioTransport::usb, 48000, 1});
      backends = VelunorAgent::Simulated::desktopBackends(*world);
    });
  }
  ~MicrophoneRows() override {
    main.run([&] {
      backends.reset();
      world.reset();
    });
    pool.join();
  }
  MicrophoneRowsParts parts() { return {main.queue, *backends, pool.get_executor(), announcer}; }
  bool waitForState(const std::function<bool(const MicrophoneInputsState&)>& done) {
    std::unique_lock lock(mutex);
    return told.wait_for(lock, std::chrono::seconds(30), [&] { return latest && done(*latest); });
  }

  VelunorCore::testing::MainThread main;
  boost::asio::thread_pool pool{1};
  std::optional<VelunorAgent::DesktopBackends> backends;
  std::unique_ptr<VelunorPlatform::Simulated::World> world;
  VelunorPlatform::Simulated::RecordingAnnouncer announcer;
  std::shared_ptr<VelunorAgent::testing::MemoryLocalPreferences> preferences =
      std::make_shared<VelunorAgent::testing::MemoryLocalPreferences>();
  std::mutex mutex;
  std::condition_variable told;
  std::optional<MicrophoneInputsState> latest;
};

TEST_F(MicrophoneRows, WithoutACoreThereAreNone) {
  EXPECT_EQ(main.run([&] { return microphoneRows(nullptr, MicrophoneInputsHost::settings, preferences, parts()); }),
            nullptr);
}

TEST_F(MicrophoneRows, TheRowsListTheDesktopsInputsAndShowThePickTheCoreTook) {
  const auto core = clientless();
  ASSERT_TRUE(core);
  auto rows = main.run([&] {
    auto made = microphoneRows(core.get(), MicrophoneInputsHost::settings, preferences, parts());
    if (made) {
      made->screen->onChange = [this, own = made->screen->onChange](const MicrophoneInputsState& state) {
        own(state);
        std::lock_guard lock(mutex);
        latest = state;
        told.notify_all();
      };
      made->send(MicrophoneInputsIntent{MicrophoneInputsIntent::enter{}});
    }
    return made;
  });
  ASSERT_NE(rows, nullptr);
  ASSERT_TRUE(waitForState([](const MicrophoneInputsState& state) {
    for (const auto& option : state.options) {
      if (option.title == "Desk") return true;
    }
    return false;
  }));
  main.run([&] {
    rows->send(MicrophoneInputsIntent{
        MicrophoneInputsIntent::select{VelunorCore::MicrophonePick{VelunorCore::MicrophonePick::input{"desk-uid"}}}});
  });
  ASSERT_TRUE(waitForState([](const MicrophoneInputsState& state) {
    return state.selection == VelunorCore::MicrophonePick{VelunorCore::MicrophonePick::input{"desk-uid"}};
  }));
  main.run([&] { rows.reset(); });
  shutDown(core);
}

}  // namespace
}  // namespace VelunorApp
