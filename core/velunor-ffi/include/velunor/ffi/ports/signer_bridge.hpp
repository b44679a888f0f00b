#pragma once

#include <memory>
#include <ostream>

#include "velunor/client/identity/key_signer.hpp"
#include "velunor/ffi/generated/client_ports.hpp"

namespace velunor::ffi::ports {

// The shell's key hardware as the client's key signer: each call goes to the
// shell on the calling thread and its answer comes back unchanged. The copies
// of sealed blobs and messages made for the call are cleared after it.
class SignerBridge final : public client::identity::KeySigner {
 public:
  explicit SignerBridge(std::shared_ptr<generated::KeySigner> shell) : shell_(std::move(shell)) {}

  bool is_available() override;
  std::expected<client::identity::SealedKey, client::identity::KeyFailure> create() override;
  std::expected<std::vector<std::uint8_t>, client::identity::KeyFailure> restore(
      std::span<const std::uint8_t> sealed) override;
  std::expected<std::vector<std::uint8_t>, client::identity::KeyFailure> sign(
      std::span<const std::uint8_t> sealed, std::span<const std::uint8_t> message) override;
  std::expected<void, client::identity::KeyFailure> discard(std::span<const std::uint8_t> sealed) override;
  bool discard_needs_blob() override;

  friend std::ostream& operator<<(std::ostream& out, const SignerBridge&) { return out << "SignerBridge"; }

 private:
  std::shared_ptr<generated::KeySigner> shell_;
};

}  // namespace velunor::ffi::ports
