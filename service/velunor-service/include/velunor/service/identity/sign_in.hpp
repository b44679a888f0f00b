#pragma once

#include <cstdint>
#include <deque>
#include <expected>
#include <functional>
#include <mutex>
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
  // Too many codes or wrong codes of late, for the address or for all:
  // refused until the wait the refusal names.
  limited,
  // The token is not one the service gave, or it was signed out.
  invalidToken,
  // The token's time ran out.
  expiredToken,
  // The database failed.
  unavailable,
};

std::string_view name(SignInRefusal refusal) noexcept;

// A refused sign-in step; a limited one says when to come back.
struct SignInRefused {
  SignInRefusal reason = SignInRefusal::unavailable;
  std::int64_t retry_after_ms = 0;
  SignInRefused(SignInRefusal why, std::int64_t retry = 0) : reason(why), retry_after_ms(retry) {}  // NOLINT
  bool operator==(SignInRefusal why) const noexcept { return reason == why; }
};

// Whose an access token is: the user, and the sign-in that gave it (the
// token family every refresh keeps).
struct Principal {
  std::string user_id;
  std::string sign_in;
};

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
// only as their digests; they expire.
//
// Every local account can reach the service, so a code must not be
// guessable within its life: five wrong codes end an attempt, an address
// gets at most kCodesPerAddress codes and kWrongCodesPerAddress wrong codes
// an hour (then it is locked out until the oldest leaves the hour), and all
// addresses together at most kCodesOverall codes an hour and
// kRefusedGuessesPerMinute refused guesses a minute. Ten guesses an hour
// against a million codes take 50,000 hours on average; a code lives ten
// minutes. Attempts older than the hour are deleted, so strangers can add
// at most kCodesOverall rows and code lines an hour; refusals by the limits
// are counted on one line a minute at most, never one line each.
class SignIn {
 public:
  static constexpr std::int64_t kCodeLifetime = 10 * 60 * 1000;
  static constexpr std::int64_t kAccessLifetime = 60 * 60 * 1000;
  static constexpr std::int64_t kRefreshLifetime = 30LL * 24 * 60 * 60 * 1000;
  static constexpr std::int64_t kMaxWrongCodes = 5;
  // The span the limits count over, and how long an attempt is kept.
  static constexpr std::int64_t kLimitWindow = 60 * 60 * 1000;
  static constexpr std::int64_t kCodesPerAddress = 5;
  static constexpr std::int64_t kWrongCodesPerAddress = 10;
  static constexpr std::int64_t kCodesOverall = 100;
  static constexpr std::int64_t kGuessWindow = 60 * 1000;
  static constexpr std::size_t kRefusedGuessesPerMinute = 30;

  // Shows a new code to the person who asked for it, for as long as it
  // lives; called with no lock held, after the code is stored.
  using ShowCode = std::function<void(std::string_view email, std::string_view code, std::int64_t lifetime_ms)>;

  SignIn(store::Database& db, Clock clock, log::Log log, ShowCode show = {})
      : db_(db), clock_(std::move(clock)), log_(std::move(log)), show_(std::move(show)) {}

  // The attempt's identifier; the code goes to the log, on a line that
  // names the attempt, and is shown to the person.
  std::expected<std::string, SignInRefused> request_code(std::string_view email);
  std::expected<SignedIn, SignInRefused> verify(std::string_view attempt_id, std::string_view code);
  // New tokens for a refresh token, which is used up.
  std::expected<SignedIn, SignInRefusal> refresh(std::string_view refresh_token);
  // Ends every token of the access token's sign-in, and the keyboard keys
  // registered under it or by a device it signed in.
  std::expected<void, SignInRefusal> sign_out(std::string_view access_token);
  // Whose an access token is.
  std::expected<Principal, SignInRefusal> authenticate(std::string_view access_token);

 private:
  std::expected<SignedIn, SignInRefusal> issue(std::string user_id, const std::string& family);
  // The wait before the next guess when refused guesses of the last minute
  // reached their limit; zero otherwise. Holds mutex_.
  std::int64_t guess_wait(std::int64_t now);
  // Counts a refused guess or request, and writes the count at most once a
  // minute. Holds mutex_.
  void refused_guess(std::int64_t now);

  store::Database& db_;
  Clock clock_;
  log::Log log_;
  ShowCode show_;
  std::mutex mutex_;
  // When the refused guesses of the last minute were made, oldest first.
  std::deque<std::int64_t> refused_guesses_;
  std::int64_t refused_since_line_ = 0;
  std::int64_t last_count_line_ = 0;
};

}  // namespace velunor::service::identity
