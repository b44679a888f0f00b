#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "VelunorAgent/Keys/hold_intent.hpp"
#include "VelunorAgent/Keys/hold_to_talk_key.hpp"
#include "VelunorAgent/Keys/key_event_snapshot.hpp"
#include "VelunorAgent/Keys/key_modifiers.hpp"
#include "VelunorAgent/Keys/replace_selection_shortcut.hpp"

namespace VelunorAgent {

// The state machine of one push-to-talk gesture: it turns key events into
// pressed, released and cancelled and says which events must not reach the
// focused application. A plain value, owned and mutated on the main thread;
// time plays no part.
struct HoldToTalkMatcher {
  enum class Phase {
    idle,
    // The hold is live: pressed was reported.
    active,
    // The key is still down but the gesture was spoiled or ended; waiting
    // for the key to come up.
    held,
  };
  enum class Transition { pressed, released, cancelled };
  struct Outcome {
    std::optional<Transition> transition;
    bool swallow = false;
    friend bool operator==(const Outcome&, const Outcome&) = default;
  };

  // A dictate matcher of the key.
  HoldToTalkMatcher(HoldToTalkKey key, KeyModifiers initialModifiers);
  // The matcher of the replace-selection shortcut: its lead held first.
  HoldToTalkMatcher(const ReplaceSelectionShortcut& replacing, KeyModifiers initialModifiers);

  Outcome handle(const KeyEventSnapshot& event);
  bool isHeld() const noexcept { return phase == Phase::active; }

  HoldToTalkKey key;
  HoldIntent intent = HoldIntent::dictate;
  // Modifiers that must already be held when the gesture starts.
  KeyModifiers lead;
  // The physical keys of the lead: their changes do not cancel a hold.
  std::vector<std::uint16_t> leadCodes;
  Phase phase = Phase::idle;
  // The modifiers after the last modifier change seen.
  KeyModifiers previous;

 private:
  // What one event means to the hold, as the key's kind reads it: the
  // key's own press (and whether it may start a gesture) or release, an
  // event that spoils a live hold, or the chord's modifier let go first.
  struct Signal {
    enum class Kind { none, ownDown, ownUp, spoiled, letGo };
    Kind kind = Kind::none;
    bool starts = false;
  };

  Outcome step(Signal signal, bool swallowsOwn);
  Signal modifierSignal(const KeyEventSnapshot& event, std::uint16_t code, KeyModifiers flag) const;
  Signal spaceChordSignal(const KeyEventSnapshot& event, KeyModifiers chordModifier) const;
  Signal functionKeySignal(const KeyEventSnapshot& event, std::uint16_t code) const;
  bool isLeadCode(std::uint16_t code) const noexcept;
};

}  // namespace VelunorAgent
