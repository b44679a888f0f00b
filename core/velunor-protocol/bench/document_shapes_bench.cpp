// The scan and the canonical writer beside RapidJSON (see beside_peer.hpp)
// on three shapes of document (numbers, strings with escapes, nested
// objects) at six sizes from 4 KB to 4 MB.
#include <benchmark/benchmark.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <utility>

#include "beside_peer.hpp"
#include "velunor/protocol/json/canonical.hpp"
#include "velunor/protocol/json/scanner.hpp"

namespace {

using namespace velunor::protocol::json;

enum class Shape { Numbers, EscapedStrings, NestedObjects };

class ShapeGenerator {
 public:
  explicit ShapeGenerator(unsigned seed) : random_(seed) {}

  // A flat array of levels, timings and counts: fractions of every length,
  // integers, exponents and negative values.
  std::string numbers(std::size_t target_bytes) {
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::string document = "[";
    char buffer[64];
    while (document.size() < target_bytes) {
      if (document.size() > 1) document += ',';
      switch (random_() % 5) {
        case 0:
          std::snprintf(buffer, sizeof buffer, "%.17g", unit(random_));
          break;
        case 1:
          std::snprintf(buffer, sizeof buffer, "%.3f", unit(random_) * 600);
          break;
        case 2:
          std::snprintf(buffer, sizeof buffer, "%d", static_cast<int>(random_() % 100000));
          break;
        case 3:
          std::snprintf(buffer, sizeof buffer, "%.2f", -unit(random_) * 90);
          break;
        default:
          std::snprintf(buffer, sizeof buffer, "%.6e", unit(random_) * 1e-3);
          break;
      }
      document += buffer;
    }
    return document + "]";
  }

  // A flat array of transcript-like strings with one-letter and \u escapes
  // (a pair among them), raw UTF-8 and plain runs. (No lone surrogate: the
  // peer refuses one.)
  std::string escaped_strings(std::size_t target_bytes) {
    static const char* pieces[] = {"the meeting moved",
                                   "\\\"quoted\\\"",
                                   "line\\nbreak",
                                   "tab\\there",
                                   "caf\xC3\xA9",
                                   "r\\u00e9sum\\u00e9",
                                   "\\ud83d\\ude00",
                                   "back\\\\slash",
                                   ("Stra\xC3\x9F"
                                    "e"),
                                   "\\u2014",
                                   "okay",
                                   "\\/path",
                                   "\\u00fc"};
    std::string document = "[";
    while (document.size() < target_bytes) {
      if (document.size() > 1) document += ',';
      document += '"';
      const unsigned count = 2 + random_() % 6;
      for (unsigned k = 0; k < count; ++k) {
        if (k > 0) document += ' ';
        document += pieces[random_() % std::size(pieces)];
      }
      document += '"';
    }
    return document + "]";
  }

  // A library of records keyed by id, each record objects four deep.
  std::string nested_objects(std::size_t target_bytes) {
    std::string document = "{";
    std::uint64_t id = 0;
    while (document.size() < target_bytes) {
      if (document.size() > 1) document += ',';
      document += "\"item-" + std::to_string(id++) + "\":" + record();
    }
    return document + "}";
  }

 private:
  std::string small() { return std::to_string(random_() % 1000); }

  std::string record() {
    return "{\"id\":" + small() + ",\"name\":\"note " + small() +
           "\",\"meta\":{\"created\":\"2025-03-14T09:26:53.589Z\",\"owner\":{\"id\":" + small() +
           ",\"name\":\"desk\",\"prefs\":{\"theme\":\"dark\",\"size\":" + small() +
           ",\"punctuate\":true}},\"tags\":{\"work\":true,\"draft\":false}},\"stats\":{\"words\":" + small() +
           ",\"edits\":" + small() + ",\"shared\":null}}";
  }

  std::mt19937 random_;
};

const std::string& shape_document(Shape shape, std::size_t bytes) {
  static std::map<std::pair<Shape, std::size_t>, std::string> documents;
  auto [it, inserted] = documents.try_emplace({shape, bytes});
  if (inserted) {
    ShapeGenerator generator(static_cast<unsigned>(bytes));
    switch (shape) {
      case Shape::Numbers:
        it->second = generator.numbers(bytes);
        break;
      case Shape::EscapedStrings:
        it->second = generator.escaped_strings(bytes);
        break;
      case Shape::NestedObjects:
        it->second = generator.nested_objects(bytes);
        break;
    }
  }
  return it->second;
}

using velunor::protocol::bench::report_beside_peer;
using velunor::protocol::bench::seconds_since;
using Clock = velunor::protocol::bench::BesideClock;

// The scan beside RapidJSON's DOM parse.
void ScanBesideRapidJson(benchmark::State& state, Shape shape) {
  const std::string& text = shape_document(shape, static_cast<std::size_t>(state.range(0)));
  velunor::protocol::bench::scan_beside_rapidjson(state, text);
}

// The canonical writer (into a new string each time) beside RapidJSON's
// Writer (into a new buffer each time), each from its own tree of the bytes.
void WriteBesideRapidJson(benchmark::State& state, Shape shape) {
  const std::string& text = shape_document(shape, static_cast<std::size_t>(state.range(0)));
  const JsonValue value = *scanner::parse(text);
  rapidjson::Document dom;
  dom.Parse(text.data(), text.size());
  const auto write_start = Clock::now();
  for (auto _ : state) {
    std::string out = canonical::serialize(value);
    benchmark::DoNotOptimize(out);
  }
  const double writing = seconds_since(write_start);
  const auto peer_start = Clock::now();
  for (benchmark::IterationCount i = 0; i < state.iterations(); ++i) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    dom.Accept(writer);
    benchmark::DoNotOptimize(buffer.GetString());
  }
  report_beside_peer(state, text.size(), writing, seconds_since(peer_start));
}

constexpr std::int64_t kSmallest = 4 << 10;
constexpr std::int64_t kLargest = 4 << 20;

BENCHMARK_CAPTURE(ScanBesideRapidJson, Numbers, Shape::Numbers)->RangeMultiplier(4)->Range(kSmallest, kLargest);
BENCHMARK_CAPTURE(ScanBesideRapidJson, EscapedStrings, Shape::EscapedStrings)
    ->RangeMultiplier(4)
    ->Range(kSmallest, kLargest);
BENCHMARK_CAPTURE(ScanBesideRapidJson, NestedObjects, Shape::NestedObjects)
    ->RangeMultiplier(4)
    ->Range(kSmallest, kLargest);
BENCHMARK_CAPTURE(WriteBesideRapidJson, Numbers, Shape::Numbers)->RangeMultiplier(4)->Range(kSmallest, kLargest);

}  // namespace
