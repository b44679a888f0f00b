#include "velunor/client/url/whatwg_url.hpp"

#include <unicode/utf8.h>

#include <algorithm>
#include <vector>

#include "url/host_parser.hpp"

namespace velunor::client::url {
namespace {

// The percent-encode sets the parser uses. The path set and the
// special-query set both extend the query set; the userinfo set extends the
// path set; the fragment set stands apart.
enum class EncodeSet : std::uint8_t { Fragment, SpecialQuery, Path, Userinfo };

bool must_encode(unsigned char c, EncodeSet set) noexcept {
  if (c < 0x20 || c > 0x7E) return true;  // the C0 control percent-encode set
  if (set == EncodeSet::Fragment) {
    return c == ' ' || c == '"' || c == '<' || c == '>' || c == '`';
  }
  if (c == ' ' || c == '"' || c == '#' || c == '<' || c == '>') return true;  // the query set
  if (set == EncodeSet::SpecialQuery) return c == '\'';
  if (c == '?' || c == '^' || c == '`' || c == '{' || c == '}') return true;
  if (set == EncodeSet::Path) return false;
  return c == '/' || c == ':' || c == ';' || c == '=' || c == '@' || c == '[' || c == '\\' || c == ']' || c == '|';
}

// Appends text, percent-encoding each UTF-8 byte in the set ("%" itself is
// never encoded, so existing escapes stay as written).
void append_encoded(std::string& out, std::string_view text, EncodeSet set) {
  static constexpr char hex[] = "0123456789ABCDEF";
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (must_encode(c, set)) {
      out.push_back('%');
      out.push_back(hex[c >> 4]);
      out.push_back(hex[c & 0x0F]);
    } else {
      out.push_back(ch);
    }
  }
}

bool is_well_formed_utf8(std::string_view text) noexcept {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int32_t>(text.size());
  std::int32_t i = 0;
  while (i < length) {
    UChar32 c = 0;
    U8_NEXT(bytes, i, length, c);
    if (c < 0) return false;
  }
  return true;
}

bool is_c0_control_or_space(char c) noexcept { return static_cast<unsigned char>(c) <= 0x20; }
bool is_tab_or_newline(char c) noexcept { return c == '\t' || c == '\n' || c == '\r'; }
bool is_alpha(char c) noexcept { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) noexcept { return c >= '0' && c <= '9'; }
char ascii_lower(char c) noexcept { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
bool is_slash(char c) noexcept { return c == '/' || c == '\\'; }  // "\" is "/" in special URLs

bool equals_ignoring_case(std::string_view a, std::string_view b) noexcept {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  }
  return true;
}

bool is_single_dot(std::string_view segment) noexcept { return segment == "." || equals_ignoring_case(segment, "%2e"); }

bool is_double_dot(std::string_view segment) noexcept {
  return segment == ".." || equals_ignoring_case(segment, ".%2e") || equals_ignoring_case(segment, "%2e.") ||
         equals_ignoring_case(segment, "%2e%2e");
}

std::optional<std::uint16_t> special_default_port(std::string_view scheme) noexcept {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  return std::nullopt;
}

// The input without leading and trailing C0 controls and spaces and without
// any tab or newline.
std::string preprocess(std::string_view input) {
  while (!input.empty() && is_c0_control_or_space(input.front())) input.remove_prefix(1);
  while (!input.empty() && is_c0_control_or_space(input.back())) input.remove_suffix(1);
  std::string out;
  out.reserve(input.size());
  for (const char c : input) {
    if (!is_tab_or_newline(c)) out.push_back(c);
  }
  return out;
}

std::expected<std::optional<std::uint16_t>, UrlError> parse_port(std::string_view digits, std::uint16_t default_port) {
  if (digits.empty()) return std::nullopt;
  std::uint32_t value = 0;
  for (const char c : digits) {
    if (!is_digit(c)) return std::unexpected(UrlError::InvalidPort);
    value = value * 10 + static_cast<std::uint32_t>(c - '0');
    if (value > 65535) value = 65536;  // saturate; only "too large" matters from here
  }
  if (value > 65535) return std::unexpected(UrlError::PortOutOfRange);
  if (value == default_port) return std::nullopt;
  return static_cast<std::uint16_t>(value);
}

// The path of a special URL from the text after the authority up to "?" or
// "#": segments split at "/" or "\", dot segments resolved.
std::string parse_path(std::string_view text) {
  if (!text.empty() && is_slash(text.front())) text.remove_prefix(1);
  std::vector<std::string> segments;
  std::string buffer;
  for (std::size_t i = 0;; ++i) {
    const bool end = i == text.size();
    if (end || is_slash(text[i])) {
      if (is_double_dot(buffer)) {
        if (!segments.empty()) segments.pop_back();
        if (end) segments.emplace_back();
      } else if (is_single_dot(buffer)) {
        if (end) segments.emplace_back();
      } else {
        segments.push_back(std::move(buffer));
      }
      buffer.clear();
      if (end) break;
    } else {
      append_encoded(buffer, text.substr(i, 1), EncodeSet::Path);
    }
  }
  std::string path;
  for (const auto& segment : segments) {
    path.push_back('/');
    path += segment;
  }
  return path;
}

}  // namespace

