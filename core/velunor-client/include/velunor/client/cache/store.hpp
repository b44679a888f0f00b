#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

namespace velunor::client::cache {

// Why a store operation failed.
enum class SnapshotStoreFailure : std::uint8_t {
  // The file holds more bytes than the caller's limit.
  TooLarge,
  // The cache file path is a symbolic link or not a regular file.
  NotRegularFile,
  // The directory or the file lacks the required type or permissions.
  Unprotected,
  // Any other file-system failure.
  Storage,
};

std::ostream& operator<<(std::ostream& out, SnapshotStoreFailure failure);

// Where the snapshot cache keeps its one file: opaque bytes, blocking calls.
// The cache calls it from one turn at a time, so operations never overlap.
class SnapshotStore {
 public:
  virtual ~SnapshotStore() = default;

  // Leaves nothing in the cache directory but the cache file.
  virtual std::expected<void, SnapshotStoreFailure> prepare() = 0;
  // The file's bytes; none when there is no cache file.
  virtual std::expected<std::optional<std::string>, SnapshotStoreFailure> load(std::uint64_t limit) = 0;
  // Replaces the cache file with the bytes, durably.
  virtual std::expected<void, SnapshotStoreFailure> save(std::string_view bytes) = 0;
  // Success only when the directory and the file are owner-only.
  virtual std::expected<void, SnapshotStoreFailure> verify_policy_protection() = 0;
  // Removes the cache directory and everything in it.
  virtual std::expected<void, SnapshotStoreFailure> erase() = 0;

  virtual void write_debug(std::ostream& out) const = 0;
  friend std::ostream& operator<<(std::ostream& out, const SnapshotStore& store) {
    store.write_debug(out);
    return out;
  }
};

}  // namespace velunor::client::cache
