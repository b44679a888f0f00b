#include "velunor/service/identity/random.hpp"

#include <openssl/rand.h>

#include <array>
#include <cstdint>
#include <stdexcept>

#include "velunor/protocol/json/canonical.hpp"

namespace velunor::service::identity::random {
namespace {

template <std::size_t N>
std::array<std::uint8_t, N> bytes() {
  std::array<std::uint8_t, N> out{};
  // The system's random source failing is not an outcome the service can
  // answer for; it stops the request.
  if (RAND_bytes(out.data(), static_cast<int>(N)) != 1) throw std::runtime_error("no random bytes");
  return out;
}

}  // namespace

std::string uuid() {
  auto b = bytes<16>();
  b[6] = static_cast<std::uint8_t>((b[6] & 0x0f) | 0x40);
  b[8] = static_cast<std::uint8_t>((b[8] & 0x3f) | 0x80);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(36);
  for (std::size_t i = 0; i < b.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) out.push_back('-');
    out.push_back(kHex[b[i] >> 4]);
    out.push_back(kHex[b[i] & 0x0f]);
  }
  return out;
}

protocol::Secret token() {
  auto b = bytes<32>();
  std::string text = protocol::json::canonical::base64url_encode(std::span<const std::uint8_t>(b));
  protocol::wipe(b.data(), b.size());
  return protocol::Secret::taking(text);
}

protocol::Secret six_digits() {
  // Rejection sampling keeps every code equally likely.
  std::uint32_t value = 0;
  do {
    auto b = bytes<4>();
    value = (std::uint32_t{b[0]} << 24 | std::uint32_t{b[1]} << 16 | std::uint32_t{b[2]} << 8 | b[3]) & 0x00ffffffU;
  } while (value >= 16'000'000U);
  value %= 1'000'000U;
  std::array<std::uint8_t, 6> digits{};
  for (int i = 5; i >= 0; --i) {
    digits[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>('0' + value % 10);
    value /= 10;
  }
  return protocol::Secret(std::span<const std::uint8_t>(digits));
}

std::string digest(std::string_view bytes) { return protocol::json::canonical::sha256_base64url(bytes); }

}  // namespace velunor::service::identity::random
