#include "VelunorAgent/Matching/multiple_hold_matcher.hpp"

#include <algorithm>
#include <array>

namespace VelunorAgent {

namespace {

using Kind = KeyEventSnapshot::Kind;
using Transition = HoldToTalkMatcher::Transition;

// The keys that are a modifier by themselves, in case order.
const std::array<HoldToTalkKey, 9>& modifierKeys() noexcept {
  static const std::array<HoldToTalkKey, 9> keys{
      HoldToTalkKey::fn,           HoldToTalkKey::rightCommand, HoldToTalkKey::rightOption,
      HoldToTalkKey::rightControl, HoldToTalkKey::leftCommand,  HoldToTalkKey::leftOption,
      HoldToTalkKey::leftControl,  HoldToTalkKey::leftShift,    HoldToTalkKey::rightShift};
  return keys;
}

// Whether the key code is one of the physical keys of the chord's modifier.
bool isChordModifierKey(HoldToTalkKey chord, std::uint16_t code) noexcept {
  const auto modifier = chord.spaceModifier();
  if (!modifier) return false;
  return std::any_of(modifierKeys().begin(), modifierKeys().end(),
                     [&](HoldToTalkKey key) { return key.keyCode() == code && key.modifier() == modifier; });
}

}  // namespace

MultipleHoldMatcher::MultipleHoldMatcher(const std::vector<HoldToTalkKey>& configured, KeyModifiers currentModifiers) {
  for (const auto key : configured) {
    if (std::find(keys.begin(), keys.end(), key) != keys.end()) continue;
    keys.push_back(key);
    matchers.emplace_back(key, currentModifiers);
  }
}

bool MultipleHoldMatcher::isSecondary(const KeyEventSnapshot& event, std::size_t owner) const {
  const auto ownerKey = matchers[owner].key;
  const auto code = event.keyCode;
  if (code == ownerKey.keyCode()) return false;
  const auto ownerChord = ownerKey.spaceModifier();
  if (ownerChord && event.kind == Kind::modifierChanged && !event.modifiers.contains(*ownerChord)) return false;
  for (std::size_t index = 0; index < matchers.size(); ++index) {
    if (index == owner) continue;
    const auto other = matchers[index].key;
    const auto otherChord = other.spaceModifier();
    if (code == other.keyCode()) {
      if (!otherChord || event.modifiers.contains(*otherChord) || claimed.contains(code)) return true;
    } else if (event.kind == Kind::modifierChanged && isChordModifierKey(other, code)) {
      return true;
    }
  }
  return false;
}

KeyEventSnapshot MultipleHoldMatcher::ownerView(const KeyEventSnapshot& event, std::size_t owner,
                                                bool baseReleased) const {
  auto view = event;
  for (const auto key : modifierKeys()) {
    if (!ignoredModifiers.contains(key.keyCode())) continue;
    const auto flag = key.modifier().value_or(KeyModifiers{});
    if (!ownerModifiers.contains(flag)) view.modifiers.remove(flag);
  }
  // Every key of the chord's modifier that it was pressed with is up: the
  // chord sees its modifier let go, even when another configured key still
  // holds that modifier.
  if (baseReleased) {
    if (const auto chord = matchers[owner].key.spaceModifier()) view.modifiers.remove(*chord);
  }
  return view;
}

MultipleHoldMatcher::Result MultipleHoldMatcher::handle(const KeyEventSnapshot& event) {
  const auto code = event.keyCode;
  for (const auto key : modifierKeys()) {
    const auto keyCode = key.keyCode();
    bool down = false;
    if (event.physicalModifiers && key != HoldToTalkKey::fn) {
      down = event.physicalModifiers->contains(keyCode);
    } else if (event.kind == Kind::modifierChanged && code == keyCode) {
      down = event.modifiers.contains(key.modifier().value_or(KeyModifiers{}));
    } else {
      continue;
    }
    if (down) {
      modifiersDown.insert(keyCode);
    } else {
      modifiersDown.erase(keyCode);
    }
  }

  const auto owner = active;
  bool baseReleased = false;
  bool secondary = false;
  if (owner) {
    baseReleased = ownerBase.contains(code) && event.kind == Kind::modifierChanged && !modifiersDown.contains(code);
    if (!baseReleased) {
      secondary = isSecondary(event, *owner);
      if (secondary && event.kind == Kind::modifierChanged) {
        if (modifiersDown.contains(code)) {
          ignoredModifiers.insert(code);
        } else {
          ignoredModifiers.erase(code);
        }
      }
    }
  }

  Result result;
  result.swallow = claimed.contains(code) && event.kind != Kind::modifierChanged;
  if (owner && secondary && event.kind == Kind::keyDown && !event.isRepeat) {
    claimed.insert(code);
    result.swallow = true;
  }

  const bool someBaseStillDown =
      std::any_of(ownerBase.begin(), ownerBase.end(), [&](std::uint16_t base) { return modifiersDown.contains(base); });
  std::optional<Transition> ownerTransition;
  std::optional<std::size_t> firstPressed;
  for (std::size_t index = 0; index < matchers.size(); ++index) {
    auto& matcher = matchers[index];
    HoldToTalkMatcher::Outcome outcome;
    if (owner == index) {
      if (secondary || (baseReleased && someBaseStillDown)) {
        if (event.kind == Kind::modifierChanged) matcher.previous = event.modifiers;
        continue;
      }
      outcome = matcher.handle(ownerView(event, index, baseReleased));
      ownerTransition = outcome.transition;
    } else {
      outcome = matcher.handle(event);
      if (outcome.transition == Transition::pressed && !firstPressed) firstPressed = index;
    }
    result.swallow = result.swallow || outcome.swallow;
  }

  if (owner) {
    if (ownerTransition == Transition::released || ownerTransition == Transition::cancelled) {
      result.transition = ownerTransition;
      result.key = matchers[*owner].key;
      result.intent = matchers[*owner].intent;
      active.reset();
      ignoredModifiers.clear();
      ownerBase.clear();
    }
  } else if (firstPressed) {
    const auto& matcher = matchers[*firstPressed];
    active = firstPressed;
    ownerModifiers = event.modifiers;
    ignoredModifiers.clear();
    ownerBase.clear();
    if (const auto chord = matcher.key.spaceModifier()) {
      for (const auto key : modifierKeys()) {
        if (key.modifier() == chord && modifiersDown.contains(key.keyCode())) ownerBase.insert(key.keyCode());
      }
    }
    result.transition = Transition::pressed;
    result.key = matcher.key;
    result.intent = matcher.intent;
  }

  if (result.swallow && event.kind == Kind::keyDown) claimed.insert(code);
  if (event.kind == Kind::keyUp) claimed.erase(code);
  return result;
}

void MultipleHoldMatcher::replace(std::optional<HoldToTalkMatcher> replacement) {
  if (matchers.size() > keys.size()) {
    if (replacement && replacement->key == matchers.back().key) return;
    if (active == matchers.size() - 1) active.reset();
    matchers.pop_back();
  }
  if (replacement) matchers.push_back(std::move(*replacement));
}

}  // namespace VelunorAgent
