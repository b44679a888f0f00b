#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "VelunorPlatform/Authentication/social_connection_settings.hpp"
#include "VelunorShellSupport/client_names.hpp"
#include "VelunorShellSupport/identity_state_and_failure.hpp"
#include "VelunorShellSupport/secret_bytes.hpp"

// The small values of sign-in: what the identity client, its authentication
// backend and the core's identity provider pass between them. The ones that
// carry an address, a code or a token never show it in any printed form.
namespace VelunorShellSupport {

enum class SocialProvider : std::uint8_t {
  google,
  apple,
};

// What an e-mail code is for.
enum class Purpose : std::uint8_t {
  signIn,
  signUp,
};

template <>
struct CaseNames<SocialProvider> {
  static constexpr std::string_view type = "SocialProvider";
  static const std::array<std::string_view, 2> names;
};
template <>
struct CaseNames<Purpose> {
  static constexpr std::string_view type = "Purpose";
  static const std::array<std::string_view, 2> names;
};

// The raw value of a case: its name.
template <typename E>
std::string_view rawValue(E value) noexcept {
  return CaseNames<E>::names[static_cast<std::size_t>(value)];
}

// The case whose raw value is exactly text, else none.
template <typename E>
std::optional<E> fromRawValue(std::string_view text) noexcept {
  for (std::size_t i = 0; i < CaseNames<E>::names.size(); ++i) {
    if (CaseNames<E>::names[i] == text) return static_cast<E>(i);
  }
  return std::nullopt;
}

// Every case, in declaration order.
template <typename E>
constexpr auto allCases() noexcept {
  std::array<E, std::tuple_size_v<decltype(CaseNames<E>::names)>> cases{};
  for (std::size_t i = 0; i < cases.size(); ++i) cases[i] = static_cast<E>(i);
  return cases;
}

// What the authentication backend reports about a failure; its only failure
// value.
struct ClerkFailureFacts {
  std::optional<std::string> apiCode{};
  std::optional<std::int64_t> urlErrorCode{};
  bool webAuthenticationCancelled = false;
  bool taskCancelled = false;
  bool sessionPending = false;
  bool attemptMissing = false;

  friend bool operator==(const ClerkFailureFacts&, const ClerkFailureFacts&) = default;
};

// How a backend flow ended.
enum class ClerkFlowStatus : std::uint8_t {
  complete,           // a session is active
  codeSent,           // an e-mail code is on its way
  needsHostedSignIn,  // the flow cannot finish here
};

// Through a social provider, or through the service's hosted page.
struct SignInRoute {
  std::optional<SocialProvider> social;  // none: hosted

  static SignInRoute hosted() noexcept { return {}; }
  static SignInRoute through(SocialProvider provider) noexcept { return {provider}; }
  friend bool operator==(const SignInRoute&, const SignInRoute&) = default;
};

// The e-mail code that may be answered: what it is for and the number of
// the send that made it.
struct EmailCodeChallenge {
  Purpose purpose = Purpose::signIn;
  std::uint64_t attempt = 0;

  friend bool operator==(const EmailCodeChallenge&, const EmailCodeChallenge&) = default;
};

// A text that must not be printed: compared by its text, printed as
// "[REDACTED]", its bytes cleared when it goes.
class RedactedText {
 public:
  explicit RedactedText(std::string_view text) : bytes_(std::vector<std::uint8_t>(text.begin(), text.end())) {}

  std::string description() const { return "[REDACTED]"; }
  friend std::ostream& operator<<(std::ostream& out, const RedactedText&) { return out << "[REDACTED]"; }
  friend bool operator==(const RedactedText&, const RedactedText&) = default;

 protected:
  std::string_view view() const noexcept {
    const auto bytes = bytes_.bytes();
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
  }

 private:
  SecretBytes bytes_;
};

// The address the user typed, unchecked.
class EmailAddressInput : public RedactedText {
 public:
  using RedactedText::RedactedText;
  std::string_view text() const noexcept { return view(); }
  friend bool operator==(const EmailAddressInput&, const EmailAddressInput&) = default;
};

// The code the user typed, unchecked; lent only to an operation.
class EmailCode : public RedactedText {
 public:
  using RedactedText::RedactedText;
  template <typename F>
  auto withText(F&& operation) const -> decltype(std::invoke(operation, std::string_view{})) {
    return std::invoke(std::forward<F>(operation), view());
  }
  friend bool operator==(const EmailCode&, const EmailCode&) = default;
};

// The signed-in account's address, trimmed of white space; lent only to an
// operation.
class AccountEmail : public RedactedText {
 public:
  // None when nothing is left after trimming.
  static std::optional<AccountEmail> from(std::string_view text);

  template <typename F>
  auto withText(F&& operation) const -> decltype(std::invoke(operation, std::string_view{})) {
    return std::invoke(std::forward<F>(operation), view());
  }
  friend bool operator==(const AccountEmail&, const AccountEmail&) = default;

 private:
  explicit AccountEmail(std::string_view text) : RedactedText(text) {}
};

// A bearer token of the form a request header accepts.
class RedactedAuthToken : public RedactedText {
 public:
  // Fails credentials unless the text has the bearer-token form.
  static std::expected<RedactedAuthToken, LocalFailure> from(std::string_view text);
  // Whether the UTF-8 bytes are 1 to 8185 token characters followed by
  // padding, so that "Bearer " and the token fit in 8192 bytes.
  static bool isBearerToken(std::string_view text) noexcept;

  std::string_view value() const noexcept { return view(); }
  friend bool operator==(const RedactedAuthToken&, const RedactedAuthToken&) = default;

 private:
  explicit RedactedAuthToken(std::string_view text) : RedactedText(text) {}
};

// The providers whose "oauth_" entry is both enabled and authenticatable.
std::set<SocialProvider> enabledSocialProviders(
    const std::map<std::string, VelunorPlatform::SocialConnectionSettings>& connections);

}  // namespace VelunorShellSupport

template <>
struct std::hash<VelunorShellSupport::EmailCodeChallenge> {
  std::size_t operator()(const VelunorShellSupport::EmailCodeChallenge& challenge) const noexcept {
    const auto purpose = std::hash<std::string_view>{}(VelunorShellSupport::rawValue(challenge.purpose));
    return purpose ^
           (std::hash<std::uint64_t>{}(challenge.attempt) + 0x9e3779b97f4a7c15ULL + (purpose << 6) + (purpose >> 2));
  }
};
