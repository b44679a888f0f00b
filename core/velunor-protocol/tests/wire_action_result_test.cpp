#include <gtest/gtest.h>

#include <string>

#include "velunor/protocol/generated/action_result.hpp"
#include "velunor/protocol/live/action_result.hpp"
#include "live_test_support.hpp"
#include "wire_test_support.hpp"

namespace velunor::protocol::generated {
namespace {

using runtime::NativeText;
using wire_test::expect_outcomes;
using wire_test::expect_round_trip;
using wire_test::outcome;

constexpr std::string_view kActionId = live_test::kAction;

std::string stale(std::string_view members) {
  return R"({"status":"stale","actionId":")" + std::string(kActionId) + "\"" + std::string(members) + "}";
}

TEST(ActionStale, ObservedRevisionIsAnOptionalWholeNumber) {
  expect_outcomes<ActionStale>({
      {stale(R"(,"error":"textChanged")"), "ok"},
      {stale(R"(,"observedRevision":0,"error":"textChanged")"), "ok"},
      {stale(R"(,"observedRevision":3.5,"error":"textChanged")"), "Filter at observedRevision: expected an integer"},
      {stale(R"(,"observedRevision":-1,"error":"textChanged")"),
       "Filter at observedRevision: expected a value greater than or equal to 0"},
      {stale(R"(,"observedRevision":null,"error":"textChanged")"), "InvalidType at observedRevision"},
      // "an integer" admits no magnitude beyond 2^53 - 1.
      {stale(R"(,"observedRevision":1e19,"error":"textChanged")"), "Filter at observedRevision: expected an integer"},
      {stale(R"(,"observedRevision":9007199254740993,"error":"textChanged")"),
       "Filter at observedRevision: expected an integer"},
      {stale(R"(,"error":"TextChanged")"), "AnyOf at error"},
      {stale(""), "MissingKey at error"},
  });
  auto three = wire_test::decoded<ActionStale>(stale(R"(,"observedRevision":3.0,"error":"textChanged")"));
  ASSERT_TRUE(three);
  EXPECT_EQ(three->observed_revision(), 3);
  auto none = wire_test::decoded<ActionStale>(stale(R"(,"error":"selectionChanged")"));
  ASSERT_TRUE(none);
  EXPECT_FALSE(none->observed_revision());
}

TEST(ActionResult, StatusChoosesTheMember) {
  const std::string id = std::string(kActionId);
  expect_outcomes<ActionResult>({
      {R"({"status":"applied","actionId":")" + id + R"("})", "ok"},
      {R"({"status":"failed","actionId":")" + id + R"(","error":"permissionDenied"})", "ok"},
      {R"({"status":"unverified","actionId":")" + id + R"(","error":"interrupted"})", "ok"},
      {stale(R"(,"error":"revisionChanged")"), "ok"},
      {R"({"status":"Applied","actionId":")" + id + R"("})", "AnyOf at (root)"},
      {R"({"type":"applied","actionId":")" + id + R"("})", "AnyOf at (root)"},
      // The chosen member's own failure.
      {R"({"status":"unverified","actionId":")" + id + R"(","error":"noreadback"})", "AnyOf at error"},
      {R"({"status":"failed","actionId":")" + id + R"(","error":"noReadback"})", "AnyOf at error"},
  });
  auto failed = wire_test::decoded<ActionResult>(R"({"status":"failed","actionId":")" + id +
                                                 R"(","error":"secureTarget","observedRevision":4})");
  ASSERT_TRUE(failed);
  EXPECT_TRUE(std::holds_alternative<ActionFailed>(failed->value()));
  EXPECT_EQ(runtime::schema::canonical_bytes(*failed),
            R"({"status":"failed","actionId":")" + id + R"(","observedRevision":4,"error":"secureTarget"})");
  EXPECT_EQ(failed->debug(),
            "Failed(ActionFailed { action_id: ActionId { value: NativeText { units: [48, 102, 56, 102, 97, 100, 53, "
            "98, 45, 100, 57, 99, 98, 45, 52, 54, 57, 102, 45, 97, 49, 54, 53, 45, 55, 48, 56, 54, 55, 55, 50, 56, "
            "57, 53, 48, 101] } }, observed_revision: Some(4), error: secureTarget })");
}

live::ActionSubject subject(std::optional<std::int64_t> revision) {
  auto id = ActionId::make(NativeText::from_text(kActionId));
  EXPECT_TRUE(id);
  return live::ActionSubject{*id, revision};
}

TEST(ActionResult, NamedConstructorsBuildEachKindForTheSubject) {
  auto stale_result = live::stale_result(subject(std::nullopt), StaleReason::TargetChanged);
  ASSERT_TRUE(stale_result) << stale_result.error().display();
  EXPECT_EQ(runtime::schema::canonical_bytes(*stale_result),
            R"({"status":"stale","actionId":")" + std::string(kActionId) + R"(","error":"targetChanged"})");
  EXPECT_EQ(live::subject_of(*stale_result), subject(std::nullopt));

  auto failed = live::failed_result(subject(7), ActionFailureReason::executionFailed);
  ASSERT_TRUE(failed);
  EXPECT_TRUE(std::holds_alternative<ActionFailed>(failed->value()));
  EXPECT_EQ(live::subject_of(*failed), subject(7));

  auto unverified = live::unverified_result(subject(0), UnverifiedReason::NoReadback);
  ASSERT_TRUE(unverified);
  EXPECT_TRUE(std::holds_alternative<ActionUnverified>(unverified->value()));
  EXPECT_EQ(live::subject_of(*unverified), subject(0));

  constexpr std::string_view kNegative = "Filter at observedRevision: expected a value greater than or equal to 0";
  EXPECT_EQ(outcome(live::stale_result(subject(-1), StaleReason::TextChanged)), kNegative);
  EXPECT_EQ(outcome(live::failed_result(subject(-1), ActionFailureReason::secureTarget)), kNegative);
  EXPECT_EQ(outcome(live::unverified_result(subject(-1), UnverifiedReason::Interrupted)), kNegative);
  EXPECT_EQ(subject(3).debug(),
            "ActionSubject { action_id: ActionId { value: NativeText { units: [48, 102, 56, 102, 97, 100, 53, 98, 45, "
            "100, 57, 99, 98, 45, 52, 54, 57, 102, 45, 97, 49, 54, 53, 45, 55, 48, 56, 54, 55, 55, 50, 56, 57, 53, 48, "
            "101] } }, observed_revision: Some(3) }");

  auto applied = ActionApplied::make(subject(std::nullopt).action_id, std::nullopt);
  ASSERT_TRUE(applied);
  EXPECT_EQ(live::subject_of(ActionResult(*applied)), subject(std::nullopt));
}

TEST(ActionResultFamily, EveryTypeRoundTrips) {
  auto stale_value = wire_test::decoded<ActionStale>(stale(R"(,"observedRevision":12,"error":"selectionChanged")"));
  ASSERT_TRUE(stale_value);
  expect_round_trip(*stale_value);
  for (const auto& result : {live::stale_result(subject(2), StaleReason::RevisionChanged),
                             live::failed_result(subject(std::nullopt), ActionFailureReason::capabilityMissing),
                             live::unverified_result(subject(9), UnverifiedReason::ClipboardRestoreFailed)}) {
    ASSERT_TRUE(result);
    expect_round_trip(*result);
  }
}

}  // namespace
}  // namespace velunor::protocol::generated
