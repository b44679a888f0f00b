#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "velunor/service/store/database.hpp"

namespace velunor::service::store::devices {

// One enrolled device and its public key. Times are epoch milliseconds.
struct DeviceRow {
  std::string id;
  std::string user_id;
  std::string fingerprint;
  std::string public_key;
  std::string name;
  std::string platform;
  std::string agent_version;
  std::optional<std::string> os_version;
  std::int64_t enrolled_at = 0;
  std::int64_t last_seen_at = 0;
  std::optional<std::int64_t> revoked_at;
  // The sign-in the device was last used under; none for a device enrolled
  // before sign-ins were kept with it.
  std::optional<std::string> sign_in;
};

// Refused as `duplicate` when the key is enrolled already.
Stored<void> add(Database& db, const DeviceRow& device);
Stored<std::optional<DeviceRow>> by_id(Database& db, std::string_view id);
Stored<std::optional<DeviceRow>> by_fingerprint(Database& db, std::string_view fingerprint);
// The user's devices in the order they were enrolled.
Stored<std::vector<DeviceRow>> of_user(Database& db, std::string_view user_id);
Stored<void> revoke(Database& db, std::string_view id, std::int64_t at);
Stored<void> seen(Database& db, std::string_view id, std::int64_t at);
// The device is now used under this sign-in.
Stored<void> used_by(Database& db, std::string_view id, std::string_view sign_in);

// The device's keyboard key, replacing the one it had.
Stored<void> set_keyboard_key(Database& db, std::string_view device_id, std::string_view public_key,
                              std::string_view fingerprint, std::int64_t at, std::string_view sign_in);
// Removes the device's keyboard key; nothing when it has none.
Stored<void> drop_keyboard_key(Database& db, std::string_view device_id);
// A keyboard key with the device that registered it.
struct KeyboardKeyRow {
  std::string device_id;
  std::string user_id;
  std::string public_key;
  bool device_revoked = false;
};
Stored<std::optional<KeyboardKeyRow>> by_keyboard_fingerprint(Database& db, std::string_view fingerprint);
// The fingerprint of the device's keyboard key, if it has one.
Stored<std::optional<std::string>> keyboard_key_fingerprint(Database& db, std::string_view device_id);

}  // namespace velunor::service::store::devices
