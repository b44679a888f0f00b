#pragma once

// Helpers shared by the tests of the live dictation and template wire types:
// failures with their record-check details, text of many units, and the
// family-wide round trip over one valid sample of each type.

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "velunor/protocol/generated/rules.hpp"
#include "velunor/protocol/json/canonical.hpp"
#include "wire_test_support.hpp"

namespace velunor::protocol::live_test {

// Lowercase canonical UUIDs of versions 4, 1 and 8.
constexpr std::string_view kSession = "6f1c2b1e-8d3a-4c59-9b7e-2a4d5e6f7a8b";
constexpr std::string_view kOtherSession = "11f1c2b1-8d3a-1c59-8b7e-2a4d5e6f7a8b";
constexpr std::string_view kAction = "0f8fad5b-d9cb-469f-a165-70867728950e";
constexpr std::string_view kTarget = "7d444840-9dc0-81d4-b3fe-0a0c2d4e6f80";
constexpr std::string_view kEvent = "3b241101-e2bb-4255-8caf-4136c566a962";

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

// The rules a decode of the text runs on the value as a whole are those the
// root check table lists for the type it enters, in the same order. A type
// the table does not name is not compared.
template <class T>
void expect_root_checks_of_the_table(std::string_view text) {
  wire_test::RootChecksSeen seen;
  ASSERT_TRUE(wire_test::decode_observing_root_checks<T>(wire_test::parse(text), seen));
  const auto listed = generated::rules::root_checks(seen.root_type);
  if (!listed) return;
  EXPECT_EQ(seen.keys, wire_test::leaf_keys(*listed)) << seen.root_type;
}

// A sample whose decoded form may differ from its wire form (it holds an
// encoded/decoded pair).
template <class T>
void wire_sample(std::string_view text) {
  auto value = wire_test::decoded<T>(text);
  if (!value) return;
  EXPECT_EQ(runtime::schema::canonical_bytes(*value), text);
  wire_test::expect_round_trip(*value);
  expect_root_checks_of_the_table<T>(text);
}

// A sample whose decoded form is its wire form.
template <class T>
void canonical_sample(std::string_view text) {
  wire_sample<T>(text);
  auto value = wire_test::decoded<T>(text);
  if (value) {
    EXPECT_EQ(json::canonical::serialize(value->decoded_json()), text);
  }
}

inline void expect_samples(std::initializer_list<Sample> samples) {
  for (const auto& sample : samples) {
    SCOPED_TRACE(sample.type);
    sample.check(sample.json);
  }
}

}  // namespace velunor::protocol::live_test
