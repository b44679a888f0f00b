#include "VelunorIntegrations/publishable_key.hpp"

#include <cstdint>
#include <span>

#include "VelunorCore/boundary_converter.hpp"
#include "strict_base64.hpp"

namespace VelunorIntegrations {

namespace {

constexpr std::string_view payloadAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/-_=";
constexpr std::string_view hostAlphabet = "abcdefghijklmnopqrstuvwxyz0123456789.-";

// Well-formed exactly when repairing changes nothing: a repair always
// replaces an ill-formed sequence with other bytes.
bool isValidUtf8(std::string_view text) {
  const auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  return VelunorCore::decodeUtf8Repairing(bytes) == text;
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
  const auto decoded = decodeStrictBase64(payload);
  if (!decoded || !isValidUtf8(*decoded) || !decoded->ends_with('$')) return std::nullopt;
  const std::string_view host(decoded->data(), decoded->size() - 1);
  if (!isHost(host)) return std::nullopt;
  return PublishableKey(std::string(text), std::string(host));
}

}  // namespace VelunorIntegrations
