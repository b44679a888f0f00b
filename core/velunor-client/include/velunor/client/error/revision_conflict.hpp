#pragma once

#include <variant>

#include "velunor/client/error/client_error.hpp"

namespace velunor::client::error {

// Whether the server refused a write because another write changed the
// stored revision first; only this refusal means the caller's copy is stale.
inline bool is_revision_conflict(const ClientError& failure) noexcept {
  const auto* api = failure.as<ClientError::Api>();
  if (api == nullptr) return false;
  const auto* conflict = std::get_if<protocol::generated::Conflict>(&api->body.value());
  return conflict != nullptr && conflict->reason().value() == protocol::generated::ConflictReason::revisionMismatch;
}

}  // namespace velunor::client::error
