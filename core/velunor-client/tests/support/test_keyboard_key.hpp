#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "velunor/client/testing/test_p256_key.hpp"
#include "velunor/client/live/keyboard_signer.hpp"

namespace velunor::client::testing {

// The keyboard key, over a real P-256 key.
class TestKeyboardKey final : public live::KeyboardKeySigning {
 public:
  std::optional<std::vector<std::uint8_t>> public_key() override { return key_.public_x963(); }
  std::optional<std::vector<std::uint8_t>> sign(std::span<const std::uint8_t> message) override {
    return key_.sign(message);
  }

 private:
  TestP256Key key_;
};

}  // namespace velunor::client::testing
