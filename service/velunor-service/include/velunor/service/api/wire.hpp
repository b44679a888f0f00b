#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "velunor/protocol/json/canonical.hpp"
#include "velunor/protocol/json/value.hpp"
#include "velunor/protocol/runtime/schema.hpp"
#include "velunor/service/api/refusal.hpp"
#include "velunor/service/http/message.hpp"

namespace velunor::service::api::wire {

// The request body read strictly: the strict scanner, then the type's
// decode with undeclared members refused; the refusal is the protocol's
// ValidationFailed body.
template <protocol::runtime::NativeSchema T>
std::expected<T, http::HttpAnswer> decode_request(std::string_view body) {
  auto value = protocol::runtime::schema::parse(body);
  if (!value) return std::unexpected(refusal::validation_failed(value.error()));
  protocol::runtime::Context strict;
  strict.strict = true;
  auto decoded = T::decode(*value, protocol::json::DataPath{}, strict);
  if (!decoded) return std::unexpected(refusal::validation_failed(decoded.error()));
  return std::move(*decoded);
}

// An answer whose body is first read back as T, strictly, so the service
// never sends what its own wire readers refuse; InternalError otherwise.
template <protocol::runtime::NativeSchema T>
http::HttpAnswer answer_as(unsigned status, const protocol::json::JsonValue& value) {
  const std::string text = protocol::json::canonical::serialize(value);
  if (!decode_request<T>(text)) return refusal::internal_error();
  return {status, text};
}

template <protocol::runtime::NativeSchema T>
http::HttpAnswer answer(unsigned status, const T& value) {
  return {status, protocol::runtime::schema::canonical_bytes(value)};
}

// "2024-05-01T09:30:00.123Z" for epoch milliseconds.
std::string timestamp(std::int64_t epoch_ms);

// An object's member by key (the last one of that key) to change in place;
// null when the value is not an object or has no such member.
protocol::json::JsonValue* member_of(protocol::json::JsonValue& object, std::string_view key);

// Sets an object's member, added at the end when the object has none.
void set_member(protocol::json::JsonValue& object, std::string_view key, protocol::json::JsonValue value);

// The text of a JSON string member; empty when it is missing or not text.
std::string text_of(const protocol::json::JsonValue& object, std::string_view key);

}  // namespace velunor::service::api::wire
