#include <gtest/gtest.h>

#include <string>

#include "velunor/protocol/generated/session_failure.hpp"
#include "velunor/protocol/live/failure_code.hpp"
#include "live_test_support.hpp"
#include "wire_test_support.hpp"

namespace velunor::protocol::generated {
namespace {
namespace session_failure_documents {

using wire_test::expect_outcomes;
using wire_test::expect_round_trip;
using wire_test::outcome;

constexpr std::string_view kActionId = live_test::kAction;

std::string with_action(std::string_view before, std::string_view after = "") {
  return std::string(before) + std::string(kActionId) + std::string(after);
}

// One valid body of each case, in the union's order.
std::vector<std::string> bodies() {
  return {
      R"({"_tag":"InvalidProtocolMessage","reason":"schemaViolation"})",
      R"({"_tag":"InvalidAudio","reason":"sequenceGap"})",
      R"({"_tag":"IncompatibleClient","reason":"agentVersionTooOld"})",
      R"({"_tag":"AuthenticationFailed","reason":"expiredCredentials"})",
      R"({"_tag":"AuthorizationFailed","reason":"fairUseLimit"})",
      with_action(R"({"_tag":"StaleContext","actionId":")", R"("})"),
      R"({"_tag":"ProviderFailed","operation":"transcription","reason":"timeout"})",
      R"({"_tag":"PayloadTooLarge","limit":"message","maxBytes":65536})",
      R"({"_tag":"ContextTooLarge","field":"total","max":12000})",
      R"({"_tag":"DictationTooLong","maxDurationMs":300000})",
      R"({"_tag":"SessionLimitExceeded","scope":"device","max":1})",
      R"({"_tag":"ServerOverloaded","retryAfterMs":1500})",
      R"({"_tag":"SessionCancelled","reason":"clientCancelled"})",
      with_action(R"({"_tag":"OutcomeUnknown","actionId":")", R"(","reason":"disconnected"})"),
  };
}

TEST(SessionFailure, EachBodyDecodesAsItsOwnCaseAndIsWrittenBackUnwrapped) {
  const auto all = bodies();
  for (std::size_t i = 0; i < all.size(); ++i) {
    SCOPED_TRACE(all[i]);
    auto failure = wire_test::decoded<SessionFailure>(all[i]);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->value().index(), i);
    const auto code = live::failure_code(*failure);
    EXPECT_EQ(static_cast<std::size_t>(code.value()), i);
    // The code's literal is the body's tag.
    EXPECT_EQ(code.canonical_json(), *failure->canonical_json().get("_tag"));
    EXPECT_EQ(runtime::schema::canonical_bytes(*failure), all[i]);
    EXPECT_EQ(failure->decoded_json(), failure->canonical_json());
    expect_round_trip(*failure);
  }
}

TEST(SessionFailure, ReportsTheFailureOfTheBodyItsTagNames) {
  expect_outcomes<SessionError>({
      {R"({"type":"error","error":{"_tag":"InvalidAudio","reason":"sequenceGap"}})", "ok"},
      // Member 0 fails on its tag; member 1 gets past it and is chosen.
      {R"({"type":"error","error":{"_tag":"InvalidAudio"}})", "MissingKey at error/reason"},
      {R"({"type":"error","error":{"_tag":"Timeout"}})", "AnyOf at error"},
      {R"({"type":"error","error":{"reason":"sequenceGap"}})", "MissingKey at error/_tag"},
      {R"({"type":"error","error":"InvalidAudio"})", "AnyOf at error"},
      {R"({"type":"error","error":null})", "AnyOf at error"},
      {R"({"type":"error","error":{"_tag":"ProviderFailed","operation":"transcription","reason":"RateLimited"}})",
       "AnyOf at error/reason"},
      {R"({"type":"error","error":{"_tag":"ContextTooLarge","field":"total","max":0}})",
       "Filter at error/max: expected a value greater than 0"},
      // A wrong kind below the tag is passed over like the tag mismatches.
      {R"({"type":"error","error":{"_tag":"ContextTooLarge","field":"total","max":"12000"}})", "AnyOf at error"},
      {R"({"type":"error","error":{"_tag":"OutcomeUnknown","actionId":"nope","reason":"disconnected"}})",
       "Filter at error/actionId: expected a lowercase canonical UUID"},
      {R"({"type":"error"})", "MissingKey at error"},
      {R"({"type":"sessionCompleted","error":{"_tag":"InvalidAudio","reason":"sequenceGap"}})", "InvalidType at type"},
      // The trace id is read after the failure.
      {R"({"type":"error","error":{"_tag":"InvalidAudio","reason":"sequenceGap"},"traceId":"00000000000000000000000000000000"})",
       "Filter at traceId: expected a trace ID that is not all zeros"},
      {R"({"type":"error","error":{"_tag":"Timeout"},"traceId":"00000000000000000000000000000000"})", "AnyOf at error"},
      {R"({"type":"error","error":{"_tag":"InvalidAudio","reason":"sequenceGap"},"traceId":"0123456789abcdef0123456789abcdef"})",
       "ok"},
  });
  EXPECT_EQ(outcome<SessionFailure>(R"({"_tag":"InvalidAudio"})"), "MissingKey at reason");
  EXPECT_EQ(outcome<SessionFailure>(R"({"_tag":"Timeout"})"), "AnyOf at (root)");
}

TEST(SessionFailure, AnObserverSeesTheChosenMembersStagesUnderTheUnionsPath) {
  const wire_test::Observed observed;
  EXPECT_EQ(outcome<SessionError>(R"({"type":"error","error":{"_tag":"DictationTooLong","maxDurationMs":1}})",
                                  observed.context()),
            "ok");
  EXPECT_EQ(*observed.seen, (std::vector<std::string>{
                                "SessionError $.fields.error.members[9].encoding[0].fields.maxDurationMs.checks[0]",
                                "SessionError $.fields.error.members[9].encoding[0].fields.maxDurationMs.checks[1]",
                                "SessionError $.fields.error.members[9].decoded.fields.maxDurationMs.checks[0]",
                                "SessionError $.fields.error.members[9].decoded.fields.maxDurationMs.checks[1]",
                            }));
  const wire_test::Observed alone;
  EXPECT_EQ(outcome<SessionFailure>(with_action(R"({"_tag":"StaleContext","actionId":")", R"("})"), alone.context()),
            "ok");
  EXPECT_EQ(*alone.seen, (std::vector<std::string>{
                             "SessionFailure $.members[5].encoding[0].fields.actionId.checks[0]",
                             "SessionFailure $.members[5].decoded.fields.actionId.checks[0]",
                         }));
}

TEST(SessionFailure, EqualityNeedsTheSameCaseAndEqualMembers) {
  auto stale_without = wire_test::decoded<SessionFailure>(R"({"_tag":"StaleContext"})");
  auto stale_without_again = wire_test::decoded<SessionFailure>(R"({"_tag":"StaleContext","other":1})");
  auto stale_with = wire_test::decoded<SessionFailure>(with_action(R"({"_tag":"StaleContext","actionId":")", R"("})"));
  auto overloaded = wire_test::decoded<SessionFailure>(R"({"_tag":"ServerOverloaded"})");
  auto overloaded_again = wire_test::decoded<SessionFailure>(R"({"_tag":"ServerOverloaded"})");
  auto context = wire_test::decoded<SessionFailure>(R"({"_tag":"ContextTooLarge","field":"total","max":8000})");
  auto payload = wire_test::decoded<SessionFailure>(R"({"_tag":"PayloadTooLarge","limit":"message","maxBytes":8000})");
  ASSERT_TRUE(stale_without && stale_without_again && stale_with && overloaded && overloaded_again && context &&
              payload);
  EXPECT_EQ(*stale_without, *stale_without_again);
  EXPECT_NE(*stale_without, *stale_with);
  EXPECT_EQ(*overloaded, *overloaded_again);
  EXPECT_NE(*context, *payload);
  const SessionFailure copy = *stale_with;
  EXPECT_EQ(copy, *stale_with);
  EXPECT_EQ(stale_without->debug(), "StaleContext(StaleContext { action_id: None })");
  EXPECT_EQ(runtime::schema::canonical_bytes(*stale_without), R"({"_tag":"StaleContext"})");
}

TEST(SessionError, CarriesTheFailureAndAnOptionalTraceId) {
  auto overloaded = wire_test::decoded<SessionError>(R"({"type":"error","error":{"_tag":"ServerOverloaded"}})");
  ASSERT_TRUE(overloaded);
  const auto& body = std::get<ServerOverloaded>(overloaded->error().value());
  EXPECT_FALSE(body.retry_after_ms());
  EXPECT_FALSE(overloaded->trace_id());
  auto delayed = wire_test::decoded<SessionError>(
      R"({"traceId":"0123456789abcdef0123456789abcdef","error":{"retryAfterMs":250,"_tag":"ServerOverloaded"},"type":"error"})");
  ASSERT_TRUE(delayed);
  EXPECT_EQ(std::get<ServerOverloaded>(delayed->error().value()).retry_after_ms(), 250);
  EXPECT_EQ(runtime::schema::canonical_bytes(*delayed),
            R"({"type":"error","error":{"_tag":"ServerOverloaded","retryAfterMs":250},)"
            R"("traceId":"0123456789abcdef0123456789abcdef"})");
  expect_round_trip(*overloaded);
  expect_round_trip(*delayed);
}

TEST(FailureDetails, StaleContextAndOutcomeUnknownNameTheirAction) {
  expect_outcomes<StaleContext>({
      {R"({"_tag":"StaleContext"})", "ok"},
      {R"({"_tag":"StaleContext","actionId":null})", "InvalidType at actionId"},
      {R"({"_tag":"OutcomeUnknown"})", "InvalidType at _tag"},
  });
  expect_outcomes<OutcomeUnknown>({
      {with_action(R"({"_tag":"OutcomeUnknown","actionId":")", R"(","reason":"unverified"})"), "ok"},
      {R"({"_tag":"OutcomeUnknown","reason":"unverified"})", "MissingKey at actionId"},
      // "actionId" is read first.
      {with_action(R"({"_tag":"OutcomeUnknown","actionId":")", R"("})"), "MissingKey at reason"},
      {with_action(R"({"_tag":"OutcomeUnknown","actionId":")", R"(","reason":"Unverified"})"), "AnyOf at reason"},
      {R"({"_tag":"OutcomeUnknown","actionId":"0F8FAD5B-D9CB-469F-A165-70867728950E","reason":"unverified"})",
       "Filter at actionId: expected a lowercase canonical UUID"},
  });
  EXPECT_EQ(outcome<OutcomeUnknownEncoded>(R"({"_tag":"StaleContext"})"), "InvalidType at _tag");
  const wire_test::Observed observed;
  EXPECT_EQ(
      outcome<OutcomeUnknown>(R"({"_tag":"OutcomeUnknown","actionId":"x","reason":"unverified"})", observed.context()),
      "Filter at actionId: expected a lowercase canonical UUID");
  EXPECT_EQ(*observed.seen, std::vector<std::string>{"OutcomeUnknown $.encoding[0].fields.actionId.checks[0]"});

  auto unknown = wire_test::decoded<OutcomeUnknown>(
      with_action(R"({"reason":"recoveredAfterRestart","actionId":")", R"(","_tag":"OutcomeUnknown"})"));
  ASSERT_TRUE(unknown);
  EXPECT_EQ(runtime::schema::canonical_bytes(*unknown),
            with_action(R"({"_tag":"OutcomeUnknown","actionId":")", R"(","reason":"recoveredAfterRestart"})"));
  expect_round_trip(*unknown);
  auto stale = wire_test::decoded<StaleContext>(with_action(R"({"_tag":"StaleContext","actionId":")", R"("})"));
  ASSERT_TRUE(stale);
  expect_round_trip(*stale);
}

}  // namespace session_failure_documents
}  // namespace
}  // namespace velunor::protocol::generated
