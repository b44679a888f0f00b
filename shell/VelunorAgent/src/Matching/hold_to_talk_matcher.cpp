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
constexpr Outcome swallowed{std::nullopt, true};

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
    outcome = functionKeyRule(event, key.keyCode());
  } else if (const auto chordModifier = key.spaceModifier()) {
    outcome = spaceChordRule(event, *chordModifier);
  } else {
    outcome = modifierRule(event, key.keyCode(), key.modifier().value_or(KeyModifiers{}));
  }
  if (event.kind == Kind::modifierChanged) previous = event.modifiers;
  return outcome;
}

// A modifier pressed alone. Modifier keys are never swallowed: the system
// and the focused application keep seeing them.
HoldToTalkMatcher::Outcome HoldToTalkMatcher::modifierRule(const KeyEventSnapshot& event, std::uint16_t code,
                                                           KeyModifiers flag) {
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
    switch (phase) {
      case Phase::idle:
        // Started only from a clean state: nothing but the lead held before,
        // nothing but the key and the lead held now.
        phase = down && previous == lead && mods == (flag | lead) ? Phase::active : down ? Phase::held : Phase::idle;
        return phase == Phase::active ? Outcome{Transition::pressed, false} : nothing;
      case Phase::active:
        if (down) return nothing;
        phase = Phase::idle;
        return {Transition::released, false};
      case Phase::held:
        phase = Phase::idle;
        return nothing;
    }
  }
  if (phase != Phase::active) return nothing;
  switch (event.kind) {
    case Kind::keyUp:
      return nothing;
    case Kind::keyDown:
      phase = Phase::held;
      return {Transition::cancelled, false};
    case Kind::modifierChanged:
      if (isLeadCode(event.keyCode) && mods.contains(flag) && mods.isSubset(flag | lead)) return nothing;
      phase = Phase::held;
      return {Transition::cancelled, false};
  }
  return nothing;
}

// A modifier held with the space bar. The space bar's events of a gesture
// are swallowed so that no space is typed.
HoldToTalkMatcher::Outcome HoldToTalkMatcher::spaceChordRule(const KeyEventSnapshot& event,
                                                             KeyModifiers chordModifier) {
  const auto mods = event.modifiers;
  const bool isSpace = event.keyCode == VirtualKey::space;
  switch (event.kind) {
    case Kind::keyDown:
      if (isSpace) {
        if (phase != Phase::idle) return swallowed;
        if (event.isRepeat) return nothing;
        if (mods == (chordModifier | lead)) {
          phase = Phase::active;
          return {Transition::pressed, true};
        }
        return nothing;
      }
      if (phase == Phase::active) {
        phase = Phase::held;
        return {Transition::cancelled, false};
      }
      return nothing;
    case Kind::keyUp:
      if (!isSpace || phase == Phase::idle) return nothing;
      if (phase == Phase::active) {
        phase = Phase::idle;
        return {Transition::released, true};
      }
      phase = Phase::idle;
      return swallowed;
    case Kind::modifierChanged:
      break;
  }
  if (phase != Phase::active) return nothing;
  const auto code = event.keyCode;
  if (isLeadCode(code) && mods.contains(chordModifier) && mods.isSubset(chordModifier | lead)) return nothing;
  const auto keys = physicalKeys(chordModifier);
  if (std::find(keys.begin(), keys.end(), code) == keys.end()) {
    phase = Phase::held;
    return {Transition::cancelled, false};
  }
  // The chord's modifier let go before the space bar ends the hold.
  if (!mods.contains(chordModifier)) {
    phase = Phase::held;
    return {Transition::released, false};
  }
  // A second key of the same modifier went down (or the keyboard cannot say
  // which one changed).
  if (!event.physicalModifiers || event.physicalModifiers->contains(code)) {
    phase = Phase::held;
    return {Transition::cancelled, false};
  }
  // One of two keys of the modifier went up while the other still holds it.
  const auto other = keys[0] == code ? keys[1] : keys[0];
  if (event.physicalModifiers->contains(other) && mods.isSubset(chordModifier | lead)) return nothing;
  phase = Phase::held;
  return {Transition::cancelled, false};
}

// A function key. The keyboard reports the fn flag with function keys, so
// the flag takes no part in the comparisons; but a function key pressed
// while fn itself was held (the last modifier change reported it) starts
// nothing.
HoldToTalkMatcher::Outcome HoldToTalkMatcher::functionKeyRule(const KeyEventSnapshot& event, std::uint16_t code) {
  const auto mods = event.modifiers;
  const bool own = event.keyCode == code;
  switch (event.kind) {
    case Kind::keyDown:
      if (own) {
        if (phase != Phase::idle) return swallowed;
        if (!event.isRepeat && mods.subtracting(KeyModifiers::function) == lead &&
            previous.subtracting(KeyModifiers::function) == lead && !previous.contains(KeyModifiers::function)) {
          phase = Phase::active;
          return {Transition::pressed, true};
        }
        return nothing;
      }
      if (phase == Phase::active) {
        phase = Phase::held;
        return {Transition::cancelled, false};
      }
      return nothing;
    case Kind::keyUp:
      if (!own || phase == Phase::idle) return nothing;
      if (phase == Phase::active) {
        phase = Phase::idle;
        return {Transition::released, true};
      }
      phase = Phase::idle;
      return swallowed;
    case Kind::modifierChanged:
      if (phase != Phase::active) return nothing;
      if (isLeadCode(event.keyCode) && mods.isSubset(lead | KeyModifiers::function)) return nothing;
      phase = Phase::held;
      return {Transition::cancelled, false};
  }
  return nothing;
}

}  // namespace VelunorAgent
