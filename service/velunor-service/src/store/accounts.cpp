#include "velunor/service/store/accounts.hpp"

namespace velunor::service::store::accounts {

Stored<void> add_attempt(Database& db, const SignInAttempt& attempt) {
  return db
      .query(
          "INSERT INTO sign_in_attempts (id, email, code_hash, expires_at, failures, finished) "
          "VALUES (?1, ?2, ?3, ?4, 0, 0)")
      .bind(1, attempt.id)
      .bind(2, attempt.email)
      .bind(3, attempt.code_hash)
      .bind(4, attempt.expires_at)
      .run();
}

Stored<std::optional<SignInAttempt>> attempt(Database& db, std::string_view id) {
  auto query = db.query("SELECT email, code_hash, expires_at, failures, finished FROM sign_in_attempts WHERE id = ?1");
  query.bind(1, id);
  auto row = query.step();
  if (!row) return std::unexpected(row.error());
  if (!*row) return std::optional<SignInAttempt>();
  return SignInAttempt{std::string(id),  query.text(0),    query.text(1),
                       query.integer(2), query.integer(3), query.integer(4) != 0};
}

Stored<std::int64_t> count_failure(Database& db, std::string_view id) {
  auto query = db.query("UPDATE sign_in_attempts SET failures = failures + 1 WHERE id = ?1 RETURNING failures");
  query.bind(1, id);
  auto row = query.step();
  if (!row) return std::unexpected(row.error());
  return *row ? query.integer(0) : 0;
}

Stored<void> finish_attempt(Database& db, std::string_view id) {
  return db.query("UPDATE sign_in_attempts SET finished = 1 WHERE id = ?1").bind(1, id).run();
}

Stored<AttemptCounts> count_attempts(Database& db, std::string_view email, std::int64_t expiring_after) {
  auto query = db.query(
      email.empty()
          ? std::string_view("SELECT count(*), coalesce(sum(failures), 0), coalesce(min(expires_at), 0), "
                             "coalesce(min(CASE WHEN failures > 0 THEN expires_at END), 0) FROM sign_in_attempts "
                             "WHERE expires_at > ?1")
          : std::string_view("SELECT count(*), coalesce(sum(failures), 0), coalesce(min(expires_at), 0), "
                             "coalesce(min(CASE WHEN failures > 0 THEN expires_at END), 0) FROM sign_in_attempts "
                             "WHERE expires_at > ?1 AND email = ?2"));
  query.bind(1, expiring_after);
  if (!email.empty()) query.bind(2, email);
  auto row = query.step();
  if (!row) return std::unexpected(row.error());
  if (!*row) return AttemptCounts{};
  return AttemptCounts{query.integer(0), query.integer(1), query.integer(2), query.integer(3)};
}

Stored<std::int64_t> drop_attempts(Database& db, std::int64_t expired_by) {
  return db.query("DELETE FROM sign_in_attempts WHERE expires_at <= ?1 RETURNING 1").bind(1, expired_by).rows();
}

Stored<std::string> user_for_email(Database& db, std::string_view email, std::string_view new_id, std::int64_t now) {
  if (auto added = db.query("INSERT INTO users (id, email, created_at) VALUES (?1, ?2, ?3) "
                            "ON CONFLICT (email) DO NOTHING")
                       .bind(1, new_id)
                       .bind(2, email)
                       .bind(3, now)
                       .run();
      !added) {
    return std::unexpected(added.error());
  }
  auto query = db.query("SELECT id FROM users WHERE email = ?1");
  query.bind(1, email);
  auto row = query.step();
  if (!row) return std::unexpected(row.error());
  if (!*row) return std::unexpected(StoreError{StoreError::Kind::failed, "the user was not kept"});
  return query.text(0);
}

Stored<bool> user_exists(Database& db, std::string_view user_id) {
  auto query = db.query("SELECT 1 FROM users WHERE id = ?1");
  query.bind(1, user_id);
  return query.step();
}

Stored<void> add_session(Database& db, std::string_view token_hash, const Session& session) {
  return db.query("INSERT INTO sessions (token_hash, user_id, kind, family, expires_at) VALUES (?1, ?2, ?3, ?4, ?5)")
      .bind(1, token_hash)
      .bind(2, session.user_id)
      .bind(3, session.kind)
      .bind(4, session.family)
      .bind(5, session.expires_at)
      .run();
}

Stored<std::optional<Session>> session(Database& db, std::string_view token_hash) {
  auto query = db.query("SELECT user_id, kind, family, expires_at FROM sessions WHERE token_hash = ?1");
  query.bind(1, token_hash);
  auto row = query.step();
  if (!row) return std::unexpected(row.error());
  if (!*row) return std::optional<Session>();
  return Session{query.text(0), query.text(1), query.text(2), query.integer(3)};
}

Stored<void> end_family(Database& db, std::string_view family) {
  return db.query("DELETE FROM sessions WHERE family = ?1").bind(1, family).run();
}

Stored<void> end_keyboard_keys_of(Database& db, std::string_view family) {
  return db
      .query("DELETE FROM keyboard_keys WHERE family = ?1 OR device_id IN (SELECT id FROM devices WHERE family = ?1)")
      .bind(1, family)
      .run();
}

}  // namespace velunor::service::store::accounts
