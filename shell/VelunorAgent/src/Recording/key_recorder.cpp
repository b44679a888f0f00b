#include "VelunorAgent/Recording/key_recorder.hpp"

#include "VelunorAgent/Keys/virtual_key.hpp"

namespace VelunorAgent {

namespace {
using Kind = KeyEventSnapshot::Kind;
using Transition = HoldToTalkMatcher::Transition;
}  // namespace

KeyRecorder::KeyRecorder(KeyModifiers initialModifiers) {
  matchers.reserve(HoldToTalkKey::caseCount);
  for (const auto key : HoldToTalkKey::allCases()) matchers.emplace_back(key, initialModifiers);
}

std::optional<KeyRecorder::Outcome> KeyRecorder::handle(const KeyEventSnapshot& event) {
  std::optional<HoldToTalkKey> pressedKey;
  std::optional<Transition> currentEnd;
  for (auto& matcher : matchers) {
    const auto outcome = matcher.handle(event);
    if (outcome.transition == Transition::pressed) pressedKey = matcher.key;
    if (current && matcher.key == *current &&
        (outcome.transition == Transition::released || outcome.transition == Transition::cancelled)) {
      currentEnd = outcome.transition;
    }
  }

  // A new press replaces the key before it at once: the earlier key's end
  // is not reported on its own.
  if (pressedKey) {
    current = pressedKey;
    pressedSince = true;
    return Outcome{Outcome::pressed{*pressedKey}};
  }

  // The end of the current key's gesture, as the screen is told of it.
  const auto ending = [&]() -> std::optional<Outcome> {
    if (!current || !currentEnd) return std::nullopt;
    const auto key = *current;
    current.reset();
    if (currentEnd == Transition::released) return Outcome{Outcome::released{key}};
    return Outcome{Outcome::unsupported{KeyChord{event.modifiers, std::nullopt}}};
  };

  switch (event.kind) {
    case Kind::keyDown:
      if (event.isRepeat) return std::nullopt;
      pressedSince = true;
      current.reset();
      if (event.modifiers.isEmpty() && event.keyCode == VirtualKey::escape) return Outcome{Outcome::escape{}};
      if (event.modifiers.isEmpty() && event.keyCode == VirtualKey::returnKey) return Outcome{Outcome::confirm{}};
      return Outcome{Outcome::unsupported{KeyChord{event.modifiers, event.keyCode}}};
    case Kind::keyUp:
      return ending();
    case Kind::modifierChanged:
      break;
  }
  const auto pending = ending();
  if (!event.modifiers.isEmpty()) {
    lone |= event.modifiers;
    return pending;
  }
  // Every modifier is up: a combination of modifiers alone that started no
  // press is shown as what it was.
  std::optional<Outcome> answer = pending;
  if (!pending && !lone.isEmpty() && !pressedSince)
    answer = Outcome{Outcome::unsupported{KeyChord{lone, std::nullopt}}};
  lone = KeyModifiers{};
  pressedSince = false;
  return answer;
}

}  // namespace VelunorAgent
