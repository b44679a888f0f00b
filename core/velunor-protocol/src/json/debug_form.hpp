#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Pieces of the diagnostic forms shared by the protocol's types.
namespace velunor::protocol::json::debug_form {

// "text" with quotes and backslashes escaped.
void append_quoted(std::string& out, std::string_view text);
// ["a", "b"]
void append_list(std::string& out, const std::vector<std::string>& items);
// Some("text") or None
void append_optional(std::string& out, const std::optional<std::string>& text);

}  // namespace velunor::protocol::json::debug_form
