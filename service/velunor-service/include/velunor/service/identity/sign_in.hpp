#pragma once

#include <cstdint>
#include <deque>
#include <expected>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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
  // Five wrong codes ended the attempt: its refusal names how long its
  // code would have lasted.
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

// A refused sign-in step; a limited or locked one says when to come back.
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

// Where a new sign-in code is shown to the person who asked for it (the
// service has no mail to send). A code is a secret: it is shown there and
// nowhere else, never in the log.
class CodeDisplay {
 public:
  virtual ~CodeDisplay() = default;
  // Shows the attempt's code for as long as it lives; called with no lock
  // held, after the code is stored.
  virtual void show(std::string_view attempt, std::string_view email, std::string_view code,
                    std::int64_t lifetime_ms) = 0;
  // The attempt's code can no longer sign in (it did, its attempt was
  // ended by wrong codes, or it expired): it goes from view. Called once
  // per shown attempt, with no lock held.
  virtual void withdraw(std::string_view attempt) = 0;
};

// The local sign-in: an e-mail address gets a six-digit code, shown to the
// person by the code display (a single-user service on the user's own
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

  SignIn(store::Database& db, Clock clock, log::Log log, std::shared_ptr<CodeDisplay> display = {})
      : db_(db), clock_(std::move(clock)), log_(std::move(log)), display_(std::move(display)) {}

  // The attempt's identifier; the code is shown to the person, and the log
  // names the attempt only.
  std::expected<std::string, SignInRefused> request_code(std::string_view email);
  // A code that signs in, or that ends its attempt, is withdrawn from view.
  std::expected<SignedIn, SignInRefused> verify(std::string_view attempt_id, std::string_view code);
  // Deletes the attempts past the hour they count for (and empties the
  // database's journal of them), and withdraws the shown codes that have
  // expired by now; when the next shown one expires, if any is left. Every
  // request_code and verify does it first, so a service asked nothing in
  // between still needs a caller.
  std::optional<std::int64_t> withdraw_expired();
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
  // Takes the shown attempts that expired by `now` out of shown_. Holds
  // mutex_.
  std::vector<std::string> take_expired(std::int64_t now);
  // Withdraws each from the display; holds no lock.
  void withdraw(const std::vector<std::string>& attempts);

  store::Database& db_;
  Clock clock_;
  log::Log log_;
  std::shared_ptr<CodeDisplay> display_;
  std::mutex mutex_;
  // The attempts whose codes are on the display, with when each expires.
  std::map<std::string, std::int64_t, std::less<>> shown_;
  // When the refused guesses of the last minute were made, oldest first.
  std::deque<std::int64_t> refused_guesses_;
  std::int64_t refused_since_line_ = 0;
  std::int64_t last_count_line_ = 0;
};

}  // namespace velunor::service::identity
