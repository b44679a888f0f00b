#include "velunor/client/control/answer_classification.hpp"

#include <utility>
#include <variant>

#include "velunor/protocol/errors/api_error_code.hpp"
#include "velunor/protocol/runtime/schema.hpp"

namespace velunor::client::control {

using operations::ControlOperation;

namespace {

namespace generated = protocol::generated;
using error::ClientError;

bool is_success_status(std::uint16_t status) noexcept { return status >= 200 && status <= 299; }

// The server may have done the work whose answer could not be read.
bool work_in_doubt(std::uint16_t status) noexcept {
  return is_success_status(status) || (status >= 500 && status <= 599);
}

bool is_internal_error(const ClientError& failure) {
  const auto* api = failure.as<ClientError::Api>();
  return api != nullptr && std::holds_alternative<generated::InternalError>(api->body.value());
}

}  // namespace

AcceptedBody accept(http::HttpResponse answer, ControlOperation operation) {
  if (answer.body.size() > http::kBodyLimit) return std::unexpected(ClientError::protocol_violation());
  const auto success = endpoint(operation).success_status;
  if (answer.status == success) {
    if (success == 204 && !answer.body.empty()) return std::unexpected(ClientError::protocol_violation());
    return std::move(answer.body);
  }
  if (answer.status >= 400 && answer.status <= 599) {
    auto body = protocol::runtime::schema::decode_canonical<generated::ApiError>(answer.body);
    if (body && protocol::errors::status(protocol::errors::code(*body)) == answer.status) {
      return std::unexpected(ClientError::api(std::move(*body)));
    }
  }
  return std::unexpected(ClientError::protocol_violation());
}

std::optional<generated::TraceId> trace_of(const generated::ApiError& body) {
  return std::visit(
      [](const auto& member) -> std::optional<generated::TraceId> {
        if constexpr (requires { member.trace_id(); }) {
          return member.trace_id();
        } else {
          return std::nullopt;
        }
      },
      body.value());
}

bool loses_answer_as_indeterminate(ControlOperation operation) noexcept {
  return !is_safe_to_repeat(operation) && operation != ControlOperation::applyPreferenceIntent;
}

AcceptedBody classified(ControlOperation operation, http::SendResult result, const http::CorrelationCell* cell,
                        diagnostics::RecentDiagnostics* sink) {
  const bool intent = operation == ControlOperation::applyPreferenceIntent;
  if (!result) {
    if (sink != nullptr && cell != nullptr) {
      if (const auto correlation = cell->get()) sink->record_answer(*correlation, true);
    }
    const ClientError& failure = result.error();
    const bool cancelled = failure.is<ClientError::Cancelled>();
    const bool malformed = failure.is<ClientError::ProtocolViolation>();
    if ((intent && (cancelled || malformed)) || (malformed && loses_answer_as_indeterminate(operation))) {
      return std::unexpected(ClientError::indeterminate(operation));
    }
    return std::unexpected(failure);
  }

  const std::uint16_t status = result->status;
  if (sink != nullptr) sink->record_answer(result->correlation, !is_success_status(status));
  if (intent && status == 200 && result->body.size() > http::kBodyLimit) {
    return std::unexpected(ClientError::indeterminate(operation));
  }
  if (status == 404) {
    switch (operation) {
      case ControlOperation::getReliabilityDiagnosticCapabilities:
        return std::string(kNoDiagnosticVersions);
      case ControlOperation::getReliabilityDiagnosticCapabilitiesV2:
      case ControlOperation::getReliabilityDiagnosticCapabilitiesV3:
        return std::unexpected(ClientError::local(error::LocalFailure::endpointUnavailable));
      default:
        break;
    }
  }

  const bool headers_carry_trace = result->correlation.trace_id.has_value();
  auto accepted = accept(std::move(*result), operation);
  if (accepted) return accepted;
  const ClientError& failure = accepted.error();
  if (const auto* api = failure.as<ClientError::Api>(); api != nullptr && sink != nullptr && !headers_carry_trace) {
    if (auto trace = trace_of(api->body)) sink->record_trace(*trace);
  }
  if (intent && is_internal_error(failure)) return std::unexpected(ClientError::indeterminate(operation));
  if (failure.is<ClientError::ProtocolViolation>() && loses_answer_as_indeterminate(operation) &&
      work_in_doubt(status)) {
    return std::unexpected(ClientError::indeterminate(operation));
  }
  return accepted;
}

}  // namespace velunor::client::control
