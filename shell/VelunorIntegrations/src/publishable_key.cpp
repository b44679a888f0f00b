#include "VelunorIntegrations/publishable_key.hpp"

#include <array>
#include <cstdint>
#include <vector>

namespace VelunorIntegrations {

namespace {

constexpr std::string_view payloadAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/-_=";
constexpr std::string_view hostAlphabet = "abcdefghijklmnopqrstuvwxyz0123456789.-";

int sextet(char c) noexcept {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// Standard Base64 with padding: the length a multiple of four, "=" only in
// the last two places of the last group.
std::optional<std::string> decodeBase64(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  std::string out;
  for (std::size_t group = 0; group < text.size(); group += 4) {
    const bool last = group + 4 == text.size();
    std::array<int, 4> values{};
    int padding = 0;
    for (std::size_t i = 0; i < 4; ++i) {
      const char c = text[group + i];
      if (c == '=') {
        if (!last || i < 2) return std::nullopt;
        ++padding;
        values[i] = 0;
        continue;
      }
      if (padding > 0) return std::nullopt;
      values[i] = sextet(c);
      if (values[i] < 0) return std::nullopt;
    }
    const std::uint32_t bits = (static_cast<std::uint32_t>(values[0]) << 18) |
                               (static_cast<std::uint32_t>(values[1]) << 12) |
                               (static_cast<std::uint32_t>(values[2]) << 6) | static_cast<std::uint32_t>(values[3]);
    out.push_back(static_cast<char>(bits >> 16));
    if (padding < 2) out.push_back(static_cast<char>((bits >> 8) & 0xFF));
    if (padding < 1) out.push_back(static_cast<char>(bits & 0xFF));
  }
  return out;
}

bool isValidUtf8(std::string_view text) noexcept {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t length = 0;
    char32_t scalar = 0;
    if (lead < 0x80) {
      ++i;
      continue;
    }
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
      scalar = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      scalar = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      scalar = lead & 0x07;
    } else {
      return false;
    }
    if (i + length > text.size()) return false;
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      scalar = (scalar << 6) | (next & 0x3F);
    }
    // Overlong forms, surrogates and scalars past the last plane.
    if ((length == 3 && scalar < 0x800) || (length == 4 && scalar < 0x10000) || scalar > 0x10FFFF ||
        (scalar >= 0xD800 && scalar <= 0xDFFF)) {
      return false;
    }
    i += length;
  }
  return true;
}

bool isHost(std::string_view host) noexcept {
  if (host.size() < 4 || host.size() > 253) return false;
  if (host.find_first_not_of(hostAlphabet) != std::string_view::npos) return false;
  if (host.find('.') == std::string_view::npos || host.front() == '.' || host.back() == '.') return false;
  return host.front() != '-' && host.find("..") == std::string_view::npos;
}

}  // namespace

std::optional<PublishableKey> PublishableKey::from(std::string_view text) {
  if (text.size() > maximumLength) return std::nullopt;
  if (!text.starts_with(developmentPrefix) && !text.starts_with(productionPrefix)) return std::nullopt;
  std::string payload(text.substr(developmentPrefix.size()));
  if (payload.empty() || payload.find_first_not_of(payloadAlphabet) != std::string::npos) return std::nullopt;
  // The URL-safe alphabet turned into the standard one, padded.
  for (auto& c : payload) {
    if (c == '-') c = '+';
    if (c == '_') c = '/';
  }
  while (payload.size() % 4 != 0) payload.push_back('=');
  const auto decoded = decodeBase64(payload);
  if (!decoded || !isValidUtf8(*decoded) || !decoded->ends_with('$')) return std::nullopt;
  const std::string_view host(decoded->data(), decoded->size() - 1);
  if (!isHost(host)) return std::nullopt;
  return PublishableKey(std::string(text), std::string(host));
}

}  // namespace VelunorIntegrations
