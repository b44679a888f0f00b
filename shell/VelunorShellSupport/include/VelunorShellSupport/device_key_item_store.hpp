#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>

#include "VelunorShellSupport/secret_bytes.hpp"

namespace VelunorShellSupport {

// Why the device key's item could not be read or written. The order is the
// core's secure-store failure's, case by case.
enum class DeviceKeyItemFailure : std::uint8_t {
  // The keyring is locked and the call may not ask, or the person
  // dismissed its unlock dialog.
  locked,
  // More than one item matches.
  ambiguous,
  // An item already exists.
  duplicate,
  // No item to replace.
  missing,
  // The stored item is longer than the caller allows.
  tooLarge,
  // Any other failure of the keyring (none answers, or it failed), or an
  // answer of unexpected shape.
  storage,
};

// The one secret item that holds the core's device-key record. Its bytes
// mean nothing here. Keeps no state; callable from any thread.
class DeviceKeyItemStore {
 public:
  virtual ~DeviceKeyItemStore() = default;

  // The item's bytes, or nothing when there is no item.
  virtual std::expected<std::optional<SecretBytes>, DeviceKeyItemFailure> load(std::int64_t maximumBytes) const = 0;
  virtual std::expected<void, DeviceKeyItemFailure> add(std::span<const std::uint8_t> bytes) const = 0;
  // Overwrites the data of the existing item.
  virtual std::expected<void, DeviceKeyItemFailure> replace(std::span<const std::uint8_t> bytes) const = 0;
  // Removes the item; no item counts as success.
  virtual std::expected<void, DeviceKeyItemFailure> delete_() const = 0;
};

}  // namespace VelunorShellSupport
