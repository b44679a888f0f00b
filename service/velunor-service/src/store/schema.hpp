#pragma once

#include <array>
#include <string_view>

namespace velunor::service::store::schema {

// The migrations, oldest first: migration i brings the file from version i
// to version i + 1. A released migration is never edited; a change of the
// schema is a new one at the end.
inline constexpr std::array<std::string_view, 5> kMigrations = {
    R"sql(
CREATE TABLE users (
  id TEXT PRIMARY KEY,
  email TEXT NOT NULL UNIQUE,
  created_at INTEGER NOT NULL,
  deletion_requested_at INTEGER
);
CREATE TABLE sign_in_attempts (
  id TEXT PRIMARY KEY,
  email TEXT NOT NULL,
  code_hash TEXT NOT NULL,
  expires_at INTEGER NOT NULL,
  failures INTEGER NOT NULL DEFAULT 0,
  finished INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE sessions (
  token_hash TEXT PRIMARY KEY,
  user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  kind TEXT NOT NULL,
  family TEXT NOT NULL,
  expires_at INTEGER NOT NULL
);
CREATE INDEX sessions_family ON sessions(family);
CREATE TABLE devices (
  id TEXT PRIMARY KEY,
  user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  fingerprint TEXT NOT NULL UNIQUE,
  public_key TEXT NOT NULL,
  name TEXT NOT NULL,
  platform TEXT NOT NULL,
  agent_version TEXT NOT NULL,
  os_version TEXT,
  enrolled_at INTEGER NOT NULL,
  last_seen_at INTEGER NOT NULL,
  revoked_at INTEGER
);
CREATE INDEX devices_user ON devices(user_id, enrolled_at);
CREATE TABLE proof_nonces (
  nonce TEXT PRIMARY KEY,
  seen_at INTEGER NOT NULL
);
CREATE INDEX proof_nonces_seen ON proof_nonces(seen_at);
CREATE TABLE preferences (
  user_id TEXT PRIMARY KEY REFERENCES users(id) ON DELETE CASCADE,
  document TEXT NOT NULL,
  revision INTEGER NOT NULL
);
CREATE TABLE dictionary_entries (
  id TEXT PRIMARY KEY,
  user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  phrase_key TEXT NOT NULL,
  document TEXT NOT NULL,
  position INTEGER NOT NULL,
  UNIQUE (user_id, phrase_key)
);
CREATE TABLE snippets (
  id TEXT PRIMARY KEY,
  user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  trigger_key TEXT NOT NULL,
  document TEXT NOT NULL,
  position INTEGER NOT NULL,
  UNIQUE (user_id, trigger_key)
);
CREATE TABLE templates (
  user_id TEXT PRIMARY KEY REFERENCES users(id) ON DELETE CASCADE,
  document TEXT NOT NULL,
  revision INTEGER NOT NULL
);
CREATE TABLE uploads (
  id INTEGER PRIMARY KEY,
  user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  kind TEXT NOT NULL,
  upload_key TEXT NOT NULL,
  document TEXT NOT NULL,
  received_at INTEGER NOT NULL,
  UNIQUE (user_id, kind, upload_key)
);
)sql",
    // The keyboard key a device registered: one at most, gone with the device.
    R"sql(
CREATE TABLE keyboard_keys (
  device_id TEXT PRIMARY KEY REFERENCES devices(id) ON DELETE CASCADE,
  public_key TEXT NOT NULL,
  fingerprint TEXT NOT NULL,
  registered_at INTEGER NOT NULL
);
)sql",
    // The account's deletion as asked for: one request per user, its time
    // and its state. The users table's own column for it was never written.
    R"sql(
CREATE TABLE account_deletions (
  id TEXT PRIMARY KEY,
  user_id TEXT NOT NULL UNIQUE REFERENCES users(id) ON DELETE CASCADE,
  requested_at INTEGER NOT NULL,
  status TEXT NOT NULL
);
ALTER TABLE users DROP COLUMN deletion_requested_at;
)sql",
    // The sign-in each device and keyboard key belongs to, so that revoking
    // a device or signing out ends what that sign-in opened; the attempts of
    // an address found without a scan.
    R"sql(
ALTER TABLE devices ADD COLUMN family TEXT;
ALTER TABLE keyboard_keys ADD COLUMN family TEXT;
CREATE INDEX sign_in_attempts_email ON sign_in_attempts(email, expires_at);
CREATE INDEX sign_in_attempts_expiry ON sign_in_attempts(expires_at);
)sql",
    // The deletion carried out step by step, each step's time kept as it
    // completes. Once the account is removed the record no longer names it:
    // it is kept with the digests of the access tokens that may read how it
    // ended, until one of them has read it or they have all expired.
    R"sql(
CREATE TABLE account_deletions_carried (
  id TEXT PRIMARY KEY,
  user_id TEXT UNIQUE,
  requested_at INTEGER NOT NULL,
  devices_revoked_at INTEGER,
  user_data_removed_at INTEGER,
  completed_at INTEGER
);
INSERT INTO account_deletions_carried (id, user_id, requested_at)
  SELECT id, user_id, requested_at FROM account_deletions;
DROP TABLE account_deletions;
ALTER TABLE account_deletions_carried RENAME TO account_deletions;
CREATE TABLE account_deletion_readers (
  token_hash TEXT PRIMARY KEY,
  deletion_id TEXT NOT NULL REFERENCES account_deletions(id) ON DELETE CASCADE,
  expires_at INTEGER NOT NULL
);
CREATE INDEX account_deletion_readers_deletion ON account_deletion_readers(deletion_id);
)sql",
};

}  // namespace velunor::service::store::schema
