#include "velunor/protocol/runtime/number_literals.hpp"

namespace velunor::protocol::runtime::codec {

bool equals_number(const JsonValue& value, double number) {
  if (const auto* whole = value.if_integer()) return static_cast<double>(*whole) == number;
  if (const auto* real = value.if_float()) return *real == number;
  return false;
}

std::expected<void, DecodeError> fixed_number(const Record& record, std::string_view key, double number) {
  auto member = codec::required(record.value(), key, record.path());
  if (!member) return std::unexpected(DecodeError(std::move(member.error())));
  if (equals_number(**member, number)) return {};
  return std::unexpected(DecodeError(SchemaViolation::at(path_with(record.path(), key), json::Issue::InvalidType)));
}

std::expected<void, DecodeError> number_literal(const JsonValue& value, const DataPath& path, double number) {
  if (equals_number(value, number)) return {};
  return std::unexpected(DecodeError(SchemaViolation::at(path, json::Issue::InvalidType)));
}

std::expected<std::size_t, DecodeError> number_case(const JsonValue& value, const DataPath& path,
                                                    std::span<const double> numbers) {
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    if (equals_number(value, numbers[i])) return i;
  }
  return std::unexpected(DecodeError(SchemaViolation::at(path, json::Issue::AnyOf)));
}

}  // namespace velunor::protocol::runtime::codec
