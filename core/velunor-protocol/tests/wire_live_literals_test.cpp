#include <gtest/gtest.h>

#include <string>

#include "velunor/protocol/generated/live_literals.hpp"
#include "live_test_support.hpp"
#include "wire_test_support.hpp"

namespace velunor::protocol::generated {
namespace {

using runtime::NativeText;
using wire_test::expect_outcomes;
using wire_test::expect_round_trip;
using wire_test::outcome;

std::string quoted_repeat(std::string_view piece, std::size_t count) {
  return live_test::json_string(live_test::repeat(piece, count));
}

TEST(TranscriptText, CountsScalarsAndRefusesLoneSurrogates) {
  expect_outcomes<TranscriptText>({
      {R"("")", "ok"},
      {quoted_repeat("a", 8000), "ok"},
      {quoted_repeat("a", 8001), "Filter at (root): expected at most 8000 Unicode scalar values"},
      {quoted_repeat("\\ud83d\\ude00", 8000), "ok"},
      {quoted_repeat("\\ud83d\\ude00", 8001), "Filter at (root): expected at most 8000 Unicode scalar values"},
      {R"("dangling \ud83d")", "Filter at (root): expected well-formed Unicode text"},
      {"42", "InvalidType at (root)"},
  });
  auto text = TranscriptText::make(NativeText::from_text("hello there"));
  ASSERT_TRUE(text);
  EXPECT_EQ(text->text(), "hello there");
  EXPECT_EQ(text->debug(), "TranscriptText { value: [REDACTED] }");
}

// Every literal enumeration matches its literals unit for unit, in any
// position, and refuses other spellings and other kinds as AnyOf.
TEST(LiveLiterals, MatchExactlyAndReportAnyOf) {
  constexpr std::string_view kAnyOf = "AnyOf at (root)";
  expect_outcomes<AllowedCommand>(
      {{R"("newLine")", "ok"}, {R"("tab")", "ok"}, {R"("NewLine")", kAnyOf}, {R"("newline")", kAnyOf}});
  expect_outcomes<RequestedOperation>(
      {{R"("insert")", "ok"}, {R"("replaceSelection")", "ok"}, {R"("insert ")", kAnyOf}, {"0", kAnyOf}});
  expect_outcomes<TargetRole>({{R"("textField")", "ok"}, {R"("other")", "ok"}, {R"("TextField")", kAnyOf}});
  expect_outcomes<SecureState>({{R"("unknown")", "ok"}, {R"("notSecure")", "ok"}, {R"("insecure")", kAnyOf}});
  expect_outcomes<TemplateInserted>({{R"("plain")", "ok"}, {R"("formatted ")", kAnyOf}});
  expect_outcomes<TemplateSignOff>({{R"("leftOutSignaturePresent")", "ok"}, {R"("none")", "ok"}, {"null", kAnyOf}});
  expect_outcomes<UnverifiedReason>({{R"("clipboardRestoreFailed")", "ok"}, {R"("noreadback")", kAnyOf}});
  expect_outcomes<StaleReason>({{R"("revisionChanged")", "ok"}, {R"("RevisionChanged")", kAnyOf}});
  expect_outcomes<SessionOutcome>({{R"("applied")", "ok"},
                                   {R"("rejected")", "ok"},
                                   {R"("Applied")", kAnyOf},
                                   {R"(" applied")", kAnyOf},
                                   {R"("appliedx")", kAnyOf},
                                   {"1", kAnyOf}});
}

TEST(LiveLiterals, CasesAreNumberedInDeclarationOrderAndShowTheirNames) {
  auto stale = wire_test::decoded<StaleReason>(R"("revisionChanged")");
  ASSERT_TRUE(stale);
  EXPECT_EQ(stale->value(), StaleReason::RevisionChanged);
  EXPECT_EQ(static_cast<int>(stale->value()), 2);
  EXPECT_EQ(stale->debug(), "RevisionChanged");
  EXPECT_EQ(SessionOutcome(SessionOutcome::Rejected).debug(), "Rejected");
  EXPECT_EQ(runtime::schema::canonical_bytes(SessionOutcome(SessionOutcome::Rejected)), R"("rejected")");
  EXPECT_EQ(UnverifiedReason(UnverifiedReason::NoReadback).debug(), "NoReadback");
  EXPECT_EQ(runtime::schema::canonical_bytes(TargetRole(TargetRole::webContent)), R"("webContent")");
}

TEST(LiveLiteralsFamily, EveryTypeRoundTrips) {
  auto transcript = wire_test::decoded<TranscriptText>(R"("caf\u00e9 \ud83d\ude00")");
  ASSERT_TRUE(transcript);
  expect_round_trip(*transcript);
  expect_round_trip(AllowedCommand(AllowedCommand::newParagraph));
  expect_round_trip(RequestedOperation(RequestedOperation::replaceSelection));
  expect_round_trip(TargetRole(TargetRole::comboBox));
  expect_round_trip(SecureState(SecureState::secure));
  expect_round_trip(TemplateInserted(TemplateInserted::formatted));
  expect_round_trip(TemplateSignOff(TemplateSignOff::leftOutUnreadable));
  expect_round_trip(UnverifiedReason(UnverifiedReason::Interrupted));
  expect_round_trip(StaleReason(StaleReason::TextChanged));
  expect_round_trip(SessionOutcome(SessionOutcome::Unverified));
}

}  // namespace
}  // namespace velunor::protocol::generated
