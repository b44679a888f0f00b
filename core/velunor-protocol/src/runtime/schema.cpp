#include "velunor/protocol/runtime/schema.hpp"

#include "runtime/support.hpp"

namespace velunor::protocol::runtime {

std::expected<json::JsonValue, DecodeError> schema::parse(std::string_view bytes) {
  auto value = json::scanner::parse(bytes);
  if (!value) return std::unexpected(DecodeError(std::move(value.error())));
  return std::move(*value);
}

bool closed_set::name_matches(std::u16string_view units, std::string_view name) { return units_equal(units, name); }

}  // namespace velunor::protocol::runtime
