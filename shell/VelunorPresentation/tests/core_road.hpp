#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "VelunorCore/generated/client_handles_objects.hpp"
#include "VelunorPlatform/Simulated/manual_host_clock.hpp"
#include "VelunorPlatform/Simulated/recording_announcer.hpp"
#include "VelunorPlatform/Views/Runtime/window.hpp"
#include "core/main_thread.hpp"
#include "main_changes.hpp"
#include "screen_core.hpp"

namespace VelunorPresentation::Testing {

// A test core whose every request goes to the harness's hook, its device
// enrolled, with a pane's window on the shell's main thread. The test
// plays the main window's part: it tells a screen it is shown, as the
// window's pane signals do; the panes only draw and send.
template <typename Hook>
struct CoreRoad : VelunorScreenSupport::Testing::ScreenCore {
  void SetUp() override {
    auto block = VelunorCore::CoreTesting{9, VelunorCore::TestClockMode{VelunorCore::TestClockMode::instant{}}, {}, {}, hook, {}, {}};
    auto configured = config(std::nullopt, block);
    configured.build = build;
    auto built = VelunorCore::Core::new_(
        configured,
        VelunorCore::PlatformPorts{signer, store, identity, exclusion, std::nullopt, screens.services()});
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
