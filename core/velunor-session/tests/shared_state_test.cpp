#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

#include "target_test_support.hpp"
#include "velunor/async/test_clock.hpp"
#include "velunor/async/test_wall_clock.hpp"
#include "velunor/session/ports/observer.hpp"
#include "velunor/session/ports/platform.hpp"
#include "velunor/session/session/shared.hpp"

namespace velunor::session {
namespace {

using client::policy::ApplicationPolicyAccess;

std::shared_ptr<SessionShared> shared(std::shared_ptr<ApplicationPolicyAccess> access = nullptr) {
  return std::make_shared<SessionShared>(std::make_shared<async::TestClock>(), std::move(access));
}

void keep(SessionShared& state, std::string text, std::optional<RecoveryScope> scope = std::nullopt) {
  state.published([&](Published& p) {
    p.recovery = KeptRecovery{std::move(text), std::move(scope)};
    ++p.recovery_generation;
  });
}

TEST(SessionShared, AFreshSessionIsIdleUnarmedAndHoldsNothing) {
  const auto state = shared();
  EXPECT_EQ(state->phase(), DictationPhase{DictationPhase::Idle{false}});
  EXPECT_EQ(state->census(), SessionCensus{});
  EXPECT_FALSE(state->is_busy());
  EXPECT_FALSE(state->claims_escape());
  EXPECT_EQ(state->last_heard(), std::nullopt);
  EXPECT_FALSE(state->can_copy_recovery());
}

TEST(SessionShared, HeldTextIsCountedInUtf8Bytes) {
  const std::u16string astral = u"😀";
  const std::u16string lone{char16_t{0xDC00}};
  EXPECT_EQ(held_text_bytes({astral}), 4u);
  EXPECT_EQ(held_text_bytes({lone, std::nullopt, std::u16string_view(u"ab")}), 5u);
  EXPECT_EQ(held_text_bytes({}), 0u);
}

TEST(SessionShared, CopyingRecovery) {
  const auto state = shared();
  int calls = 0;
  EXPECT_FALSE(state->copy_recovery([&](const std::string&) { return ++calls, true; }));
  EXPECT_EQ(calls, 0);

  // A failing copy keeps the text.
  keep(*state, "kept words");
  EXPECT_FALSE(state->copy_recovery([](const std::string&) { return false; }));
  EXPECT_TRUE(state->can_copy_recovery());

  // Nothing is offered while a write runs.
  state->published([](Published& p) {
    p.executing = true;
    p.last_heard = LastHeard{"heard", std::nullopt, std::nullopt, std::nullopt, 1};
  });
  EXPECT_FALSE(state->can_copy_recovery());
  EXPECT_EQ(state->last_heard(), std::nullopt);
  EXPECT_FALSE(state->copy_recovery([&](const std::string&) { return ++calls, true; }));
  EXPECT_EQ(calls, 0);
  state->published([](Published& p) { p.executing = false; });
  EXPECT_EQ(state->last_heard(), "heard");

  // A newer text set while copying stays.
  std::string copied;
  EXPECT_TRUE(state->copy_recovery([&](const std::string& text) {
    copied = text;
    keep(*state, "newer words");
    return true;
  }));
  EXPECT_EQ(copied, "kept words");
  EXPECT_TRUE(state->can_copy_recovery());

  // A plain copy drops the text and moves the generation.
  const auto before = state->published([](const Published& p) { return p.recovery_generation; });
  EXPECT_TRUE(state->copy_recovery([&](const std::string& text) { return copied = text, true; }));
  EXPECT_EQ(copied, "newer words");
  EXPECT_FALSE(state->can_copy_recovery());
  EXPECT_EQ(state->published([](const Published& p) { return p.recovery_generation; }), before + 1);
}

TEST(SessionShared, KeptTextsFollowTheirScope) {
  const auto access = ApplicationPolicyAccess::make(std::make_shared<async::TestWallClock>(1'700'000'000'000));
  const auto state = shared(access);
  // Fails closed before any policy is published.
  const auto scope = RecoveryScope::of(testing::desktop_target().facts, access.get());
  keep(*state, "words", scope);
  EXPECT_FALSE(state->can_copy_recovery());
  keep(*state, "words", std::nullopt);
  EXPECT_FALSE(state->can_copy_recovery());
}

TEST(SessionPorts, DefaultsAndEventsPrintNoText) {
  EXPECT_EQ(ports::DefaultPrefs{}.debug(), "DefaultPrefs");
  ports::DefaultPrefs prefs;
  EXPECT_EQ(prefs.microphone_input(), std::nullopt);
  EXPECT_TRUE(prefs.microphone_fallback());
  EXPECT_FALSE(prefs.clipboard_fallback_consent());
  EXPECT_EQ(ports::NoDisruptions{}.debug(), "NoDisruptions");
  EXPECT_EQ(ports::NoopObserver{}.debug(), "NoopObserver");
  std::ostringstream out;
  out << ports::SessionEvent{ports::SessionEvent::Phase{
             DictationPhase{DictationPhase::Listening{DictationAttemptId{1}, u"secret"}}}}
      << " " << ports::SessionEvent{ports::SessionEvent::Busy{true}};
  EXPECT_EQ(out.str(), "Phase(Listening { attempt: DictationAttemptId { value: 1 }, partial: <6 units> }) Busy");
}

}  // namespace
}  // namespace velunor::session
