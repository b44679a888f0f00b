#pragma once

#include <gtest/gtest.h>

#include <string_view>

#include "velunor/protocol/json/scanner.hpp"
#include "velunor/protocol/json/value.hpp"
#include "velunor/protocol/runtime/value.hpp"

namespace velunor::protocol::testing {

// The value of a JSON text that the test knows is valid.
inline json::JsonValue js(std::string_view text) {
  auto value = json::scanner::parse(text);
  EXPECT_TRUE(value.has_value()) << "bad test JSON: " << text;
  return value ? std::move(*value) : json::JsonValue();
}

inline runtime::RuleValue rv(std::string_view text) { return runtime::RuleValue::from_json(js(text)); }

}  // namespace velunor::protocol::testing
