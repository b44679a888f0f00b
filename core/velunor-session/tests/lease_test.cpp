#include "velunor/session/execution/lease.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "target_test_support.hpp"
#include "velunor/protocol/runtime/schema.hpp"

namespace velunor::session::testing {
namespace {

namespace generated = protocol::generated;
using execution::ActionLease;
using execution::Aim;
using execution::LeaseState;
using generated::FieldState;
using protocol::runtime::NativeText;

generated::ActionId action(char digit) {
  return generated::ActionId::make(NativeText::from_text(std::string(8, digit) + "-2222-4222-8222-222222222222"))
      .value();
}

ActionLease live_lease(std::shared_ptr<std::atomic<bool>> live = std::make_shared<std::atomic<bool>>(true)) {
  return ActionLease::make(false, nullptr, 1, [live] { return live->load(); });
}

TEST(ActionLease, ClaimAndReleaseSequence) {
  ActionLease lease = live_lease();
  EXPECT_TRUE(lease.is_live());
  EXPECT_TRUE(lease.claim(action('1')));
  EXPECT_FALSE(lease.claim(action('1'))) << "second claim while claimed";
  EXPECT_FALSE(lease.is_live());
  EXPECT_FALSE(lease.release(action('2'))) << "another id releases nothing";
  EXPECT_TRUE(lease.release(action('1')));
  EXPECT_FALSE(lease.claim(action('2'))) << "another id never claims a released lease";
  EXPECT_TRUE(lease.claim(action('1'))) << "the same id claims once more";
  EXPECT_TRUE(lease.release(action('1')));
  EXPECT_FALSE(lease.is_live());
  EXPECT_FALSE(lease.claim(action('1'))) << "a third claim after a second release";
  EXPECT_EQ(lease.state(), LeaseState{LeaseState::Released{action('1')}});
}

TEST(ActionLease, AClaimAfterTheLiveSessionEndedEndsTheLease) {
  auto live = std::make_shared<std::atomic<bool>>(true);
  ActionLease lease = live_lease(live);
  live->store(false);
  EXPECT_FALSE(lease.claim(action('1')));
  EXPECT_EQ(lease.state(), LeaseState{LeaseState::Ended{std::nullopt}});
  EXPECT_FALSE(lease.claimed());
  live->store(true);
  EXPECT_FALSE(lease.is_live()) << "the live check is dropped";
  EXPECT_FALSE(lease.claim(action('1')));

  ActionLease no_check = ActionLease::make(false, nullptr, 0, nullptr);
  EXPECT_FALSE(no_check.is_live());
  EXPECT_FALSE(no_check.claim(action('1')));
}

TEST(ActionLease, EndNamesTheClaimedAction) {
  ActionLease claimed = live_lease();
  ASSERT_TRUE(claimed.claim(action('3')));
  claimed.end();
  EXPECT_EQ(claimed.state(), LeaseState{LeaseState::Ended{action('3')}});
  EXPECT_TRUE(claimed.claimed());
  claimed.end();
  EXPECT_EQ(claimed.state(), LeaseState{LeaseState::Ended{action('3')}}) << "a second end keeps the id";

  ActionLease live = live_lease();
  live.end();
  EXPECT_EQ(live.state(), LeaseState{LeaseState::Ended{std::nullopt}});
  EXPECT_FALSE(live.claimed());
  EXPECT_FALSE(live.claim(action('3')));
}

TEST(ActionLease, ExactlyOneOfManyThreadsClaims) {
  ActionLease lease = live_lease();
  std::atomic<int> winners = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      if (lease.claim(action(static_cast<char>('1' + t)))) ++winners;
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(winners.load(), 1);
  EXPECT_TRUE(lease.claimed());
}

TEST(ActionLease, AClaimRacingEndEitherWinsOrFindsTheLeaseEnded) {
  for (int round = 0; round < 50; ++round) {
    ActionLease lease = live_lease();
    bool won = false;
    std::thread claimer([&] { won = lease.claim(action('1')); });
    std::thread ender([&] { lease.end(); });
    claimer.join();
    ender.join();
    const LeaseState expected{LeaseState::Ended{won ? std::optional(action('1')) : std::nullopt}};
    EXPECT_EQ(lease.state(), expected);
    EXPECT_EQ(lease.claimed(), won);
  }
}

generated::TemplateOutcome outcome(std::string_view how, std::string_view inserted = "formatted",
                                   std::string_view id = "7c9e6679-7425-40de-944b-e07fc1f90ae7") {
  const std::string json = R"({"templateId":")" + std::string(id) + R"(","name":"Referral","how":")" +
                           std::string(how) + R"(","inserted":")" + std::string(inserted) +
                           R"(","alternative":"Dear Dr Lee","missingSections":[],"signOff":"added"})";
  return protocol::runtime::schema::decode_canonical<generated::TemplateOutcome>(json).value();
}

