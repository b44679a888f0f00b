#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <string_view>
#include <vector>

#include "VelunorPlatform/Simulated/world.hpp"

namespace VelunorAgent::testing {

// A text editor in front with its one field focused, the keyboard of the
// simulated desktop under the user's hands. The test's own thread is the
// main thread.
class KeyDesktop : public ::testing::Test {
 protected:
  KeyDesktop()
      : editor_(world_.addApplication({"com.example.editor", "Editor", 501, {}})),
        field_(editor_.window("Document").addTextField("body")) {
    queue_.poll();
    world_.user().click(field_);
    queue_.poll();
  }

  // How often the desktop logged this line, after its time stamp.
  std::size_t logged(std::string_view line) const {
    return static_cast<std::size_t>(std::ranges::count_if(world_.log(), [line](std::string_view logged) {
      const auto stamp = logged.find("ms ");
      return stamp != std::string_view::npos && logged.substr(stamp + 3) == line;
    }));
  }
  std::size_t tapsCreated() const { return logged("key listening started"); }
  std::size_t swallowed() const { return logged("key kept from the application by a listener"); }

  VelunorPlatform::MainQueue queue_;
  VelunorPlatform::Simulated::World world_{queue_};
  VelunorPlatform::Simulated::Application& editor_;
  VelunorPlatform::Simulated::Element& field_;
};

}  // namespace VelunorAgent::testing
