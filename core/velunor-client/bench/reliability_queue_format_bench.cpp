#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "reliability_queue_samples.hpp"
#include "velunor/client/reliability/queue_format.hpp"
#include "velunor/protocol/json/canonical.hpp"
#include "velunor/protocol/json/scanner.hpp"

namespace velunor::client::reliability::format {
namespace {

namespace json = protocol::json;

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
