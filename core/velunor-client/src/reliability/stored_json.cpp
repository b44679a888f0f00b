#include "reliability/stored_json.hpp"

#include "velunor/client/reliability/queue_format.hpp"
#include "velunor/protocol/json/canonical.hpp"

namespace velunor::client::reliability::stored_json {

namespace json = protocol::json;

bool has_members(const json::JsonValue& value, std::span<const std::string_view> names) {
  const auto* members = value.if_object();
  if (members == nullptr || members->size() != names.size()) return false;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if ((*members)[i].key() != names[i]) return false;
  }
  return true;
}

std::optional<std::string> checked_head(const json::JsonValue& root, std::string_view bytes,
                                        std::span<const std::string_view> members, std::string_view format) {
  if (json::canonical::serialize(root) != bytes) return std::nullopt;
  if (!has_members(root, members)) return std::nullopt;
  if (*root.get("format") != json::JsonValue::string(format)) return std::nullopt;
  if (*root.get("version") != json::JsonValue::integer(1)) return std::nullopt;
  const json::JsonValue& partition = *root.get("partition");
  if (partition.if_string() == nullptr) return std::nullopt;
  auto text = partition.text();
  if (!text || !format::is_partition(*text)) return std::nullopt;
  return text;
}

std::string open_entries(const json::JsonValue& head) {
  std::string out = json::canonical::serialize(head);
  out.pop_back();
  out += R"(,"entries":[)";
  return out;
}

}  // namespace velunor::client::reliability::stored_json
