#pragma once

#include <cstdint>
#include <expected>
#include <string_view>

#include "velunor/client/operations/control_operation.hpp"
#include "velunor/client/error/client_error.hpp"
#include "velunor/protocol/generated/preferences.hpp"

namespace velunor::client::control {

// The preferences a platform-contract write stored, read from its accepted
// answer: only a decodable answer whose stored revision is exactly the next
// one after `expected_revision` (and so at least 1) is believed. Anything
// else means the server answered but the client cannot tell what it stored:
// Indeterminate with `operation`.
std::expected<protocol::generated::Preferences, error::ClientError> saved_platform(
    std::string_view body, std::int64_t expected_revision, operations::ControlOperation operation);

}  // namespace velunor::client::control
