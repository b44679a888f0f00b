#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "velunor/async/duration.hpp"
#include "velunor/protocol/secret.hpp"

namespace velunor::client {

// The proof a signed request carries.
enum class SignedProofKind : std::uint8_t {
  deviceProof,
  enrollmentProof,
  keyboardProof,
};

std::string_view name(SignedProofKind kind) noexcept;
std::ostream& operator<<(std::ostream& out, SignedProofKind kind);

// A request ready to send: the bytes signed are the bytes sent. The headers
// carry the bearer token and the proof, and the body may hold personal data,
// so the debug form shows neither.
struct SignedRequest {
  std::string method;
  // Canonical path and query of the request target; the query may be empty.
  std::string path;
  std::string query;
  // May hold what the user wrote; cleared when it goes.
  protocol::Secret body;
  // The API origin's https text, and its WebSocket text for the live channel.
  std::string origin;
  std::string live_origin;
  async::Duration deadline;
  // Header name to value, ordered by name. The values carry the bearer token
  // and the proof: held as secrets, cleared when they go.
  std::map<std::string, protocol::Secret> headers;
  // Absent for a bearer-only request.
  std::optional<SignedProofKind> proof_kind;

  // This request with each header of `other` whose name is not yet present;
  // a present name keeps this request's value. Nothing else of `other` is taken.
  SignedRequest with_added_headers(const SignedRequest& other) const;

  // SignedRequest { method: "GET", path: "/v1/x", ..., headers: [REDACTED], ... }
  std::string debug() const;
  friend std::ostream& operator<<(std::ostream& out, const SignedRequest& request) { return out << request.debug(); }
};

}  // namespace velunor::client
