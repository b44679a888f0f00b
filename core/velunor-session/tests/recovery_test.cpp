#include "velunor/session/session/recovery.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "target_test_support.hpp"
#include "velunor/async/test_wall_clock.hpp"
#include "velunor/protocol/json/scanner.hpp"
#include "velunor/protocol/views/application_policy.hpp"

namespace velunor::session {
namespace {

namespace generated = protocol::generated;
using client::policy::ApplicationPolicyAccess;
using recovery::Kept;
using View = protocol::views::ApplicationRestrictionView;

constexpr std::int64_t now_ms = 1'700'000'000'000;

// Denials of the given operations in each macOS application, normalised.
std::vector<generated::ApplicationDenial> denials(const std::vector<std::pair<std::string, std::string>>& rules) {
  std::vector<generated::ApplicationDenial> out;
  for (const auto& [bundle_id, operations] : rules) {
    const auto json = protocol::json::scanner::parse(R"({"application":{"platform":"macos","bundleId":")" + bundle_id +
                                                     R"("},"operations":)" + operations + "}");
    out.push_back(generated::ApplicationDenial::decode(*json, {}, protocol::runtime::Context{}).value());
  }
  return protocol::views::application_policy::normalized(out).value();
}

View open_view(const std::vector<std::pair<std::string, std::string>>& rules) {
  return View::make(std::string(64, 'd'), 0, false, now_ms, denials(rules));
}

const DictationTerminal applied{generated::SessionOutcome::Applied};
const DictationTerminal unverified{generated::SessionOutcome::Unverified};
const DictationTerminal offline{DictationFailure{DictationFailure::Offline{}}};
const DictationTerminal cancelled{DictationCancel::User};
const DictationTerminal refused{DictationRefusal{DictationRefusal::ApplicationOff{}}};

TEST(Recovery, KeptTextsByTerminal) {
  const auto plan = testing::text_action_at(3, 3, "Planned text.");
  const std::optional<std::u16string> final_text = u"planned text";
  const std::optional<std::u16string> partial = u"plan";
  const std::optional<std::u16string> none;
  struct Case {
    const char* name;
    DictationTerminal terminal;
    std::optional<generated::DictationAction> planned;
    std::optional<std::u16string> final_text, partial;
    Kept expected;
  };
  const std::vector<Case> cases = {
      {"applied keeps only the heard text", applied, plan, final_text, partial, {std::nullopt, "planned text"}},
      {"unverified keeps the planned text", unverified, plan, final_text, partial, {"Planned text.", "planned text"}},
      {"failed after the plan keeps the planned text",
       offline,
       plan,
       final_text,
       partial,
       {"Planned text.", "planned text"}},
      {"failed after the final text keeps it twice",
       offline,
       std::nullopt,
       final_text,
       partial,
       {"planned text", "planned text"}},
      {"failed before the final text keeps the partial, as heard too",
       offline,
       std::nullopt,
       none,
       partial,
       {"plan", "plan"}},
      {"a microphone that stopped keeps the partial as heard",
       DictationTerminal{DictationFailure{DictationMicrophoneFailure{DictationMicrophoneFailure::Stalled{}}}},
       std::nullopt,
       none,
       partial,
       {"plan", "plan"}},
      {"a white-space partial is not kept", offline, std::nullopt, none, u" \n\u00A0", {}},
      {"a white-space final is recovered but not heard",
       offline,
       std::nullopt,
       u"  \r\n",
       partial,
       {"  \r\n", std::nullopt}},
      {"cancelled keeps nothing", cancelled, plan, final_text, partial, {}},
      {"refused keeps nothing", refused, std::nullopt, none, none, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(recovery::kept(c.terminal, c.planned, c.final_text, c.partial), c.expected);
  }
}

TEST(Recovery, ScopeFollowsTheRealPolicyAccess) {
  EXPECT_TRUE(recovery::recovery_allowed(std::nullopt, nullptr));
  const target::TargetFacts facts = testing::desktop_target("com.example.notes").facts;
  ASSERT_NE(RecoveryScope::of(facts, nullptr), std::nullopt);

  const auto access = ApplicationPolicyAccess::make(std::make_shared<async::TestWallClock>(now_ms));
  const std::vector<std::pair<std::string, std::string>> editor_only = {
      {"com.example.editor", R"(["clipboardPaste"])"}};
  access->publish(open_view(editor_only), access->epoch());
  const auto scope = RecoveryScope::of(facts, access.get());
  ASSERT_TRUE(scope);
  EXPECT_TRUE(recovery::recovery_allowed(scope, access.get()));
  EXPECT_FALSE(recovery::recovery_allowed(std::nullopt, access.get()));

  // Republished unchanged: the texts stay.
  access->publish(open_view(editor_only), access->epoch());
  EXPECT_TRUE(recovery::recovery_allowed(scope, access.get()));

  // Republished with another denial that still allows this application.
  access->publish(open_view({{"com.example.mail", R"(["clipboardPaste"])"}}), access->epoch());
  EXPECT_FALSE(recovery::recovery_allowed(scope, access.get()));
  EXPECT_TRUE(recovery::recovery_allowed(RecoveryScope::of(facts, access.get()), access.get()));

  // A teardown moves the epoch; the same view again does not bring it back.
  const auto before = RecoveryScope::of(facts, access.get());
  const std::uint64_t epoch = access->invalidate();
  access->publish(open_view({{"com.example.mail", R"(["clipboardPaste"])"}}), epoch);
  EXPECT_FALSE(recovery::recovery_allowed(before, access.get()));

  // Pasting into the application itself denied.
  access->publish(open_view({{"com.example.notes", R"(["clipboardPaste"])"}}), epoch);
  EXPECT_FALSE(recovery::recovery_allowed(RecoveryScope::of(facts, access.get()), access.get()));

  // A policy that restricted nothing has no restriction identity; one that
  // then restricts another application has changed all the same.
  access->publish(open_view({}), epoch);
  const auto unrestricted = RecoveryScope::of(facts, access.get());
  ASSERT_TRUE(unrestricted);
  EXPECT_EQ(unrestricted->restriction, std::nullopt);
  EXPECT_TRUE(recovery::recovery_allowed(unrestricted, access.get()));
  access->publish(open_view({}), epoch);
  EXPECT_TRUE(recovery::recovery_allowed(unrestricted, access.get()));
  access->publish(open_view(editor_only), epoch);
  EXPECT_FALSE(recovery::recovery_allowed(unrestricted, access.get()));
}

}  // namespace
}  // namespace velunor::session
