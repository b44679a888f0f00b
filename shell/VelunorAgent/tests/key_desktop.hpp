#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <string_view>
#include <vector>

#include "VelunorAgent/Shortcuts/system_shortcuts.hpp"

#include "VelunorPlatform/Simulated/world.hpp"

namespace VelunorAgent::testing {

// The symbolic hot key table as the system stores it: one dictionary per
// hot key.
inline VelunorPlatform::PreferenceValue hotKeyTable(const std::vector<SymbolicHotKey>& hotKeys) {
  using VelunorPlatform::PreferenceValue;
  VelunorPlatform::PreferenceList entries;
  for (const auto& hotKey : hotKeys) {
    entries.push_back(PreferenceValue::dictionary({
        {"kHISymbolicHotKeyCode", PreferenceValue::integer(hotKey.keyCode)},
        {"kHISymbolicHotKeyModifiers", PreferenceValue::integer(hotKey.carbonModifiers)},
        {"kHISymbolicHotKeyEnabled", PreferenceValue::boolean(hotKey.enabled)},
    }));
  }
  return PreferenceValue::array(std::move(entries));
}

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
  std::size_t tapsCreated() const { return logged("tap created"); }
  std::size_t swallowed() const { return logged("key swallowed by a tap"); }

  VelunorPlatform::MainQueue queue_;
  VelunorPlatform::Simulated::World world_{queue_};
  VelunorPlatform::Simulated::Application& editor_;
  VelunorPlatform::Simulated::Element& field_;
};

}  // namespace VelunorAgent::testing
