#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/reliability_samples.hpp"
#include "velunor/client/dictation_traces/queue_format.hpp"
#include "velunor/client/reliability/queue_format.hpp"

namespace velunor::client::dictation_traces {
namespace {

using protocol::generated::DictationTrace;
using reliability::format::ReliabilityQueueFormat;
using reliability_samples::replaced;

const std::string kPartition = ReliabilityQueueFormat::partition("device-1");

std::string trace_text(std::string_view step_name = "client.execution") {
  return R"({"schemaVersion":1,"attemptId":"0f8e6d2c-1b4a-4c3d-9e8f-7a6b5c4d3e2f","anchorAt":1765798274000,)"
         R"("clientVersion":"1.2.3","clientBuild":42,"channel":"beta","osMajor":15,"truncated":false,)"
         R"("steps":[{"name":")" +
         std::string(step_name) + R"(","startOffsetMs":0,"durationMs":12,"status":"ok","attributes":[]}]})";
}

DictationTraceEntry entry_of(std::string_view text, std::int64_t queued_at, std::uint64_t failures) {
  const auto value = protocol::json::scanner::parse(text);
  auto trace = DictationTrace::decode(*value, {}, protocol::runtime::Context{});
  if (!trace) {
    ADD_FAILURE() << "not a trace: " << text;
    std::abort();
  }
  return DictationTraceEntry{*std::move(trace), std::string(text), queued_at, failures};
}

std::string entry_text(std::string_view queued_at, std::string_view failures, std::string_view trace) {
  return R"({"queuedAt":)" + std::string(queued_at) + R"(,"failures":)" + std::string(failures) + R"(,"trace":)" +
         std::string(trace) + "}";
}

std::string file_with(std::string_view middle_entry) {
  return R"({"format":"velunor-dictation-trace-queue","version":1,"partition":")" + kPartition + R"(","entries":[)" +
         entry_text("1", "0", trace_text()) + "," + std::string(middle_entry) + "," +
         entry_text("3", "3", trace_text("client.verification")) + "]}";
}

TEST(DictationTraceQueueFile, EntriesRoundTripInOrder) {
  const std::vector<DictationTraceEntry> entries = {entry_of(trace_text(), -5, 0),
                                                    entry_of(trace_text("client.verification"), 1765798274000, 3)};
  const std::string bytes = DictationTraceQueueFormat::encode(kPartition, entries);
  EXPECT_EQ(protocol::json::canonical::serialize(*protocol::json::scanner::parse(bytes)), bytes);
  const auto decoded = DictationTraceQueueFormat::decode(bytes);
  ASSERT_TRUE(decoded) << bytes;
  EXPECT_EQ(decoded->partition, kPartition);
  EXPECT_EQ(decoded->entries, entries);
  EXPECT_EQ(decoded->skipped, 0u);
  EXPECT_EQ(
      DictationTraceQueueFormat::encode(kPartition, {}),
      R"({"format":"velunor-dictation-trace-queue","version":1,"partition":")" + kPartition + R"(","entries":[]})");
}

TEST(DictationTraceQueueFile, ADamagedHeadRefusesTheFile) {
  const std::string good = file_with(entry_text("2", "1", trace_text()));
  ASSERT_TRUE(DictationTraceQueueFormat::decode(good));
  std::string upper = kPartition;
  upper[upper.find_first_of("abcdef")] = 'A';
  const std::string refused[] = {
      replaced(good, R"("version":1)", R"( "version":1)"),
      replaced(good, R"("queuedAt":2)", R"("queuedAt": 2)"),
      replaced(good, R"("format":"velunor-dictation-trace-queue","version":1)",
               R"("version":1,"format":"velunor-dictation-trace-queue")"),
      replaced(good, R"("version":1)", R"("version":2)"),
      replaced(good, "velunor-dictation-trace-queue", "velunor-reliability-queue"),
      replaced(good, kPartition, kPartition.substr(1)),
      replaced(good, kPartition, upper),
      R"({"format":"velunor-dictation-trace-queue","version":1,"partition":")" + kPartition + R"(","entries":{}})",
      good.substr(0, good.size() - 1),
      "",
  };
  for (const std::string& bytes : refused) EXPECT_FALSE(DictationTraceQueueFormat::decode(bytes)) << bytes;
}

TEST(DictationTraceQueueFile, ADamagedEntryIsSkippedAlone) {
  const std::string skipped[] = {
      entry_text("2", "4", trace_text()),
      entry_text("2", "-1", trace_text()),
      entry_text("2", "1.5", trace_text()),
      entry_text("2.5", "1", trace_text()),
      R"({"failures":1,"queuedAt":2,"trace":)" + trace_text() + "}",
      R"({"queuedAt":2,"failures":1})",
      entry_text("2", "1", replaced(trace_text(), R"("truncated":false)", R"("truncated":false,"extra":1)")),
      entry_text("2", "1", replaced(trace_text(), "client.execution", "Bad")),
      entry_text("2", "1", "{}"),
      "null",
  };
  for (const std::string& entry : skipped) {
    const auto decoded = DictationTraceQueueFormat::decode(file_with(entry));
    ASSERT_TRUE(decoded) << entry;
    EXPECT_EQ(decoded->skipped, 1u) << entry;
    ASSERT_EQ(decoded->entries.size(), 2u) << entry;
    EXPECT_EQ(decoded->entries[0].queued_at, 1);
    EXPECT_EQ(decoded->entries[1].failures, 3u);
  }
}

TEST(DictationTraceQueueFile, IsReadUpToItsLimitAndNotParsedBeyond) {
  // A canonical file grown to the limit with null elements (each skipped),
  // the last bytes made up by longer "queuedAt" digits.
  const auto file_of = [](std::size_t size) {
    const std::string base = file_with(entry_text("2", "1", trace_text()));
    const std::size_t nulls = (size - base.size()) / 5;
    const std::string queued_at = "2" + std::string((size - base.size()) % 5, '0');
    std::string file = file_with(entry_text(queued_at, "1", trace_text()));
    file.resize(file.size() - 2);
    for (std::size_t i = 0; i < nulls; ++i) file += ",null";
    return file + "]}";
  };
  const std::string at_limit = file_of(DictationTraceQueueFormat::kFileLimit);
  ASSERT_EQ(at_limit.size(), 2162688u);
  const auto decoded = DictationTraceQueueFormat::decode(at_limit);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->entries.size(), 3u);
  const std::string over = file_of(DictationTraceQueueFormat::kFileLimit + 1);
  ASSERT_EQ(over.size(), 2162689u);
  EXPECT_FALSE(DictationTraceQueueFormat::decode(over));
}

}  // namespace
}  // namespace velunor::client::dictation_traces
