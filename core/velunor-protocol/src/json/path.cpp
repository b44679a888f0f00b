#include "velunor/protocol/json/path.hpp"

namespace velunor::protocol::json {

const JsonValue* value_at(const JsonValue& value, std::initializer_list<std::string_view> path) {
  const JsonValue* at = &value;
  for (const auto key : path) {
    at = at->get(key);
    if (at == nullptr) return nullptr;
  }
  return at;
}

}  // namespace velunor::protocol::json
