#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "live_test_support.hpp"
#include "velunor/protocol/generated/action_reports.hpp"
#include "wire_test_support.hpp"

namespace velunor::protocol::generated {
namespace {

using live_test::canonical_sample;
using runtime::NativeText;
using wire_test::expect_outcomes;
using wire_test::outcome;

const std::string kAction(live_test::kAction);

std::string applied(std::string_view revision) {
  return R"({"status":"applied","actionId":")" + kAction + "\"" +
         (revision.empty() ? "" : R"(,"observedRevision":)" + std::string(revision)) + "}";
}

TEST(ActionReportsFamily, EveryTypeRoundTripsThroughItsCanonicalBytes) {
  live_test::expect_samples({
      {"ActionApplied", applied("12"), &canonical_sample<ActionApplied>},
      {"ActionApplied (no revision)", applied(""), &canonical_sample<ActionApplied>},
      {"ActionFailed",
       R"({"status":"failed","actionId":")" + kAction + R"(","observedRevision":0,"error":"secureTarget"})",
       &canonical_sample<ActionFailed>},
      {"ActionUnverified", R"({"status":"unverified","actionId":")" + kAction + R"(","error":"interrupted"})",
       &canonical_sample<ActionUnverified>},
  });
}

TEST(ActionApplied, ObservedRevisionIsAnOptionalWholeNumberFromZero) {
  expect_outcomes<ActionApplied>({
      {applied(""), "ok"},
      {applied("0"), "ok"},
      {applied("9007199254740991"), "ok"},
      {applied("3.5"), "Filter at observedRevision: expected an integer"},
      {applied("-1"), "Filter at observedRevision: expected a value greater than or equal to 0"},
      {applied("9007199254740992"), "Filter at observedRevision: expected an integer"},
      {applied(R"("3")"), "InvalidType at observedRevision"},
      {applied("null"), "InvalidType at observedRevision"},
      {R"({"status":"failed","actionId":")" + kAction + R"(","error":"secureTarget"})", "InvalidType at status"},
      {R"({"status":"applied"})", "MissingKey at actionId"},
      {R"({"status":"applied","actionId":"X"})", "Filter at actionId: expected a lowercase canonical UUID"},
  });
  auto three = wire_test::decoded<ActionApplied>(applied("3.0"));
  ASSERT_TRUE(three);
  EXPECT_EQ(three->observed_revision(), 3);
  EXPECT_EQ(runtime::schema::canonical_bytes(*three), applied("3"));

  const wire_test::Observed observed;
  EXPECT_EQ(outcome<ActionApplied>(applied("1"), observed.context()), "ok");
  EXPECT_EQ(*observed.seen, (std::vector<std::string>{"ActionApplied $.fields.actionId.checks[0]",
                                                      "ActionApplied $.fields.observedRevision.checks[0]",
                                                      "ActionApplied $.fields.observedRevision.checks[1]"}));
}

TEST(ActionFailed, CarriesAFailureReason) {
  const std::string head = R"({"status":"failed","actionId":")" + kAction + "\"";
  expect_outcomes<ActionFailed>({
      {head + R"(,"error":"targetUnavailable"})", "ok"},
      {head + "}", "MissingKey at error"},
      {head + R"(,"error":"noReadback"})", "AnyOf at error"},
      {head + R"(,"observedRevision":-2,"error":"nope"})",
       "Filter at observedRevision: expected a value greater than or equal to 0"},
  });
}

TEST(ActionUnverified, CarriesAnUnverifiedReason) {
  const std::string head = R"({"status":"unverified","actionId":")" + kAction + "\"";
  expect_outcomes<ActionUnverified>({
      {head + R"(,"error":"clipboardRestoreFailed"})", "ok"},
      {head + R"(,"error":"executionFailed"})", "AnyOf at error"},
      {head + R"(,"error":"NoReadback"})", "AnyOf at error"},
      {R"({"status":"applied","actionId":")" + kAction + R"(","error":"noReadback"})", "InvalidType at status"},
  });
  auto id = ActionId::make(NativeText::from_text(live_test::kAction));
  ASSERT_TRUE(id);
  auto made = ActionUnverified::make(*id, 0, UnverifiedReason::NoReadback);
  ASSERT_TRUE(made);
  EXPECT_EQ(runtime::schema::canonical_bytes(*made),
            R"({"status":"unverified","actionId":")" + kAction + R"(","observedRevision":0,"error":"noReadback"})");
}

TEST(ActionFailed, MakeBuildsTheReportTheClientSends) {
  auto id = ActionId::make(NativeText::from_text(live_test::kAction));
  ASSERT_TRUE(id);
  auto failed = ActionFailed::make(*id, std::nullopt, ActionFailureReason::permissionDenied);
  ASSERT_TRUE(failed);
  EXPECT_EQ(runtime::schema::canonical_bytes(*failed),
            R"({"status":"failed","actionId":")" + kAction + R"(","error":"permissionDenied"})");
  EXPECT_EQ(outcome(ActionFailed::make(*id, -1, ActionFailureReason::executionFailed)),
            "Filter at observedRevision: expected a value greater than or equal to 0");
  auto applied_value = ActionApplied::make(*id, 7);
  ASSERT_TRUE(applied_value);
  EXPECT_EQ(applied_value->observed_revision(), 7);
}

}  // namespace
}  // namespace velunor::protocol::generated
