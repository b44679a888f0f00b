#include "VelunorIntegrations/absolute_url.hpp"

#include <algorithm>
#include <cstddef>

namespace VelunorIntegrations {

namespace {

bool isAlpha(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHex(char c) { return isDigit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }

// The unreserved, reserved and percent characters; every other byte
// (controls, space, non-ASCII, and "<>\"\\^`{|}") is not part of a URL.
bool isURLCharacter(char c) {
  if (isAlpha(c) || isDigit(c)) return true;
  constexpr std::string_view allowed = "-._~:/?#[]@!$&'()*+,;=%";
  return allowed.find(c) != std::string_view::npos;
}

bool wellFormedEscapes(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') continue;
    if (i + 2 >= text.size()) return false;
    if (!isHex(text[i + 1]) || !isHex(text[i + 2])) return false;
    i += 2;
  }
  return true;
}

}  // namespace

std::optional<AbsoluteURL> AbsoluteURL::parse(std::string_view text) {
  if (text.empty() || !std::all_of(text.begin(), text.end(), isURLCharacter) || !wellFormedEscapes(text)) {
    return std::nullopt;
  }
  AbsoluteURL url;
  url.text = std::string(text);

  const auto colon = text.find(':');
  if (colon == std::string_view::npos || colon == 0 || !isAlpha(text[0])) return std::nullopt;
  const auto scheme = text.substr(0, colon);
  if (!std::all_of(scheme.begin(), scheme.end(),
                   [](char c) { return isAlpha(c) || isDigit(c) || c == '+' || c == '-' || c == '.'; })) {
    return std::nullopt;
  }
  url.scheme = std::string(scheme);
  auto rest = text.substr(colon + 1);

  if (const auto hash = rest.find('#'); hash != std::string_view::npos) {
    url.fragment = std::string(rest.substr(hash + 1));
    rest = rest.substr(0, hash);
  }
  if (const auto question = rest.find('?'); question != std::string_view::npos) {
    url.query = std::string(rest.substr(question + 1));
    rest = rest.substr(0, question);
  }
  // Only the query and fragment may hold these.
  if (rest.find_first_of("[]") != std::string_view::npos && !rest.starts_with("//")) return std::nullopt;

  if (rest.starts_with("//")) {
    rest = rest.substr(2);
    const auto slash = rest.find('/');
    auto authority = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
    if (const auto at = authority.rfind('@'); at != std::string_view::npos) {
      const auto userInfo = authority.substr(0, at);
      authority = authority.substr(at + 1);
      const auto split = userInfo.find(':');
      url.user = std::string(userInfo.substr(0, split));
      if (split != std::string_view::npos) url.password = std::string(userInfo.substr(split + 1));
    }
    std::string_view host = authority;
    std::optional<std::string_view> port;
    if (authority.starts_with('[')) {
      const auto close = authority.find(']');
      if (close == std::string_view::npos) return std::nullopt;
      host = authority.substr(0, close + 1);
      const auto after = authority.substr(close + 1);
      if (!after.empty()) {
        if (after[0] != ':') return std::nullopt;
        port = after.substr(1);
      }
    } else if (const auto portColon = authority.rfind(':'); portColon != std::string_view::npos) {
      host = authority.substr(0, portColon);
      port = authority.substr(portColon + 1);
    }
    // Brackets only open and close an address literal.
    const auto inner = host.starts_with('[') ? host.substr(1, host.size() - 2) : host;
    if (inner.find_first_of("[]") != std::string_view::npos) return std::nullopt;
    if (port && !std::all_of(port->begin(), port->end(), isDigit)) return std::nullopt;
    url.host = std::string(host);
    if (port) url.port = std::string(*port);
    if (rest.find_first_of("[]") != std::string_view::npos) return std::nullopt;
  }
  url.path = std::string(rest);
  return url;
}

}  // namespace VelunorIntegrations