std::string_view describe(UrlError error) noexcept {
  switch (error) {
    case UrlError::InvalidUtf8:
      return "The URL is not well-formed UTF-8.";
    case UrlError::MissingScheme:
      return "The URL does not begin with a scheme.";
    case UrlError::UnsupportedScheme:
      return "The URL's scheme is not http, https, ws or wss.";
    case UrlError::HostMissing:
      return "The URL has no host.";
    case UrlError::InvalidHost:
      return "The URL's host holds a character that hosts cannot hold.";
    case UrlError::InternationalHost:
      return "The URL's international host name cannot be mapped to ASCII.";
    case UrlError::InvalidIpv4:
      return "The URL's host ends in a number but is not an IPv4 address.";
    case UrlError::InvalidIpv6:
      return "The URL's bracketed host is not an IPv6 address.";
    case UrlError::InvalidPort:
      return "The URL's port is not a number.";
    case UrlError::PortOutOfRange:
      return "The URL's port is above 65535.";
  }
  return "The URL is not valid.";
}

std::uint16_t WhatwgUrl::default_port() const noexcept { return special_default_port(scheme).value_or(0); }

std::string WhatwgUrl::serialize() const {
  std::string out = scheme;
  out += "://";
  if (!username.empty() || !password.empty()) {
    out += username;
    if (!password.empty()) {
      out.push_back(':');
      out += password;
    }
    out.push_back('@');
  }
  out += host;
  if (port) {
    out.push_back(':');
    out += std::to_string(*port);
  }
  out += path;
  if (query) {
    out.push_back('?');
    out += *query;
  }
  if (fragment) {
    out.push_back('#');
    out += *fragment;
  }
  return out;
}

std::expected<WhatwgUrl, UrlError> parse(std::string_view raw) {
  if (!is_well_formed_utf8(raw)) return std::unexpected(UrlError::InvalidUtf8);
  const std::string input = preprocess(raw);
  std::string_view rest = input;
  WhatwgUrl url;

  // Scheme: an ASCII letter, then letters, digits, "+", "-" or ".", then ":".
  if (rest.empty() || !is_alpha(rest.front())) return std::unexpected(UrlError::MissingScheme);
  std::size_t colon = 0;
  while (colon < rest.size() && rest[colon] != ':') {
    const char c = rest[colon];
    if (!is_alpha(c) && !is_digit(c) && c != '+' && c != '-' && c != '.') {
      return std::unexpected(UrlError::MissingScheme);
    }
    url.scheme.push_back(ascii_lower(c));
    ++colon;
  }
  if (colon == rest.size()) return std::unexpected(UrlError::MissingScheme);
  const auto default_port = special_default_port(url.scheme);
  if (!default_port) return std::unexpected(UrlError::UnsupportedScheme);
  rest.remove_prefix(colon + 1);

  // Any run of "/" and "\" before the authority is skipped ("http:host" too).
  while (!rest.empty() && is_slash(rest.front())) rest.remove_prefix(1);

  // Authority: up to the first "/", "\", "?" or "#"; the last "@" ends the
  // user information, whose first ":" starts the password.
  const std::size_t authority_end = rest.find_first_of("/\\?#");
  std::string_view authority = rest.substr(0, authority_end);
  rest.remove_prefix(authority.size());
  if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
    const std::string_view userinfo = authority.substr(0, at);
    authority.remove_prefix(at + 1);
    if (authority.empty()) return std::unexpected(UrlError::HostMissing);
    const std::size_t password_colon = userinfo.find(':');
    append_encoded(url.username, userinfo.substr(0, password_colon), EncodeSet::Userinfo);
    if (password_colon != std::string_view::npos) {
      append_encoded(url.password, userinfo.substr(password_colon + 1), EncodeSet::Userinfo);
    }
  }

  // Host and port: the port begins at the first ":" outside brackets.
  std::size_t port_colon = std::string_view::npos;
  bool inside_brackets = false;
  for (std::size_t i = 0; i < authority.size(); ++i) {
    if (authority[i] == '[') inside_brackets = true;
    if (authority[i] == ']') inside_brackets = false;
    if (authority[i] == ':' && !inside_brackets) {
      port_colon = i;
      break;
    }
  }
  const std::string_view host_text = authority.substr(0, port_colon);
  if (host_text.empty()) return std::unexpected(UrlError::HostMissing);
  auto host = host_parser::parse(host_text);
  if (!host) return std::unexpected(host.error());
  url.host = std::move(*host);
  if (port_colon != std::string_view::npos) {
    auto port = parse_port(authority.substr(port_colon + 1), *default_port);
    if (!port) return std::unexpected(port.error());
    url.port = *port;
  }

  // Path, query and fragment.
  const std::size_t path_end = rest.find_first_of("?#");
  url.path = parse_path(rest.substr(0, path_end));
  rest.remove_prefix(std::min(path_end, rest.size()));
  if (!rest.empty() && rest.front() == '?') {
    rest.remove_prefix(1);
    const std::size_t query_end = rest.find('#');
    url.query.emplace();
    append_encoded(*url.query, rest.substr(0, query_end), EncodeSet::SpecialQuery);
    rest.remove_prefix(std::min(query_end, rest.size()));
  }
  if (!rest.empty() && rest.front() == '#') {
    url.fragment.emplace();
    append_encoded(*url.fragment, rest.substr(1), EncodeSet::Fragment);
  }
  return url;
}

}  // namespace velunor::client::url
