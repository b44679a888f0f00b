#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "velunor/protocol/runtime/native_text.hpp"
#include "velunor/session/keyboard/trace.hpp"

// The keyboard attempt's trace as a pure function of hand-made attempts:
// each trace is shown as one line per step, "name parent start duration
// status key=value...", so that a table row reads like the tree it expects.
namespace velunor::session::keyboard::trace_test {

namespace pg = protocol::generated;
using async::Duration;
using protocol::runtime::NativeText;
using Status = pg::DictationTraceStatus;
using Strings = std::vector<std::string>;

constexpr std::int64_t kWallStart = 1'700'000'000'000;
constexpr const char* kTraceId = "0b7e2f4c-1d3a-4c5b-9e6f-7a8b9c0d1e2f";
constexpr const char* kSessionId = "5f0c9a2e-8b7d-4e1f-a3c6-2d9e8f7a6b5c";

Duration ms(std::uint64_t millis) { return Duration::from_millis(millis); }

// An attempt that started 100 s into the clock with diagnostics on and an
// accepted session, and has no other mark yet.
KeyboardAttemptMarks attempt() {
  KeyboardAttemptMarks marks;
  marks.trace_id = pg::ReliabilityUuid::make(NativeText::from_text(kTraceId)).value();
  marks.session_id = pg::SessionId::make(NativeText::from_text(kSessionId)).value();
  marks.accepted = true;
  marks.wall_start = kWallStart;
  marks.started_at = Duration::from_seconds(100);
  return marks;
}

reliability::ReliabilityClientFacts facts() {
  return reliability::ReliabilityClientFacts::of("1.2.3", "42", "internal", 17).value();
}

std::optional<pg::DictationTrace> trace_of(const KeyboardAttemptMarks& marks, Duration after,
                                           std::optional<KeyboardInsertion> insertion = std::nullopt,
                                           const KeyboardTraceNotes& notes = {},
                                           std::optional<std::uint32_t> footprint = std::nullopt) {
  return keyboard_trace(marks, notes, insertion, footprint, marks.started_at.saturating_add(after), facts());
}

std::string shown(const pg::DictationTraceStep& step) {
  std::string line = step.name().text() + " ";
  line += step.parent() ? std::to_string(*step.parent()) : "-";
  line += " " + std::to_string(step.start_offset_ms()) + " " + std::to_string(step.duration_ms()) + " ";
  line += std::string(step.status().literal());
  for (const auto& attribute : step.attributes()) {
    line += " " + attribute.key().text() + "=";
    if (const auto* token = std::get_if<pg::DictationTraceToken>(&attribute.value().value())) line += token->text();
  }
  return line;
}

Strings shown(const std::optional<pg::DictationTrace>& trace) {
  if (!trace) return {"no trace"};
  Strings lines;
  for (const auto& step : trace->steps()) lines.push_back(shown(step));
  return lines;
}

TEST(KeyboardTraceTest, ASettledAttemptGivesEveryStepInOrder) {
  auto marks = attempt();
  marks.first_audio = ms(200);
  marks.first_frame = ms(450);
  marks.stopped = ms(2000);
  marks.stop_reason = KeyboardStopReason::release;
  marks.result = ms(2600);
  marks.peak_footprint = 41;
  KeyboardTraceNotes notes;
  // The last web view note counts; each fallback reason once, in order of
  // first appearance.
  const auto fallback = [](KeyboardFallback reason) { return KeyboardNote{KeyboardNote::Fallback{reason}}; };
  for (const auto& note : {KeyboardNote{KeyboardNote::WebView{120}}, fallback(KeyboardFallback::lowMemory),
                           KeyboardNote{KeyboardNote::WebView{80}}, fallback(KeyboardFallback::webViewFailed),
                           fallback(KeyboardFallback::lowMemory)}) {
    notes.add(note);
  }
  const auto trace = trace_of(marks, ms(3000), KeyboardInsertion{ms(2700), KeyboardInsertOutcome::inserted}, notes, 38);
  ASSERT_TRUE(trace);
  EXPECT_EQ(shown(trace), Strings({
                              "client.dictation - 0 3000 ok",
                              "client.keyboard 0 0 3000 ok velunor.keyboard.footprint=under45",
                              "client.keyboard.webView 1 0 80 ok",
                              "client.keyboard.capture 1 0 200 ok",
                              "client.keyboard.firstFrame 1 200 250 ok",
                              "client.keyboard.stop 1 2000 0 ok velunor.keyboard.stopReason=release",
                              "client.keyboard.result 1 2000 600 ok",
                              "client.keyboard.insert 1 2600 100 ok velunor.keyboard.insert=inserted",
                              "client.keyboard.fallback 1 0 0 ok velunor.keyboard.fallback=lowMemory",
                              "client.keyboard.fallback 1 0 0 ok velunor.keyboard.fallback=webViewFailed",
                          }));
  EXPECT_EQ(trace->attempt_id().text(), kTraceId);
  ASSERT_TRUE(trace->session_id());
  EXPECT_EQ(trace->session_id()->text(), kSessionId);
  EXPECT_EQ(trace->anchor_at(), kWallStart);
  EXPECT_EQ(trace->client_version().text(), "1.2.3");
  EXPECT_EQ(trace->client_build(), 42);
  EXPECT_EQ(trace->channel(), pg::ReliabilityChannel::internal);
  EXPECT_EQ(trace->os_major(), 17);
  EXPECT_FALSE(trace->truncated());
}

TEST(KeyboardTraceTest, TheStatusesFollowTheOutcomeElseTheResult) {
  struct Case {
    const char* name;
    std::optional<Status> result;
    std::optional<KeyboardInsertOutcome> outcome;
    Status root;
    // The insertion step's line, when there is one.
    std::optional<std::string> insert;
  };
  const std::vector<Case> cases = {
      {"inserted", Status::ok, KeyboardInsertOutcome::inserted, Status::ok,
       "client.keyboard.insert 1 1000 500 ok velunor.keyboard.insert=inserted"},
      {"kept", Status::ok, KeyboardInsertOutcome::kept, Status::failed,
       "client.keyboard.insert 1 1000 500 failed velunor.keyboard.insert=kept"},
      {"refused", Status::ok, KeyboardInsertOutcome::refused, Status::refused,
       "client.keyboard.insert 1 1000 500 refused velunor.keyboard.insert=refused"},
      {"no result, no insertion", std::nullopt, std::nullopt, Status::skipped, std::nullopt},
      {"a failed result", Status::failed, std::nullopt, Status::failed, std::nullopt},
      {"a refused result", Status::refused, std::nullopt, Status::refused, std::nullopt},
      {"a skipped result", Status::skipped, std::nullopt, Status::skipped, std::nullopt},
      // No result time: the outcome still gives the root, but there is no
      // insertion step to time.
      {"an insertion without a result", std::nullopt, KeyboardInsertOutcome::kept, Status::failed, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto marks = attempt();
    if (c.result) {
      marks.result = ms(1000);
      marks.result_status = *c.result;
    }
    std::optional<KeyboardInsertion> insertion;
    if (c.outcome) insertion = KeyboardInsertion{ms(1500), *c.outcome};
    const auto trace = trace_of(marks, ms(2000), insertion);
    ASSERT_TRUE(trace);
    ASSERT_GE(trace->steps().size(), 2U);
    EXPECT_EQ(trace->steps()[0].status(), c.root);
    EXPECT_EQ(trace->steps()[1].status(), c.root);
    std::optional<std::string> insert;
    for (const auto& step : trace->steps()) {
      if (step.name().text() == "client.keyboard.insert") insert = shown(step);
    }
    EXPECT_EQ(insert, c.insert);
  }
}

TEST(KeyboardTraceTest, EachStepAppearsOnlyWithItsMarks) {
  struct Case {
    const char* name;
    std::function<void(KeyboardAttemptMarks&)> marks;
    Duration after;
    Strings steps;
  };
  const std::vector<Case> cases = {
      {"not heard at the stop, with audio",
       [](auto& m) {
         m.first_audio = ms(100);
         m.stopped = ms(250);
         m.result = ms(250);
         m.result_status = Status::failed;
       },
       ms(260),
       {"client.dictation - 0 260 failed", "client.keyboard 0 0 260 failed", "client.keyboard.capture 1 0 100 ok",
        "client.keyboard.stop 1 250 0 ok velunor.keyboard.stopReason=tap", "client.keyboard.result 1 250 0 failed"}},
      {"not heard at the stop, without audio",
       [](auto& m) {
         m.stopped = ms(250);
         m.stop_reason = KeyboardStopReason::hidden;
         m.result = ms(250);
         m.result_status = Status::failed;
       },
       ms(250),
       {"client.dictation - 0 250 failed", "client.keyboard 0 0 250 failed", "client.keyboard.capture 1 0 250 failed",
        "client.keyboard.stop 1 250 0 ok velunor.keyboard.stopReason=hidden", "client.keyboard.result 1 250 0 failed"}},
      {"shut down while listening before any audio",
       [](auto& m) {
         m.result = ms(5000);
         m.result_status = Status::skipped;
       },
       ms(5000),
       {"client.dictation - 0 5000 skipped", "client.keyboard 0 0 5000 skipped",
        "client.keyboard.result 1 0 5000 skipped"}},
      {"a first frame without first audio, and no result",
       [](auto& m) { m.first_frame = ms(300); },
       ms(400),
       {"client.dictation - 0 400 skipped", "client.keyboard 0 0 400 skipped"}},
      {"later marks before earlier ones count 0",
       [](auto& m) {
         m.first_audio = ms(500);
         m.first_frame = ms(300);
         m.stopped = ms(900);
         m.result = ms(800);
         m.result_status = Status::failed;
       },
       ms(1000),
       {"client.dictation - 0 1000 failed", "client.keyboard 0 0 1000 failed", "client.keyboard.capture 1 0 500 ok",
        "client.keyboard.firstFrame 1 500 0 ok", "client.keyboard.stop 1 900 0 ok velunor.keyboard.stopReason=tap",
        "client.keyboard.result 1 900 0 failed"}},
      {"milliseconds are whole seconds and whole milliseconds of the rest",
       [](auto& m) {
         m.first_audio = Duration::of(1, 999'999'999);
         m.first_frame = Duration::of(3, 1'000'000);
       },
       Duration::of(4, 999'999),
       {"client.dictation - 0 4000 skipped", "client.keyboard 0 0 4000 skipped", "client.keyboard.capture 1 0 1999 ok",
        "client.keyboard.firstFrame 1 1999 1001 ok"}},
      {"a result 700 s after the start is clamped",
       [](auto& m) {
         m.result = Duration::from_seconds(700);
         m.result_status = Status::failed;
       },
       Duration::from_seconds(700),
       {"client.dictation - 0 600000 failed", "client.keyboard 0 0 600000 failed",
        "client.keyboard.result 1 0 600000 failed"}},
      {"a stop past the cap is clamped at both ends",
       [](auto& m) {
         m.first_audio = ms(1);
         m.stopped = Duration::from_seconds(650);
         m.result = Duration::from_seconds(700);
         m.result_status = Status::failed;
       },
       Duration::max(),
       {"client.dictation - 0 600000 failed", "client.keyboard 0 0 600000 failed", "client.keyboard.capture 1 0 1 ok",
        "client.keyboard.stop 1 600000 0 ok velunor.keyboard.stopReason=tap",
        "client.keyboard.result 1 600000 50000 failed"}},
      {"marks beyond the signed range saturate before the clamp",
       [](auto& m) {
         m.result = Duration::max();
         m.result_status = Status::failed;
       },
       Duration::max(),
       {"client.dictation - 0 600000 failed", "client.keyboard 0 0 600000 failed",
        "client.keyboard.result 1 0 600000 failed"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto marks = attempt();
    c.marks(marks);
    EXPECT_EQ(shown(trace_of(marks, c.after)), c.steps);
  }
}

TEST(KeyboardTraceTest, TheFootprintIsTheLargerValueInItsBucket) {
  struct Case {
    std::optional<std::uint32_t> reading;
    std::optional<std::uint32_t> peak;
    std::optional<std::string> bucket;
  };
  const std::vector<Case> cases = {
      {std::nullopt, std::nullopt, std::nullopt},
      {0, std::nullopt, "under30"},
      {29, std::nullopt, "under30"},
      {std::nullopt, 30, "under40"},
      {39, std::nullopt, "under40"},
      {std::nullopt, 40, "under45"},
      {44, std::nullopt, "under45"},
      {std::nullopt, 45, "under60"},
      {59, std::nullopt, "under60"},
      {std::nullopt, 60, "over60"},
      {std::numeric_limits<std::uint32_t>::max(), std::nullopt, "over60"},
      // Whichever is larger, the last reading or the peak.
      {20, 50, "under60"},
      {61, 10, "over60"},
      {29, 29, "under30"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.reading) + " " + ::testing::PrintToString(c.peak));
    auto marks = attempt();
    marks.peak_footprint = c.peak;
    const auto trace = trace_of(marks, ms(10), std::nullopt, {}, c.reading);
    ASSERT_TRUE(trace);
    const auto& keyboard = trace->steps().at(1);
    EXPECT_EQ(shown(keyboard), "client.keyboard 0 0 10 skipped" +
                                   (c.bucket ? " velunor.keyboard.footprint=" + *c.bucket : std::string()));
  }
}

TEST(KeyboardTraceTest, TheSessionIdGoesOnlyWhenAcceptedAndALowercaseVersion4Uuid) {
  struct Case {
    const char* session;
    bool accepted;
    bool kept;
  };
  const std::vector<Case> cases = {
      {kSessionId, true, true},
      {kSessionId, false, false},
      // Valid session ids of other versions.
      {"5f0c9a2e-8b7d-1e1f-a3c6-2d9e8f7a6b5c", true, false},
      {"5f0c9a2e-8b7d-7e1f-a3c6-2d9e8f7a6b5c", true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.session) + (c.accepted ? " accepted" : ""));
    auto marks = attempt();
    marks.session_id = pg::SessionId::make(NativeText::from_text(c.session)).value();
    marks.accepted = c.accepted;
    const auto trace = trace_of(marks, ms(10));
    // The trace goes either way.
    ASSERT_TRUE(trace);
    EXPECT_EQ(trace->session_id().has_value(), c.kept);
  }
}

TEST(KeyboardTraceTest, AttributeValuesAreTheExactNames) {
  // Each stop reason on the stop step, each outcome on the insertion step,
  // each fallback reason on a fallback step: every name is a valid token.
  const std::vector<std::pair<KeyboardStopReason, const char*>> reasons = {
      {KeyboardStopReason::tap, "tap"},
      {KeyboardStopReason::release, "release"},
      {KeyboardStopReason::hidden, "hidden"},
      {KeyboardStopReason::resigned, "resigned"},
      {KeyboardStopReason::trackEnded, "trackEnded"},
      {KeyboardStopReason::audioSession, "audioSession"},
      {KeyboardStopReason::heartbeat, "heartbeat"},
      {KeyboardStopReason::limit, "limit"},
  };
  for (const auto& [reason, name] : reasons) {
    auto marks = attempt();
    marks.stopped = ms(10);
    marks.stop_reason = reason;
    EXPECT_EQ(shown(trace_of(marks, ms(20))).at(3),
              "client.keyboard.stop 1 10 0 ok velunor.keyboard.stopReason=" + std::string(name));
  }
  const std::vector<std::pair<KeyboardInsertOutcome, const char*>> outcomes = {
      {KeyboardInsertOutcome::inserted, "inserted"},
      {KeyboardInsertOutcome::kept, "kept"},
      {KeyboardInsertOutcome::refused, "refused"},
  };
  for (const auto& [outcome, name] : outcomes) {
    auto marks = attempt();
    marks.result = ms(10);
    const auto lines = shown(trace_of(marks, ms(20), KeyboardInsertion{ms(15), outcome}));
    ASSERT_EQ(lines.size(), 4U) << name;
    EXPECT_TRUE(lines[3].ends_with(" velunor.keyboard.insert=" + std::string(name))) << lines[3];
  }
  const std::vector<std::pair<KeyboardFallback, const char*>> fallbacks = {
      {KeyboardFallback::fullAccessOff, "fullAccessOff"},
      {KeyboardFallback::signedOut, "signedOut"},
      {KeyboardFallback::noKey, "noKey"},
      {KeyboardFallback::webViewFailed, "webViewFailed"},
      {KeyboardFallback::captureFailedTwice, "captureFailedTwice"},
      {KeyboardFallback::lowMemory, "lowMemory"},
      {KeyboardFallback::remoteOff, "remoteOff"},
  };
  KeyboardTraceNotes notes;
  Strings expected = {"client.dictation - 0 20 skipped", "client.keyboard 0 0 20 skipped"};
  for (const auto& [reason, name] : fallbacks) {
    notes.add(KeyboardNote{KeyboardNote::Fallback{reason}});
    expected.push_back("client.keyboard.fallback 1 0 0 ok velunor.keyboard.fallback=" + std::string(name));
  }
  EXPECT_EQ(shown(trace_of(attempt(), ms(20), std::nullopt, notes)), expected);
}

TEST(KeyboardTraceTest, AnythingThatFailsValidationDropsTheTrace) {
  using Name = pg::DictationTraceStepName;
  using Key = pg::DictationTraceAttributeKey;
  // The parts on their own.
  EXPECT_TRUE(attribute(Key::velunorKeyboardFootprint, "under30"));
  for (const char* value : {"", "Under30", "9lives", "under 30", "a-b"}) {
    EXPECT_FALSE(attribute(Key::velunorKeyboardFootprint, value)) << value;
  }
  EXPECT_FALSE(attribute(Key::velunorKeyboardFootprint, std::string(65, 'a')));
  EXPECT_TRUE(attribute(Key::velunorKeyboardFootprint, std::string(64, 'a')));
  const auto capped =
      step_ms(Name::clientKeyboardResult, 1, 600001, std::numeric_limits<std::int64_t>::max(), Status::ok, {});
  ASSERT_TRUE(capped);
  EXPECT_EQ(shown(*capped), "client.keyboard.result 1 600000 600000 ok");
  EXPECT_FALSE(step_ms(Name::clientKeyboardResult, 1, -1, 0, Status::ok, {}));
  EXPECT_FALSE(step_ms(Name::clientKeyboardResult, 64, 0, 0, Status::ok, {}));
  std::vector<pg::DictationTraceAttribute> nine(9, *attribute(Key::velunorKeyboardFallback, "noKey"));
  EXPECT_FALSE(step_ms(Name::clientKeyboardFallback, 1, 0, 0, Status::ok, nine));
  const auto inserted = step(ms(2000), ms(1500), Status::ok, {});
  ASSERT_TRUE(inserted);
  EXPECT_EQ(shown(*inserted), "client.keyboard.insert 1 2000 0 ok");

  // The whole: no trace id, or an anchor the trace refuses.
  auto untraced = attempt();
  untraced.trace_id.reset();
  EXPECT_EQ(shown(trace_of(untraced, ms(10))), Strings({"no trace"}));
  auto unanchored = attempt();
  unanchored.wall_start = 0;
  EXPECT_EQ(shown(trace_of(unanchored, ms(10))), Strings({"no trace"}));
}

}  // namespace velunor::session::keyboard::trace_test
