#include "velunor/service/api/refusal.hpp"

#include <algorithm>
#include <optional>
#include <string>

#include "velunor/protocol/json/canonical.hpp"
#include "velunor/protocol/json/value.hpp"

namespace velunor::service::api::refusal {
namespace {

using protocol::json::JsonValue;

http::HttpAnswer body(unsigned status, std::vector<protocol::json::OrderedPair> members) {
  return {status, protocol::json::canonical::serialize(JsonValue::ordered(std::move(members)))};
}

http::HttpAnswer tagged(unsigned status, std::string_view tag, std::string_view key, std::string_view value) {
  return body(status, {{"_tag", JsonValue::string(tag)}, {key, JsonValue::string(value)}});
}

bool is_field_character(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '.' ||
         c == '[' || c == ']' || c == '-';
}

// "preferences.apps[2].bundleId" from the path's segments; "body" for the
// root, or for a path the field pattern cannot carry (a key the request
// made up is never echoed).
std::string field_of(const protocol::json::DataPath& path) {
  std::string out;
  for (const auto& segment : path) {
    const bool index = !segment.empty() && std::ranges::all_of(segment, [](char c) { return c >= '0' && c <= '9'; });
    if (index) {
      out += "[" + segment + "]";
    } else {
      if (!out.empty()) out += '.';
      out += segment;
    }
  }
  if (out.empty() || out.size() > 128 || !std::ranges::all_of(out, is_field_character)) return "body";
  return out;
}

std::string_view rule_of(protocol::json::Issue issue) {
  using protocol::json::Issue;
  switch (issue) {
    case Issue::MissingKey:
      return "required";
    case Issue::InvalidType:
      return "type";
    case Issue::AnyOf:
      return "enum";
    default:
      return "format";
  }
}

}  // namespace

http::HttpAnswer unauthenticated(std::string_view reason) { return tagged(401, "Unauthenticated", "reason", reason); }
http::HttpAnswer device_proof_rejected(std::string_view reason) {
  return tagged(401, "DeviceProofRejected", "reason", reason);
}
http::HttpAnswer forbidden(std::string_view reason) { return tagged(403, "Forbidden", "reason", reason); }
http::HttpAnswer not_found(std::string_view resource) { return tagged(404, "NotFound", "resource", resource); }
http::HttpAnswer conflict(std::string_view reason) { return tagged(409, "Conflict", "reason", reason); }

http::HttpAnswer limit_exceeded(std::string_view resource, std::int64_t max) {
  return body(409, {{"_tag", JsonValue::string("LimitExceeded")},
                    {"resource", JsonValue::string(resource)},
                    {"max", JsonValue::integer(max)}});
}

http::HttpAnswer request_too_large(std::size_t max_bytes) {
  return body(413, {{"_tag", JsonValue::string("RequestTooLarge")},
                    {"limit", JsonValue::string("body")},
                    {"maxBytes", JsonValue::integer(static_cast<std::int64_t>(max_bytes))}});
}

http::HttpAnswer validation_failed(std::string_view field, std::string_view rule) {
  return body(422, {{"_tag", JsonValue::string("ValidationFailed")},
                    {"field", JsonValue::string(field)},
                    {"rule", JsonValue::string(rule)}});
}

http::HttpAnswer validation_failed(const protocol::runtime::DecodeError& error) {
  if (const auto* violation = error.violation()) {
    return validation_failed(field_of(violation->path), rule_of(violation->issue));
  }
  return validation_failed("body", "format");
}

http::HttpAnswer service_unavailable(std::string_view reason) {
  return tagged(503, "ServiceUnavailable", "reason", reason);
}

http::HttpAnswer server_overloaded(std::int64_t retry_after_ms) {
  return body(503,
              {{"_tag", JsonValue::string("ServerOverloaded")}, {"retryAfterMs", JsonValue::integer(retry_after_ms)}});
}

http::HttpAnswer rate_limited(std::int64_t retry_after_ms) {
  return body(429, {{"_tag", JsonValue::string("RateLimited")},
                    {"retryAfterMs", JsonValue::integer(std::max<std::int64_t>(1, retry_after_ms))}});
}

http::HttpAnswer internal_error() { return body(500, {{"_tag", JsonValue::string("InternalError")}}); }

}  // namespace velunor::service::api::refusal
