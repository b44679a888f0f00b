#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "velunor/client/operations/control_operation.hpp"
#include "velunor/client/diagnostics/recent_diagnostics.hpp"
#include "velunor/client/error/client_error.hpp"
#include "velunor/client/http/http_transport.hpp"
#include "velunor/client/http/response.hpp"
#include "velunor/protocol/generated/api_error.hpp"
#include "velunor/protocol/generated/reliability_ids.hpp"

// How one attempt's transport result becomes either the answer body a typed
// call may decode, or the failure the pipeline settles or retries.
namespace velunor::client::control {

using AcceptedBody = std::expected<std::string, error::ClientError>;

// What a server without the first capabilities endpoint offers: no
// diagnostic versions.
inline constexpr std::string_view kNoDiagnosticVersions = R"({"diagnosticVersions":[]})";

// Pure. Accepts the body (possibly empty) only when it is at most
// http::kBodyLimit bytes and the status is the operation's success status
// (a 204 answer must then have no body). A status from 400 to 599 whose body
// decodes as an ApiError of a code that goes with that status is the Api
// failure; anything else is ProtocolViolation.
AcceptedBody accept(http::HttpResponse answer, operations::ControlOperation operation);

// The "traceId" of an error body; none for the two kinds without one.
std::optional<protocol::generated::TraceId> trace_of(const protocol::generated::ApiError& body);

// Whether a failure that leaves the answer in doubt makes the operation's
// outcome unknown: every operation that is not safe to repeat, except the
// preference intent, which keeps rules of its own.
bool loses_answer_as_indeterminate(operations::ControlOperation operation) noexcept;

// The whole classification of one attempt, feeding `sink` (when attached)
// with the answer's identifiers and the body's trace id. `cell` is the one the
// transport was given, null without a sink.
// - The capability reads answered 404: the first gives kNoDiagnosticVersions,
//   the other two Local(endpointUnavailable).
// - applyPreferenceIntent: a cancelled or malformed exchange, an oversized 200
//   answer and an InternalError answer are Indeterminate.
// - Every other operation that is not safe to repeat: a ProtocolViolation of
//   the transport, or of an answer whose status is 2xx or 5xx, is
//   Indeterminate, since the server may have done the work.
AcceptedBody classified(operations::ControlOperation operation, http::SendResult result,
                        const http::CorrelationCell* cell, diagnostics::RecentDiagnostics* sink);

}  // namespace velunor::client::control
