#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "live_test_support.hpp"
#include "reliability_test_support.hpp"
#include "velunor/protocol/generated/reliability_submission.hpp"
#include "wire_test_support.hpp"

namespace velunor::protocol::generated {
namespace {

using reliability_test::edited;
using wire_test::expect_outcomes;
using wire_test::outcome;

// A request of `count` events, the one at `bad` (when given) replaced.
std::string request(std::size_t count, std::size_t bad = SIZE_MAX, std::string_view bad_event = "") {
  std::string out = R"({"events":[)";
  for (std::size_t i = 0; i < count; ++i) {
    if (i != 0) out += ",";
    out += i == bad ? std::string(bad_event) : reliability_test::queue_health();
  }
  return out + "]}";
}

std::string outcomes(std::size_t count, std::string_view first = R"("accepted")") {
  std::string out = R"({"outcomes":[)";
  for (std::size_t i = 0; i < count; ++i) out += (i == 0 ? std::string(first) : std::string(R"(,"rejected")"));
  return out + "]}";
}

TEST(ReliabilityEvent, TheKindAloneChoosesTheRecord) {
  expect_outcomes<ReliabilityEvent>({
      {reliability_test::attempt(), "ok"},
      {reliability_test::recovered(), "ok"},
      {reliability_test::queue_health(), "ok"},
      {reliability_test::hotkey_status(), "ok"},
      {edited(reliability_test::attempt(), {{"kind", R"("Attempt")"}}), "AnyOf at (root)"},
      {edited(reliability_test::attempt(), {{"kind", "1"}}), "AnyOf at (root)"},
      {edited(reliability_test::attempt(), {{"kind", ""}}), "AnyOf at (root)"},
      {"{}", "AnyOf at (root)"},
      {"[]", "AnyOf at (root)"},
      // A chosen record's own failure is returned, never AnyOf.
      {edited(reliability_test::attempt(), {{"osMajor", "13"}}),
       "Filter at osMajor: expected a value between 14 and 99"},
  });
  auto attempt = wire_test::decoded<ReliabilityEvent>(reliability_test::attempt());
  auto recovered = wire_test::decoded<ReliabilityEvent>(reliability_test::recovered());
  ASSERT_TRUE(attempt && recovered);
  EXPECT_NE(*attempt, *recovered);
  EXPECT_TRUE(attempt->debug().starts_with("Attempt(ReliabilityAttemptEvent { schema_version: 1, "));
  EXPECT_EQ(runtime::schema::canonical_bytes(*recovered), reliability_test::recovered());
}

TEST(SubmitReliabilityEventsRequest, OneToFiftyEventsDecodedBeforeTheirLength) {
  expect_outcomes<SubmitReliabilityEventsRequest>({
      {request(1), "ok"},
      {request(50), "ok"},
      {request(51), "Filter at events: expected a value with a length of at most 50"},
      {request(0), "MissingKey at events/0"},
      {R"({"events":null})", "InvalidType at events"},
      {"{}", "MissingKey at events"},
      {request(60, 2, R"({"kind":"attempt"})"), "MissingKey at events/2/schemaVersion"},
      {request(1, 0, edited(reliability_test::attempt(), {{"kind", R"("Attempt")"}})), "AnyOf at events/0"},
      {request(1, 0, edited(reliability_test::attempt(), {{"clientBuild", "0"}})),
       "Filter at events/0/clientBuild: expected a value between 1 and 2147483647"},
  });
  EXPECT_EQ(outcome<SubmitReliabilityEventsRequest>(R"({"events":[],"x":1})", wire_test::strict_context()),
            "UnexpectedKey at x");

  auto first = wire_test::decoded<ReliabilityEvent>(reliability_test::hotkey_status());
  auto second = wire_test::decoded<ReliabilityEvent>(reliability_test::attempt());
  ASSERT_TRUE(first && second);
  auto made = SubmitReliabilityEventsRequest::make({*first, *second});
  ASSERT_TRUE(made);
  // Events keep their order; only the order inside each object is the record's.
  EXPECT_EQ(runtime::schema::canonical_bytes(*made),
            R"({"events":[)" + reliability_test::hotkey_status() + "," + reliability_test::attempt() + "]}");
  wire_test::expect_round_trip(*made);
  EXPECT_EQ(outcome(SubmitReliabilityEventsRequest::make({})), "MissingKey at events/0");
  EXPECT_EQ(outcome(SubmitReliabilityEventsRequest::make(std::vector<ReliabilityEvent>(51, *first))),
            "Filter at events: expected a value with a length of at most 50");
}

TEST(SubmitReliabilityEventsResponse, OneOutcomePerEventWithoutComparingCounts) {
  expect_outcomes<SubmitReliabilityEventsResponse>({
      {R"({"outcomes":["accepted","duplicate","rejected"]})", "ok"},
      {outcomes(3), "ok"},
      {outcomes(1, R"("Accepted")"), "AnyOf at outcomes/0"},
      {outcomes(0), "MissingKey at outcomes/0"},
      {outcomes(51), "Filter at outcomes: expected a value with a length of at most 50"},
  });
  auto response = runtime::schema::decode_canonical<SubmitReliabilityEventsResponse>(
      R"({"outcomes":["accepted","duplicate","rejected"]})");
  ASSERT_TRUE(response);
  ASSERT_EQ(response->outcomes().size(), 3u);
  EXPECT_EQ(response->outcomes()[1], ReliabilityEventOutcome(ReliabilityEventOutcome::duplicate));
  EXPECT_EQ(response->outcomes()[2].debug(), "Rejected");
}

TEST(ReliabilitySubmissionFamily, EveryTypeRoundTripsAndRunsTheTablesRootChecks) {
  using live_test::canonical_sample;
  live_test::expect_samples({
      {"ReliabilityEvent", reliability_test::hotkey_status(), &canonical_sample<ReliabilityEvent>},
      {"ReliabilityEventOutcome", R"("duplicate")", &canonical_sample<ReliabilityEventOutcome>},
      {"SubmitReliabilityEventsRequest", request(3), &canonical_sample<SubmitReliabilityEventsRequest>},
      {"SubmitReliabilityEventsResponse", outcomes(2), &canonical_sample<SubmitReliabilityEventsResponse>},
  });
}

}  // namespace
}  // namespace velunor::protocol::generated
