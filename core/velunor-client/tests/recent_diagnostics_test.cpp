#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "velunor/client/diagnostics/recent_diagnostics.hpp"

namespace velunor::client::diagnostics {
namespace {

using protocol::generated::DiagnosticManifestTimings;
using protocol::generated::EdgeRequestId;
using protocol::generated::SessionFailureCode;
using protocol::generated::SessionId;
using protocol::generated::TraceId;
using protocol::runtime::NativeText;

// Distinct valid identifiers numbered from 1.
TraceId trace(int n) {
  char text[33];
  std::snprintf(text, sizeof text, "%032x", n);
  return TraceId::make(NativeText::from_text(text)).value();
}

SessionId session(int n) {
  char text[37];
  std::snprintf(text, sizeof text, "00000000-0000-4000-8000-%012x", n);
  return SessionId::make(NativeText::from_text(text)).value();
}

EdgeRequestId edge(int n) { return EdgeRequestId::make(NativeText::from_text("edge-" + std::to_string(n))).value(); }

std::vector<SessionId> sessions(int first, int last) {
  std::vector<SessionId> list;
  for (int n = first; n <= last; ++n) list.push_back(session(n));
  return list;
}

DiagnosticManifestTimings timings(std::int64_t duration) {
  return DiagnosticManifestTimings::make(std::nullopt, std::nullopt, std::nullopt, duration).value();
}

using Entries = std::vector<std::pair<int, bool>>;  // (trace number, failed), oldest first

struct AnsweredCase {
  const char* name;
  Entries recorded;
  Entries kept;
};

// Entries numbered first..last, failed except those listed.
Entries numbered(int first, int last, std::vector<int> successes = {}) {
  Entries entries;
  for (int i = first; i <= last; ++i) entries.emplace_back(i, std::ranges::find(successes, i) == successes.end());
  return entries;
}

Entries with(Entries entries, const Entries& more) {
  entries.insert(entries.end(), more.begin(), more.end());
  return entries;
}

Entries without(Entries entries, int number) {
  std::erase_if(entries, [number](const auto& entry) { return entry.first == number; });
  return entries;
}

TEST(RecordAnswered, KeepsTwentyEntriesAndPrefersFailures) {
  const std::vector<AnsweredCase> cases = {
      {"a repeat of the latest ORs its flag in", {{1, false}, {1, true}}, {{1, true}}},
      {"a success never clears a failure", {{1, true}, {1, false}}, {{1, true}}},
      {"A, B, A keeps three", {{1, false}, {2, false}, {1, false}}, {{1, false}, {2, false}, {1, false}}},
      {"twenty fit", numbered(1, 20, {3}), numbered(1, 20, {3})},
      {"the only success goes first", with(numbered(1, 20, {5}), {{21, true}}),
       with(without(numbered(1, 20, {5}), 5), {{21, true}})},
      {"the oldest success goes, not a later one", with(numbered(1, 20, {5, 9}), {{21, false}}),
       with(without(numbered(1, 20, {5, 9}), 5), {{21, false}})},
      {"all failed: the oldest goes", with(numbered(1, 20), {{21, true}}),
       with(without(numbered(1, 20), 1), {{21, true}})},
      {"a repeat of the latest in a full list evicts nothing", with(numbered(1, 20), {{20, false}}), numbered(1, 20)},
      {"twenty new failures push out everything older", with(numbered(1, 20, {1, 2, 3}), numbered(21, 40)),
       numbered(21, 40)},
  };
  for (const auto& c : cases) {
    std::vector<Answered<TraceId>> list;
    for (const auto& [n, failed] : c.recorded) record_answered(list, trace(n), failed);
    std::vector<Answered<TraceId>> expected;
    for (const auto& [n, failed] : c.kept) expected.push_back({trace(n), failed});
    EXPECT_EQ(list, expected) << c.name;
  }
}

class RecentDiagnosticsTest : public ::testing::Test {
 protected:
  std::shared_ptr<RecentDiagnostics> diagnostics = std::make_shared<RecentDiagnostics>();
};

TEST_F(RecentDiagnosticsTest, StartsEmpty) {
  EXPECT_EQ(diagnostics->snapshot(), RecentDiagnosticsSnapshot{});
  EXPECT_EQ(*diagnostics->state(), RecentDiagnosticsRecord{});
}

TEST_F(RecentDiagnosticsTest, RecordsAnswersWithTheirFlagAndLiveTracesAsFailed) {
  diagnostics->record_answer({.trace_id = trace(1), .edge_request_id = edge(1)}, false);
  diagnostics->record_answer({.trace_id = std::nullopt, .edge_request_id = edge(2)}, true);
  diagnostics->record_trace(trace(2));
  {
    const auto state = diagnostics->state();
    EXPECT_EQ(state->traces, (std::vector<Answered<TraceId>>{{trace(1), false}, {trace(2), true}}));
    EXPECT_EQ(state->edge_request_ids, (std::vector<Answered<EdgeRequestId>>{{edge(1), false}, {edge(2), true}}));
  }
  const auto snapshot = diagnostics->snapshot();
  EXPECT_EQ(snapshot.traces, (std::vector<TraceId>{trace(1), trace(2)}));
  EXPECT_EQ(snapshot.edge_request_ids, (std::vector<EdgeRequestId>{edge(1), edge(2)}));
}

TEST_F(RecentDiagnosticsTest, SessionsAndFailureCodesKeepTheLastTwentyWithRepeats) {
  for (int n = 1; n <= 21; ++n) diagnostics->record_session(session(n));
  diagnostics->record_failure(SessionFailureCode::InvalidAudio);
  diagnostics->record_failure(SessionFailureCode::InvalidAudio);
  for (int n = 0; n < 20; ++n) diagnostics->record_failure(SessionFailureCode::ProviderFailed);
  const auto snapshot = diagnostics->snapshot();
  EXPECT_EQ(snapshot.sessions, sessions(2, 21));
  EXPECT_EQ(snapshot.failures, std::vector<SessionFailureCode>(20, SessionFailureCode::ProviderFailed));

  diagnostics->record_failure(SessionFailureCode::OutcomeUnknown);
  EXPECT_EQ(diagnostics->snapshot().failures.back(), SessionFailureCode::OutcomeUnknown);
}

TEST_F(RecentDiagnosticsTest, TimingsArePresentRejectedOrAbsent) {
  diagnostics->record_timings(timings(10));
  diagnostics->record_timings(timings(20));
  EXPECT_EQ(diagnostics->snapshot().timings, timings(20));

  {
    auto state = diagnostics->state();
    state->timings.reset();
    state->timings_rejected = true;
  }
  auto rejected = diagnostics->snapshot();
  EXPECT_EQ(rejected.timings, std::nullopt);
  EXPECT_TRUE(rejected.timings_rejected);

  diagnostics->record_timings(timings(30));
  EXPECT_FALSE(diagnostics->snapshot().timings_rejected);
  EXPECT_EQ(diagnostics->snapshot().timings, timings(30));

  // Clearing returns every field to the empty record, the rejection included.
  diagnostics->state()->timings_rejected = true;
  diagnostics->record_session(session(1));
  diagnostics->record_failure(SessionFailureCode::StaleContext);
  diagnostics->record_answer({.trace_id = trace(1), .edge_request_id = edge(1)}, true);
  diagnostics->clear();
  EXPECT_EQ(*diagnostics->state(), RecentDiagnosticsRecord{});
  EXPECT_EQ(diagnostics->snapshot(), RecentDiagnosticsSnapshot{});
}

TEST(RecentDiagnosticsSnapshot, RecordedKeepsTheLastTwentyOfEachList) {
  std::vector<TraceId> traces;
  for (int n = 1; n <= 22; ++n) traces.push_back(trace(n));
  const auto snapshot = RecentDiagnosticsSnapshot::recorded(sessions(1, 25), {SessionFailureCode::InvalidAudio},
                                                            timings(5), true, traces, {edge(1)});
  EXPECT_EQ(snapshot.sessions, sessions(6, 25));
  EXPECT_EQ(snapshot.traces, std::vector<TraceId>(traces.begin() + 2, traces.end()));
  EXPECT_EQ(snapshot.failures, std::vector<SessionFailureCode>{SessionFailureCode::InvalidAudio});
  EXPECT_EQ(snapshot.edge_request_ids, std::vector<EdgeRequestId>{edge(1)});
  EXPECT_EQ(snapshot.timings, timings(5));
  EXPECT_TRUE(snapshot.timings_rejected);
}

}  // namespace
}  // namespace velunor::client::diagnostics
