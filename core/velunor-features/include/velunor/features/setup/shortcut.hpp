#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "velunor/features/context/hold_key.hpp"
#include "velunor/features/generated/settings_ports.hpp"
#include "velunor/features/generated/setup_screen.hpp"
#include "velunor/features/setup/effect.hpp"

namespace velunor::features::setup::shortcut {

// The keys the system already uses, with what it uses them for.
using KeyConflicts = std::vector<std::pair<context::HoldKey, generated::KeyConflict>>;

// The page where the user picks the hold-to-talk key: three presets, the
// selected key when it is another, and a recorded key of one's own. A key
// the system uses is refused and never stored.
class ShortcutStep {
 public:
  std::optional<generated::ShortcutPage> page() const;
  std::vector<generated::SetupScreenControl> key_controls() const;
  std::optional<generated::SetupScreenControl> open_control() const;
  std::optional<generated::SetupScreenControl> next_control() const;

  // The chosen key on Continue.
  std::optional<context::HoldKey> perform(const generated::SetupShortcutIntent& intent, effect::SetupEffects& out);
  // Lists the keys again, starting from `key` when it is free.
  void show(std::optional<context::HoldKey> key, KeyConflicts conflicts, effect::SetupEffects& out);
  // The answer of a key check with fresh conflicts.
  void select_read(std::uint64_t generation, context::HoldKey key, KeyConflicts conflicts, effect::SetupEffects& out);
  // The first preset the system does not use; none when it uses all three.
  static std::optional<context::HoldKey> free_preset(const KeyConflicts& conflicts);

  // Whether the step is shown.
  bool enter(std::optional<context::HoldKey> stored, KeyConflicts conflicts, effect::SetupEffects& out);
  void recheck(KeyConflicts conflicts);
  void leave(effect::SetupEffects& out);

  void key_held(std::uint64_t generation, bool held);
  void settings_opened(std::uint64_t generation, bool opened);
  // A key check to ask for, when the sheet gave a key back.
  std::optional<context::HoldKey> recording_finished(std::uint64_t recording, std::optional<context::HoldKey> key);

  bool showing() const noexcept { return showing_; }
  std::uint64_t generation() const noexcept { return generation_; }

 private:
  std::optional<generated::KeyConflict> conflict_of(context::HoldKey key) const;
  void stop(effect::SetupEffects& out);

  std::uint64_t generation_ = 0;
  KeyConflicts conflicts_;
  context::HoldKey selected_ = context::HoldKey::fn;
  bool showing_ = false;
  bool listening_ = false;
  bool held_ = false;
  bool open_failed_ = false;
  // "Set your own" was answered with why no key is recorded here, until
  // another key is chosen or the keys are listed anew.
  bool own_refused_ = false;
  std::uint64_t recording_count_ = 0;
  std::optional<std::uint64_t> recording_;
};

}  // namespace velunor::features::setup::shortcut
