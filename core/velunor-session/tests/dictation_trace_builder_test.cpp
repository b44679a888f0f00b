#include "velunor/session/reliability/trace_builder.hpp"

#include <gtest/gtest.h>

#include "reliability_test_support.hpp"
#include "velunor/protocol/json/canonical.hpp"

namespace velunor::session::reliability::traces {
namespace {

using namespace reliability::testing;
using reliability::ExecutionTraceRecord;
using reliability::ExecutionTraceStep;
using Status = generated::DictationTraceStatus;

constexpr std::int64_t kAnchor = 1797494400000;

async::Duration ms(std::uint64_t value) { return async::Duration::from_millis(value); }

generated::DictationTraceAttribute attribute(std::string_view key, std::int64_t value = 1) {
  return generated::DictationTraceAttribute(generated::DictationTraceToken::make(NativeText::from_text(key)).value(),
                                            generated::DictationTraceAttributeValue(value));
}

generated::DictationTraceAttribute token_attribute(std::string_view key, std::string_view value) {
  return generated::DictationTraceAttribute(
      generated::DictationTraceToken::make(NativeText::from_text(key)).value(),
      generated::DictationTraceAttributeValue(
          generated::DictationTraceToken::make(NativeText::from_text(value)).value()));
}

ExecutionTraceStep step(std::string name, std::optional<std::uint64_t> parent = std::nullopt, std::int64_t start = 0,
                        std::int64_t duration = 10) {
  return ExecutionTraceStep{.parent = parent,
                            .name = std::move(name),
                            .attributes = {},
                            .start_offset_ms = start,
                            .duration_ms = duration,
                            .status = Status::ok};
}

struct Fixture {
  DictationLatency latency;
  std::optional<ExecutionTraceRecord> execution;
  std::optional<async::Duration> action_at;
  reliability::ReliabilityClientFacts client = facts();

