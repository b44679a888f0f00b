#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "velunor/client/live/keyboard_signer.hpp"
#include "velunor/ffi/generated/keyboard_ports.hpp"

namespace velunor::ffi::ports {

// The shell's phone keyboard key as the client's keyboard key: each call goes
// to the shell on the calling thread, on a runtime worker in place, so that
// the runtime's other tasks (a live session's heartbeat among them) go on
// while the shell answers; any failure of the port is a key that cannot
// answer.
class KeyboardKeyBridge final : public client::live::KeyboardKeySigning {
 public:
  explicit KeyboardKeyBridge(std::shared_ptr<generated::KeyboardKeySigner> shell) : shell_(std::move(shell)) {}

  std::optional<std::vector<std::uint8_t>> public_key() override;
  std::optional<std::vector<std::uint8_t>> sign(std::span<const std::uint8_t> message) override;

 private:
  std::shared_ptr<generated::KeyboardKeySigner> shell_;
};

}  // namespace velunor::ffi::ports
