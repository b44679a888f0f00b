#include <string>
#include <vector>

#include "VelunorAgent/Matching/hold_to_talk_matcher.hpp"
#include "key_streams.hpp"

namespace VelunorAgent::testing {
namespace {

using K = HoldToTalkKey;
using M = KeyModifiers;
using Phase = HoldToTalkMatcher::Phase;
using Transition = HoldToTalkMatcher::Transition;
using Outcome = HoldToTalkMatcher::Outcome;

const Outcome none{};
const Outcome swallowed{std::nullopt, true};
const Outcome pressed{Transition::pressed, false};
const Outcome pressedSwallowed{Transition::pressed, true};
const Outcome released{Transition::released, false};
const Outcome releasedSwallowed{Transition::released, true};
const Outcome cancelled{Transition::cancelled, false};

struct Step {
  KeyEventSnapshot event;
  Outcome outcome;
  Phase phase;
};

struct Stream {
  std::string name;
  HoldToTalkMatcher matcher;
  std::vector<Step> steps;
};

void play(Stream stream) {
  SCOPED_TRACE(stream.name);
  for (std::size_t index = 0; index < stream.steps.size(); ++index) {
    SCOPED_TRACE("step " + std::to_string(index));
    const auto& step = stream.steps[index];
    const auto outcome = stream.matcher.handle(step.event);
    EXPECT_EQ(outcome.transition, step.outcome.transition);
    EXPECT_EQ(outcome.swallow, step.outcome.swallow);
    EXPECT_EQ(stream.matcher.phase, step.phase);
    EXPECT_EQ(stream.matcher.isHeld(), step.phase == Phase::active);
  }
}

TEST(HoldToTalkMatcher, ModifierKeysAlone) {
  const std::vector<Stream> streams{
      {"fn alone",
       HoldToTalkMatcher(K::fn, M{}),
       {{changed(63, fnHeld), pressed, Phase::active}, {changed(63, 0), released, Phase::idle}}},
      {"right command while left shift is held",
       HoldToTalkMatcher(K::rightCommand, M{}),
       {{changed(56, leftShiftHeld), none, Phase::idle},
        {changed(54, leftShiftHeld | rightCommandHeld), none, Phase::held},
        {changed(54, leftShiftHeld), none, Phase::idle},
        {changed(56, 0), none, Phase::idle}}},
      {"right option, then a letter",
       HoldToTalkMatcher(K::rightOption, M{}),
       {{changed(61, rightOptionHeld), pressed, Phase::active},
        {down(letterA, rightOptionHeld), cancelled, Phase::held},
        {up(letterA, rightOptionHeld), none, Phase::held},
        {changed(61, 0), none, Phase::idle}}},
      {"right option, the left option key changes nothing of its own",
       HoldToTalkMatcher(K::rightOption, M{}),
       {{changed(58, leftOptionHeld), none, Phase::idle},
        {changed(61, bothOptionsHeld), none, Phase::held},
        {changed(58, rightOptionHeld), none, Phase::held},
        {changed(61, 0), none, Phase::idle},
        {changed(61, rightOptionHeld), pressed, Phase::active},
        {up(letterA, rightOptionHeld), none, Phase::active},
        {changed(56, rightOptionHeld | leftShiftHeld), cancelled, Phase::held},
        {changed(56, rightOptionHeld), none, Phase::held},
        {changed(61, 0), none, Phase::idle}}},
      {"caps lock during a hold spoils it",
       HoldToTalkMatcher(K::leftCommand, M{}),
       {{changed(55, leftCommandHeld), pressed, Phase::active},
        {changed(capsLockKey, leftCommandHeld | Flag::capsLock), cancelled, Phase::held},
        {changed(55, Flag::capsLock), none, Phase::idle}}},
      {"a matcher made while a modifier was held waits for a clean start",
       HoldToTalkMatcher(K::fn, M::shift),
       {{changed(63, fnHeld), none, Phase::held},
        {changed(63, 0), none, Phase::idle},
        {changed(63, fnHeld), pressed, Phase::active},
        {changed(63, 0), released, Phase::idle}}},
  };
  for (const auto& stream : streams) play(stream);
}

TEST(HoldToTalkMatcher, KeyboardsWithoutDeviceBitsAreReadFromTheModifiers) {
  // Some keyboards report no left and right bits: the generic flag decides.
  const auto bare = [](std::uint16_t code, ModifierFlags flags) {
    auto event = changed(code, flags);
    event.physicalModifiers.reset();
    return event;
  };
  play({"right control without device bits",
        HoldToTalkMatcher(K::rightControl, M{}),
        {{bare(62, Flag::control), pressed, Phase::active},
         {bare(62, Flag::control), none, Phase::active},
         {bare(62, 0), released, Phase::idle}}});
}

TEST(HoldToTalkMatcher, SpaceChords) {
  const std::vector<Stream> streams{
      {"option and space",
       HoldToTalkMatcher(K::optionSpace, M{}),
       {{changed(58, leftOptionHeld), none, Phase::idle},
        {down(49, leftOptionHeld), pressedSwallowed, Phase::active},
        {repeat(49, leftOptionHeld), swallowed, Phase::active},
        {repeat(49, leftOptionHeld), swallowed, Phase::active},
        {up(49, leftOptionHeld), releasedSwallowed, Phase::idle},
        {changed(58, 0), none, Phase::idle}}},
      {"option let go before the space bar",
       HoldToTalkMatcher(K::optionSpace, M{}),
       {{changed(61, rightOptionHeld), none, Phase::idle},
        {down(49, rightOptionHeld), pressedSwallowed, Phase::active},
        {changed(61, 0), released, Phase::held},
        {repeat(49), swallowed, Phase::held},
        {up(49), swallowed, Phase::idle}}},
      {"both option keys down, released one after the other",
       HoldToTalkMatcher(K::optionSpace, M{}),
       {{changed(58, leftOptionHeld), none, Phase::idle},
        {changed(61, bothOptionsHeld), none, Phase::idle},
        {down(49, bothOptionsHeld), pressedSwallowed, Phase::active},
        {changed(61, leftOptionHeld), none, Phase::active},
        {changed(58, 0), released, Phase::held},
        {up(49), swallowed, Phase::idle}}},
      {"a second option key pressed during the hold",
       HoldToTalkMatcher(K::optionSpace, M{}),
       {{changed(58, leftOptionHeld), none, Phase::idle},
        {down(49, leftOptionHeld), pressedSwallowed, Phase::active},
        {changed(61, bothOptionsHeld), cancelled, Phase::held},
        {up(49, bothOptionsHeld), swallowed, Phase::idle}}},
      {"space with command and option passes through",
       HoldToTalkMatcher(K::optionSpace, M{}),
       {{changed(55, leftCommandHeld), none, Phase::idle},
        {changed(58, leftCommandHeld | leftOptionHeld), none, Phase::idle},
        {down(49, leftCommandHeld | leftOptionHeld), none, Phase::idle},
        {up(49, leftCommandHeld | leftOptionHeld), none, Phase::idle}}},
      {"a repeat that arrives first starts nothing",
       HoldToTalkMatcher(K::controlSpace, M{}),
       {{repeat(49, leftControlHeld), none, Phase::idle},
        {down(49, leftControlHeld), pressedSwallowed, Phase::active},
        {down(letterA, leftControlHeld), cancelled, Phase::held},
        {up(letterA, leftControlHeld), none, Phase::held},
        {up(49, leftControlHeld), swallowed, Phase::idle}}},
      {"another modifier during the hold",
       HoldToTalkMatcher(K::shiftSpace, M{}),
       {{changed(60, rightShiftHeld), none, Phase::idle},
        {down(49, rightShiftHeld), pressedSwallowed, Phase::active},
        {changed(55, rightShiftHeld | leftCommandHeld), cancelled, Phase::held},
        {changed(55, rightShiftHeld), none, Phase::held},
        {up(49, rightShiftHeld), swallowed, Phase::idle}}},
  };
  for (const auto& stream : streams) play(stream);
}

TEST(HoldToTalkMatcher, FunctionKeys) {
  const std::vector<Stream> streams{
      {"F5 alone",
       HoldToTalkMatcher(K::f5, M{}),
       {{functionDown(f5Key), pressedSwallowed, Phase::active},
        {functionDown(f5Key), swallowed, Phase::active},
        {up(letterA), none, Phase::active},
        {functionUp(f5Key), releasedSwallowed, Phase::idle}}},
      {"F5 right after fn",
       HoldToTalkMatcher(K::f5, M{}),
       {{changed(63, fnHeld), none, Phase::idle},
        {functionDown(f5Key), none, Phase::idle},
        {functionUp(f5Key), none, Phase::idle},
        {changed(63, 0), none, Phase::idle},
        {functionDown(f5Key), pressedSwallowed, Phase::active},
        {functionUp(f5Key), releasedSwallowed, Phase::idle}}},
      {"F5 with shift, then a letter and a modifier during holds",
       HoldToTalkMatcher(K::f5, M{}),
       {{functionDown(f5Key, leftShiftHeld), none, Phase::idle},
        {functionUp(f5Key, leftShiftHeld), none, Phase::idle},
        {changed(56, 0), none, Phase::idle},
        {functionDown(f5Key), pressedSwallowed, Phase::active},
        {down(letterA), cancelled, Phase::held},
        {functionUp(f5Key), swallowed, Phase::idle},
        {functionDown(f5Key), pressedSwallowed, Phase::active},
        {changed(55, leftCommandHeld), cancelled, Phase::held},
        {functionDown(f5Key, leftCommandHeld), swallowed, Phase::held},
        {functionUp(f5Key, leftCommandHeld), swallowed, Phase::idle}}},
  };
  for (const auto& stream : streams) play(stream);
}

TEST(HoldToTalkMatcher, ReplaceSelectionShortcuts) {
  const HoldToTalkMatcher replaceFn(ReplaceSelectionShortcut{K::fn}, M{});
  EXPECT_EQ(replaceFn.intent, HoldIntent::replaceSelection);
  EXPECT_EQ(replaceFn.lead, M::option);
  EXPECT_EQ(replaceFn.leadCodes, (std::vector<std::uint16_t>{58, 61}));
  const HoldToTalkMatcher dictateFn(K::fn, M{});
  EXPECT_EQ(dictateFn.intent, HoldIntent::dictate);
  EXPECT_TRUE(dictateFn.lead.isEmpty());
  EXPECT_TRUE(dictateFn.leadCodes.empty());

  const std::vector<KeyEventSnapshot> optionThenFn{changed(58, leftOptionHeld), changed(63, leftOptionHeld | fnHeld),
                                                   changed(58, fnHeld), changed(63, 0)};
  play({"the shortcut of fn: option, then fn; option let go during the hold",
        replaceFn,
        {{optionThenFn[0], none, Phase::idle},
         {optionThenFn[1], pressed, Phase::active},
         {optionThenFn[2], none, Phase::active},
         {optionThenFn[3], released, Phase::idle}}});
  play({"the dictate matcher of fn stays silent",
        dictateFn,
        {{optionThenFn[0], none, Phase::idle},
         {optionThenFn[1], none, Phase::held},
         {optionThenFn[2], none, Phase::held},
         {optionThenFn[3], none, Phase::idle}}});
  play({"the shortcut of option and space leads with shift",
        HoldToTalkMatcher(ReplaceSelectionShortcut{K::optionSpace}, M{}),
        {{changed(56, leftShiftHeld), none, Phase::idle},
         {changed(58, leftShiftHeld | leftOptionHeld), none, Phase::idle},
         {down(49, leftShiftHeld | leftOptionHeld), pressedSwallowed, Phase::active},
         {changed(56, leftOptionHeld), none, Phase::active},
         {up(49, leftOptionHeld), releasedSwallowed, Phase::idle}}});
  play({"the shortcut of F5 leads with option",
        HoldToTalkMatcher(ReplaceSelectionShortcut{K::f5}, M{}),
        {{functionDown(f5Key), none, Phase::idle},
         {functionUp(f5Key), none, Phase::idle},
         {changed(61, rightOptionHeld), none, Phase::idle},
         {functionDown(f5Key, rightOptionHeld), pressedSwallowed, Phase::active},
         {changed(61, 0), none, Phase::active},
         {functionUp(f5Key), releasedSwallowed, Phase::idle}}});
}

}  // namespace
}  // namespace VelunorAgent::testing
