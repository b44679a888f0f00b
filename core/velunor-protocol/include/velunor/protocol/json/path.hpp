#pragma once

#include <initializer_list>
#include <string_view>

#include "velunor/protocol/json/value.hpp"

namespace velunor::protocol::json {

// The value at the path of object keys, each the last member of its key;
// null where a key is missing or a value on the way is no object.
const JsonValue* value_at(const JsonValue& value, std::initializer_list<std::string_view> path);

}  // namespace velunor::protocol::json
