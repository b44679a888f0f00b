#pragma once

#include <expected>

#include "velunor/client/error/client_error.hpp"
#include "velunor/client/snapshots/bootstrap_snapshot.hpp"
#include "velunor/protocol/json/value.hpp"

namespace velunor::client::control {

// A bootstrap answer asked for under the platform contract, read as the
// client reads it: in the platform form only when it names that contract;
// every other body (no "policyContract", the legacy contract's name,
// anything else, a root that is not an object) in the legacy form, whose
// reader refuses every name but its own, and then read-only for preference
// management. A body that does not decode in its form, or whose parts do not
// convert, is ProtocolViolation.
std::expected<snapshots::BootstrapSnapshot, error::ClientError> platform_contract_answer(
    const protocol::json::JsonValue& root);

}  // namespace velunor::client::control
