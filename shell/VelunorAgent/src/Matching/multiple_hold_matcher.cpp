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

void MultipleHoldMatcher::trackModifiers(const KeyEventSnapshot& event) {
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
}

MultipleHoldMatcher::OwnerRole MultipleHoldMatcher::ownerRole(const KeyEventSnapshot& event, std::size_t owner) {
  const auto code = event.keyCode;
  OwnerRole role;
  role.baseReleased = ownerBase.contains(code) && event.kind == Kind::modifierChanged && !modifiersDown.contains(code);
  if (role.baseReleased) return role;
  role.secondary = isSecondary(event, owner);
  if (role.secondary && event.kind == Kind::modifierChanged) {
    if (modifiersDown.contains(code)) {
      ignoredModifiers.insert(code);
    } else {
      ignoredModifiers.erase(code);
    }
  }
  return role;
}

MultipleHoldMatcher::Fed MultipleHoldMatcher::feed(const KeyEventSnapshot& event, std::optional<std::size_t> owner,
                                                   OwnerRole role, Result& result) {
  const bool someBaseStillDown =
      std::any_of(ownerBase.begin(), ownerBase.end(), [&](std::uint16_t base) { return modifiersDown.contains(base); });
  Fed fed;
  for (std::size_t index = 0; index < matchers.size(); ++index) {
    auto& matcher = matchers[index];
    HoldToTalkMatcher::Outcome outcome;
    if (owner == index) {
      if (role.secondary || (role.baseReleased && someBaseStillDown)) {
        if (event.kind == Kind::modifierChanged) matcher.previous = event.modifiers;
        continue;
      }
      outcome = matcher.handle(ownerView(event, index, role.baseReleased));
      fed.ownerTransition = outcome.transition;
    } else {
      outcome = matcher.handle(event);
      if (outcome.transition == Transition::pressed && !fed.firstPressed) fed.firstPressed = index;
    }
    result.swallow = result.swallow || outcome.swallow;
  }
  return fed;
}

void MultipleHoldMatcher::endHold(std::size_t owner, Transition transition, Result& result) {
  result.transition = transition;
  result.key = matchers[owner].key;
  result.intent = matchers[owner].intent;
  active.reset();
  ignoredModifiers.clear();
  ownerBase.clear();
}

void MultipleHoldMatcher::beginHold(std::size_t pressed, const KeyEventSnapshot& event, Result& result) {
  const auto& matcher = matchers[pressed];
  active = pressed;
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

MultipleHoldMatcher::Result MultipleHoldMatcher::handle(const KeyEventSnapshot& event) {
  const auto code = event.keyCode;
  trackModifiers(event);
  const auto owner = active;
  const OwnerRole role = owner ? ownerRole(event, *owner) : OwnerRole{};

  // A claimed key stays swallowed; another key's press during a hold is
  // claimed.
  Result result;
  result.swallow = claimed.contains(code) && event.kind != Kind::modifierChanged;
  if (owner && role.secondary && event.kind == Kind::keyDown && !event.isRepeat) {
    claimed.insert(code);
    result.swallow = true;
  }

  const Fed fed = feed(event, owner, role, result);
  if (owner) {
    if (fed.ownerTransition == Transition::released || fed.ownerTransition == Transition::cancelled) {
      endHold(*owner, *fed.ownerTransition, result);
    }
  } else if (fed.firstPressed) {
    beginHold(*fed.firstPressed, event, result);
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
