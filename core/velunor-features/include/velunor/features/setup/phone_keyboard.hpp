#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "velunor/features/generated/setup_screen.hpp"
#include "velunor/features/setup/effect.hpp"

namespace velunor::features::setup::phone_keyboard {

enum class Verdict : std::uint8_t { none, passed, voice };

// The phone's page that sends the user to Settings to switch the keyboard
// and its Full Access on, and checks on return whether the keyboard is in
// the list. The trip to Settings is also stored, so a check is due even
// when the application was ended meanwhile.
class KeyboardStep {
 public:
  explicit KeyboardStep(bool privacy_link) : privacy_link_(privacy_link) {}

  std::optional<generated::KeyboardPage> page() const;
  std::vector<generated::SetupScreenControl> controls() const;
  std::optional<generated::SetupScreenControl> notice_action() const;

  // Whether the step is shown; `passed` tells whether a check on entry
  // passed it just now.
  bool enter(bool stored_passed, bool stored_trip, bool& passed, effect::SetupEffects& out);
  Verdict perform(generated::SetupKeyboardIntent intent, effect::SetupEffects& out);
  void settings_opened(std::uint64_t generation, bool opened, effect::SetupEffects& out);
  // Whether the presence was taken (the step waits for it).
  bool presence(generated::KeyboardPresence presence);
  void resign_active();
  bool recheck(effect::SetupEffects& out);
  void leave(effect::SetupEffects& out);

  bool shown() const noexcept { return shown_; }
  std::uint64_t generation() const noexcept { return generation_; }

 private:
  enum class Notice : std::uint8_t { none, notAdded, cannotTell };

  std::optional<generated::SetupScreenControl> voice() const;
  void end_trip(effect::SetupEffects& out);
  void pass(effect::SetupEffects& out);

  bool privacy_link_;
  std::uint64_t generation_ = 0;
  std::optional<generated::KeyboardPresence> presence_;
  Notice notice_ = Notice::none;
  bool shown_ = false;
  bool open_failed_ = false;
  bool settings_requested_ = false;
  bool settings_opened_ = false;
  bool recheck_pending_ = false;
  bool trip_ = false;
};

}  // namespace velunor::features::setup::phone_keyboard
