#pragma once

#include <string>

#include "velunor/protocol/runtime/value.hpp"

namespace velunor::protocol::runtime::rule_json {

// The text JSON.stringify gives for the value: no white space, array-index
// keys first in ascending order, then the other entries in stored order.
std::string stringify(const RuleValue& value);

}  // namespace velunor::protocol::runtime::rule_json
