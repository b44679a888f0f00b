#include <gtest/gtest.h>

#include "account_test_support.hpp"
#include "velunor/protocol/generated/readiness.hpp"

namespace velunor::protocol::generated {
namespace {

using account_test::expect_explained;

constexpr std::string_view kReasonsDisagree =
    "Filter at (root) on reasons: blocked exactly when updateRequired is present";

TEST(AccountReadiness, BlockedExactlyWithOneReason) {
  expect_explained<AccountReadiness>({
      {R"({"state":"ready","reasons":[],"serviceCondition":"available"})", "ok"},
      {R"({"state":"blocked","reasons":["updateRequired"],"serviceCondition":"maintenance"})", "ok"},
      {R"({"state":"blocked","reasons":[],"serviceCondition":"slow"})", kReasonsDisagree},
      {R"({"state":"ready","reasons":["updateRequired"],"serviceCondition":"unavailable"})", kReasonsDisagree},
      // The length check runs on the decoded items, before the record check.
      {R"({"state":"blocked","reasons":["updateRequired","updateRequired"],"serviceCondition":"slow"})",
       "Filter at reasons: expected a value with a length of at most 1"},
      {R"({"state":"blocked","reasons":["updateRequired","other"],"serviceCondition":"slow"})",
       "InvalidType at reasons/1"},
      {R"({"state":"blocked","reasons":[null],"serviceCondition":"slow"})", "InvalidType at reasons/0"},
      {R"({"state":"blocked","reasons":"updateRequired","serviceCondition":"slow"})", "InvalidType at reasons"},
      {R"({"state":"Ready","reasons":[],"serviceCondition":"available"})", "AnyOf at state"},
      {R"({"state":null,"reasons":[],"serviceCondition":"available"})", "AnyOf at state"},
      {R"({"state":"ready","reasons":[],"serviceCondition":"Slow"})", "AnyOf at serviceCondition"},
      // Members are read before the record check, which would also fail here.
      {R"({"state":"blocked","reasons":[]})", "MissingKey at serviceCondition"},
  });
  EXPECT_EQ(
      account_test::explained<AccountReadiness>(
          R"({"state":"ready","reasons":[],"serviceCondition":"available","extra":1})", wire_test::strict_context()),
      "UnexpectedKey at extra");
}

TEST(AccountReadiness, WritesOneReasonPerItem) {
  auto blocked = wire_test::decoded<AccountReadiness>(
      R"({"serviceCondition":"maintenance","reasons":["updateRequired"],"state":"blocked","note":"ignored"})");
  ASSERT_TRUE(blocked);
  EXPECT_EQ(blocked->state(), ReadinessState::blocked);
  EXPECT_EQ(blocked->reasons().size(), 1U);
  EXPECT_EQ(blocked->service_condition(), ServiceCondition::maintenance);
  EXPECT_EQ(runtime::schema::canonical_bytes(*blocked),
            R"({"state":"blocked","reasons":["updateRequired"],"serviceCondition":"maintenance"})");
  EXPECT_EQ(blocked->debug(),
            "AccountReadiness { state: blocked, reasons: [ReadinessReason], service_condition: maintenance }");
}

TEST(ReadinessFamily, EveryTypeRoundTrips) {
  account_test::expect_round_trips({
      account_test::round_trip<ReadinessState>(R"("blocked")"),
      account_test::round_trip<ReadinessReason>(R"("updateRequired")"),
      account_test::round_trip<ServiceCondition>(R"("slow")"),
      account_test::round_trip<AccountReadiness>(R"({"state":"ready","reasons":[],"serviceCondition":"available"})"),
      account_test::round_trip<AccountReadiness>(
          R"({"state":"blocked","reasons":["updateRequired"],"serviceCondition":"unavailable"})"),
  });
}

}  // namespace
}  // namespace velunor::protocol::generated
