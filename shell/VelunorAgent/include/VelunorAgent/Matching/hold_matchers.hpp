#pragma once

#include <optional>
#include <vector>

#include "VelunorAgent/Keys/hold_intent.hpp"
#include "VelunorAgent/Keys/hold_to_talk_key.hpp"
#include "VelunorAgent/Keys/key_event_snapshot.hpp"
#include "VelunorAgent/Keys/key_modifiers.hpp"
#include "VelunorAgent/Keys/replace_selection_shortcut.hpp"
#include "VelunorAgent/Matching/hold_to_talk_matcher.hpp"
#include "VelunorAgent/Matching/multiple_hold_matcher.hpp"

namespace VelunorAgent {

// The matchers of the installed hold keys, which every reader of the
// session's raw keys feeds: the primary key's matcher, or, with two or
// more keys, the matcher that arbitrates between them; beside either, the
// replace-selection shortcut's while it is offered. A plain value, owned
// and mutated on the main thread.
struct HoldMatchers {
  struct Step {
    HoldToTalkMatcher::Transition transition;
    HoldToTalkKey key;
    HoldIntent intent = HoldIntent::dictate;
    friend bool operator==(const Step&, const Step&) = default;
  };
  struct Outcome {
    // What the event did, in the order to tell it: a hold's end before
    // another's beginning. Empty when it did nothing to a hold.
    std::vector<Step> steps;
    bool swallow = false;
  };

  // Fresh matchers of the keys (in preference order, the first the
  // primary) with the modifiers held now.
  HoldMatchers(const std::vector<HoldToTalkKey>& keys, KeyModifiers modifiers);

  Outcome handle(const KeyEventSnapshot& event);
  // An Escape pressed with no modifier, not a repeat: one a listener may
  // take for itself when it does nothing to a hold.
  static bool isEscapeAlone(const KeyEventSnapshot& event) noexcept;
  // Installs or swaps the replace-selection shortcut's matcher, fresh with
  // the modifiers held now; the same shortcut again changes nothing.
  void replace(const ReplaceSelectionShortcut& shortcut, KeyModifiers modifiers);
  // Removes it. A hold it had ends without a step: the owner tells it.
  void stopReplacing();
  // Every matcher fresh with the modifiers held now, the shortcut kept.
  void restart(KeyModifiers modifiers);

  std::vector<HoldToTalkKey> keys;
  HoldToTalkMatcher primary;
  // Present when two or more keys are installed.
  std::optional<MultipleHoldMatcher> multiple;
  std::optional<HoldToTalkMatcher> replacer;
};

}  // namespace VelunorAgent
