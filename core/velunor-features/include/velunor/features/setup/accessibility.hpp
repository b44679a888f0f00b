#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "velunor/features/generated/setup_screen.hpp"
#include "velunor/features/ports/permission_status.hpp"
#include "velunor/features/setup/effect.hpp"

namespace velunor::features::setup::accessibility {

// The page that asks the user to let the application type into others. It
// never waits for trust to arrive: the system prompt, the user's "later" or
// trust itself each end it.
class AccessibilityStep {
 public:
  enum class Screen : std::uint8_t { explain, waiting, done };

  std::optional<generated::AccessibilityPage> page() const;
  std::vector<generated::SetupScreenControl> controls() const;

  // Whether the flow walks on.
  bool perform(generated::SetupAccessibilityIntent intent, effect::SetupEffects& out);
  bool enter(ports::AccessibilityTrust trust, effect::SetupEffects& out);
  // The system prompt was shown: the step ends.
  bool trust_requested(std::uint64_t generation, effect::SetupEffects& out);
  void settings_opened(std::uint64_t generation, bool opened);
  // Whether trust arrived and the step ended.
  bool recheck(ports::AccessibilityTrust trust, effect::SetupEffects& out);
  void leave(effect::SetupEffects& out);

  Screen screen() const noexcept { return screen_; }
  std::uint64_t generation() const noexcept { return generation_; }

 private:
  void finish(effect::SetupEffects& out);

  std::uint64_t generation_ = 0;
  Screen screen_ = Screen::done;
  bool open_failed_ = false;
  bool asked_ = false;
  bool observing_ = false;
};

}  // namespace velunor::features::setup::accessibility
