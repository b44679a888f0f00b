#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "velunor/protocol/json/value.hpp"

// What the two upload queue files share: a canonical JSON object whose head
// names its format, version 1 and the device partition, then the entries.
namespace velunor::client::reliability::stored_json {

// Whether the value is an object with exactly these member names, in order.
bool has_members(const protocol::json::JsonValue& value, std::span<const std::string_view> names);

// The partition of a file head: the bytes are the canonical form of root,
// root has exactly the members named, "format" is the format text and
// "version" the integer 1. None when any of that fails.
std::optional<std::string> checked_head(const protocol::json::JsonValue& root, std::string_view bytes,
                                        std::span<const std::string_view> members, std::string_view format);

// The canonical head object without its closing brace, followed by the
// opening of the "entries" array.
std::string open_entries(const protocol::json::JsonValue& head);

}  // namespace velunor::client::reliability::stored_json
