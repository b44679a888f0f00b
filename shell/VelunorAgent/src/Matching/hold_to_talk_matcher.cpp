#include "VelunorAgent/Matching/hold_to_talk_matcher.hpp"

#include <algorithm>
#include <array>

#include "VelunorAgent/Keys/virtual_key.hpp"

namespace VelunorAgent {

namespace {

using Kind = KeyEventSnapshot::Kind;
using Phase = HoldToTalkMatcher::Phase;
using Transition = HoldToTalkMatcher::Transition;
using Outcome = HoldToTalkMatcher::Outcome;

constexpr Outcome nothing{};

// The left and right keys of a chord's modifier.
std::array<std::uint16_t, 2> physicalKeys(KeyModifiers modifier) noexcept {
  if (modifier == KeyModifiers::option) return {58, 61};
  if (modifier == KeyModifiers::control) return {59, 62};
  return {56, 60};
}

}  // namespace

HoldToTalkMatcher::HoldToTalkMatcher(HoldToTalkKey key, KeyModifiers initialModifiers)
    : key(key), previous(initialModifiers) {}

HoldToTalkMatcher::HoldToTalkMatcher(const ReplaceSelectionShortcut& replacing, KeyModifiers initialModifiers)
    : key(replacing.key),
      intent(HoldIntent::replaceSelection),
      lead(replacing.lead()),
      leadCodes(replacing.leadCodes()),
      previous(initialModifiers) {}

bool HoldToTalkMatcher::isLeadCode(std::uint16_t code) const noexcept {
  return std::find(leadCodes.begin(), leadCodes.end(), code) != leadCodes.end();
}

HoldToTalkMatcher::Outcome HoldToTalkMatcher::handle(const KeyEventSnapshot& event) {
  Outcome outcome;
  if (key.isFunctionKey()) {
    outcome = step(functionKeySignal(event, key.keyCode()), true);
  } else if (const auto chordModifier = key.spaceModifier()) {
    outcome = step(spaceChordSignal(event, *chordModifier), true);
  } else {
    outcome = step(modifierSignal(event, key.keyCode(), key.modifier().value_or(KeyModifiers{})), false);
  }
  if (event.kind == Kind::modifierChanged) previous = event.modifiers;
  return outcome;
}

// The one state machine of a hold, whatever the key. A key whose own
// events are swallowed (the space bar of a chord, a function key) keeps
// them all from the focused application while a gesture owns it; a
// modifier key is never swallowed, so that the system and the focused
// application keep seeing it.
HoldToTalkMatcher::Outcome HoldToTalkMatcher::step(Signal signal, bool swallowsOwn) {
  switch (signal.kind) {
    case Signal::Kind::none:
      return nothing;
    case Signal::Kind::spoiled:
      if (phase != Phase::active) return nothing;
      phase = Phase::held;
      return {Transition::cancelled, false};
    case Signal::Kind::letGo:
      if (phase != Phase::active) return nothing;
      phase = Phase::held;
      return {Transition::released, false};
    case Signal::Kind::ownUp: {
      if (phase == Phase::idle) return nothing;
      const bool live = phase == Phase::active;
      phase = Phase::idle;
      return {live ? std::optional(Transition::released) : std::nullopt, swallowsOwn};
    }
    case Signal::Kind::ownDown:
      break;
  }
  switch (phase) {
    case Phase::idle:
      if (signal.starts) {
        phase = Phase::active;
        return {Transition::pressed, swallowsOwn};
      }
      // A modifier pressed among other keys starts nothing and waits to be
      // let go; the press of a swallowed key reached the application, and
      // so does its release.
      if (!swallowsOwn) phase = Phase::held;
      return nothing;
    case Phase::active:
      return {std::nullopt, swallowsOwn};
    case Phase::held:
      // A modifier's own change while it waits is its release.
      if (!swallowsOwn) phase = Phase::idle;
      return {std::nullopt, swallowsOwn};
  }
  return nothing;
}

// A modifier pressed alone. It starts only from a clean state: nothing but
// the lead held before, nothing but the key and the lead held now.
HoldToTalkMatcher::Signal HoldToTalkMatcher::modifierSignal(const KeyEventSnapshot& event, std::uint16_t code,
                                                            KeyModifiers flag) const {
  const auto mods = event.modifiers;
  if (event.kind == Kind::modifierChanged && event.keyCode == code) {
    bool down = false;
    if (code == VirtualKey::function) {
      down = mods.contains(KeyModifiers::function);
    } else if (event.physicalModifiers) {
      down = event.physicalModifiers->contains(code);
    } else {
      down = mods.contains(flag);
    }
    if (!down) return {Signal::Kind::ownUp};
    return {Signal::Kind::ownDown, previous == lead && mods == (flag | lead)};
  }
  switch (event.kind) {
    case Kind::keyUp:
      return {};
    case Kind::keyDown:
      return {Signal::Kind::spoiled};
    case Kind::modifierChanged:
      if (isLeadCode(event.keyCode) && mods.contains(flag) && mods.isSubset(flag | lead)) return {};
      return {Signal::Kind::spoiled};
  }
  return {};
}

// A modifier held with the space bar.
HoldToTalkMatcher::Signal HoldToTalkMatcher::spaceChordSignal(const KeyEventSnapshot& event,
                                                              KeyModifiers chordModifier) const {
  const auto mods = event.modifiers;
  const bool isSpace = event.keyCode == VirtualKey::space;
  switch (event.kind) {
    case Kind::keyDown:
      if (isSpace) return {Signal::Kind::ownDown, !event.isRepeat && mods == (chordModifier | lead)};
      return {Signal::Kind::spoiled};
    case Kind::keyUp:
      return isSpace ? Signal{Signal::Kind::ownUp} : Signal{};
    case Kind::modifierChanged:
      break;
  }
  const auto code = event.keyCode;
  if (isLeadCode(code) && mods.contains(chordModifier) && mods.isSubset(chordModifier | lead)) return {};
  const auto keys = physicalKeys(chordModifier);
  if (std::find(keys.begin(), keys.end(), code) == keys.end()) return {Signal::Kind::spoiled};
  // The chord's modifier let go before the space bar ends the hold.
  if (!mods.contains(chordModifier)) return {Signal::Kind::letGo};
  // A second key of the same modifier went down (or the keyboard cannot say
  // which one changed).
  if (!event.physicalModifiers || event.physicalModifiers->contains(code)) return {Signal::Kind::spoiled};
  // One of two keys of the modifier went up while the other still holds it.
  const auto other = keys[0] == code ? keys[1] : keys[0];
  if (event.physicalModifiers->contains(other) && mods.isSubset(chordModifier | lead)) return {};
  return {Signal::Kind::spoiled};
}

// A function key. The keyboard reports the fn flag with function keys, so
// the flag takes no part in the comparisons; but a function key pressed
// while fn itself was held (the last modifier change reported it) starts
// nothing.
HoldToTalkMatcher::Signal HoldToTalkMatcher::functionKeySignal(const KeyEventSnapshot& event,
                                                               std::uint16_t code) const {
  const auto mods = event.modifiers;
  const bool own = event.keyCode == code;
  switch (event.kind) {
    case Kind::keyDown:
      if (own)
        return {Signal::Kind::ownDown, !event.isRepeat && mods.subtracting(KeyModifiers::function) == lead &&
                                           previous.subtracting(KeyModifiers::function) == lead &&
                                           !previous.contains(KeyModifiers::function)};
      return {Signal::Kind::spoiled};
    case Kind::keyUp:
      return own ? Signal{Signal::Kind::ownUp} : Signal{};
    case Kind::modifierChanged:
      if (isLeadCode(event.keyCode) && mods.isSubset(lead | KeyModifiers::function)) return {};
      return {Signal::Kind::spoiled};
  }
  return {};
}

}  // namespace VelunorAgent
