#include <algorithm>
#include <iterator>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "VelunorAgent/Matching/multiple_hold_matcher.hpp"
#include "key_streams.hpp"

namespace VelunorAgent::testing {
namespace {

using K = HoldToTalkKey;
using M = KeyModifiers;
using Transition = HoldToTalkMatcher::Transition;
using Result = MultipleHoldMatcher::Result;

const Result quiet{};
const Result swallowedOnly{std::nullopt, std::nullopt, HoldIntent::dictate, true};

Result dictate(Transition transition, K key, bool swallow = false) {
  return {transition, key, HoldIntent::dictate, swallow};
}
Result replacing(Transition transition, K key, bool swallow = false) {
  return {transition, key, HoldIntent::replaceSelection, swallow};
}

struct Turn {
  KeyEventSnapshot event;
  Result result;
};

void playTurns(MultipleHoldMatcher& matcher, const std::string& name, const std::vector<Turn>& steps) {
  SCOPED_TRACE(name);
  for (std::size_t index = 0; index < steps.size(); ++index) {
    SCOPED_TRACE("step " + std::to_string(index));
    const auto result = matcher.handle(steps[index].event);
    EXPECT_EQ(result.transition, steps[index].result.transition);
    EXPECT_EQ(result.key, steps[index].result.key);
    EXPECT_EQ(result.intent, steps[index].result.intent);
    EXPECT_EQ(result.swallow, steps[index].result.swallow);
  }
}

TEST(MultipleHoldMatcher, AnotherConfiguredKeyNeitherStealsNorCancelsTheHold) {
  MultipleHoldMatcher matcher({K::fn, K::f5, K::fn}, M{});
  EXPECT_EQ(matcher.keys, (std::vector<K>{K::fn, K::f5}));
  ASSERT_EQ(matcher.matchers.size(), 2u);
  playTurns(matcher, "F5 while fn holds",
            {{changed(63, fnHeld), dictate(Transition::pressed, K::fn)},
             {functionDown(f5Key), swallowedOnly},
             {repeat(f5Key, fnHeld), swallowedOnly},
             {functionUp(f5Key), swallowedOnly},
             {changed(63, 0), dictate(Transition::released, K::fn)}});
  EXPECT_TRUE(matcher.claimed.empty());
  EXPECT_FALSE(matcher.active.has_value());
  playTurns(matcher, "F5 alone, then a letter while fn holds",
            {{functionDown(f5Key), dictate(Transition::pressed, K::f5, true)},
             {functionUp(f5Key), dictate(Transition::released, K::f5, true)},
             {changed(63, fnHeld), dictate(Transition::pressed, K::fn)},
             {down(letterA, fnHeld), dictate(Transition::cancelled, K::fn)},
             {up(letterA, fnHeld), quiet},
             {changed(63, 0), quiet}});
}

TEST(MultipleHoldMatcher, TwoChordsShareTheOptionKey) {
  MultipleHoldMatcher matcher({K::optionSpace}, M{});
  matcher.replace(HoldToTalkMatcher(ReplaceSelectionShortcut{K::shiftSpace}, M{}));
  ASSERT_EQ(matcher.matchers.size(), 2u);
  playTurns(matcher, "shift pressed and let go while option and space hold",
            {{changed(58, leftOptionHeld), quiet},
             {down(49, leftOptionHeld), dictate(Transition::pressed, K::optionSpace, true)},
             {changed(56, leftOptionHeld | leftShiftHeld), quiet},
             {repeat(49, leftOptionHeld | leftShiftHeld), swallowedOnly},
             {changed(56, leftOptionHeld), quiet},
             {up(49, leftOptionHeld), dictate(Transition::released, K::optionSpace, true)},
             {changed(58, 0), quiet}});
  playTurns(matcher, "option let go while option, shift and space replace the selection",
            {{changed(58, leftOptionHeld), quiet},
             {changed(56, leftOptionHeld | leftShiftHeld), quiet},
             {down(49, leftOptionHeld | leftShiftHeld), replacing(Transition::pressed, K::shiftSpace, true)},
             {changed(58, leftShiftHeld), quiet},
             {repeat(49, leftShiftHeld), swallowedOnly},
             {up(49, leftShiftHeld), replacing(Transition::released, K::shiftSpace, true)},
             {changed(56, 0), quiet}});
}

TEST(MultipleHoldMatcher, TheChordEndsWhenTheKeysItWasPressedWithGoUp) {
  MultipleHoldMatcher matcher({K::optionSpace, K::rightOption}, M{});
  playTurns(matcher, "left option let go while the configured right option still holds option",
            {{changed(58, leftOptionHeld), quiet},
             {down(49, leftOptionHeld), dictate(Transition::pressed, K::optionSpace, true)},
             {changed(61, bothOptionsHeld), quiet},
             {changed(58, rightOptionHeld), dictate(Transition::released, K::optionSpace)},
             {up(49, rightOptionHeld), swallowedOnly},
             {changed(61, 0), quiet}});
  playTurns(matcher, "pressed with both option keys: the first release keeps the hold",
            {{changed(58, leftOptionHeld), quiet},
             {changed(61, bothOptionsHeld), quiet},
             {down(49, bothOptionsHeld), dictate(Transition::pressed, K::optionSpace, true)},
             {changed(61, leftOptionHeld), quiet},
             {changed(58, 0), dictate(Transition::released, K::optionSpace)},
             {up(49), swallowedOnly}});
  playTurns(matcher, "right option alone still holds by itself",
            {{changed(61, rightOptionHeld), dictate(Transition::pressed, K::rightOption)},
             {changed(61, 0), dictate(Transition::released, K::rightOption)}});
}

TEST(MultipleHoldMatcher, TheReplaceSelectionMatcherIsSwappedWhileItOwnsTheHold) {
  MultipleHoldMatcher matcher({K::fn}, M{});
  matcher.replace(HoldToTalkMatcher(ReplaceSelectionShortcut{K::fn}, M{}));
  playTurns(matcher, "option, then fn",
            {{changed(58, leftOptionHeld), quiet},
             {changed(63, leftOptionHeld | fnHeld), replacing(Transition::pressed, K::fn)}});
  // The same key again changes nothing: the hold goes on.
  matcher.replace(HoldToTalkMatcher(ReplaceSelectionShortcut{K::fn}, M{}));
  EXPECT_EQ(matcher.active, 1u);
  EXPECT_TRUE(matcher.matchers.back().isHeld());
  matcher.replace(HoldToTalkMatcher(ReplaceSelectionShortcut{K::rightCommand}, M{}));
  EXPECT_FALSE(matcher.active.has_value());
  ASSERT_EQ(matcher.matchers.size(), 2u);
  EXPECT_EQ(matcher.matchers.back().key, K::rightCommand);
  playTurns(matcher, "the keys of the dropped hold come up, then fn alone",
            {{changed(63, leftOptionHeld), quiet},
             {changed(58, 0), quiet},
             {changed(63, fnHeld), dictate(Transition::pressed, K::fn)},
             {changed(63, 0), dictate(Transition::released, K::fn)},
             {changed(58, leftOptionHeld), quiet},
             {changed(54, leftOptionHeld | rightCommandHeld), replacing(Transition::pressed, K::rightCommand)},
             {changed(54, leftOptionHeld), replacing(Transition::released, K::rightCommand)}});
  matcher.replace(std::nullopt);
  EXPECT_EQ(matcher.matchers.size(), 1u);
  matcher.replace(std::nullopt);
  EXPECT_EQ(matcher.matchers.size(), 1u);
}

// A keyboard played at random: modifiers go up and down with the flags and
// device bits they produce, other keys are pressed, repeated and let go.
class RandomKeyboard {
 public:
  explicit RandomKeyboard(unsigned seed) : random_(seed) {}

