#pragma once

// Dictation traces for the trace queue's tests: numbered attempts, and traces
// padded to an exact canonical size.

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "support/reliability_queue_harness.hpp"
#include "velunor/protocol/generated/dictation_traces.hpp"
#include "velunor/protocol/json/scanner.hpp"
#include "velunor/protocol/runtime/schema.hpp"

namespace velunor::client::dictation_trace_samples {

using protocol::generated::DictationTrace;

inline DictationTrace decoded(const std::string& text) {
  auto value = protocol::json::scanner::parse(text);
  if (!value) {
    ADD_FAILURE() << "not JSON: " << text.substr(0, 200);
    std::abort();
  }
  auto trace = DictationTrace::decode(*value, {}, protocol::runtime::Context{});
  if (!trace) {
    ADD_FAILURE() << "not a trace: " << text.substr(0, 200);
    std::abort();
  }
  return *std::move(trace);
}

// Attempt number n with its tokens: the step names and, eight to a step,
// attributes whose key and value are given as token lengths.
inline std::string trace_text(std::uint64_t n, const std::vector<std::size_t>& names,
                              const std::vector<std::pair<std::size_t, std::size_t>>& attributes) {
  const auto token = [](std::size_t length) { return std::string(length, 'a'); };
  std::string text = R"({"schemaVersion":1,"attemptId":")" + reliability_queue_testing::uuid_of(n) +
                     R"(","anchorAt":1765798274000,"clientVersion":"1.2.3","clientBuild":42,"channel":"beta",)"
                     R"("osMajor":15,"truncated":false,"steps":[)";
  for (std::size_t s = 0; s < names.size(); ++s) {
    if (s > 0) text += ',';
    text += R"({"name":")" + token(names[s]) + R"(","startOffsetMs":0,"durationMs":12,"status":"ok","attributes":[)";
    for (std::size_t a = s * 8; a < attributes.size() && a < s * 8 + 8; ++a) {
      if (a > s * 8) text += ',';
      text += R"({"key":")" + token(attributes[a].first) + R"(","value":")" + token(attributes[a].second) + R"("})";
    }
    text += "]}";
  }
  return text + "]}";
}

// Attempt number n with one plain step.
inline DictationTrace trace(std::uint64_t n) { return decoded(trace_text(n, {16}, {})); }

inline std::size_t size_of(const DictationTrace& trace) {
  return protocol::runtime::schema::canonical_bytes(trace).size();
}

struct TraceLayout {
  std::vector<std::size_t> names;
  std::vector<std::pair<std::size_t, std::size_t>> attributes;
};

// The tokens of a trace whose canonical JSON is exactly `size` bytes; the
// attempt number does not change the size.
inline TraceLayout search_layout_of_size(std::size_t size) {
  // Every token starts at one character; each character more adds one byte.
  // The fewest attributes whose tokens, grown to 64 characters, reach the
  // size: both the smallest size of a count and the largest grow with the
  // count, so a binary search over the count finds it.
  struct Trial {
    TraceLayout layout;
    std::size_t base;      // every token one character long
    std::size_t capacity;  // every token 64 characters long
  };
  const auto trial = [](std::size_t count) {
    const std::size_t steps = count == 0 ? 1 : (count + 7) / 8;
    TraceLayout layout{std::vector<std::size_t>(steps, 1),
                       std::vector<std::pair<std::size_t, std::size_t>>(count, {1, 1})};
    const std::size_t base = size_of(decoded(trace_text(0, layout.names, layout.attributes)));
    return Trial{std::move(layout), base, base + 63 * (steps + 2 * count)};
  };
  std::size_t low = 0;
  std::size_t high = 64 * 8 + 1;  // one past the most attributes 64 steps hold
  while (low < high) {
    const std::size_t middle = low + (high - low) / 2;
    if (trial(middle).capacity < size) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  if (low > 64 * 8) {
    ADD_FAILURE() << "no trace of " << size << " bytes";
    std::abort();
  }
  Trial found = trial(low);
  if (found.base > size) {
    ADD_FAILURE() << "no trace of " << size << " bytes";
    std::abort();
  }
  TraceLayout layout = std::move(found.layout);
  std::size_t extra = size - found.base;
  for (auto& name : layout.names) {
    const std::size_t more = std::min<std::size_t>(extra, 63);
    name += more;
    extra -= more;
  }
  for (auto& [key, value] : layout.attributes) {
    for (std::size_t* length : {&key, &value}) {
      const std::size_t more = std::min<std::size_t>(extra, 63);
      *length += more;
      extra -= more;
    }
  }
  return layout;
}

// Attempt number n whose canonical JSON is exactly `size` bytes (at least
// the plain trace's size, at most what 64 steps can hold).
// The search decodes a trial trace per token count, so each size is
// searched once and its layout kept for the traces of that size after it.
inline TraceLayout layout_of_size(std::size_t size) {
  static std::mutex mutex;
  static std::map<std::size_t, TraceLayout> found;
  std::lock_guard lock(mutex);
  if (const auto known = found.find(size); known != found.end()) return known->second;
  return found.emplace(size, search_layout_of_size(size)).first->second;
}

inline DictationTrace trace_of_size(std::uint64_t n, std::size_t size) {
  const TraceLayout layout = layout_of_size(size);
  DictationTrace made = decoded(trace_text(n, layout.names, layout.attributes));
  EXPECT_EQ(size_of(made), size);
  return made;
}

// Attempt number n laid out as `layout`, for many traces of one size.
inline DictationTrace trace_laid_out(std::uint64_t n, const TraceLayout& layout) {
  return decoded(trace_text(n, layout.names, layout.attributes));
}

}  // namespace velunor::client::dictation_trace_samples
