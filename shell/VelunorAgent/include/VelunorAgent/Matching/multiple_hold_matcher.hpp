#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <vector>

#include "VelunorAgent/Keys/hold_intent.hpp"
#include "VelunorAgent/Keys/hold_to_talk_key.hpp"
#include "VelunorAgent/Keys/key_event_snapshot.hpp"
#include "VelunorAgent/Keys/key_modifiers.hpp"
#include "VelunorAgent/Matching/hold_to_talk_matcher.hpp"

namespace VelunorAgent {

// Several configured keys at once, and the replace-selection shortcut: while
// one key holds (the owner), the others neither steal nor cancel its hold,
// and the keys they would type are kept from the focused application. A
// plain value, owned and mutated on the main thread.
struct MultipleHoldMatcher {
  struct Result {
    std::optional<HoldToTalkMatcher::Transition> transition;
    std::optional<HoldToTalkKey> key;
    HoldIntent intent = HoldIntent::dictate;
    bool swallow = false;
    friend bool operator==(const Result&, const Result&) = default;
  };

  // One fresh dictate matcher per key, in preference order; a key listed
  // twice counts once.
  MultipleHoldMatcher(const std::vector<HoldToTalkKey>& keys, KeyModifiers currentModifiers);

  Result handle(const KeyEventSnapshot& event);
  // Installs, swaps or removes the replace-selection matcher. Removing the
  // owner ends its hold without a transition: the caller reports it.
  void replace(std::optional<HoldToTalkMatcher> replacement);

  std::vector<HoldToTalkKey> keys;
  // The dictate matchers of the keys, in the same order, then at most one
  // replace-selection matcher.
  std::vector<HoldToTalkMatcher> matchers;
  std::optional<std::size_t> active;
  // Non-modifier keys whose key-down was swallowed: their repeats and
  // key-up are swallowed too.
  std::set<std::uint16_t> claimed;
  std::set<std::uint16_t> modifiersDown;
  // Modifier keys of other configured keys pressed during the owner's hold.
  std::set<std::uint16_t> ignoredModifiers;
  KeyModifiers ownerModifiers;
  // For a chord owner: the keys of its modifier that were down when it was
  // pressed.
  std::set<std::uint16_t> ownerBase;

 private:
  // What the event is to the holding key: the last of its chord's base let
  // go, or another configured key's (secondary).
  struct OwnerRole {
    bool baseReleased = false;
    bool secondary = false;
  };
  // What the matchers made of the event: the owner's transition, and the
  // first other key pressed.
  struct Fed {
    std::optional<HoldToTalkMatcher::Transition> ownerTransition;
    std::optional<std::size_t> firstPressed;
  };

  // The modifier keys down after the event.
  void trackModifiers(const KeyEventSnapshot& event);
  // The event's role for the owner; a secondary modifier is kept from the
  // owner's view while it is down.
  OwnerRole ownerRole(const KeyEventSnapshot& event, std::size_t owner);
  // Each matcher fed the event, the owner its own view of it unless the
  // event is not its; what they swallow is swallowed.
  Fed feed(const KeyEventSnapshot& event, std::optional<std::size_t> owner, OwnerRole role, Result& result);
  // The owner's hold ended with its release or cancel.
  void endHold(std::size_t owner, HoldToTalkMatcher::Transition transition, Result& result);
  // The pressed key becomes the owner, with the keys of its chord's
  // modifier that are down as its base.
  void beginHold(std::size_t pressed, const KeyEventSnapshot& event, Result& result);
  bool isSecondary(const KeyEventSnapshot& event, std::size_t owner) const;
  KeyEventSnapshot ownerView(const KeyEventSnapshot& event, std::size_t owner, bool baseReleased) const;
};

}  // namespace VelunorAgent
