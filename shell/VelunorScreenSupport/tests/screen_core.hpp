#pragma once

// Test cores with screens only, made through the binding with the shell's
// screen ports of the binding's test tree; each core's threads are joined
// at the test's end.

#include <gtest/gtest.h>

#include <memory>

#include "VelunorCore/generated/content_screens_objects.hpp"
#include "VelunorCore/generated/core_config_objects.hpp"
#include "core/core_fixture.hpp"
#include "run_awaitable.hpp"
#include "screen_ports/screen_ports.hpp"

namespace VelunorScreenSupport::Testing {

struct ScreenCore : VelunorCore::testing::CoreFixture {
  // A core without a client, whose screens use these services.
  std::shared_ptr<VelunorCore::Core> clientless(const VelunorCore::ScreenPorts& services) {
    auto made = VelunorCore::Core::withoutClient(VelunorCore::CopyPlatform::macos, VelunorCore::CoreLinks{},
                                                 std::nullopt, services);
    if (!made) {
      ADD_FAILURE() << "the core was refused";
      return nullptr;
    }
    return kept(std::move(*made));
  }
  std::shared_ptr<VelunorCore::Core> clientless() { return clientless(screens.services()); }

  static void shutDown(const std::shared_ptr<VelunorCore::Core>& core) {
    VelunorCore::testing::run(core->shutdownCompleted());
  }

  VelunorCore::testing::ScreenShell screens;
};

}  // namespace VelunorScreenSupport::Testing
