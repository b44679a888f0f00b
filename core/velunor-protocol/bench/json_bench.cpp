// Scanning and canonical writing of protocol-like documents, side by side with
// RapidJSON's DOM parse and writer on the same bytes.
#include <benchmark/benchmark.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cstdio>
#include <random>
#include <string>

#include "velunor/protocol/json/canonical.hpp"
#include "velunor/protocol/json/scanner.hpp"

namespace {

using namespace velunor::protocol::json;

class Generator {
 public:
  explicit Generator(unsigned seed) : random_(seed) {}

  std::string uuid() {
    static constexpr char hex[] = "0123456789abcdef";
    std::string id;
    for (int k = 0; k < 36; ++k) id += (k == 8 || k == 13 || k == 18 || k == 23) ? '-' : hex[random_() % 16];
    return id;
  }

  std::string words(int count) {
    static const char* vocabulary[] = {"the",
                                       "meeting",
                                       "moved",
                                       "to",
                                       "Thursday",
                                       "caf\xC3\xA9",
                                       "please",
                                       "send",
                                       "notes",
                                       "r\xC3\xA9sum\xC3\xA9",
                                       "and",
                                       "draft",
                                       "budget",
                                       "review",
                                       "\xE2\x80\x94",
                                       ("Stra\xC3\x9F"
                                        "e"),
                                       "okay",
                                       "next"};
    std::string text;
    for (int k = 0; k < count; ++k) {
      if (k > 0) text += ' ';
      text += vocabulary[random_() % std::size(vocabulary)];
    }
    if (random_() % 4 == 0) text += "\\n";
    return text;
  }

  int small(int bound) { return static_cast<int>(random_() % static_cast<unsigned>(bound)); }

  // One record as a server answer or a local store might hold it.
  std::string record() {
    std::string r = "{\"_tag\":\"Transcript\",\"id\":\"" + uuid() + "\",\"sessionId\":\"" + uuid() +
                    "\",\"sequence\":" + std::to_string(small(10000)) + ",\"final\":" + (small(2) ? "true" : "false") +
                    ",\"language\":\"en-US\",\"text\":\"" + words(8 + small(24)) + "\",\"segments\":[";
    const int segments = 1 + small(4);
    for (int s = 0; s < segments; ++s) {
      if (s > 0) r += ',';
      r += "{\"start\":" + std::to_string(small(60000)) + ",\"end\":" + std::to_string(small(60000)) +
           ",\"speaker\":" + std::to_string(small(3)) + ",\"text\":\"" + words(3 + small(6)) + "\"}";
    }
    r += "],\"createdAt\":\"2025-03-14T09:26:53.589Z\",\"traceId\":\"" + uuid().substr(0, 32) +
         "\",\"flags\":{\"punctuate\":true,\"profanityFilter\":false,\"dictionaryVersion\":" +
         std::to_string(small(100)) + "}}";
    return r;
  }

  std::string records(std::size_t target_bytes) {
    std::string document = "{\"items\":[";
    bool first = true;
    while (document.size() < target_bytes) {
      if (!first) document += ',';
      first = false;
      document += record();
    }
    return document + "],\"nextCursor\":null,\"total\":" + std::to_string(small(100000)) + "}";
  }

  // Audio levels, timings and confidences: mostly non-integral numbers.
  std::string numbers(std::size_t target_bytes) {
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::string document = "{\"meter\":[";
    bool first = true;
    char buffer[256];
    while (document.size() < target_bytes) {
      if (!first) document += ',';
      first = false;
      std::snprintf(buffer, sizeof buffer, "{\"t\":%.3f,\"rms\":%.17g,\"peak\":%.6g,\"db\":%.2f,\"conf\":%.15g}",
                    unit(random_) * 600, unit(random_), unit(random_), -unit(random_) * 90, unit(random_) * 1e-3);
      document += buffer;
    }
    return document + "]}";
  }

 private:
  std::mt19937 random_;
};

const std::string& document(int which) {
  static const std::string documents[] = {
      Generator(1).records(4 * 1024),
      Generator(2).records(1024 * 1024),
      Generator(3).numbers(64 * 1024),
  };
  return documents[which];
}

void set_label(benchmark::State& state, int which) {
  static const char* names[] = {"protocol 4KB", "protocol 1MB", "numbers 64KB"};
  state.SetLabel(names[which]);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * document(which).size()));
}

void Scan(benchmark::State& state) {
  const int which = static_cast<int>(state.range(0));
  const std::string& text = document(which);
  if (!scanner::parse(text)) state.SkipWithError("document does not scan");
  for (auto _ : state) {
    auto value = scanner::parse(text);
    benchmark::DoNotOptimize(value);
  }
  set_label(state, which);
}

void RapidJsonParse(benchmark::State& state) {
  const int which = static_cast<int>(state.range(0));
  const std::string& text = document(which);
  for (auto _ : state) {
    rapidjson::Document dom;
    dom.Parse(text.data(), text.size());
    if (dom.HasParseError()) state.SkipWithError("document does not parse");
    benchmark::DoNotOptimize(dom);
  }
  set_label(state, which);
}

void CanonicalWrite(benchmark::State& state) {
  const int which = static_cast<int>(state.range(0));
  const JsonValue value = *scanner::parse(document(which));
  for (auto _ : state) {
    std::string out = canonical::serialize(value);
    benchmark::DoNotOptimize(out);
  }
  set_label(state, which);
}

void RapidJsonWrite(benchmark::State& state) {
  const int which = static_cast<int>(state.range(0));
  rapidjson::Document dom;
  dom.Parse(document(which).data(), document(which).size());
  for (auto _ : state) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    dom.Accept(writer);
    benchmark::DoNotOptimize(buffer.GetString());
  }
  set_label(state, which);
}

BENCHMARK(Scan)->DenseRange(0, 2);
BENCHMARK(RapidJsonParse)->DenseRange(0, 2);
BENCHMARK(CanonicalWrite)->DenseRange(0, 2);
BENCHMARK(RapidJsonWrite)->DenseRange(0, 2);

}  // namespace
namespace {
void CanonicalWriteInto(benchmark::State& state) {
  const int which = static_cast<int>(state.range(0));
  const JsonValue value = *scanner::parse(document(which));
  std::string out;
  for (auto _ : state) {
    out.clear();
    canonical::write(value, out);
    benchmark::DoNotOptimize(out);
  }
  set_label(state, which);
}
BENCHMARK(CanonicalWriteInto)->DenseRange(0, 2);
}  // namespace