  KeyEventSnapshot next() {
    struct Modifier {
      std::uint16_t code;
      ModifierFlags flag;
      ModifierFlags device;
    };
    static const std::vector<Modifier> modifiers{{63, Flag::function, 0},
                                                 {54, Flag::command, Flag::rightCommand},
                                                 {55, Flag::command, Flag::leftCommand},
                                                 {58, Flag::option, Flag::leftOption},
                                                 {61, Flag::option, Flag::rightOption},
                                                 {59, Flag::control, Flag::leftControl},
                                                 {62, Flag::control, Flag::rightControl},
                                                 {56, Flag::shift, Flag::leftShift},
                                                 {60, Flag::shift, Flag::rightShift}};
    static const std::vector<std::uint16_t> others{49, 49, letterA, f5Key, 111, 53};
    const auto pick = std::uniform_int_distribution<int>(0, 9)(random_);
    if (pick < 5) {
      if (std::uniform_int_distribution<int>(0, 19)(random_) == 0) {
        capsLock_ = !capsLock_;
        return changed(capsLockKey, flags());
      }
      // Mostly a held modifier is let go, so that the keyboard often comes
      // back to a clean state.
      auto modifier = modifiers[std::uniform_int_distribution<std::size_t>(0, modifiers.size() - 1)(random_)];
      if (!heldModifiers_.empty() && std::uniform_int_distribution<int>(0, 2)(random_) > 0) {
        auto held = heldModifiers_.begin();
        std::advance(held, std::uniform_int_distribution<std::size_t>(0, heldModifiers_.size() - 1)(random_));
        modifier = *std::find_if(modifiers.begin(), modifiers.end(), [&](const auto& m) { return m.code == *held; });
      }
      if (!heldModifiers_.erase(modifier.code)) heldModifiers_.insert(modifier.code);
      flags_ = 0;
      for (const auto& held : modifiers) {
        if (heldModifiers_.contains(held.code)) flags_ |= held.flag | held.device;
      }
      return changed(modifier.code, flags());
    }
    const auto code = others[std::uniform_int_distribution<std::size_t>(0, others.size() - 1)(random_)];
    const ModifierFlags extra = code == f5Key || code == 111 ? Flag::function : 0;
    if (!heldKeys_.contains(code)) {
      heldKeys_.insert(code);
      return down(code, flags() | extra);
    }
    if (pick < 8) return repeat(code, flags() | extra);
    heldKeys_.erase(code);
    return up(code, flags() | extra);
  }

