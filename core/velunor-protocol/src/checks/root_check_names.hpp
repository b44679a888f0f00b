#pragma once

#include <string_view>
#include <vector>

namespace velunor::protocol::generated::rules {

// Every type name of the root check table, in table order.
std::vector<std::string_view> type_names();

}  // namespace velunor::protocol::generated::rules
