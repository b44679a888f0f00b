#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "velunor/service/store/database.hpp"

namespace velunor::service::store::accounts {

// One e-mail code sign-in: the code is kept only as its digest.
struct SignInAttempt {
  std::string id;
  std::string email;
  std::string code_hash;
  std::int64_t expires_at = 0;
  std::int64_t failures = 0;
  bool finished = false;
};

Stored<void> add_attempt(Database& db, const SignInAttempt& attempt);
Stored<std::optional<SignInAttempt>> attempt(Database& db, std::string_view id);
// One more wrong code; the count after it.
Stored<std::int64_t> count_failure(Database& db, std::string_view id);
Stored<void> finish_attempt(Database& db, std::string_view id);

// What the attempts that expire after `expiring_after` hold: for one
// address, or for all when `email` is empty.
struct AttemptCounts {
  std::int64_t attempts = 0;
  std::int64_t failures = 0;
  // The earliest expiry among them, and among those with a wrong code.
  std::int64_t first_expiry = 0;
  std::int64_t first_failed_expiry = 0;
};
Stored<AttemptCounts> count_attempts(Database& db, std::string_view email, std::int64_t expiring_after);
// Deletes the attempts that expired at or before `expired_by`; how many.
Stored<std::int64_t> drop_attempts(Database& db, std::int64_t expired_by);

// The user of the address, made with `new_id` when there is none.
Stored<std::string> user_for_email(Database& db, std::string_view email, std::string_view new_id, std::int64_t now);
Stored<bool> user_exists(Database& db, std::string_view user_id);

// A token's session; tokens are kept only as their digests. Every token one
// sign-in gave shares its family, which sign-out ends whole.
struct Session {
  std::string user_id;
  std::string kind;
  std::string family;
  std::int64_t expires_at = 0;
};

Stored<void> add_session(Database& db, std::string_view token_hash, const Session& session);
Stored<std::optional<Session>> session(Database& db, std::string_view token_hash);
Stored<void> end_family(Database& db, std::string_view family);
// Ends the keyboard keys registered under the sign-in, or by a device it
// signed in.
Stored<void> end_keyboard_keys_of(Database& db, std::string_view family);

}  // namespace velunor::service::store::accounts
