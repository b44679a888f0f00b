#pragma once

// Cores with screens made through the shell binding: a full test core with
// the dictation session and the screen ports of the test tree, a core
// without a client, and one without screen ports.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>

#include "VelunorCore/generated/content_screens_objects.hpp"
#include "VelunorCore/generated/keyboard_screen_ports_objects.hpp"
#include "VelunorCore/generated/screen_objects_objects.hpp"
#include "VelunorCore/generated/settings_and_setup_screens_objects.hpp"
#include "core/session_fixture.hpp"
#include "screen_ports/screen_ports.hpp"

namespace VelunorCore::testing::screens {

struct ScreenCore : session::SessionCore {
  // The test core with a session, a client on the loopback port and screens,
  // for a build that can report problems.
  std::shared_ptr<Core> full(std::uint16_t loopbackPort = 9, CopyPlatform platform = CopyPlatform::macos) {
    auto block = testing();
    block.loopbackPort = loopbackPort;
    auto configured = config(std::nullopt, block);
    configured.platform = platform;
    configured.build = BuildFacts{"1.2.3", "42", "14.5"};
    auto core =
        Core::new_(configured, PlatformPorts{signer, store, identity, exclusion, shell.ports(), screens.services()});
    if (!core) {
      ADD_FAILURE() << "the core was refused";
      return nullptr;
    }
    return kept(std::move(*core));
  }
  std::shared_ptr<Core> full(CopyPlatform platform) { return full(9, platform); }
  // A core with screens only.
  std::shared_ptr<Core> clientless() {
    auto core = Core::withoutClient(CopyPlatform::macos, CoreLinks{}, std::nullopt, screens.services());
    if (!core) {
      ADD_FAILURE() << "the core without a client was refused";
      return nullptr;
    }
    return kept(std::move(*core));
  }
  // The test core with a session but no screen ports.
  std::shared_ptr<Core> screenless() { return made(testing()); }

  ScreenShell screens;
};

template <class Screen>
std::shared_ptr<RevisionRecorder> observed(const Screen& screen) {
  auto recorder = std::make_shared<RevisionRecorder>();
  screen->observe(recorder);
  return recorder;
}

}  // namespace VelunorCore::testing::screens
