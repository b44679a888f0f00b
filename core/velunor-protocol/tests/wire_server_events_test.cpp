#include <gtest/gtest.h>

#include <string>

#include "live_test_support.hpp"
#include "velunor/protocol/generated/server_events.hpp"
#include "wire_test_support.hpp"

namespace velunor::protocol::generated {
namespace wire_server_events_test {

using live_test::canonical_sample;
using live_test::expect_detailed;
using live_test::json_string;
using live_test::repeat;
using wire_test::expect_outcomes;
using wire_test::outcome;

const std::string kAction(live_test::kAction);

std::string completed(std::string_view outcome_literal, std::string_view action_member = "") {
  return R"({"type":"sessionCompleted","outcome":")" + std::string(outcome_literal) + "\"" +
         std::string(action_member) + "}";
}

const std::string kWithAction = R"(,"actionId":")" + kAction + "\"";

const std::string kInsert = R"({"type":"insertText","sessionId":")" + std::string(live_test::kSession) +
                            R"(","actionId":")" + kAction + R"(","targetId":")" + std::string(live_test::kTarget) +
                            R"(","precondition":{"selectionRange":{"start":0,"end":0}},"text":"Dear Sam,"})";
const std::string kOutcome = R"({"templateId":"0f8fad5b-d9cb-469f-a165-70867728950e","name":"Letter","how":"named",)"
                             R"("inserted":"formatted","alternative":"dear sam","missingSections":["Plan"],)"
                             R"("signOff":"added"})";

std::string planned(std::string_view members) {
  return R"({"type":"actionPlanned","action":)" + kInsert + std::string(members) + "}";
}

TEST(ServerEventsFamily, EveryTypeRoundTripsThroughItsCanonicalBytes) {
  live_test::expect_samples({
      {"TranscriptPartial", R"({"type":"transcriptPartial","text":"hello wor"})", &canonical_sample<TranscriptPartial>},
      {"TranscriptFinal", R"({"type":"transcriptFinal","text":"Hello, world."})", &canonical_sample<TranscriptFinal>},
      {"SessionCompleted", completed("applied", kWithAction), &canonical_sample<SessionCompleted>},
      {"SessionCompleted (rejected)", completed("rejected"), &canonical_sample<SessionCompleted>},
      {"ActionPlanned", planned(R"(,"template":)" + kOutcome + R"(,"templateNote":"notInThisApp")"),
       &canonical_sample<ActionPlanned>},
      {"ActionPlanned (bare)", planned(""), &canonical_sample<ActionPlanned>},
  });
}

TEST(ActionPlanned, AnActionWithAnOptionalTemplateOutcomeAndNote) {
  std::string caret_broken = planned("");
  caret_broken.replace(caret_broken.find(R"("end":0)"), 7, R"("end":2)");
  expect_detailed<ActionPlanned>({
      {planned(""), "ok"},
      {planned(R"(,"templateNote":"couldNotApply")"), "ok"},
      {planned(R"(,"template":null)"), "InvalidType at template"},
      {planned(R"(,"templateNote":null)"), "AnyOf at templateNote"},
      {planned(R"(,"templateNote":"NewMessageOnly")"), "AnyOf at templateNote"},
      {planned(R"(,"template":{"how":null})"), "MissingKey at template/templateId"},
      {R"({"type":"actionPlanned","template":7})", "MissingKey at action"},
      {R"({"type":"actionRejected","action":{}})", "InvalidType at type"},
      {R"({"type":"actionPlanned","action":{"type":"paste"}})", "AnyOf at action"},
      {caret_broken, "Filter at action on precondition/selectionRange: insertion requires a zero-width caret anchor"},
  });
  const std::string shuffled = R"({"templateNote":"newMessageOnly","template":)" + kOutcome + R"(,"action":)" +
                               kInsert + R"(,"type":"actionPlanned"})";
  auto plan = wire_test::decoded<ActionPlanned>(shuffled);
  ASSERT_TRUE(plan);
  EXPECT_EQ(runtime::schema::canonical_bytes(*plan),
            planned(R"(,"template":)" + kOutcome + R"(,"templateNote":"newMessageOnly")"));
  auto bare = wire_test::decoded<ActionPlanned>(planned(""));
  ASSERT_TRUE(bare);
  EXPECT_EQ(bare->template_outcome(), std::nullopt);
  EXPECT_EQ(bare->template_note(), std::nullopt);
  EXPECT_TRUE(std::holds_alternative<InsertText>(bare->action().value()));
}

