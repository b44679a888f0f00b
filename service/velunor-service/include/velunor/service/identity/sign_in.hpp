#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "velunor/protocol/secret.hpp"
#include "velunor/service/identity/clock.hpp"
#include "velunor/service/log/log.hpp"
#include "velunor/service/store/database.hpp"

namespace velunor::service::identity {

// Why a sign-in step or a token was refused.
enum class SignInRefusal : std::uint8_t {
  // The address, attempt or code is not of its form.
  invalidInput,
  // No such attempt, or it has ended.
  unknownAttempt,
  wrongCode,
  // The code's time ran out.
  codeExpired,
  // Five wrong codes ended the attempt.
  locked,
  // The token is not one the service gave, or it was signed out.
  invalidToken,
  // The token's time ran out.
  expiredToken,
  // The database failed.
  unavailable,
};

std::string_view name(SignInRefusal refusal) noexcept;

// What a finished sign-in or a refresh gives: an access token for the
// bearer header and a refresh token for the next one.
struct SignedIn {
  std::string user_id;
  protocol::Secret access_token;
  protocol::Secret refresh_token;
  std::int64_t access_expires_at = 0;
};

// The local sign-in: an e-mail address gets a six-digit code, shown on the
// service's console and log (a single-user service on the user's own
// computer has no mail server), and the code gets tokens. A first sign-in
// with an address makes its account. Tokens are random 256-bit values kept
// only as their digests; they expire; five wrong codes end an attempt.
class SignIn {
 public:
  static constexpr std::int64_t kCodeLifetime = 10 * 60 * 1000;
  static constexpr std::int64_t kAccessLifetime = 60 * 60 * 1000;
  static constexpr std::int64_t kRefreshLifetime = 30LL * 24 * 60 * 60 * 1000;
  static constexpr std::int64_t kMaxWrongCodes = 5;

  SignIn(store::Database& db, Clock clock, log::Log log) : db_(db), clock_(std::move(clock)), log_(std::move(log)) {}

  // The attempt's identifier; the code goes to the log.
  std::expected<std::string, SignInRefusal> request_code(std::string_view email);
  std::expected<SignedIn, SignInRefusal> verify(std::string_view attempt_id, std::string_view code);
  // New tokens for a refresh token, which is used up.
  std::expected<SignedIn, SignInRefusal> refresh(std::string_view refresh_token);
  // Ends every token of the access token's sign-in.
  std::expected<void, SignInRefusal> sign_out(std::string_view access_token);
  // The user an access token belongs to.
  std::expected<std::string, SignInRefusal> authenticate(std::string_view access_token);

 private:
  std::expected<SignedIn, SignInRefusal> issue(std::string user_id, const std::string& family);

  store::Database& db_;
  Clock clock_;
  log::Log log_;
};

}  // namespace velunor::service::identity
