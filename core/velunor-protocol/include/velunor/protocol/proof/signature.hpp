#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <span>
#include <string_view>

#include "velunor/protocol/generated/identity.hpp"
#include "velunor/protocol/proof/error.hpp"

namespace velunor::protocol::proof::signature {

// The IEEE P1363 form of an ECDSA P-256 signature: r then s, 32 bytes each.
using P1363 = std::array<std::uint8_t, 64>;

// The 64 bytes of a canonical unpadded base64url signature text: exactly 86
// characters of the base64url alphabet whose data-less low bits are zero.
// InvalidSignature otherwise.
std::expected<P1363, ProofError> decode_signature_text(std::string_view text);

// The signature value of exactly 64 bytes; InvalidSignature for any other
// length.
std::expected<generated::DeviceProofSignature, ProofError> from_p1363(std::span<const std::uint8_t> bytes);

// The 64 bytes a signature value holds.
std::expected<P1363, ProofError> p1363_bytes(const generated::DeviceProofSignature& signature);

}  // namespace velunor::protocol::proof::signature
