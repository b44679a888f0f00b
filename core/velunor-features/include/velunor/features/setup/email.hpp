#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <string_view>

namespace velunor::features::setup::email {

// The handle the identity provider gave for one e-mail code; the step only
// keeps it and hands it back. It is personal, so it never prints.
struct EmailAttempt {
  std::string handle;

  friend bool operator==(const EmailAttempt&, const EmailAttempt&) = default;
  friend std::ostream& operator<<(std::ostream& out, const EmailAttempt&) { return out << "[REDACTED]"; }
};

// An e-mail address as typed, checked before a code is asked for.
struct EmailAddressInput {
  // The address without its surrounding white space when it has the shape
  // of an address, letter case kept; none otherwise.
  static std::optional<std::string> checked(std::string_view text);
};

// The six-digit code of an e-mail sign-in.
struct EmailCode {
  static constexpr std::size_t length = 6;
  // The trimmed text when it is exactly six ASCII digits; none otherwise.
  static std::optional<std::string> checked(std::string_view text);
};

}  // namespace velunor::features::setup::email
