#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "VelunorCore/generated/client_ports_objects.hpp"

namespace VelunorCore::testing {

// The one secret item in memory. Each method can be made to fail once with
// a typed failure; an item over the core's limit is TooLarge, as the
// keychain's adapter answers.
class MemorySecureStore final : public SecureStore {
 public:
  // The next call of `method` ("load", "add", "replace", "delete") fails.
  void failNext(const std::string& method, SecureStoreFailure failure);
  std::vector<std::string> calls() const;
  // Blocks until `method` has been called `count` times.
  void waitForCalls(const std::string& method, std::size_t count);
  std::optional<std::vector<std::uint8_t>> item() const;

  std::expected<std::optional<std::vector<std::uint8_t>>, BoundaryError<SecureStoreFailure>> load(
      std::uint32_t maximum_bytes) override;
  std::expected<void, BoundaryError<SecureStoreFailure>> add(const std::vector<std::uint8_t>& bytes) override;
  std::expected<void, BoundaryError<SecureStoreFailure>> replace(const std::vector<std::uint8_t>& bytes) override;
  std::expected<void, BoundaryError<SecureStoreFailure>> delete_() override;

 private:
  std::optional<SecureStoreFailure> enter(const std::string& method);

  mutable std::mutex mutex_;
  std::condition_variable called_;
  std::vector<std::string> calls_;
  std::map<std::string, SecureStoreFailure> failures_;
  std::optional<std::vector<std::uint8_t>> item_;
};

}  // namespace VelunorCore::testing