  std::optional<generated::DictationTrace> build() const {
    return build_trace(DictationTraceInput{.attempt_id = uuid_text(7),
                                           .session_id = uuid_text(8),
                                           .anchor_at = kAnchor,
                                           .latency = latency,
                                           .execution = execution ? &*execution : nullptr,
                                           .action_at = action_at,
                                           .facts = client});
  }
};

std::vector<std::string> names(const generated::DictationTrace& trace) {
  std::vector<std::string> result;
  for (const auto& s : trace.steps()) result.push_back(s.name().text());
  return result;
}

std::vector<std::string> keys(const generated::DictationTraceStep& s) {
  std::vector<std::string> result;
  for (const auto& a : s.attributes()) result.push_back(a.key().text());
  return result;
}

TEST(DictationTraceBuilder, WithoutExecutionTheRootAloneSpansTheAttempt) {
  Fixture f;
  f.latency.mark(LatencyMark::keyDown, ms(1000));
  f.latency.mark(LatencyMark::terminal, ms(3500));
  auto trace = f.build();
  ASSERT_TRUE(trace);
  ASSERT_EQ(trace->steps().size(), 1u);
  const auto& root = trace->steps()[0];
  EXPECT_EQ(root.name().text(), "client.dictation");
  EXPECT_EQ(root.status(), Status::skipped);
  EXPECT_TRUE(root.attributes().empty());
  EXPECT_EQ(root.duration_ms(), 2500);
  EXPECT_EQ(root.parent(), std::nullopt);
  EXPECT_FALSE(trace->truncated());
  EXPECT_EQ(trace->anchor_at(), kAnchor);
  EXPECT_EQ(trace->session_id()->text(), uuid_text(8));

  f.latency = {};
  f.latency.mark(LatencyMark::keyDown, ms(0));
  f.latency.mark(LatencyMark::terminal, ms(900000));
  EXPECT_EQ(f.build()->steps()[0].duration_ms(), 600000);

  // An operating system the trace does not accept gives no trace at all.
  f.client.os_major = 13;
  EXPECT_EQ(f.build(), std::nullopt);
}

TEST(DictationTraceBuilder, ATerminalBeforeKeyDownFallsBackToTheLatestStepEnd) {
  Fixture f;
  f.latency.mark(LatencyMark::keyDown, ms(5000));
  f.latency.mark(LatencyMark::terminal, ms(4000));
  f.execution = ExecutionTraceRecord{{step("client.execution", {}, 100, 50), step("client.write", 0, 300, 200)}, false};
  const auto trace = f.build();
  ASSERT_TRUE(trace);
  EXPECT_EQ(trace->steps()[0].duration_ms(), 500);
}

TEST(DictationTraceBuilder, ExecutionStepsStartAtTheActionsPlaceOnTheTimeline) {
  struct Case {
    const char* name;
    std::optional<std::uint64_t> key_down, action_at, preview_ended, action_received;
    std::int64_t step_start;
    std::int64_t expected;
  };
  const std::vector<Case> cases = {
      {"action handed over", 1000, 1300, 1200, 1100, 5, 305},
      {"action before key-down, preview after", 1000, 900, 1200, 1100, 5, 205},
      {"no action, action received", 1000, {}, {}, 1100, 5, 105},
      {"no marks after key-down", 1000, 900, 800, {}, 5, 5},
      {"no key-down", {}, 1300, 1200, 1100, 5, 5},
      {"capped at ten minutes", 0, 20000, {}, {}, 590000, 600000},
      {"negative start", 1000, 1001, {}, {}, -50, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    if (c.key_down) f.latency.mark(LatencyMark::keyDown, ms(*c.key_down));
    if (c.preview_ended) f.latency.mark(LatencyMark::previewEnded, ms(*c.preview_ended));
    if (c.action_received) f.latency.mark(LatencyMark::actionReceived, ms(*c.action_received));
    if (c.action_at) f.action_at = ms(*c.action_at);
    f.execution = ExecutionTraceRecord{{step("client.write", {}, c.step_start)}, false};
    const auto trace = f.build();
    ASSERT_TRUE(trace);
    EXPECT_EQ(trace->steps()[1].start_offset_ms(), c.expected);
  }
}

TEST(DictationTraceBuilder, ParentsMustBeEarlierStepsElseTheRoot) {
  Fixture f;
  f.execution = ExecutionTraceRecord{
      {step("client.a"), step("client.b", 0), step("client.c", 2), step("client.d", 9), step("client.e", 1)}, false};
  const auto trace = f.build();
  ASSERT_TRUE(trace);
  std::vector<std::optional<std::int64_t>> parents;
  for (const auto& s : trace->steps()) parents.push_back(s.parent());
  EXPECT_EQ(parents, (std::vector<std::optional<std::int64_t>>{std::nullopt, 0, 1, 0, 0, 2}));
}

TEST(DictationTraceBuilder, AttributesSkipTheTracesOwnKeysAndStopAtEight) {
  Fixture f;
  auto noisy = step("client.write");
  for (int i = 0; i < 12; ++i) {
    const bool own = i == 1 || i == 6;
    noisy.attributes.push_back(attribute(own ? "velunor.trace.k" + std::to_string(i) : "k" + std::to_string(i)));
  }
  auto prefixes = step("client.read");
  prefixes.attributes = {attribute("velunor.step."), attribute("velunor.step_"), attribute("velunor.attempt.id"),
                         attribute("velunor.session"), attribute("velunor.sessions.x")};
  f.execution = ExecutionTraceRecord{{noisy, prefixes}, false};
  const auto trace = f.build();
  ASSERT_TRUE(trace);
  EXPECT_EQ(keys(trace->steps()[1]), (std::vector<std::string>{"k0", "k2", "k3", "k4", "k5", "k7", "k8", "k9"}));
  EXPECT_EQ(keys(trace->steps()[2]),
            (std::vector<std::string>{"velunor.step_", "velunor.session", "velunor.sessions.x"}));
}

TEST(DictationTraceBuilder, TheExecutionStepLendsTheRootItsStatusAndRootKeys) {
  Fixture f;
  auto execution = step("client.execution");
  execution.status = Status::failed;
  execution.attributes = {token_attribute("velunor.route", "direct"), attribute("velunor.gate"),
                          token_attribute("velunor.result", "applied")};
  f.execution = ExecutionTraceRecord{
      {execution, step("client.dictation", 0), step("client.write", 1), step("client.read", 1)}, false};
  const auto trace = f.build();
  ASSERT_TRUE(trace);
  EXPECT_EQ(names(*trace),
            (std::vector<std::string>{"client.dictation", "client.execution", "client.write", "client.read"}));
  EXPECT_EQ(trace->steps()[2].parent(), 1);
  EXPECT_EQ(trace->steps()[3].parent(), 1);
  EXPECT_EQ(trace->steps()[0].status(), Status::failed);
  EXPECT_EQ(keys(trace->steps()[0]), (std::vector<std::string>{"velunor.route", "velunor.result"}));
  EXPECT_EQ(keys(trace->steps()[1]), (std::vector<std::string>{"velunor.route", "velunor.gate", "velunor.result"}));
  EXPECT_FALSE(trace->truncated());

  // Only a first execution step is merged.
  f.execution = ExecutionTraceRecord{{step("client.write"), execution}, false};
  const auto later = f.build();
  ASSERT_TRUE(later);
  EXPECT_EQ(later->steps()[0].status(), Status::skipped);
  EXPECT_TRUE(later->steps()[0].attributes().empty());
}

TEST(DictationTraceBuilder, TooManyStepsLoseTheReadbackPollFirstThenTheLowestLeaves) {
  Fixture f;
  ExecutionTraceRecord record;
  for (int i = 0; i < 70; ++i)
    record.steps.push_back(step(i == 40 ? "client.execution.readbackPoll" : "client.s" + std::to_string(i)));
  f.execution = record;
  const auto trace = f.build();
  ASSERT_TRUE(trace);
  EXPECT_TRUE(trace->truncated());
  const auto kept = names(*trace);
  ASSERT_EQ(kept.size(), 64u);
  EXPECT_EQ(kept[1], "client.s6");
  EXPECT_EQ(std::ranges::count(kept, "client.execution.readbackPoll"), 0);
  EXPECT_EQ(kept.back(), "client.s69");
}

TEST(DictationTraceBuilder, ARefusedStepIsDroppedAndMarksTheTraceTruncated) {
  Fixture f;
  f.execution = ExecutionTraceRecord{{step("client.a"), step("Not A Token", 0), step("client.c", 1)}, false};
  const auto trace = f.build();
  ASSERT_TRUE(trace);
  EXPECT_EQ(names(*trace), (std::vector<std::string>{"client.dictation", "client.a", "client.c"}));
  EXPECT_EQ(trace->steps()[2].parent(), 1);
  EXPECT_TRUE(trace->truncated());

  f.execution = ExecutionTraceRecord{{step("client.a")}, true};
  EXPECT_TRUE(f.build()->truncated());
}

TEST(DictationTraceBuilder, AnOversizedTraceShedsLeavesUntilItFitsOrNoneIsLeft) {
  const auto heavy = [](std::string name) {
    auto s = step(std::move(name));
    for (int i = 0; i < 8; ++i) {
      s.attributes.push_back(token_attribute("k" + std::to_string(i) + std::string(60, 'k'), std::string(64, 'v')));
    }
    return s;
  };
  const auto size_of = [](const generated::DictationTrace& trace) {
    return protocol::json::canonical::serialize(trace.canonical_json()).size();
  };
  Fixture f;
  ExecutionTraceRecord shedding;
  for (int i = 0; i < 20; ++i) shedding.steps.push_back(heavy("client.s" + std::to_string(i)));
  f.execution = shedding;
  const auto fitted = f.build();
  ASSERT_TRUE(fitted);
  EXPECT_LE(size_of(*fitted), kTraceSizeLimit);
  EXPECT_TRUE(fitted->truncated());
  EXPECT_EQ(names(*fitted).back(), "client.s19");

  ExecutionTraceRecord stuck;
  for (int i = 0; i < 20; ++i) stuck.steps.push_back(heavy("client.execution"));
  f.execution = stuck;
  const auto oversized = f.build();
  ASSERT_TRUE(oversized);
  EXPECT_GT(size_of(*oversized), kTraceSizeLimit);
  EXPECT_EQ(oversized->steps().size(), 21u);
}

TEST(DictationTraceDrafts, RemoveRelinksChildrenAndVictimSparesTheRoot) {
  std::vector<Draft> drafts = {
      Draft{.parent = std::nullopt, .name = "client.dictation", .attributes = {}},
      Draft{.parent = 0, .name = "client.execution", .attributes = {}},
      Draft{.parent = 1, .name = "client.write", .attributes = {}},
      Draft{.parent = 2, .name = "client.leaf", .attributes = {}},
      Draft{.parent = 1, .name = "client.execution.readbackPoll", .attributes = {}},
  };
  EXPECT_EQ(victim(drafts), 4u);
  remove(drafts, 0);
  remove(drafts, 9);
  EXPECT_EQ(drafts.size(), 5u);
  remove(drafts, 2);
  EXPECT_EQ(drafts[2].name, "client.leaf");
  EXPECT_EQ(drafts[2].parent, 1u);
  EXPECT_EQ(drafts[3].parent, 1u);
  remove(drafts, 3);
  EXPECT_EQ(victim(drafts), 2u);
  remove(drafts, 2);
  EXPECT_EQ(victim(drafts), std::nullopt);
}

}  // namespace
}  // namespace velunor::session::reliability::traces
