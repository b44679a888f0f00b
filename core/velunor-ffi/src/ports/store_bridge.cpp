#include "velunor/ffi/ports/store_bridge.hpp"

#include "ports/passing_copy.hpp"
#include "velunor/protocol/secret.hpp"

namespace velunor::ffi::ports {

using client::identity::SecureStoreFailure;

std::expected<std::optional<std::vector<std::uint8_t>>, SecureStoreFailure> StoreBridge::load(
    std::uint32_t maximum_bytes) {
  auto loaded = shell_->load(maximum_bytes);
  // The limit is the core's bound on what it takes in: a shell that ignores
  // it must not hand over more.
  if (loaded && *loaded && (*loaded)->size() > maximum_bytes) {
    protocol::wipe(**loaded);
    return std::unexpected(SecureStoreFailure::TooLarge);
  }
  return loaded;
}

std::expected<void, SecureStoreFailure> StoreBridge::add(std::span<const std::uint8_t> bytes) {
  const PassingCopy item(bytes);
  return shell_->add(item.bytes);
}

std::expected<void, SecureStoreFailure> StoreBridge::replace(std::span<const std::uint8_t> bytes) {
  const PassingCopy item(bytes);
  return shell_->replace(item.bytes);
}

std::expected<void, SecureStoreFailure> StoreBridge::remove() { return shell_->delete_(); }

}  // namespace velunor::ffi::ports
