#pragma once

// Helpers of the account, device and bootstrap wire tests: failures shown
// with the nested path and message of a record check, and one round-trip
// table per family over samples of different types, which also holds each
// type's own checks against the root check table.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "velunor/protocol/generated/rules.hpp"
#include "wire_test_support.hpp"

namespace velunor::protocol::account_test {

// "ok", the display form of a failure, and for a record check also the
// member it concerns and its message:
// "Filter at (root) on reasons: blocked exactly when updateRequired is present".
inline std::string explain(const runtime::DecodeError& error) {
  std::string out = error.display();
  const auto* violation = error.violation();
  if (violation != nullptr && violation->returned_issue) {
    out += " on " + json::display_path(violation->nested_path) + ": " + *violation->returned_issue;
  }
  return out;
}

template <class T>
std::string explained(const std::expected<T, runtime::DecodeError>& result) {
  return result ? std::string("ok") : explain(result.error());
}

template <class T>
std::string explained(std::string_view text, const runtime::Context& context = {}) {
  return explained(T::decode(wire_test::parse(text), {}, context));
}

// A body (owned, so a table may be kept and run against two forms) and the
// expected outcome.
struct Case {
  std::string input;
  std::string_view outcome;
};

template <class T>
void expect_explained(const std::vector<Case>& cases, const runtime::Context& context = {}) {
  for (const auto& [input, expected] : cases) {
    SCOPED_TRACE(input);
    EXPECT_EQ(explained<T>(input, context), expected);
  }
}

// The checks a decode of the valid `value` runs on it as a whole are those
// the root check table lists for its type: same rules, parameters and order.
template <class T>
void expect_root_checks_from_table(const json::JsonValue& value) {
  wire_test::RootChecksSeen seen;
  auto decoded = wire_test::decode_observing_root_checks<T>(value, seen);
  ASSERT_TRUE(decoded);
  // Only a type that enters under its own name owns a table entry: one read
  // as a member of its parent does not, and one that runs no check at all
  // has nothing to compare.
  const std::string shown = decoded->debug();
  if (seen.root_type.empty() || shown.substr(0, shown.find(' ')) != seen.root_type) return;
  const auto listed = generated::rules::root_checks(seen.root_type).value_or(std::vector<runtime::Check>{});
  for (const auto& check : listed) ASSERT_NE(check.if_leaf(), nullptr);
  EXPECT_EQ(seen.keys, wire_test::leaf_keys(listed)) << seen.root_type;
}

// One valid body of some wire type, checked to survive its own wire form.
struct RoundTrip {
  std::string body;
  std::function<void(const std::string&)> check;
};

template <class T>
RoundTrip round_trip(std::string body) {
  return {std::move(body), [](const std::string& text) {
            auto value = wire_test::decoded<T>(text);
            ASSERT_TRUE(value);
            wire_test::expect_round_trip(*value);
            expect_root_checks_from_table<T>(wire_test::parse(text));
          }};
}

inline void expect_round_trips(const std::vector<RoundTrip>& samples) {
  for (const auto& sample : samples) {
    SCOPED_TRACE(sample.body);
    sample.check(sample.body);
  }
}

}  // namespace velunor::protocol::account_test
