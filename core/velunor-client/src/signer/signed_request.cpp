#include "velunor/client/signed_request.hpp"

#include <sstream>

namespace velunor::client {

std::string_view name(SignedProofKind kind) noexcept {
  switch (kind) {
    case SignedProofKind::deviceProof:
      return "deviceProof";
    case SignedProofKind::enrollmentProof:
      return "enrollmentProof";
    case SignedProofKind::keyboardProof:
      return "keyboardProof";
  }
  return "unknown";
}

std::ostream& operator<<(std::ostream& out, SignedProofKind kind) { return out << name(kind); }

SignedRequest SignedRequest::with_added_headers(const SignedRequest& other) const {
  SignedRequest result = *this;
  for (const auto& [header, value] : other.headers) result.headers.try_emplace(header, value);
  return result;
}

std::string SignedRequest::debug() const {
  std::ostringstream out;
  out << "SignedRequest { method: \"" << method << "\", path: \"" << path << "\", query: [REDACTED]"
      << ", body: [REDACTED], origin: \"" << origin << "\", live_origin: \"" << live_origin
      << "\", deadline: " << deadline << ", headers: [REDACTED], proof_kind: ";
  if (proof_kind)
    out << *proof_kind;
  else
    out << "None";
  out << " }";
  return out.str();
}

}  // namespace velunor::client