target::ClearedTarget cleared(std::string bundle_id, int id = 1) {
  return target::ClearedTarget(desktop_target(std::move(bundle_id), id));
}

const Aim planned{Aim::Planned{}};
const Aim refused_aim{Aim::Refused{}};
const Aim plain{Aim::Plain{generated::ActionText::make(NativeText::from_text("Dear Dr Lee")).value()}};

TEST(ActionLease, TemplatesAgainstTargets) {
  target::ClearedTarget preview_field = cleared("com.example.notes");
  auto captured = preview_field.target();
  captured.identity.practice_field = true;
  captured.identity.preview_field = true;
  preview_field = target::ClearedTarget(captured);
  struct Case {
    const char* name;
    std::optional<generated::TemplateOutcome> held;
    std::string target_bundle;
    FieldState field;
    bool continuing;
    Aim expected;
    bool dropped;
  };
  const std::string preview_id = std::string(execution::template_preview_id);
  const std::vector<Case> cases = {
      {"no template", std::nullopt, "com.example.mail", FieldState::hasText, false, planned, false},
      {"automatic, same application in other case, empty", outcome("automatic"), "COM.Example.Notes", FieldState::empty,
       false, planned, false},
      {"automatic, same application, text", outcome("automatic"), "com.example.notes", FieldState::hasText, false,
       plain, true},
      {"automatic, same application, unknown", outcome("automatic"), "com.example.notes", FieldState::unknown, false,
       plain, true},
      {"automatic, other application", outcome("automatic"), "com.example.mail", FieldState::empty, false, plain, true},
      {"named, unknown field", outcome("named"), "com.example.mail", FieldState::unknown, false, planned, false},
      {"named, unknown field written recently", outcome("named"), "com.example.mail", FieldState::unknown, true, plain,
       true},
      {"named, text", outcome("named"), "com.example.mail", FieldState::hasText, false, plain, true},
      {"offered, empty", outcome("offered"), "com.example.mail", FieldState::empty, false, planned, false},
      {"plain alternative keeps the plan", outcome("named", "plain"), "com.example.mail", FieldState::hasText, false,
       planned, true},
      {"messaging", outcome("named"), "com.tinyspeck.slackmacgap", FieldState::empty, false, plain, true},
      {"code", outcome("named"), "com.microsoft.vscode", FieldState::empty, false, plain, true},
      {"terminal", outcome("named"), "com.apple.terminal", FieldState::empty, false, plain, true},
      {"preview at an ordinary field", outcome("named", "formatted", preview_id), "com.example.notes",
       FieldState::empty, false, refused_aim, true},
  };
  for (const auto& c : cases) {
    ActionLease lease = c.continuing
                            ? ActionLease::continuing(live_lease(), [](const target::ClearedTarget&) { return true; })
                            : live_lease();
    lease.hold_template(c.held, "com.example.notes");
    EXPECT_EQ(lease.aim(cleared(c.target_bundle), c.field), c.expected) << c.name;
    EXPECT_EQ(lease.template_dropped(), c.dropped) << c.name;
    EXPECT_EQ(lease.aimed().has_value(), !c.expected.refused()) << c.name;
  }
  ActionLease preview = live_lease();
  preview.hold_template(outcome("named", "formatted", preview_id), "com.example.notes");
  EXPECT_EQ(preview.aim(preview_field, FieldState::hasText), planned);
  EXPECT_FALSE(preview.template_dropped());
}

