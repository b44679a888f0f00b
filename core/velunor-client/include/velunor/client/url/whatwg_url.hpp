#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace velunor::client::url {

// Why a text is not an absolute URL of the schemes the client speaks.
enum class UrlError : std::uint8_t {
  InvalidUtf8,        // the input is not well-formed UTF-8
  MissingScheme,      // no "scheme:" at the start (relative URLs need a base; none is taken)
  UnsupportedScheme,  // a scheme other than http, https, ws and wss
  HostMissing,        // no host, or user information without a host
  InvalidHost,        // a forbidden code point in the host, or a host empty after mapping
  InternationalHost,  // the host's international-domain-name mapping failed
  InvalidIpv4,        // the host ends in a number but is not an IPv4 address
  InvalidIpv6,        // a bracketed host that is not an IPv6 address
  InvalidPort,        // a port with something other than digits
  PortOutOfRange,     // a port above 65535
};

// A short English sentence for the error.
std::string_view describe(UrlError error) noexcept;

// An absolute URL of a special scheme (http, https, ws, wss), parsed and
// normalised the way a WHATWG URL parser does. Every text is ASCII.
struct WhatwgUrl {
  std::string scheme;                   // lower case, without ":"
  std::string username;                 // percent-encoded; empty when absent
  std::string password;                 // percent-encoded; empty when absent
  std::string host;                     // serialised: lower-case domain in ASCII form, dotted IPv4, or "[...]" IPv6
  std::optional<std::uint16_t> port;    // absent when not given, empty, or the scheme's default
  std::string path;                     // serialised, always beginning with "/"
  std::optional<std::string> query;     // without "?"; absent when there was no "?"
  std::optional<std::string> fragment;  // without "#"; absent when there was no "#"

  // The href: scheme "://" [user [":" password] "@"] host [":" port] path ["?" query] ["#" fragment].
  std::string serialize() const;

  // The scheme's default port (80 for http and ws, 443 for https and wss).
  std::uint16_t default_port() const noexcept;

  friend bool operator==(const WhatwgUrl&, const WhatwgUrl&) = default;
};

// Parses an absolute URL by the WHATWG basic URL parser without a base:
// leading and trailing C0 controls and spaces are stripped and tabs and
// newlines removed; "\" counts as "/"; the host is percent-decoded, mapped to
// ASCII (UTS #46, non-transitional) and read as IPv4 when it ends in a number;
// dot segments ("." ".." and their "%2e" spellings) are resolved; path, query,
// fragment and user information are percent-encoded with their sets.
std::expected<WhatwgUrl, UrlError> parse(std::string_view input);

}  // namespace velunor::client::url