TEST(TranscriptEvents, TagThenText) {
  expect_outcomes<TranscriptPartial>({
      {R"({"type":"transcriptPartial","text":""})", "ok"},
      {R"({"text":"a"})", "MissingKey at type"},
      {R"({"type":"TranscriptPartial","text":"a"})", "InvalidType at type"},
      {R"({"type":"transcriptFinal","text":"a"})", "InvalidType at type"},
      // The tag is checked before the text is looked for.
      {R"({"type":"transcriptFinal"})", "InvalidType at type"},
      {R"({"type":"transcriptPartial","text":)" + json_string(repeat("a", 8001)) + "}",
       "Filter at text: expected at most 8000 Unicode scalar values"},
      {R"({"type":"transcriptPartial","text":)" + json_string(repeat("\\ud83d\\ude00", 8000)) + "}", "ok"},
      {R"({"type":"transcriptPartial","text":null})", "InvalidType at text"},
      {"[]", "InvalidType at (root)"},
      {R"("transcriptPartial")", "InvalidType at (root)"},
      {"null", "InvalidType at (root)"},
  });
  expect_outcomes<TranscriptFinal>({
      {R"({"type":"transcriptFinal","text":"done"})", "ok"},
      {R"({"type":"transcriptFinal"})", "MissingKey at text"},
      {R"({"type":"TranscriptFinal","text":"a"})", "InvalidType at type"},
      {R"({"type":"transcriptPartial","text":""})", "InvalidType at type"},
  });
  const std::string extra = R"({"type":"transcriptFinal","text":"done","confidence":0.9})";
  auto final_text = wire_test::decoded<TranscriptFinal>(extra);
  ASSERT_TRUE(final_text);
  EXPECT_EQ(runtime::schema::canonical_bytes(*final_text), R"({"type":"transcriptFinal","text":"done"})");
  // Under a strict context the extra key is refused before the tag is read.
  EXPECT_EQ(outcome<TranscriptFinal>(R"({"type":"nope","confidence":0.9})", wire_test::strict_context()),
            "UnexpectedKey at confidence");
  // A transcript is what the user said: its debug form hides it.
  EXPECT_EQ(final_text->debug(), "TranscriptFinal { text: TranscriptText { value: [REDACTED] } }");
}

TEST(SessionCompleted, AnActionIdExactlyUnlessRejected) {
  constexpr std::string_view kRule =
      "Filter at (root) on actionId: actionId must be present unless the outcome is rejected";
  expect_detailed<SessionCompleted>({
      {completed("applied", kWithAction), "ok"},
      {completed("failed", kWithAction), "ok"},
      {completed("rejected"), "ok"},
      {completed("rejected", kWithAction), kRule},
      {completed("applied"), kRule},
      {completed("failed"), kRule},
      {completed("unverified"), kRule},
      {completed("stale"), kRule},
      // A malformed id is the id's own failure, never the record rule's.
      {completed("rejected", R"(,"actionId":null)"), "InvalidType at actionId"},
      {completed("applied", R"(,"actionId":"x")"), "Filter at actionId: expected a lowercase canonical UUID"},
      {completed("cancelled", R"(,"actionId":null)"), "AnyOf at outcome"},
      {R"({"type":"sessionCompleted"})", "MissingKey at outcome"},
      {R"({"type":"actionPlanned","outcome":"applied"})", "InvalidType at type"},
  });
  const std::string extra = completed("applied", kWithAction + R"(,"extra":true)");
  EXPECT_EQ(outcome<SessionCompleted>(extra), "ok");
  EXPECT_EQ(outcome<SessionCompleted>(R"({"extra":true})", wire_test::strict_context()), "UnexpectedKey at extra");
  auto rejected = wire_test::decoded<SessionCompleted>(completed("rejected"));
  ASSERT_TRUE(rejected);
  EXPECT_EQ(rejected->outcome(), SessionOutcome::Rejected);
  EXPECT_EQ(rejected->action_id(), std::nullopt);

  const wire_test::Observed observed;
  EXPECT_EQ(outcome<SessionCompleted>(completed("stale", kWithAction), observed.context()), "ok");
  EXPECT_EQ(*observed.seen,
            (std::vector<std::string>{"SessionCompleted $.fields.actionId.checks[0]", "SessionCompleted $.checks[0]"}));
}

}  // namespace wire_server_events_test
}  // namespace velunor::protocol::generated
