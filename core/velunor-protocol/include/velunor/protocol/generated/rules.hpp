#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "velunor/protocol/runtime/context.hpp"

namespace velunor::protocol::generated::rules {

// The checks a value of the named wire type must pass as a whole, in the
// order its decoder runs them; none when the name is not a wire type (an
// empty list means a known type without root checks). The name matches
// exactly: case-sensitive, no trimming. Each call builds a new list.
std::optional<std::vector<runtime::Check>> root_checks(std::string_view type_name);

}  // namespace velunor::protocol::generated::rules
