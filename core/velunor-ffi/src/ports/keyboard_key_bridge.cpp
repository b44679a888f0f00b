#include "velunor/ffi/ports/keyboard_key_bridge.hpp"

#include "ports/passing_copy.hpp"
#include "velunor/async/block_in_place.hpp"

namespace velunor::ffi::ports {

std::optional<std::vector<std::uint8_t>> KeyboardKeyBridge::public_key() {
  auto key = async::block_in_place([this] { return shell_->public_key(); });
  if (!key) return std::nullopt;
  return std::move(*key);
}

std::optional<std::vector<std::uint8_t>> KeyboardKeyBridge::sign(std::span<const std::uint8_t> message) {
  const PassingCopy signed_bytes(message);
  auto signature = async::block_in_place([&] { return shell_->sign(signed_bytes.bytes); });
  if (!signature) return std::nullopt;
  return std::move(*signature);
}

}  // namespace velunor::ffi::ports
