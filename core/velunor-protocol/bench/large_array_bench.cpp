// Decoding huge arrays, each beside the plain scan of the same bytes: the
// decode and the checks on the elements must grow as the scan does, linearly
// in the number of elements. The complexity each reports is fitted over the
// sizes.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "beside_peer.hpp"
#include "velunor/protocol/generated/live_envelopes.hpp"
#include "velunor/protocol/json/scanner.hpp"
#include "velunor/protocol/runtime/rules.hpp"
#include "velunor/protocol/runtime/schema.hpp"
#include "velunor/protocol/runtime/value.hpp"

namespace {

using namespace velunor::protocol;

// A refused hello whose versions array has `count` elements.
std::string refused_hello(std::int64_t count) {
  std::string text = R"({"type":"helloRejected","error":{"_tag":"IncompatibleClient","reason":"agentVersionTooOld"},)"
                     R"("supportedProtocolVersions":[)";
  for (std::int64_t i = 0; i < count; ++i) {
    if (i > 0) text += ',';
    text += std::to_string(1 + i % 255);
  }
  return text + "]}";
}

// `count` distinct integers: the worst case of a repeat check, which must
// compare every element with those before it.
std::string distinct_numbers(std::int64_t count) {
  std::string text = "[";
  for (std::int64_t i = 0; i < count; ++i) {
    if (i > 0) text += ',';
    text += std::to_string(i * 7919);
  }
  return text + "]";
}

void finish(benchmark::State& state, std::size_t bytes) {
  state.SetComplexityN(state.range(0));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(bytes));
}

// The plain scan of the bytes that a decode or check below reads.
void Scan(benchmark::State& state, std::string (*document)(std::int64_t)) {
  const std::string text = document(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(json::scanner::parse(text));
  finish(state, text.size());
}

// The scan of distinct numbers beside RapidJSON's DOM parse of them.
void ScanBesideRapidJson(benchmark::State& state) {
  bench::scan_beside_rapidjson(state, distinct_numbers(state.range(0)));
}

void DecodeRefusedHello(benchmark::State& state) {
  const std::string text = refused_hello(state.range(0));
  for (auto _ : state) {
    auto decoded = runtime::schema::decode_canonical<generated::ServerHandshake>(text);
    if (!decoded) state.SkipWithError("the hello did not decode");
    benchmark::DoNotOptimize(decoded);
  }
  finish(state, text.size());
}

// The scan, then the repeat check of the elements as the array rule runs it.
void CheckDistinctNumbers(benchmark::State& state) {
  const std::string text = distinct_numbers(state.range(0));
  const auto rule = runtime::RuleDescriptor::from_json("array.unique", "Arrays", json::JsonValue::object());
  for (auto _ : state) {
    const auto value = runtime::RuleValue::from_json(*json::scanner::parse(text));
    const auto accepted = runtime::rules::accepts(rule, value);
    if (!accepted || !*accepted) state.SkipWithError("the elements were not found distinct");
    benchmark::DoNotOptimize(accepted);
  }
  finish(state, text.size());
}

constexpr std::int64_t kFewest = 1 << 10;
constexpr std::int64_t kMost = 1 << 18;
// About 100 MB of each document, run once: far past any limit of the
// network, they still decode and check in time that grows as the scan's.
constexpr std::int64_t kHundredMegabytesOfVersions = 28'000'000;
constexpr std::int64_t kHundredMegabytesOfNumbers = 9'000'000;

BENCHMARK_CAPTURE(Scan, RefusedHello, &refused_hello)->RangeMultiplier(4)->Range(kFewest, kMost)->Complexity();
BENCHMARK(DecodeRefusedHello)->RangeMultiplier(4)->Range(kFewest, kMost)->Complexity();
BENCHMARK_CAPTURE(Scan, DistinctNumbers, &distinct_numbers)->RangeMultiplier(4)->Range(kFewest, kMost)->Complexity();
BENCHMARK(CheckDistinctNumbers)->RangeMultiplier(4)->Range(kFewest, kMost)->Complexity();
BENCHMARK(ScanBesideRapidJson)->Arg(1 << 14)->Arg(1 << 16)->Arg(1 << 20);
BENCHMARK_CAPTURE(Scan, HugeRefusedHello, &refused_hello)
    ->Arg(kHundredMegabytesOfVersions)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(DecodeRefusedHello)->Arg(kHundredMegabytesOfVersions)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Scan, HugeDistinctNumbers, &distinct_numbers)
    ->Arg(kHundredMegabytesOfNumbers)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(CheckDistinctNumbers)->Arg(kHundredMegabytesOfNumbers)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
