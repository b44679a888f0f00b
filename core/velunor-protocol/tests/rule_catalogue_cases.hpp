#pragma once

#include <gtest/gtest.h>

#include <string>

#include "schema_test_support.hpp"
#include "velunor/protocol/runtime/rules.hpp"

namespace velunor::protocol::testing {

enum class Verdict { Accept, Refuse, InputError };

// One evaluation: the rule, its parameters and the value, all as JSON.
struct RuleCase {
  const char* rule;
  const char* parameters;
  const char* value;
  Verdict verdict;
};

inline void PrintTo(const RuleCase& c, std::ostream* out) {
  *out << c.rule << " " << c.parameters << " on " << c.value;
}

inline void expect_verdict(const RuleCase& c) {
  const runtime::RuleDescriptor rule = runtime::RuleDescriptor::from_json(c.rule, "String", js(c.parameters));
  const auto result = runtime::rules::accepts(rule, rv(c.value));
  switch (c.verdict) {
    case Verdict::Accept:
      EXPECT_EQ(result, (std::expected<bool, runtime::RuleRuntimeError>(true)));
      break;
    case Verdict::Refuse:
      EXPECT_EQ(result, (std::expected<bool, runtime::RuleRuntimeError>(false)));
      break;
    case Verdict::InputError:
      ASSERT_FALSE(result.has_value());
      EXPECT_EQ(result.error().description, std::string(c.rule) + ": inappropriate rule input or parameters");
      break;
  }
}

inline constexpr Verdict A = Verdict::Accept;
inline constexpr Verdict R = Verdict::Refuse;
inline constexpr Verdict E = Verdict::InputError;

// Instantiated with tables of cases by each catalogue's tests.
class RuleVerdicts : public ::testing::TestWithParam<RuleCase> {};

}  // namespace velunor::protocol::testing
