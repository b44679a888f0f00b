#include <gtest/gtest.h>

#include <string>

#include "velunor/protocol/generated/session_failures.hpp"
#include "velunor/protocol/json/canonical.hpp"
#include "live_test_support.hpp"
#include "wire_test_support.hpp"

namespace velunor::protocol::generated {
namespace {

using wire_test::expect_outcomes;
using wire_test::expect_round_trip;
using wire_test::outcome;

TEST(FailureBodies, CheckTheirTagThenTheirMembersInOrder) {
  expect_outcomes<InvalidProtocolMessage>({
      {R"({"_tag":"InvalidProtocolMessage","reason":"outOfOrder"})", "ok"},
      {R"({"_tag":"InvalidProtocolMessage","reason":"OutOfOrder"})", "AnyOf at reason"},
      {R"({"_tag":"InvalidProtocolMessage"})", "MissingKey at reason"},
      {R"({"reason":"outOfOrder"})", "MissingKey at _tag"},
      {R"({"_tag":"invalidProtocolMessage","reason":"outOfOrder"})", "InvalidType at _tag"},
      {"null", "InvalidType at (root)"},
  });
  expect_outcomes<ProviderFailed>({
      {R"({"_tag":"ProviderFailed","operation":"transcription","reason":"rateLimited"})", "ok"},
      {R"({"_tag":"ProviderFailed","operation":"transcription","reason":"RateLimited"})", "AnyOf at reason"},
      // "operation" is read before "reason".
      {R"({"_tag":"ProviderFailed","reason":"nonsense"})", "MissingKey at operation"},
      {R"({"_tag":"providerFailed","operation":"transcription","reason":"timeout"})", "InvalidType at _tag"},
  });
  expect_outcomes<SessionCancelled>({
      {R"({"_tag":"SessionCancelled","reason":"serverShutdown","extra":1})", "ok"},
      {R"({"_tag":"SessionCancelled","reason":"cancelled"})", "AnyOf at reason"},
  });
  EXPECT_EQ(outcome<SessionCancelled>(R"({"_tag":"SessionCancelled","reason":"serverShutdown","extra":1})",
                                      wire_test::strict_context()),
            "UnexpectedKey at extra");
  expect_outcomes<InvalidAudio>({
      {R"({"_tag":"InvalidAudio","reason":"duplicateSequence"})", "ok"},
      {R"({"_tag":"InvalidAudio","reason":"tooLoud"})", "AnyOf at reason"},
      {R"({"_tag":"InvalidAudio"})", "MissingKey at reason"},
  });
  // Under a strict context the extra key is refused by the wire stage,
  // before the tag is read.
  EXPECT_EQ(outcome<InvalidAudio>(R"({"x":1,"_tag":"Nope"})", wire_test::strict_context()), "UnexpectedKey at x");
}

TEST(FailureBodies, PositiveIntegersAreCheckedInBothStages) {
  constexpr std::string_view kPositive = "Filter at max: expected a value greater than 0";
  expect_outcomes<ContextTooLarge>({
      {R"({"_tag":"ContextTooLarge","field":"total","max":12000.0})", "ok"},
      {R"({"_tag":"ContextTooLarge","field":"total","max":12000.5})", "Filter at max: expected an integer"},
      {R"({"_tag":"ContextTooLarge","field":"total","max":"12000"})", "InvalidType at max"},
      {R"({"_tag":"ContextTooLarge","field":"total","max":0})", kPositive},
      {R"({"_tag":"ContextTooLarge","field":"Total","max":1})", "AnyOf at field"},
      // A missing field ends the decode before "max" is read.
      {R"({"_tag":"ContextTooLarge","max":"x"})", "MissingKey at field"},
  });
  expect_outcomes<DictationTooLong>({
      {R"({"_tag":"DictationTooLong","maxDurationMs":300000})", "ok"},
      {R"({"_tag":"DictationTooLong","maxDurationMs":1,"note":"x"})", "ok"},
      {R"({"_tag":"DictationTooLong"})", "MissingKey at maxDurationMs"},
      {R"({"_tag":"DictationTooLong","maxDurationMs":0})", "Filter at maxDurationMs: expected a value greater than 0"},
      {R"({"_tag":"DictationTooLong","maxDurationMs":1.5})", "Filter at maxDurationMs: expected an integer"},
      {R"({"_tag":"DictationTooLong","maxDurationMs":"300000"})", "InvalidType at maxDurationMs"},
  });
  EXPECT_EQ(outcome<DictationTooLong>(R"({"_tag":"DictationTooLong","maxDurationMs":1,"note":"x"})",
                                      wire_test::strict_context()),
            "UnexpectedKey at note");
  auto rounded = wire_test::decoded<ContextTooLarge>(R"({"_tag":"ContextTooLarge","field":"total","max":12000.0})");
  ASSERT_TRUE(rounded);
  EXPECT_EQ(rounded->max(), 12000);
}

TEST(FailureBodies, AnObserverSeesTheWireStageThenTheDecodedStage) {
  const wire_test::Observed alone;
  EXPECT_EQ(outcome<DictationTooLong>(R"({"_tag":"DictationTooLong","maxDurationMs":1})", alone.context()), "ok");
  EXPECT_EQ(*alone.seen, (std::vector<std::string>{
                             "DictationTooLong $.encoding[0].fields.maxDurationMs.checks[0]",
                             "DictationTooLong $.encoding[0].fields.maxDurationMs.checks[1]",
                             "DictationTooLong $.decoded.fields.maxDurationMs.checks[0]",
                             "DictationTooLong $.decoded.fields.maxDurationMs.checks[1]",
                         }));
  const wire_test::Observed context_check;
  EXPECT_EQ(
      outcome<ContextTooLarge>(R"({"_tag":"ContextTooLarge","field":"before","max":1000})", context_check.context()),
      "ok");
  EXPECT_EQ(*context_check.seen, (std::vector<std::string>{
                                     "ContextTooLarge $.encoding[0].fields.max.checks[0]",
                                     "ContextTooLarge $.encoding[0].fields.max.checks[1]",
                                     "ContextTooLarge $.decoded.fields.max.checks[0]",
                                     "ContextTooLarge $.decoded.fields.max.checks[1]",
                                 }));
  // The wire record decoded on its own enters under its body's name.
  const wire_test::Observed wire;
  EXPECT_EQ(outcome<DictationTooLongEncoded>(R"({"_tag":"DictationTooLong","maxDurationMs":0})", wire.context()),
            "Filter at maxDurationMs: expected a value greater than 0");
  EXPECT_EQ(*wire.seen, (std::vector<std::string>{
                            "DictationTooLong $.encoding[0].fields.maxDurationMs.checks[0]",
                            "DictationTooLong $.encoding[0].fields.maxDurationMs.checks[1]",
                        }));
}

TEST(ContextTooLarge, MakeBuildsTheBodyTheProtocolLimitsReport) {
  auto selected = ContextTooLarge::make(ContextTooLargeField::selected, 8000);
  ASSERT_TRUE(selected) << selected.error().display();
  EXPECT_EQ(selected->canonical_json(), json::JsonValue::ordered({{"_tag", json::JsonValue::string("ContextTooLarge")},
                                                                  {"field", json::JsonValue::string("selected")},
                                                                  {"max", json::JsonValue::integer(8000)}}));
  EXPECT_EQ(runtime::schema::canonical_bytes(*selected), R"({"_tag":"ContextTooLarge","field":"selected","max":8000})");
  EXPECT_EQ(selected->decoded_json(), selected->canonical_json());
  EXPECT_EQ(selected->debug(), "ContextTooLarge { field: selected, max: 8000 }");

  constexpr std::string_view kPositive = "Filter at max: expected a value greater than 0";
  EXPECT_EQ(outcome(ContextTooLarge::make(ContextTooLargeField::total, 0)), kPositive);
  EXPECT_EQ(outcome(ContextTooLarge::make(ContextTooLargeField::total, -5)), kPositive);
  EXPECT_EQ(outcome(ContextTooLarge::make(ContextTooLargeField::total, 9007199254740992)),
            "Filter at max: expected an integer");
  EXPECT_NE(*selected, *ContextTooLarge::make(ContextTooLargeField::before, 8000));
}

TEST(FailureBodies, WriteTheTagFirstThenTheirMembers) {
  auto message =
      wire_test::decoded<InvalidProtocolMessage>(R"({"reason":"outOfOrder","_tag":"InvalidProtocolMessage"})");
  ASSERT_TRUE(message);
  EXPECT_EQ(runtime::schema::canonical_bytes(*message), R"({"_tag":"InvalidProtocolMessage","reason":"outOfOrder"})");
  auto provider =
      wire_test::decoded<ProviderFailed>(R"({"reason":"timeout","operation":"transcription","_tag":"ProviderFailed"})");
  ASSERT_TRUE(provider);
  EXPECT_EQ(runtime::schema::canonical_bytes(*provider),
            R"({"_tag":"ProviderFailed","operation":"transcription","reason":"timeout"})");
  EXPECT_EQ(provider->debug(), "ProviderFailed { operation: transcription, reason: timeout }");
  auto audio = InvalidAudio::make(InvalidAudioReason::unsupportedFormat);
  ASSERT_TRUE(audio);
  EXPECT_EQ(json::canonical::serialize(audio->decoded_json()),
            R"({"_tag":"InvalidAudio","reason":"unsupportedFormat"})");
}

TEST(SessionFailureCode, NamesEachBodyByItsTag) {
  expect_outcomes<SessionFailureCode>({
      {R"("ContextTooLarge")", "ok"},
      {R"("OutcomeUnknown")", "ok"},
      {R"("contextTooLarge")", "AnyOf at (root)"},
      {R"("staleContext")", "AnyOf at (root)"},
      {"5", "AnyOf at (root)"},
  });
  auto stale = wire_test::decoded<SessionFailureCode>(R"("StaleContext")");
  ASSERT_TRUE(stale);
  EXPECT_EQ(static_cast<int>(stale->value()), 5);
  EXPECT_EQ(stale->debug(), "StaleContext");
}

TEST(SessionFailuresFamily, EveryTypeRoundTrips) {
  auto message =
      wire_test::decoded<InvalidProtocolMessage>(R"({"_tag":"InvalidProtocolMessage","reason":"unknownEvent"})");
  auto audio = wire_test::decoded<InvalidAudio>(R"({"_tag":"InvalidAudio","reason":"sequenceGap"})");
  auto provider = wire_test::decoded<ProviderFailed>(
      R"({"_tag":"ProviderFailed","operation":"transformation","reason":"unavailable"})");
  auto context = wire_test::decoded<ContextTooLarge>(R"({"_tag":"ContextTooLarge","field":"after","max":1000})");
  auto duration = wire_test::decoded<DictationTooLong>(R"({"_tag":"DictationTooLong","maxDurationMs":300000})");
  auto duration_wire = wire_test::decoded<DictationTooLongEncoded>(R"({"_tag":"DictationTooLong","maxDurationMs":5})");
  auto cancelled = wire_test::decoded<SessionCancelled>(R"({"_tag":"SessionCancelled","reason":"clientDisconnected"})");
  ASSERT_TRUE(message && audio && provider && context && duration && duration_wire && cancelled);
  expect_round_trip(*message);
  expect_round_trip(*audio);
  expect_round_trip(*provider);
  expect_round_trip(*context);
  expect_round_trip(*duration);
  expect_round_trip(*duration_wire);
  expect_round_trip(*cancelled);
  expect_round_trip(SessionFailureCode(SessionFailureCode::ServerOverloaded));
}

// The wire records and reason twins are types of their own too.
TEST(SessionFailuresFamily, WireRecordsAndTwinsRoundTrip) {
  using live_test::canonical_sample;
  live_test::expect_samples({
      {"InvalidProtocolMessageEncoded", R"({"_tag":"InvalidProtocolMessage","reason":"malformedJson"})",
       &canonical_sample<InvalidProtocolMessageEncoded>},
      {"InvalidAudioEncoded", R"({"_tag":"InvalidAudio","reason":"malformedFrame"})",
       &canonical_sample<InvalidAudioEncoded>},
      {"ProviderFailedEncoded", R"({"_tag":"ProviderFailed","operation":"transcription","reason":"rateLimited"})",
       &canonical_sample<ProviderFailedEncoded>},
      {"ContextTooLargeEncoded", R"({"_tag":"ContextTooLarge","field":"before","max":1000})",
       &canonical_sample<ContextTooLargeEncoded>},
      {"SessionCancelledEncoded", R"({"_tag":"SessionCancelled","reason":"serverShutdown"})",
       &canonical_sample<SessionCancelledEncoded>},
      {"StaleContextEncoded", R"({"_tag":"StaleContext"})", &canonical_sample<StaleContextEncoded>},
      {"OutcomeUnknownEncoded",
       R"({"_tag":"OutcomeUnknown","actionId":")" + std::string(live_test::kAction) +
           R"(","reason":"resultDeadlineExceeded"})",
       &canonical_sample<OutcomeUnknownEncoded>},
      {"InvalidProtocolMessageEncodedReason", R"("inconsistentIdentity")",
       &canonical_sample<InvalidProtocolMessageEncodedReason>},
      {"InvalidProtocolMessageReason", R"("outOfOrder")", &canonical_sample<InvalidProtocolMessageReason>},
      {"InvalidAudioEncodedReason", R"("duplicateSequence")", &canonical_sample<InvalidAudioEncodedReason>},
      {"InvalidAudioReason", R"("unsupportedFormat")", &canonical_sample<InvalidAudioReason>},
      {"ProviderFailedEncodedOperation", R"("transformation")", &canonical_sample<ProviderFailedEncodedOperation>},
      {"ProviderFailedOperation", R"("transcription")", &canonical_sample<ProviderFailedOperation>},
      {"ProviderFailedEncodedReason", R"("unavailable")", &canonical_sample<ProviderFailedEncodedReason>},
      {"ProviderFailedReason", R"("timeout")", &canonical_sample<ProviderFailedReason>},
      {"ContextTooLargeEncodedField", R"("total")", &canonical_sample<ContextTooLargeEncodedField>},
      {"ContextTooLargeField", R"("after")", &canonical_sample<ContextTooLargeField>},
      {"SessionCancelledEncodedReason", R"("clientCancelled")", &canonical_sample<SessionCancelledEncodedReason>},
      {"SessionCancelledReason", R"("clientDisconnected")", &canonical_sample<SessionCancelledReason>},
      {"OutcomeUnknownEncodedReason", R"("disconnected")", &canonical_sample<OutcomeUnknownEncodedReason>},
      {"OutcomeUnknownReason", R"("recoveredAfterRestart")", &canonical_sample<OutcomeUnknownReason>},
  });
}

}  // namespace
}  // namespace velunor::protocol::generated
