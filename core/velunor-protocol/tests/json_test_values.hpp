#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "velunor/protocol/json/value.hpp"

// Short constructors for the JSON values the JSON tests compare against.
namespace velunor::protocol::json::test_values {

inline JsonValue i(std::int64_t v) { return JsonValue::integer(v); }
inline JsonValue f(double v) { return JsonValue::number(v); }
inline JsonValue units(std::u16string u) { return JsonValue::string_units(std::move(u)); }

}  // namespace velunor::protocol::json::test_values
