#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "velunor/ffi/generated/client_error.hpp"
#include "velunor/protocol/generated/api_error.hpp"
#include "velunor/protocol/generated/server_hello.hpp"
#include "velunor/protocol/generated/session_failure.hpp"
#include "velunor/protocol/json/value.hpp"
#include "velunor/protocol/runtime/decode_error.hpp"

// The protocol's error bodies as the boundary carries them, and the text of a
// boundary record the protocol refuses on its way back into the core.
namespace velunor::ffi {

// "<type name>: <the decode error's text>": why a boundary record could not
// become the protocol type it stands for.
std::string refused(std::string_view type_name, const protocol::runtime::DecodeError& error);

// The short reason of an error body: the first of its members "reason",
// "resource", "limit", "rule" and "scope" whose value is a string, in that
// order (a member with another kind of value is passed over); none when no
// member qualifies.
std::optional<std::string> reason_of(const protocol::json::JsonValue& body);

generated::ApiFailure api_failure_from(const protocol::generated::ApiError& error);
generated::SessionFailureReport session_failure_report_from(const protocol::generated::SessionFailure& failure);

generated::HelloRefusal hello_refusal_from(const protocol::generated::HelloRejected& refusal);
// Through the protocol's constructors: each version, then the refusal.
std::expected<protocol::generated::HelloRejected, std::string> hello_rejected_from(generated::HelloRefusal refusal);

}  // namespace velunor::ffi
