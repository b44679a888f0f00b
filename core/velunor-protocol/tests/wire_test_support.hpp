#pragma once

// Helpers shared by the tests of the generated wire types: JSON from text,
// decode outcomes as display text, strict and observed contexts, round trips.

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "velunor/protocol/generated/rules.hpp"
#include "velunor/protocol/json/value.hpp"
#include "velunor/protocol/runtime/context.hpp"
#include "velunor/protocol/runtime/schema.hpp"

namespace velunor::protocol::wire_test {

inline json::JsonValue parse(std::string_view text) {
  auto value = runtime::schema::parse(text);
  if (!value) {
    ADD_FAILURE() << "test JSON does not parse: " << value.error().display() << " in " << text;
    return json::JsonValue();
  }
  return *value;
}

// "ok", or the display form of the failure ("MissingKey at capabilities/clipboard").
template <class T>
std::string outcome(const json::JsonValue& value, const runtime::Context& context = {}) {
  auto decoded = T::decode(value, {}, context);
  return decoded ? std::string("ok") : decoded.error().display();
}

template <class T>
std::string outcome(std::string_view text, const runtime::Context& context = {}) {
  return outcome<T>(parse(text), context);
}

template <class T>
std::string outcome(const std::expected<T, runtime::DecodeError>& result) {
  return result ? std::string("ok") : result.error().display();
}

// The decoded value; a failure fails the test and yields nothing.
template <class T>
std::optional<T> decoded(std::string_view text) {
  auto result = runtime::schema::from_json<T>(parse(text));
  if (!result) {
    ADD_FAILURE() << "expected " << text << " to decode, got " << result.error().display();
    return std::nullopt;
  }
  return std::move(*result);
}

inline runtime::Context strict_context() {
  runtime::Context context;
  context.strict = true;
  return context;
}

// A context whose observer records "root type schema path" of every rule check.
struct Observed {
  std::shared_ptr<std::mutex> mutex = std::make_shared<std::mutex>();
  std::shared_ptr<std::vector<std::string>> seen = std::make_shared<std::vector<std::string>>();

  runtime::Context context() const {
    runtime::Context context;
    context.observer = std::make_shared<const runtime::RuleObserver>(
        [mutex = mutex, seen = seen](const runtime::RuleObservation& observation) {
          const std::lock_guard lock(*mutex);
          seen->push_back(observation.root_type + " " + observation.schema_path);
        });
    return context;
  }
};

// The value survives its own wire form, as JSON and as canonical bytes.
template <class T>
void expect_round_trip(const T& value) {
  auto again = runtime::schema::from_json<T>(value.canonical_json());
  ASSERT_TRUE(again) << again.error().display();
  EXPECT_EQ(*again, value);
  const std::string bytes = runtime::schema::canonical_bytes(value);
  auto from_bytes = runtime::schema::decode_canonical<T>(bytes);
  ASSERT_TRUE(from_bytes) << bytes << ": " << from_bytes.error().display();
  EXPECT_EQ(*from_bytes, value);
  EXPECT_EQ(runtime::schema::canonical_bytes(*from_bytes), bytes);
}

// The rule keys a decode of `value` runs on it as a whole (schema paths
// "$.checks[...]"), and the root type it entered; the decode's own result.
struct RootChecksSeen {
  std::string root_type;
  std::vector<std::string> keys;
};

template <class T>
auto decode_observing_root_checks(const json::JsonValue& value, RootChecksSeen& seen) {
  auto shared = std::make_shared<RootChecksSeen>();
  runtime::Context context;
  context.observer = std::make_shared<const runtime::RuleObserver>([shared](const runtime::RuleObservation& observed) {
    shared->root_type = observed.root_type;
    if (observed.schema_path.starts_with("$.checks[")) shared->keys.push_back(observed.rule_key);
  });
  auto decoded = T::decode(value, {}, context);
  seen = *shared;
  return decoded;
}

// The keys of the leaf checks of a root check list.
inline std::vector<std::string> leaf_keys(const std::vector<runtime::Check>& checks) {
  std::vector<std::string> keys;
  for (const auto& check : checks) {
    if (const auto* leaf = check.if_leaf()) keys.push_back(leaf->rule.key());
  }
  return keys;
}

struct DecodeCase {
  std::string_view input;
  std::string_view outcome;
};

template <class T>
void expect_outcomes(std::initializer_list<DecodeCase> cases, const runtime::Context& context = {}) {
  for (const auto& [input, expected] : cases) {
    SCOPED_TRACE(input);
    EXPECT_EQ(outcome<T>(input, context), expected);
  }
}

}  // namespace velunor::protocol::wire_test
