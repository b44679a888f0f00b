#include "velunor/ffi/ports/signer_bridge.hpp"

#include "ports/passing_copy.hpp"

namespace velunor::ffi::ports {

namespace {

using client::identity::KeyFailure;

}  // namespace

bool SignerBridge::is_available() { return shell_->is_available(); }

std::expected<client::identity::SealedKey, KeyFailure> SignerBridge::create() { return shell_->create(); }

std::expected<std::vector<std::uint8_t>, KeyFailure> SignerBridge::restore(std::span<const std::uint8_t> sealed) {
  const PassingCopy blob(sealed);
  return shell_->restore(blob.bytes);
}

std::expected<std::vector<std::uint8_t>, KeyFailure> SignerBridge::sign(std::span<const std::uint8_t> sealed,
                                                                        std::span<const std::uint8_t> message) {
  const PassingCopy blob(sealed);
  const PassingCopy signed_bytes(message);
  return shell_->sign(blob.bytes, signed_bytes.bytes);
}

std::expected<void, KeyFailure> SignerBridge::discard(std::span<const std::uint8_t> sealed) {
  const PassingCopy blob(sealed);
  return shell_->discard(blob.bytes);
}

bool SignerBridge::discard_needs_blob() { return shell_->discard_needs_blob(); }

}  // namespace velunor::ffi::ports
