#pragma once

#include <cstdint>
#include <span>

namespace velunor::protocol::proof::p256 {

// Whether the bytes are an uncompressed point of NIST P-256: 65 bytes, 0x04,
// then x and y (big-endian, each below the field prime) with
// y^2 = x^3 - 3x + b (mod p). Compressed points and infinity are refused.
bool is_point(std::span<const std::uint8_t> bytes) noexcept;

// Whether `signature` (64 bytes, r then s) is a valid ECDSA P-256 signature
// with SHA-256 over `message` by the uncompressed point `public_key`. Any
// malformed input gives false.
bool verifies(std::span<const std::uint8_t> public_key, std::span<const std::uint8_t> message,
              std::span<const std::uint8_t> signature) noexcept;

}  // namespace velunor::protocol::proof::p256
