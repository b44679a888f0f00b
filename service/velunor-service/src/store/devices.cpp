#include "velunor/service/store/devices.hpp"

namespace velunor::service::store::devices {
namespace {

constexpr std::string_view kColumns =
    "id, user_id, fingerprint, public_key, name, platform, agent_version, os_version, enrolled_at, last_seen_at, "
    "revoked_at, family";

DeviceRow row_of(const Query& query) {
  DeviceRow row;
  row.id = query.text(0);
  row.user_id = query.text(1);
  row.fingerprint = query.text(2);
  row.public_key = query.text(3);
  row.name = query.text(4);
  row.platform = query.text(5);
  row.agent_version = query.text(6);
  if (!query.is_null(7)) row.os_version = query.text(7);
  row.enrolled_at = query.integer(8);
  row.last_seen_at = query.integer(9);
  if (!query.is_null(10)) row.revoked_at = query.integer(10);
  if (!query.is_null(11)) row.sign_in = query.text(11);
  return row;
}

Stored<std::optional<DeviceRow>> one(Database& db, std::string_view sql, std::string_view key) {
  auto query = db.query(sql);
  query.bind(1, key);
  auto row = query.step();
  if (!row) return std::unexpected(row.error());
  if (!*row) return std::optional<DeviceRow>();
  return row_of(query);
}

}  // namespace

Stored<void> add(Database& db, const DeviceRow& device) {
  return db
      .query(
          "INSERT INTO devices (id, user_id, fingerprint, public_key, name, platform, agent_version, os_version, "
          "enrolled_at, last_seen_at, family) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)")
      .bind(1, device.id)
      .bind(2, device.user_id)
      .bind(3, device.fingerprint)
      .bind(4, device.public_key)
      .bind(5, device.name)
      .bind(6, device.platform)
      .bind(7, device.agent_version)
      .bind_optional(8, device.os_version)
      .bind(9, device.enrolled_at)
      .bind(10, device.last_seen_at)
      .bind_optional(11, device.sign_in)
      .run();
}

Stored<std::optional<DeviceRow>> by_id(Database& db, std::string_view id) {
  static const std::string sql = "SELECT " + std::string(kColumns) + " FROM devices WHERE id = ?1";
  return one(db, sql, id);
}

Stored<std::optional<DeviceRow>> by_fingerprint(Database& db, std::string_view fingerprint) {
  static const std::string sql = "SELECT " + std::string(kColumns) + " FROM devices WHERE fingerprint = ?1";
  return one(db, sql, fingerprint);
}

Stored<std::vector<DeviceRow>> of_user(Database& db, std::string_view user_id) {
  static const std::string sql =
      "SELECT " + std::string(kColumns) + " FROM devices WHERE user_id = ?1 ORDER BY enrolled_at, id";
  auto query = db.query(sql);
  query.bind(1, user_id);
  std::vector<DeviceRow> out;
  while (true) {
    auto row = query.step();
    if (!row) return std::unexpected(row.error());
    if (!*row) return out;
    out.push_back(row_of(query));
  }
}

Stored<void> revoke(Database& db, std::string_view id, std::int64_t at) {
  return db.query("UPDATE devices SET revoked_at = ?2 WHERE id = ?1 AND revoked_at IS NULL")
      .bind(1, id)
      .bind(2, at)
      .run();
}

Stored<void> seen(Database& db, std::string_view id, std::int64_t at) {
  return db.query("UPDATE devices SET last_seen_at = ?2 WHERE id = ?1").bind(1, id).bind(2, at).run();
}

Stored<void> used_by(Database& db, std::string_view id, std::string_view sign_in) {
  return db.query("UPDATE devices SET family = ?2 WHERE id = ?1").bind(1, id).bind(2, sign_in).run();
}

Stored<void> set_keyboard_key(Database& db, std::string_view device_id, std::string_view public_key,
                              std::string_view fingerprint, std::int64_t at, std::string_view sign_in) {
  return db
      .query(
          "INSERT INTO keyboard_keys (device_id, public_key, fingerprint, registered_at, family) "
          "VALUES (?1, ?2, ?3, ?4, ?5) ON CONFLICT (device_id) DO UPDATE SET public_key = excluded.public_key, "
          "fingerprint = excluded.fingerprint, registered_at = excluded.registered_at, family = excluded.family")
      .bind(1, device_id)
      .bind(2, public_key)
      .bind(3, fingerprint)
      .bind(4, at)
      .bind(5, sign_in)
      .run();
}

Stored<void> drop_keyboard_key(Database& db, std::string_view device_id) {
  return db.query("DELETE FROM keyboard_keys WHERE device_id = ?1").bind(1, device_id).run();
}

Stored<std::optional<KeyboardKeyRow>> by_keyboard_fingerprint(Database& db, std::string_view fingerprint) {
  auto query = db.query(
      "SELECT k.device_id, d.user_id, k.public_key, d.revoked_at IS NOT NULL FROM keyboard_keys k "
      "JOIN devices d ON d.id = k.device_id WHERE k.fingerprint = ?1");
  query.bind(1, fingerprint);
  auto row = query.step();
  if (!row) return std::unexpected(row.error());
  if (!*row) return std::optional<KeyboardKeyRow>();
  return KeyboardKeyRow{query.text(0), query.text(1), query.text(2), query.integer(3) != 0};
}

Stored<std::optional<std::string>> keyboard_key_fingerprint(Database& db, std::string_view device_id) {
  auto query = db.query("SELECT fingerprint FROM keyboard_keys WHERE device_id = ?1");
  query.bind(1, device_id);
  auto row = query.step();
  if (!row) return std::unexpected(row.error());
  if (!*row) return std::optional<std::string>();
  return query.text(0);
}

}  // namespace velunor::service::store::devices
