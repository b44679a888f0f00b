#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <span>
#include <string>
#include <vector>

namespace VelunorShellSupport {

// Secret bytes (a sealed key, a keyring item's data, a token): owned here,
// cleared when this value goes, and printed as "[REDACTED]" in every form.
class SecretBytes {
 public:
  SecretBytes() = default;
  explicit SecretBytes(std::vector<std::uint8_t> bytes) noexcept : bytes_(std::move(bytes)) {}
  SecretBytes(const SecretBytes& other) = default;
  SecretBytes(SecretBytes&& other) noexcept;
  SecretBytes& operator=(const SecretBytes& other);
  SecretBytes& operator=(SecretBytes&& other) noexcept;
  ~SecretBytes();

  std::span<const std::uint8_t> bytes() const noexcept { return bytes_; }
  std::size_t size() const noexcept { return bytes_.size(); }
  bool empty() const noexcept { return bytes_.empty(); }
  // A copy for a call that takes plain bytes; the caller clears it.
  std::vector<std::uint8_t> copy() const { return bytes_; }

  std::string description() const { return "[REDACTED]"; }
  friend std::ostream& operator<<(std::ostream& out, const SecretBytes&) { return out << "[REDACTED]"; }
  friend bool operator==(const SecretBytes& a, const SecretBytes& b) noexcept { return a.bytes_ == b.bytes_; }

 private:
  void clear() noexcept;

  std::vector<std::uint8_t> bytes_;
};

// Overwrites the bytes with zeros in a way the compiler keeps.
void wipe(std::span<std::uint8_t> bytes) noexcept;

}  // namespace VelunorShellSupport