TEST(ActionLease, TheFirstAimDecides) {
  ActionLease lease = live_lease();
  lease.hold_template(outcome("named"), "com.example.notes");
  EXPECT_EQ(lease.aim(cleared("com.example.notes", 1), FieldState::empty), planned);
  EXPECT_EQ(lease.aim(cleared("com.example.mail", 2), FieldState::hasText), planned);
  EXPECT_EQ(lease.drop_template(), planned);
  EXPECT_EQ(lease.aimed()->target().id, target_id(1));
  EXPECT_FALSE(lease.template_dropped());

  ActionLease dropped = live_lease();
  dropped.hold_template(outcome("named"), "com.example.notes");
  EXPECT_EQ(dropped.drop_template(), plain);
  EXPECT_TRUE(dropped.template_dropped());
  EXPECT_EQ(dropped.aim(cleared("com.example.notes"), FieldState::empty), plain);
  EXPECT_FALSE(dropped.aimed()) << "drop_template and a repeated verdict store no target";
}

TEST(ActionLease, HoldingATemplateClearsTheVerdictAndWrittenText) {
  ActionLease lease = live_lease();
  lease.hold_template(outcome("named"), "com.example.notes");
  EXPECT_EQ(lease.aim(cleared("com.example.notes"), FieldState::hasText), plain);
  lease.writes(u"Dear Dr Lee");
  EXPECT_EQ(lease.written(), u"Dear Dr Lee");
  lease.hold_template(std::nullopt, "com.example.notes");
  EXPECT_EQ(lease.written(), std::nullopt);
  EXPECT_FALSE(lease.template_dropped());
  EXPECT_EQ(lease.aim(cleared("com.example.notes"), FieldState::hasText), planned);
}

TEST(ActionLease, TheContinuationCheckAndRetargetHookRunWithoutTheLeaseLock) {
  // Both callbacks read the lease back: under the lease's own lock they would deadlock.
  ActionLease* self = nullptr;
  std::optional<LeaseState> seen_by_check;
  std::optional<LeaseState> seen_by_hook;
  ActionLease lease =
      ActionLease::continuing(ActionLease::make(
                                  false,
                                  [&](const target::ClearedTarget& aimed) -> std::optional<target::ContextGrant> {
                                    seen_by_hook = self->state();
                                    return grant_for(aimed.target());
                                  },
                                  2, [] { return true; }),
                              [&](const target::ClearedTarget&) {
                                seen_by_check = self->state();
                                return false;
                              });
  self = &lease;
  EXPECT_TRUE(lease.offers_retarget());
  EXPECT_EQ(lease.key_presses(), 2u);
  lease.hold_template(outcome("named"), "com.example.notes");
  EXPECT_EQ(lease.aim(cleared("com.example.mail"), FieldState::unknown), planned);
  EXPECT_EQ(seen_by_check, LeaseState{});
  const auto grant = lease.retarget(cleared("com.example.mail"));
  ASSERT_TRUE(grant);
  EXPECT_EQ(grant->bundle_id, "com.example.mail");
  EXPECT_EQ(seen_by_hook, LeaseState{});
  EXPECT_EQ(ActionLease::make(false, nullptr, 0, nullptr).retarget(cleared("com.example.mail")), std::nullopt);
}

}  // namespace
}  // namespace velunor::session::testing
