#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "velunor/client/reliability/queue_format.hpp"
#include "velunor/protocol/json/canonical.hpp"
#include "velunor/protocol/json/scanner.hpp"

namespace velunor::client::reliability::format {
namespace {

namespace json = protocol::json;

// An attempt carrying a third-generation diagnostic of five full steps: about
// 2 KiB of canonical JSON, so 500 of them fill a queue file to about 1 MiB.
protocol::generated::ReliabilityEvent large_attempt() {
  std::string steps;
  for (int i = 0; i < 5; ++i) {
    steps += (i == 0 ? "" : ",");
    steps += R"({"elapsedMs":60000,"stage":"clipboardRestoration","gate":"invalidated","recheck":"notSecure",)"
             R"("result":"failed","readback":"unavailable.noContentCheck","lengthCheck":"shorterByOne",)"
             R"("caretCheck":"insertedSelected","readbackDiffers":"outsidePaste","lengthDelta":"some",)"
             R"("unreadableBy":"sizeMismatch"})";
  }
  const std::string text =
      R"({"schemaVersion":1,"kind":"attempt","eventId":"0f8e6d2c-1b4a-4c3d-9e8f-7a6b5c4d3e2f",)"
      R"("recordedAt":"2026-12-15T11:31:14Z","clientVersion":"1.2.3","clientBuild":42,"channel":"beta","osMajor":15,)"
      R"("surface":"production","operation":"insert","stageReached":"verification","terminalStage":"verification",)"
      R"("outcomeClass":"verified","reason":"verification.readback.matches","faultDomain":"none",)"
      R"("mutation":"confirmed","warning":"none","warningDetail":"none","warningShown":false,"appClass":"document",)"
      R"("supportedApp":"notes","targetRole":"textArea","route":"direct","diagnostic":{"version":3,)"
      R"("completeness":"complete","steps":[)" +
      steps + "]}}";
  auto event = protocol::generated::ReliabilityEvent::decode(*json::scanner::parse(text), {}, {});
  if (!event) std::abort();
  return *std::move(event);
}

const std::vector<ReliabilityQueueEntry>& full_queue() {
  static const std::vector<ReliabilityQueueEntry> entries = [] {
    std::vector<ReliabilityQueueEntry> made;
    const auto event = large_attempt();
    for (int i = 0; i < 500; ++i) made.push_back(ReliabilityQueueEntry::make(i % 7 == 0, i % 5, event));
    return made;
  }();
  return entries;
}

const std::string kPartition = ReliabilityQueueFormat::partition("bench-device");

// The file pieced together from each entry's stored bytes.
void BM_EncodeParts(benchmark::State& state) {
  const auto& entries = full_queue();
  for (auto _ : state) {
    std::string bytes = ReliabilityQueueFormat::encode_parts(kPartition, {}, std::nullopt, entries);
    benchmark::DoNotOptimize(bytes);
    state.SetBytesProcessed(state.bytes_processed() + static_cast<std::int64_t>(bytes.size()));
  }
}
BENCHMARK(BM_EncodeParts);

// The same file written as one object by the canonical writer.
void BM_CanonicalWriterWholeObject(benchmark::State& state) {
  const auto& entries = full_queue();
  for (auto _ : state) {
    json::JsonValue root = ReliabilityQueueFormat::head(kPartition, {}, std::nullopt);
    json::JsonArray elements;
    elements.reserve(entries.size());
    for (const ReliabilityQueueEntry& entry : entries) {
      json::JsonObject members;
      members.push_back(json::JsonEntry::make("held", json::JsonValue::boolean(entry.held)));
      members.push_back(
          json::JsonEntry::make("failures", json::JsonValue::integer(static_cast<std::int64_t>(entry.failures))));
      members.push_back(json::JsonEntry::make("event", entry.event.canonical_json()));
      elements.push_back(json::JsonValue::object(std::move(members)));
    }
    root.if_object()->push_back(json::JsonEntry::make("entries", json::JsonValue::array(std::move(elements))));
    std::string bytes = json::canonical::serialize(root);
    benchmark::DoNotOptimize(bytes);
    state.SetBytesProcessed(state.bytes_processed() + static_cast<std::int64_t>(bytes.size()));
  }
}
BENCHMARK(BM_CanonicalWriterWholeObject);

void BM_DecodeFullQueue(benchmark::State& state) {
  const std::string bytes = ReliabilityQueueFormat::encode_parts(kPartition, {}, std::nullopt, full_queue());
  const auto checked = ReliabilityQueueFormat::decode(bytes);
  if (!checked || checked->entries.size() != full_queue().size()) {
    state.SkipWithError("the full queue does not decode");
    return;
  }
  for (auto _ : state) {
    auto decoded = ReliabilityQueueFormat::decode(bytes);
    benchmark::DoNotOptimize(decoded);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_DecodeFullQueue);

}  // namespace
}  // namespace velunor::client::reliability::format