 private:
  ModifierFlags flags() const { return flags_ | (capsLock_ ? Flag::capsLock : 0); }

  std::mt19937 random_;
  std::set<std::uint16_t> heldModifiers_;
  std::set<std::uint16_t> heldKeys_;
  ModifierFlags flags_ = 0;
  bool capsLock_ = false;
};

TEST(MultipleHoldMatcher, RandomStreamsKeepTheInvariants) {
  struct Setup {
    std::vector<K> keys;
    std::optional<K> replaceSelection;
  };
  const std::vector<Setup> setups{
      {{K::fn, K::f5}, std::nullopt},
      {{K::optionSpace, K::rightOption, K::leftCommand}, K::fn},
      {{K::shiftSpace, K::controlSpace, K::f12, K::rightShift}, K::optionSpace},
      {{K::rightCommand, K::leftOption, K::rightControl, K::fn}, K::f5},
  };
  int swallowedUps = 0;
  for (unsigned seed = 1; seed <= 12; ++seed) {
    const auto& setup = setups[seed % setups.size()];
    SCOPED_TRACE("seed " + std::to_string(seed));
    MultipleHoldMatcher matcher(setup.keys, M{});
    if (setup.replaceSelection) {
      matcher.replace(HoldToTalkMatcher(ReplaceSelectionShortcut{*setup.replaceSelection}, M{}));
    }
    RandomKeyboard keyboard(seed);
    std::optional<std::pair<K, HoldIntent>> live;
    std::set<std::uint16_t> swallowedDowns;
    std::map<Transition, int> seen;
    for (int step = 0; step < 3000; ++step) {
      const auto event = keyboard.next();
      const auto result = matcher.handle(event);
      SCOPED_TRACE("step " + std::to_string(step));
      if (event.kind == KeyEventSnapshot::Kind::modifierChanged) {
        EXPECT_FALSE(result.swallow);
      }
      if (result.transition) {
        ++seen[*result.transition];
        ASSERT_TRUE(result.key.has_value());
        if (*result.transition == Transition::pressed) {
          ASSERT_FALSE(live.has_value()) << "a second owner";
          live.emplace(*result.key, result.intent);
        } else {
          ASSERT_TRUE(live.has_value()) << "released or cancelled without a press";
          EXPECT_EQ(live->first, *result.key);
          EXPECT_EQ(live->second, result.intent);
          live.reset();
        }
      }
      ASSERT_EQ(matcher.active.has_value(), live.has_value());
      if (event.kind == KeyEventSnapshot::Kind::keyDown && result.swallow) swallowedDowns.insert(event.keyCode);
      if (event.kind == KeyEventSnapshot::Kind::keyUp && swallowedDowns.erase(event.keyCode)) {
        EXPECT_TRUE(result.swallow) << "the key-up of a swallowed key-down reached the application";
        ++swallowedUps;
      }
    }
    // The streams are long enough to hold, end and spoil gestures.
    EXPECT_GT(seen[Transition::pressed], 0);
    EXPECT_GT(seen[Transition::released] + seen[Transition::cancelled], 0);
  }
  EXPECT_GT(swallowedUps, 100);
}

}  // namespace
}  // namespace VelunorAgent::testing
