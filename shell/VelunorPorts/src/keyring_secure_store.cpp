#include "VelunorPorts/keyring_secure_store.hpp"

#include <limits>

namespace VelunorPorts {

using Bytes = std::vector<std::uint8_t>;
using VelunorCore::BoundaryError;
using VelunorCore::SecureStoreFailure;
using VelunorShellSupport::DeviceKeyItemFailure;

namespace {

std::expected<void, BoundaryError<SecureStoreFailure>> answered(std::expected<void, DeviceKeyItemFailure> outcome) {
  if (!outcome) return std::unexpected(KeyringSecureStore::translated(outcome.error()));
  return {};
}

}  // namespace

SecureStoreFailure KeyringSecureStore::translated(DeviceKeyItemFailure failure) {
  switch (failure) {
    case DeviceKeyItemFailure::locked:
      return SecureStoreFailure::Locked;
    case DeviceKeyItemFailure::ambiguous:
      return SecureStoreFailure::Ambiguous;
    case DeviceKeyItemFailure::duplicate:
      return SecureStoreFailure::Duplicate;
    case DeviceKeyItemFailure::missing:
      return SecureStoreFailure::Missing;
    case DeviceKeyItemFailure::tooLarge:
      return SecureStoreFailure::TooLarge;
    case DeviceKeyItemFailure::storage:
      return SecureStoreFailure::Storage;
  }
  return SecureStoreFailure::Storage;
}

std::expected<std::optional<Bytes>, BoundaryError<SecureStoreFailure>> KeyringSecureStore::load(
    std::uint32_t maximum_bytes) {
  // Widened, never wrapped: the largest limit stays positive.
  static_assert(std::numeric_limits<std::uint32_t>::max() <= std::numeric_limits<std::int64_t>::max());
  auto item = item_.load(static_cast<std::int64_t>(maximum_bytes));
  if (!item) return std::unexpected(translated(item.error()));
  if (!*item) return std::optional<Bytes>();
  return std::optional<Bytes>((*item)->copy());
}

std::expected<void, BoundaryError<SecureStoreFailure>> KeyringSecureStore::add(const Bytes& bytes) {
  return answered(item_.add(bytes));
}

std::expected<void, BoundaryError<SecureStoreFailure>> KeyringSecureStore::replace(const Bytes& bytes) {
  return answered(item_.replace(bytes));
}

std::expected<void, BoundaryError<SecureStoreFailure>> KeyringSecureStore::delete_() {
  return answered(item_.delete_());
}

}  // namespace VelunorPorts
