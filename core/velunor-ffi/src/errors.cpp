#include "velunor/ffi/errors.hpp"

#include <array>
#include <utility>
#include <vector>

#include "velunor/protocol/errors/api_error_code.hpp"
#include "velunor/protocol/live/failure_code.hpp"

namespace velunor::ffi {

namespace pg = protocol::generated;

std::string refused(std::string_view type_name, const protocol::runtime::DecodeError& error) {
  std::string text(type_name);
  text.append(": ").append(error.display());
  return text;
}

std::optional<std::string> reason_of(const protocol::json::JsonValue& body) {
  static constexpr std::array<std::string_view, 5> kMembers{"reason", "resource", "limit", "rule", "scope"};
  for (const auto member : kMembers) {
    const auto* value = body.get(member);
    if (value != nullptr && value->if_string() != nullptr) return value->text();
  }
  return std::nullopt;
}

generated::ApiFailure api_failure_from(const pg::ApiError& error) {
  return {protocol::errors::code(error), reason_of(error.canonical_json())};
}

generated::SessionFailureReport session_failure_report_from(const pg::SessionFailure& failure) {
  return {protocol::live::failure_code(failure), reason_of(failure.canonical_json())};
}

generated::HelloRefusal hello_refusal_from(const pg::HelloRejected& refusal) {
  std::vector<std::int64_t> versions;
  versions.reserve(refusal.supported_protocol_versions().size());
  for (const auto& version : refusal.supported_protocol_versions()) versions.push_back(version.value());
  return {refusal.error().reason(), std::move(versions), refusal.minimum_agent_version()};
}

std::expected<pg::HelloRejected, std::string> hello_rejected_from(generated::HelloRefusal refusal) {
  std::vector<pg::ProtocolVersion> versions;
  versions.reserve(refusal.supported_protocol_versions.size());
  for (const auto number : refusal.supported_protocol_versions) {
    auto version = pg::ProtocolVersion::make(number);
    if (!version) return std::unexpected(refused("HelloRejected", version.error()));
    versions.push_back(std::move(*version));
  }
  auto rejected = pg::HelloRejected::make(pg::IncompatibleClient(refusal.reason), std::move(versions),
                                          std::move(refusal.minimum_agent_version));
  if (!rejected) return std::unexpected(refused("HelloRejected", rejected.error()));
  return std::move(*rejected);
}

}  // namespace velunor::ffi
