#pragma once

#include <memory>
#include <ostream>

#include "velunor/client/identity/secure_store.hpp"
#include "velunor/ffi/generated/client_ports.hpp"

namespace velunor::ffi::ports {

// The shell's secure store as the client's: each call goes to the shell on
// the calling thread and its answer comes back unchanged, except an item
// longer than the maximum asked for, which is refused as TooLarge and
// cleared. The copies of items made for the call are cleared after it.
class StoreBridge final : public client::identity::SecureStore {
 public:
  explicit StoreBridge(std::shared_ptr<generated::SecureStore> shell) : shell_(std::move(shell)) {}

  std::expected<std::optional<std::vector<std::uint8_t>>, client::identity::SecureStoreFailure> load(
      std::uint32_t maximum_bytes) override;
  std::expected<void, client::identity::SecureStoreFailure> add(std::span<const std::uint8_t> bytes) override;
  std::expected<void, client::identity::SecureStoreFailure> replace(std::span<const std::uint8_t> bytes) override;
  std::expected<void, client::identity::SecureStoreFailure> remove() override;

  friend std::ostream& operator<<(std::ostream& out, const StoreBridge&) { return out << "StoreBridge"; }

 private:
  std::shared_ptr<generated::SecureStore> shell_;
};

}  // namespace velunor::ffi::ports
