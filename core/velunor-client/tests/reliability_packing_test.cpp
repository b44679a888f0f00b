#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "support/reliability_samples.hpp"
#include "velunor/client/reliability/packing.hpp"
#include "velunor/protocol/json/canonical.hpp"

namespace velunor::client::reliability::packing {
namespace {

namespace json = protocol::json;
using protocol::generated::ReliabilityEvent;
using reliability_samples::attempt_with_diagnostic;
using reliability_samples::event_of;

std::size_t size_of(const ReliabilityEvent& event) { return json::canonical::serialize(event.canonical_json()).size(); }

// The event's "diagnostic" member, or null.
const json::JsonValue* diagnostic_of(const json::JsonValue& event) { return event.get("diagnostic"); }

std::size_t elements(const json::JsonValue& event, std::string_view list) {
  return diagnostic_of(event)->get(list)->if_array()->size();
}

std::string text_of(const json::JsonValue* value) { return value == nullptr ? "<absent>" : *value->text(); }

TEST(ReliabilityPackingTest, FitKeepsAnEventOfExactlyTheLimitAndShortensOneByteMore) {
  const ReliabilityEvent event = event_of(attempt_with_diagnostic(3, 2));
  const std::size_t size = size_of(event);
  EXPECT_EQ(fit(event, size), event);
  EXPECT_NE(fit(event, size - 1), event);
}

TEST(ReliabilityPackingTest, FitDropsTheLatestStepsAndMarksTheDiagnosticTruncatedThenFallsBackToTheSummary) {
  const ReliabilityEvent event = event_of(attempt_with_diagnostic(3, 5));
  // The same event with its first k steps and a truncated diagnostic.
  const auto shortened = [](int k) {
    return event_of(reliability_samples::replaced(attempt_with_diagnostic(3, k), R"("completeness":"complete")",
                                                  R"("completeness":"truncated")"));
  };
  for (const int kept : {4, 3, 0}) {
    const ReliabilityEvent fitted = fit(event, size_of(shortened(kept)));
    EXPECT_EQ(fitted, shortened(kept)) << kept << " steps";
  }
  const ReliabilityEvent summary = fit(event, 100);
  EXPECT_EQ(summary, summary_only(event));
  EXPECT_EQ(diagnostic_of(summary.canonical_json()), nullptr);
}

TEST(ReliabilityPackingTest, FitDropsTheOldestStorageFailuresFirst) {
  std::string failures;
  for (const char* operation : {"erase", "loadMarker", "loadQueue", "prepare"}) {
    failures +=
        std::string(failures.empty() ? "" : ",") + R"({"operation":")" + operation + R"(","cause":"io","count":7})";
  }
  std::string text = reliability_samples::queue_health();
  text.replace(text.size() - 1, 1,
               R"(,"diagnostic":{"version":1,"completeness":"complete","failures":[)" + failures + "]}}");
  const ReliabilityEvent event = event_of(text);
  const json::JsonValue fitted = fit(event, size_of(event) - 20).canonical_json();
  ASSERT_EQ(elements(fitted, "failures"), 3U);
  const auto& first = diagnostic_of(fitted)->get("failures")->if_array()->front();
  EXPECT_EQ(text_of(first.get("operation")), "loadMarker");
  EXPECT_EQ(text_of(diagnostic_of(fitted)->get("completeness")), "truncated");
}

TEST(ReliabilityPackingTest, FitLeavesAnOversizedEventWithoutDiagnosticAsItIs) {
  const ReliabilityEvent event = event_of(reliability_samples::attempt());
  EXPECT_EQ(fit(event, 10), event);
}

TEST(ReliabilityPackingTest, WithoutAKnownVersionEveryEventGoesInSummaryFormAndNothingCountsAsTrimmed) {
  for (const std::string& text : {attempt_with_diagnostic(3, 2), attempt_with_diagnostic(1, 1),
                                  reliability_samples::queue_health(), reliability_samples::hotkey_status()}) {
    const ReliabilityEvent event = event_of(text);
    for (const std::optional<std::uint64_t> version :
         {std::optional<std::uint64_t>(), std::optional<std::uint64_t>(4)}) {
      const Packed packed = for_transmit(event, version);
      EXPECT_EQ(packed.event, summary_only(event)) << text;
      EXPECT_FALSE(packed.trimmed);
    }
  }
}

TEST(ReliabilityPackingTest, EventsWithoutANewerAttemptDiagnosticGoUnchanged) {
  const ReliabilityEvent large = event_of(attempt_with_diagnostic(3, 8));
  ASSERT_GT(size_of(large), 2048U);
  struct Row {
    std::string text;
    std::uint64_t version;
  };
  for (const Row& row : {Row{attempt_with_diagnostic(1, 2), 1}, Row{attempt_with_diagnostic(1, 2), 3},
                         Row{attempt_with_diagnostic(2, 2), 2}, Row{attempt_with_diagnostic(2, 2), 3},
                         Row{attempt_with_diagnostic(3, 8), 3}, Row{reliability_samples::queue_health(), 1},
                         Row{reliability_samples::hotkey_status(), 2}, Row{reliability_samples::attempt(), 1}}) {
    const ReliabilityEvent event = event_of(row.text);
    const Packed packed = for_transmit(event, row.version);
    EXPECT_EQ(packed.event, event) << row.text << " at " << row.version;
    EXPECT_FALSE(packed.trimmed);
  }
}

TEST(ReliabilityPackingTest, ANewerDiagnosticIsRewrittenInTheAcceptedGeneration) {
  struct Row {
    int generation;
    std::uint64_t accepted;
    bool boundary_kept;
  };
  for (const Row row : {Row{2, 1, false}, Row{3, 2, true}, Row{3, 1, false}}) {
    const Packed packed = for_transmit(event_of(attempt_with_diagnostic(row.generation, 2)), row.accepted);
    const json::JsonValue sent = packed.event.canonical_json();
    const json::JsonValue* diagnostic = diagnostic_of(sent);
    ASSERT_NE(diagnostic, nullptr);
    EXPECT_EQ(*diagnostic->get("version")->if_integer(), static_cast<std::int64_t>(row.accepted));
    EXPECT_EQ(diagnostic->get("boundary") != nullptr, row.boundary_kept) << row.generation << "->" << row.accepted;
    for (const auto& step : *diagnostic->get("steps")->if_array()) {
      for (const char* newer : {"readbackDiffers", "lengthDelta", "unreadableBy"}) EXPECT_EQ(step.get(newer), nullptr);
      EXPECT_NE(step.get("caretCheck"), nullptr);
    }
    EXPECT_EQ(elements(sent, "steps"), 2U);
    EXPECT_FALSE(packed.trimmed) << "the older form fits in 2048 bytes";
  }
}

TEST(ReliabilityPackingTest, ADowngradedDiagnosticIsFittedTo2048BytesAndThenCountsAsTrimmed) {
  const Packed packed = for_transmit(event_of(attempt_with_diagnostic(3, 8)), 2);
  EXPECT_TRUE(packed.trimmed);
  EXPECT_LE(size_of(packed.event), 2048U);
  const json::JsonValue sent = packed.event.canonical_json();
  EXPECT_LT(elements(sent, "steps"), 8U);
  EXPECT_EQ(text_of(diagnostic_of(sent)->get("completeness")), "truncated");
}

}  // namespace
}  // namespace velunor::client::reliability::packing
