#include "VelunorAgent/Keys/hold_to_talk_key.hpp"

#include <algorithm>

namespace VelunorAgent {

namespace {

struct KeyFacts {
  std::string_view raw;
  std::uint16_t keyCode;
  std::optional<KeyModifiers> modifier;
  std::optional<KeyModifiers> spaceModifier;
};

using M = KeyModifiers;
constexpr auto none = std::nullopt;

// In case order.
constexpr std::array<KeyFacts, HoldToTalkKey::caseCount> facts{{
    {"fn", 63, M::function, none},
    {"rightCommand", 54, M::command, none},
    {"optionSpace", 49, none, M::option},
    {"rightOption", 61, M::option, none},
    {"rightControl", 62, M::control, none},
    {"controlSpace", 49, none, M::control},
    {"shiftSpace", 49, none, M::shift},
    {"leftCommand", 55, M::command, none},
    {"leftOption", 58, M::option, none},
    {"leftControl", 59, M::control, none},
    {"leftShift", 56, M::shift, none},
    {"rightShift", 60, M::shift, none},
    {"f1", 122, none, none},
    {"f2", 120, none, none},
    {"f3", 99, none, none},
    {"f4", 118, none, none},
    {"f5", 96, none, none},
    {"f6", 97, none, none},
    {"f7", 98, none, none},
    {"f8", 100, none, none},
    {"f9", 101, none, none},
    {"f10", 109, none, none},
    {"f11", 103, none, none},
    {"f12", 111, none, none},
    {"f13", 105, none, none},
    {"f14", 107, none, none},
    {"f15", 113, none, none},
    {"f16", 106, none, none},
    {"f17", 64, none, none},
    {"f18", 79, none, none},
    {"f19", 80, none, none},
    {"f20", 90, none, none},
}};

const KeyFacts& factsOf(HoldToTalkKey key) noexcept { return facts[key.value()]; }

}  // namespace

std::optional<HoldToTalkKey> HoldToTalkKey::fromRawValue(std::string_view raw) noexcept {
  for (std::size_t index = 0; index < caseCount; ++index) {
    if (facts[index].raw == raw) return HoldToTalkKey(static_cast<Case>(index));
  }
  return std::nullopt;
}

const std::array<HoldToTalkKey, HoldToTalkKey::caseCount>& HoldToTalkKey::allCases() noexcept {
  static const std::array<HoldToTalkKey, caseCount> cases{
      fn,         rightCommand, optionSpace, rightOption, rightControl, controlSpace, shiftSpace, leftCommand,
      leftOption, leftControl,  leftShift,   rightShift,  f1,           f2,           f3,         f4,
      f5,         f6,           f7,          f8,          f9,           f10,          f11,        f12,
      f13,        f14,          f15,         f16,         f17,          f18,          f19,        f20};
  return cases;
}

const std::array<HoldToTalkKey, 3>& HoldToTalkKey::presets() noexcept {
  static const std::array<HoldToTalkKey, 3> keys{fn, rightCommand, optionSpace};
  return keys;
}

std::string_view HoldToTalkKey::rawValue() const noexcept { return factsOf(*this).raw; }

std::uint16_t HoldToTalkKey::keyCode() const noexcept { return factsOf(*this).keyCode; }

std::optional<KeyModifiers> HoldToTalkKey::modifier() const noexcept { return factsOf(*this).modifier; }

std::optional<KeyModifiers> HoldToTalkKey::spaceModifier() const noexcept { return factsOf(*this).spaceModifier; }

int HoldToTalkKey::keyPresses() const noexcept { return modifier() ? 0 : 1; }

std::optional<std::string> HoldToTalkKey::functionKeyName() const {
  if (!isFunctionKey()) return std::nullopt;
  // The names are "f1" to "f20": only the letter changes.
  std::string name(rawValue());
  name.front() = 'F';
  return name;
}

bool HoldToTalkKey::canBeRemoved(std::span<const HoldToTalkKey> configured) const noexcept {
  return configured.size() > 1 && std::find(configured.begin(), configured.end(), *this) != configured.end();
}

}  // namespace VelunorAgent
