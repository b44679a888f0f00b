#include <gtest/gtest.h>

#include <string>

#include "live_test_support.hpp"
#include "velunor/protocol/generated/server_payload.hpp"
#include "wire_test_support.hpp"

namespace velunor::protocol::generated {
namespace {

using live_test::canonical_sample;
using wire_test::expect_outcomes;

const std::string kPayloadInsert = R"({"type":"insertText","sessionId":")" + std::string(live_test::kSession) +
                                   R"(","actionId":")" + std::string(live_test::kAction) + R"(","targetId":")" +
                                   std::string(live_test::kTarget) +
                                   R"(","precondition":{"selectionRange":{"start":4,"end":4}},"text":"hello"})";

TEST(ServerPayload, TypeChoosesTheMemberWhoseFailureIsFinal) {
  expect_outcomes<ServerPayload>({
      {R"({"type":"error","error":{"_tag":"SessionCancelled","reason":"serverShutdown"}})", "ok"},
      // The failure member's literal is "error", not its type's name.
      {R"({"type":"sessionError","error":{"_tag":"SessionCancelled","reason":"serverShutdown"}})", "AnyOf at (root)"},
      {R"({"type":"transcriptFinal"})", "MissingKey at text"},
      {R"({"type":"transcriptPartial","text":"\ud800"})", "Filter at text: expected well-formed Unicode text"},
      {R"({"type":"sessionStarted"})", "AnyOf at (root)"},
      {R"({"text":"hello"})", "AnyOf at (root)"},
      {R"("sessionAccepted")", "AnyOf at (root)"},
      {R"({"type":"error","error":{"_tag":"InvalidAudio"}})", "MissingKey at error/reason"},
  });
  auto error = wire_test::decoded<ServerPayload>(
      R"({"type":"error","error":{"_tag":"SessionCancelled","reason":"serverShutdown"}})");
  ASSERT_TRUE(error);
  ASSERT_TRUE(std::holds_alternative<SessionError>(error->value()));
  EXPECT_TRUE(std::holds_alternative<SessionCancelled>(std::get<SessionError>(error->value()).error().value()));
}

TEST(ServerPayloadFamily, EveryTypeRoundTripsThroughItsCanonicalBytes) {
  live_test::expect_samples({
      {"SessionAccepted", R"({"type":"sessionAccepted"})", &canonical_sample<ServerPayload>},
      {"TranscriptPartial", R"({"type":"transcriptPartial","text":"hel"})", &canonical_sample<ServerPayload>},
      {"TranscriptFinal", R"({"type":"transcriptFinal","text":""})", &canonical_sample<ServerPayload>},
      {"ActionPlanned", R"({"type":"actionPlanned","action":)" + kPayloadInsert + "}",
       &canonical_sample<ServerPayload>},
      {"ActionRejected", R"({"type":"actionRejected","reason":"operationMismatch"})", &canonical_sample<ServerPayload>},
      {"SessionCompleted",
       R"({"type":"sessionCompleted","outcome":"applied","actionId":")" + std::string(live_test::kAction) + "\"}",
       &canonical_sample<ServerPayload>},
      {"SessionError",
       R"({"type":"error","error":{"_tag":"ContextTooLarge","field":"selected","max":8000},)"
       R"("traceId":"0123456789abcdef0123456789abcdef"})",
       &canonical_sample<ServerPayload>},
      {"ActionRejected alone", R"({"type":"actionRejected","reason":"preconditionMissing"})",
       &canonical_sample<ActionRejected>},
  });
}

}  // namespace
}  // namespace velunor::protocol::generated
