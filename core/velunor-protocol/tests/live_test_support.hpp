#pragma once

// Helpers shared by the tests of the live dictation and template wire types:
// failures with their record-check details, text of many units, and the
// family-wide round trip over one valid sample of each type.

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <string_view>

#include "velunor/protocol/json/canonical.hpp"
#include "wire_test_support.hpp"

namespace velunor::protocol::live_test {

// The outcome as wire_test::outcome gives it, followed for a failed record
// check by " on " and its nested path joined by "/", and ": " and its sentence
// ("Filter at (root) on end: end must not precede start").
inline std::string detailed(const std::expected<void, runtime::DecodeError>& result) {
  if (result) return "ok";
  std::string out = result.error().display();
  const auto* violation = result.error().violation();
  if (violation == nullptr || !violation->returned_issue) return out;
  out += " on " + json::display_path(violation->nested_path) + ": " + *violation->returned_issue;
  return out;
}

template <class T>
std::string detailed(const std::expected<T, runtime::DecodeError>& result) {
  if (result) return "ok";
  return detailed(std::expected<void, runtime::DecodeError>(std::unexpected(result.error())));
}

template <class T>
std::string detailed(std::string_view text, const runtime::Context& context = {}) {
  return detailed(T::decode(wire_test::parse(text), {}, context));
}

template <class T>
void expect_detailed(std::initializer_list<wire_test::DecodeCase> cases, const runtime::Context& context = {}) {
  for (const auto& [input, expected] : cases) {
    SCOPED_TRACE(input);
    EXPECT_EQ(detailed<T>(input, context), expected);
  }
}

inline std::string repeat(std::string_view unit, std::size_t count) {
  std::string out;
  out.reserve(unit.size() * count);
  for (std::size_t i = 0; i < count; ++i) out += unit;
  return out;
}

// A JSON string literal of the text (which must need no escaping).
inline std::string json_string(std::string_view text) { return "\"" + std::string(text) + "\""; }

// One valid value of a type, written canonically: it decodes, writes back the
// same bytes, and survives its own round trip.
struct Sample {
  std::string_view type;
  std::string json;
  void (*check)(std::string_view json);
};

template <class T>
void canonical_sample(std::string_view text) {
  auto value = wire_test::decoded<T>(text);
  if (!value) return;
  EXPECT_EQ(runtime::schema::canonical_bytes(*value), text);
  EXPECT_EQ(json::canonical::serialize(value->decoded_json()), text);
  wire_test::expect_round_trip(*value);
}

inline void expect_samples(std::initializer_list<Sample> samples) {
  for (const auto& sample : samples) {
    SCOPED_TRACE(sample.type);
    sample.check(sample.json);
  }
}

}  // namespace velunor::protocol::live_test
