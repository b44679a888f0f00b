#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <variant>

#include "velunor/client/operations/control_operation.hpp"
#include "velunor/client/error/failures.hpp"
#include "velunor/client/close_frames/close_frame_name.hpp"
#include "velunor/protocol/errors/api_error_code.hpp"
#include "velunor/protocol/one_of.hpp"
#include "velunor/protocol/generated/api_error.hpp"
#include "velunor/protocol/generated/live_identifiers.hpp"
#include "velunor/protocol/generated/reliability_ids.hpp"
#include "velunor/protocol/generated/server_hello.hpp"
#include "velunor/protocol/generated/session_failure.hpp"

namespace velunor::client::error {

// The one error of the server client layer. The case order is fixed: the
// boundary numbers the cases 1 to 12 in this order and the shell mirrors it.
// The display text names codes and kinds only, never user text, tokens or
// body content, so it may be logged; the debug form is the same text.
class ClientError {
 public:
  // The server answered with an error body whose code matches the status.
  struct Api {
    protocol::generated::ApiError body;
    friend bool operator==(const Api&, const Api&) = default;
  };
  // The server refused the live channel's WebSocket upgrade.
  struct UpgradeRefused {
    std::uint16_t status = 0;
    bool retryable = false;
    friend bool operator==(const UpgradeRefused&, const UpgradeRefused&) = default;
  };
  // The server refused this client as incompatible.
  struct Incompatible {
    protocol::generated::HelloRejected refusal;
    friend bool operator==(const Incompatible&, const Incompatible&) = default;
  };
  // The server ended a live session with a failure.
  struct Session {
    protocol::generated::SessionFailure failure;
    std::optional<protocol::generated::TraceId> trace_id;
    friend bool operator==(const Session&, const Session&) = default;
  };
  // The live channel closed.
  struct Disconnected {
    std::optional<std::uint16_t> code;
    std::optional<close_frames::CloseFrameName> frame;
    friend bool operator==(const Disconnected&, const Disconnected&) = default;
  };
  // A live action was sent and its outcome cannot be known.
  struct OutcomeUnknown {
    protocol::generated::ActionId action;
    friend bool operator==(const OutcomeUnknown&, const OutcomeUnknown&) = default;
  };
  // A control operation that is not safe to repeat may or may not have
  // taken effect.
  struct Indeterminate {
    operations::ControlOperation operation;
    friend bool operator==(const Indeterminate&, const Indeterminate&) = default;
  };
  struct Transport {
    TransportFailure failure;
    friend bool operator==(const Transport&, const Transport&) = default;
  };
  // The caller or the runtime abandoned the call.
  struct Cancelled {
    friend bool operator==(const Cancelled&, const Cancelled&) = default;
  };
  // The answer broke the protocol (unexpected status, oversized or
  // undecodable body).
  struct ProtocolViolation {
    friend bool operator==(const ProtocolViolation&, const ProtocolViolation&) = default;
  };
  struct Local {
    LocalFailure failure;
    friend bool operator==(const Local&, const Local&) = default;
  };
  // The identity provider failed.
  struct Identity {
    IdentityFailure failure;
    friend bool operator==(const Identity&, const Identity&) = default;
  };

  // Its copies, moves, comparison and destruction are compiled once, in the
  // library, not in every unit that passes an error on.
  using Value = protocol::OneOf<Api, UpgradeRefused, Incompatible, Session, Disconnected, OutcomeUnknown, Indeterminate,
                                Transport, Cancelled, ProtocolViolation, Local, Identity>;

  ClientError(Api value) : value_(std::move(value)) {}
  ClientError(UpgradeRefused value) noexcept : value_(value) {}
  ClientError(Incompatible value) : value_(std::move(value)) {}
  ClientError(Session value) : value_(std::move(value)) {}
  ClientError(Disconnected value) noexcept : value_(value) {}
  ClientError(OutcomeUnknown value) : value_(std::move(value)) {}
  ClientError(Indeterminate value) noexcept : value_(value) {}
  ClientError(Transport value) noexcept : value_(value) {}
  ClientError(Cancelled value) noexcept : value_(value) {}
  ClientError(ProtocolViolation value) noexcept : value_(value) {}
  ClientError(Local value) noexcept : value_(value) {}
  ClientError(Identity value) noexcept : value_(value) {}

  static ClientError api(protocol::generated::ApiError body) { return Api{std::move(body)}; }
  static ClientError indeterminate(operations::ControlOperation operation) noexcept { return Indeterminate{operation}; }
  static ClientError transport(TransportFailure failure) noexcept { return Transport{failure}; }
  static ClientError cancelled() noexcept { return Cancelled{}; }
  static ClientError protocol_violation() noexcept { return ProtocolViolation{}; }
  static ClientError local(LocalFailure failure) noexcept { return Local{failure}; }
  static ClientError identity(IdentityFailure failure) noexcept { return Identity{failure}; }

  const Value& value() const noexcept { return value_; }
  // The case's number at the boundary, 1 to 12.
  std::uint8_t case_number() const noexcept { return static_cast<std::uint8_t>(value_.index() + 1); }
  // The case when it is this one; null otherwise.
  template <typename Case>
  const Case* as() const noexcept {
    return std::get_if<Case>(&value_);
  }
  template <typename Case>
  bool is() const noexcept {
    return std::holds_alternative<Case>(value_);
  }

  // One line: "velunor: local signing", "velunor: api RateLimited status=429 retryable=true".
  std::string display() const;
  // Exactly the display text.
  std::string debug() const { return display(); }

  friend bool operator==(const ClientError&, const ClientError&) = default;
  friend std::ostream& operator<<(std::ostream& out, const ClientError& error) { return out << error.display(); }

 private:
  Value value_;
};

// Whether the server marks errors of this code as worth retrying. Shown in the
// text only; what is retried is the retry policy's call.
bool marked_retryable(protocol::errors::ApiErrorCode code) noexcept;

}  // namespace velunor::client::error
