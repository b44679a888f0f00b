#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace VelunorIntegrations {

// An absolute URL of the generic syntax split into its components, each as
// written: nothing is decoded, lower-cased or resolved. Absent and empty
// differ ("https://h/?" has an empty query, "https://h/" none).
struct AbsoluteURL {
  std::string text;
  std::string scheme;
  std::optional<std::string> user;
  std::optional<std::string> password;
  // Absent without an authority ("mailto:a"); empty for "https:///x".
  std::optional<std::string> host;
  std::optional<std::string> port;
  std::string path;
  std::optional<std::string> query;
  std::optional<std::string> fragment;

  // The URL, or nothing when the text is not an absolute URL: no scheme, a
  // character outside the URL's set, a broken percent escape, a port that
  // is not digits or an unclosed address literal.
  static std::optional<AbsoluteURL> parse(std::string_view text);

  // Two URLs are the same when they are written the same.
  friend bool operator==(const AbsoluteURL& a, const AbsoluteURL& b) { return a.text == b.text; }
};

}  // namespace VelunorIntegrations
