#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace velunor::client::testing {

// A real P-256 key made by OpenSSL for one test.
class TestP256Key {
 public:
  TestP256Key();
  ~TestP256Key();
  TestP256Key(TestP256Key&&) noexcept;
  TestP256Key& operator=(TestP256Key&&) noexcept;

  // 0x04, x, y.
  std::vector<std::uint8_t> public_x963() const;
  // ECDSA over SHA-256 of the message, 64 bytes r then s.
  std::vector<std::uint8_t> sign(std::span<const std::uint8_t> message) const;

 private:
  struct Key;
  std::unique_ptr<Key> key_;
};

}  // namespace velunor::client::testing
