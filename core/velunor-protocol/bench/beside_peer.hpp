#pragma once

// Ours and a peer on the same bytes in one benchmark: ours is timed by the
// benchmark's loop, then the peer as many times in a row (not interleaved, so
// that neither inherits the other's memory). Each rate is printed beside how
// many times longer ours took ("peer_x"): a ratio measured in one run,
// whatever else the machine does meanwhile.
#include <benchmark/benchmark.h>
#include <rapidjson/document.h>

#include <chrono>
#include <cstdint>
#include <string>

#include "velunor/protocol/json/scanner.hpp"

namespace velunor::protocol::bench {

using BesideClock = std::chrono::steady_clock;

inline double seconds_since(BesideClock::time_point start) {
  return std::chrono::duration<double>(BesideClock::now() - start).count();
}

inline void report_beside_peer(benchmark::State& state, std::size_t bytes, double ours, double peer) {
  const double megabytes = static_cast<double>(state.iterations()) * static_cast<double>(bytes) / 1e6;
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(bytes));
  state.counters["ours_MB/s"] = megabytes / ours;
  state.counters["peer_MB/s"] = megabytes / peer;
  state.counters["peer_x"] = ours / peer;
}

// The scan beside RapidJSON's DOM parse.
inline void scan_beside_rapidjson(benchmark::State& state, const std::string& text) {
  const auto scan_start = BesideClock::now();
  for (auto _ : state) {
    auto value = json::scanner::parse(text);
    if (!value) state.SkipWithError("the document did not scan");
    benchmark::DoNotOptimize(value);
  }
  const double scanning = seconds_since(scan_start);
  const auto parse_start = BesideClock::now();
  for (benchmark::IterationCount i = 0; i < state.iterations(); ++i) {
    rapidjson::Document dom;
    dom.Parse(text.data(), text.size());
    if (dom.HasParseError()) state.SkipWithError("the document did not parse");
    benchmark::DoNotOptimize(dom);
  }
  report_beside_peer(state, text.size(), scanning, seconds_since(parse_start));
}

}  // namespace velunor::protocol::bench
