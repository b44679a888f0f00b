#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <ostream>
#include <span>
#include <string_view>
#include <vector>

namespace velunor::client::identity {

// Why the platform's secure store could not do what was asked.
enum class SecureStoreFailure : std::uint8_t {
  Locked,
  Ambiguous,
  Duplicate,
  Missing,
  TooLarge,
  // Any other failure, including one of the port itself.
  Storage,
};

std::string_view name(SecureStoreFailure failure) noexcept;
std::ostream& operator<<(std::ostream& out, SecureStoreFailure failure);

// The shell's secure store over exactly one secret item, whose address is
// fixed when the shell builds the port. Calls are synchronous and made on a
// blocking-pool thread; an implementation may block.
class SecureStore {
 public:
  virtual ~SecureStore() = default;
  // None when no item exists; an item longer than the maximum may be refused
  // with TooLarge.
  virtual std::expected<std::optional<std::vector<std::uint8_t>>, SecureStoreFailure> load(
      std::uint32_t maximum_bytes) = 0;
  // Duplicate when an item already exists.
  virtual std::expected<void, SecureStoreFailure> add(std::span<const std::uint8_t> bytes) = 0;
  // Missing when no item exists.
  virtual std::expected<void, SecureStoreFailure> replace(std::span<const std::uint8_t> bytes) = 0;
  // The item is gone afterwards.
  virtual std::expected<void, SecureStoreFailure> remove() = 0;
};

}  // namespace velunor::client::identity
