// The byte encodings used around canonical JSON: base64, base64url and the
// SHA-256 digest written as base64url.
#include <openssl/evp.h>

#include <array>
#include <stdexcept>

#include "velunor/protocol/json/canonical.hpp"

namespace velunor::protocol::json::canonical {
namespace {

constexpr char standard_alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char url_alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

std::span<const std::uint8_t> as_bytes(std::string_view text) noexcept {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

std::string encode(std::span<const std::uint8_t> bytes, const char* alphabet, bool pad) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const std::uint32_t group = (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
    out += alphabet[(group >> 18) & 63];
    out += alphabet[(group >> 12) & 63];
    out += alphabet[(group >> 6) & 63];
    out += alphabet[group & 63];
  }
  const std::size_t rest = bytes.size() - i;
  if (rest > 0) {
    std::uint32_t group = std::uint32_t{bytes[i]} << 16;
    if (rest == 2) group |= std::uint32_t{bytes[i + 1]} << 8;
    out += alphabet[(group >> 18) & 63];
    out += alphabet[(group >> 12) & 63];
    if (rest == 2) out += alphabet[(group >> 6) & 63];
    if (pad) out.append(3 - rest, '=');
  }
  return out;
}

// Value of a character of either alphabet, or -1.
constexpr std::array<std::int8_t, 256> decode_table = [] {
  std::array<std::int8_t, 256> table{};
  table.fill(-1);
  for (int v = 0; v < 64; ++v) {
    table[static_cast<unsigned char>(standard_alphabet[v])] = static_cast<std::int8_t>(v);
    table[static_cast<unsigned char>(url_alphabet[v])] = static_cast<std::int8_t>(v);
  }
  return table;
}();

}  // namespace

std::string base64_encode(std::span<const std::uint8_t> bytes) { return encode(bytes, standard_alphabet, true); }
std::string base64_encode(std::string_view bytes) { return base64_encode(as_bytes(bytes)); }

std::string base64url_encode(std::span<const std::uint8_t> bytes) { return encode(bytes, url_alphabet, false); }
std::string base64url_encode(std::string_view bytes) { return base64url_encode(as_bytes(bytes)); }

std::optional<std::vector<std::uint8_t>> base64url_decode(std::string_view text) {
  // The text is read as if "=" were appended up to a multiple of four: so
  // missing padding is implied, and padding that is present must sit at the
  // very end, at most two per group.
  const std::size_t padded = (text.size() + 3) / 4 * 4;
  std::vector<std::uint8_t> out;
  out.reserve(padded / 4 * 3);
  for (std::size_t g = 0; g < padded; g += 4) {
    const bool last_group = g + 4 == padded;
    std::uint32_t group = 0;
    int padding = 0;
    for (std::size_t k = 0; k < 4; ++k) {
      const std::size_t i = g + k;
      const char c = i < text.size() ? text[i] : '=';
      if (c == '=') {
        ++padding;
        group <<= 6;
        continue;
      }
      const std::int8_t v = decode_table[static_cast<unsigned char>(c)];
      if (v < 0 || padding > 0) return std::nullopt;  // outside the alphabets, or "=" before a character
      group = (group << 6) | static_cast<std::uint32_t>(v);
    }
    if (padding > 2 || (padding > 0 && !last_group)) return std::nullopt;
    out.push_back(static_cast<std::uint8_t>(group >> 16));
    if (padding < 2) out.push_back(static_cast<std::uint8_t>(group >> 8));
    if (padding < 1) out.push_back(static_cast<std::uint8_t>(group));
  }
  return out;
}

std::string sha256_base64url(std::span<const std::uint8_t> bytes) {
  std::array<std::uint8_t, 32> digest{};
  unsigned int length = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha256(), nullptr) != 1 ||
      length != digest.size()) {
    // Only a broken OpenSSL installation gets here; there is no digest to give.
    throw std::runtime_error("SHA-256 is unavailable");
  }
  return base64url_encode(digest);
}

std::string sha256_base64url(std::string_view bytes) { return sha256_base64url(as_bytes(bytes)); }

}  // namespace velunor::protocol::json::canonical
