#include "VelunorAgent/Matching/hold_matchers.hpp"

#include <utility>

#include "VelunorAgent/Keys/virtual_key.hpp"

namespace VelunorAgent {

namespace {
using Transition = HoldToTalkMatcher::Transition;

bool ends(const std::optional<Transition>& transition) {
  return transition == Transition::released || transition == Transition::cancelled;
}
}  // namespace

HoldMatchers::HoldMatchers(const std::vector<HoldToTalkKey>& keys, KeyModifiers modifiers)
    : keys(keys), primary(keys.front(), modifiers) {
  if (keys.size() >= 2) multiple.emplace(keys, modifiers);
}

HoldMatchers::Outcome HoldMatchers::handle(const KeyEventSnapshot& event) {
  Outcome outcome;
  if (multiple) {
    const auto result = multiple->handle(event);
    if (result.key && result.transition) outcome.steps.push_back({*result.transition, *result.key, result.intent});
    outcome.swallow = result.swallow;
    return outcome;
  }
  const auto dictated = primary.handle(event);
  const auto replacing = replacer ? replacer->handle(event) : HoldToTalkMatcher::Outcome{};
  const auto key = primary.key;
  if (ends(dictated.transition)) outcome.steps.push_back({*dictated.transition, key, HoldIntent::dictate});
  if (ends(replacing.transition)) outcome.steps.push_back({*replacing.transition, key, HoldIntent::replaceSelection});
  if (dictated.transition == Transition::pressed)
    outcome.steps.push_back({Transition::pressed, key, HoldIntent::dictate});
  if (replacing.transition == Transition::pressed)
    outcome.steps.push_back({Transition::pressed, key, HoldIntent::replaceSelection});
  outcome.swallow = dictated.swallow || replacing.swallow;
  return outcome;
}

bool HoldMatchers::isEscapeAlone(const KeyEventSnapshot& event) noexcept {
  return event.kind == KeyEventSnapshot::Kind::keyDown && event.keyCode == VirtualKey::escape && !event.isRepeat &&
         event.modifiers.isEmpty();
}

void HoldMatchers::replace(const ReplaceSelectionShortcut& shortcut, KeyModifiers modifiers) {
  if (replacer && replacer->key == shortcut.key) return;
  replacer.emplace(shortcut, modifiers);
  if (multiple) multiple->replace(*replacer);
}

void HoldMatchers::stopReplacing() {
  if (multiple) multiple->replace(std::nullopt);
  replacer.reset();
}

void HoldMatchers::restart(KeyModifiers modifiers) {
  const auto shortcut = replacer ? std::optional(ReplaceSelectionShortcut{replacer->key}) : std::nullopt;
  *this = HoldMatchers(keys, modifiers);
  if (shortcut) replace(*shortcut, modifiers);
}

}  // namespace VelunorAgent
