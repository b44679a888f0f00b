#include "velunor/protocol/proof/signature.hpp"

#include <algorithm>
#include <string>

#include "velunor/protocol/json/canonical.hpp"

namespace velunor::protocol::proof::signature {
namespace {

constexpr std::size_t kTextLength = 86;

bool base64url_character(char c) noexcept {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

}  // namespace

std::expected<P1363, ProofError> decode_signature_text(std::string_view text) {
  if (text.size() != kTextLength || !std::ranges::all_of(text, base64url_character)) {
    return std::unexpected(ProofError::InvalidSignature);
  }
  auto bytes = json::canonical::base64url_decode(text);
  if (!bytes || bytes->size() != P1363{}.size()) return std::unexpected(ProofError::InvalidSignature);
  // Only the canonical text encodes back to itself: the four bits the last
  // character carries beyond the data must be zero.
  if (json::canonical::base64url_encode(*bytes) != text) return std::unexpected(ProofError::InvalidSignature);
  P1363 out{};
  std::ranges::copy(*bytes, out.begin());
  return out;
}

std::expected<generated::DeviceProofSignature, ProofError> from_p1363(std::span<const std::uint8_t> bytes) {
  if (bytes.size() != P1363{}.size()) return std::unexpected(ProofError::InvalidSignature);
  auto made =
      generated::DeviceProofSignature::make(runtime::NativeText::from_text(json::canonical::base64url_encode(bytes)));
  if (!made) return std::unexpected(ProofError::InvalidSignature);
  return std::move(*made);
}

std::expected<P1363, ProofError> p1363_bytes(const generated::DeviceProofSignature& signature) {
  return decode_signature_text(signature.text());
}

}  // namespace velunor::protocol::proof::signature
