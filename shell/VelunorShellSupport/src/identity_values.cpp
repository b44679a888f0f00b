#include "VelunorShellSupport/identity_values.hpp"

#include <algorithm>

#include "VelunorShellSupport/white_space.hpp"

namespace VelunorShellSupport {

const std::array<std::string_view, 2> CaseNames<SocialProvider>::names{"google", "apple"};

const std::array<std::string_view, 2> CaseNames<Purpose>::names{"signIn", "signUp"};

std::optional<AccountEmail> AccountEmail::from(std::string_view text) {
  const auto trimmed = trimmingWhiteSpace(text);
  if (trimmed.empty()) return std::nullopt;
  return AccountEmail(trimmed);
}

namespace {

bool isTokenByte(unsigned char byte) noexcept {
  return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') || byte == '-' ||
         byte == '.' || byte == '_' || byte == '~' || byte == '+' || byte == '/';
}

}  // namespace

bool RedactedAuthToken::isBearerToken(std::string_view text) noexcept {
  if (text.empty() || text.size() > 8185) return false;
  std::size_t body = 0;
  while (body < text.size() && isTokenByte(static_cast<unsigned char>(text[body]))) ++body;
  if (body == 0) return false;
  return std::all_of(text.begin() + static_cast<std::ptrdiff_t>(body), text.end(), [](char c) { return c == '='; });
}

std::expected<RedactedAuthToken, LocalFailure> RedactedAuthToken::from(std::string_view text) {
  if (!isBearerToken(text)) return std::unexpected(LocalFailure::credentials);
  return RedactedAuthToken(text);
}

std::set<SocialProvider> enabledSocialProviders(
    const std::map<std::string, VelunorPlatform::SocialConnectionSettings>& connections) {
  std::set<SocialProvider> enabled;
  for (const auto provider : allCases<SocialProvider>()) {
    const auto entry = connections.find("oauth_" + std::string(rawValue(provider)));
    if (entry != connections.end() && entry->second.enabled && entry->second.authenticatable) {
      enabled.insert(provider);
    }
  }
  return enabled;
}

}  // namespace VelunorShellSupport
