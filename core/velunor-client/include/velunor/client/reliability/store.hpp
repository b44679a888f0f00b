#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <system_error>
#include <variant>

#include "velunor/protocol/generated/reliability_queue_health.hpp"

namespace velunor::client::reliability::store {

// Why a storage operation failed.
enum class ReliabilityQueueStorageCause : std::uint8_t {
  LockHeld,
  PermissionDenied,
  NoSpace,
  Io,
  Unknown,
};

std::ostream& operator<<(std::ostream& out, ReliabilityQueueStorageCause cause);

// The cause of an operating-system error: EIO is io, EACCES and EPERM
// permissionDenied, ENOSPC and EDQUOT noSpace, anything else unknown.
ReliabilityQueueStorageCause classify(std::error_code error) noexcept;

// One kind of recorded storage failure.
struct ReliabilityQueueStorageDiagnostic {
  ReliabilityQueueStorageCause cause;
  protocol::generated::ReliabilityStorageOperation operation;

  friend bool operator==(const ReliabilityQueueStorageDiagnostic&, const ReliabilityQueueStorageDiagnostic&) = default;
};

std::ostream& operator<<(std::ostream& out, const ReliabilityQueueStorageDiagnostic& diagnostic);

struct ReliabilityQueueStorageDiagnosticHash {
  std::size_t operator()(const ReliabilityQueueStorageDiagnostic& diagnostic) const noexcept {
    return static_cast<std::size_t>(diagnostic.cause) * 16 + static_cast<std::size_t>(diagnostic.operation.value());
  }
};

// What preparing a store found: a store is usable only when owned and not
// failed.
struct ReliabilityQueuePrepared {
  bool failed = false;
  bool owned = false;

  friend bool operator==(const ReliabilityQueuePrepared&, const ReliabilityQueuePrepared&) = default;
};

// The stored bytes.
struct ReliabilityQueueFound {
  std::string bytes;
  friend bool operator==(const ReliabilityQueueFound&, const ReliabilityQueueFound&) = default;
};
// Nothing is stored.
struct ReliabilityQueueAbsent {
  friend bool operator==(const ReliabilityQueueAbsent&, const ReliabilityQueueAbsent&) = default;
};
// Something is stored that cannot be trusted as the file (a link, not a
// regular file, longer than the limit); nothing is recorded.
struct ReliabilityQueueUnusable {
  friend bool operator==(const ReliabilityQueueUnusable&, const ReliabilityQueueUnusable&) = default;
};
// Storage failed; the failure is recorded.
struct ReliabilityQueueUnavailable {
  friend bool operator==(const ReliabilityQueueUnavailable&, const ReliabilityQueueUnavailable&) = default;
};

using ReliabilityQueueRead =
    std::variant<ReliabilityQueueFound, ReliabilityQueueAbsent, ReliabilityQueueUnusable, ReliabilityQueueUnavailable>;

std::ostream& operator<<(std::ostream& out, const ReliabilityQueueRead& read);

enum class ReliabilityQueueWrite : std::uint8_t { Done, Failed };

std::ostream& operator<<(std::ostream& out, ReliabilityQueueWrite write);

// Where an upload queue keeps its file and, for the reliability queue, its
// in-flight marker: opaque bytes, blocking calls, callable from any thread.
// None for bytes deletes.
class ReliabilityQueueStore {
 public:
  virtual ~ReliabilityQueueStore() = default;

  virtual ReliabilityQueuePrepared prepare() = 0;
  virtual ReliabilityQueueRead load_queue(std::size_t limit) = 0;
  virtual ReliabilityQueueWrite save_queue(std::optional<std::string_view> bytes) = 0;
  virtual ReliabilityQueueRead load_marker(std::size_t limit) = 0;
  virtual ReliabilityQueueWrite save_marker(std::optional<std::string_view> bytes) = 0;
  virtual ReliabilityQueueWrite erase() = 0;
  virtual bool has_storage_diagnostic() = 0;
  // As save_queue; failures are recorded only when reporting.
  virtual ReliabilityQueueWrite save_queue_reporting(std::optional<std::string_view> bytes, bool reporting) = 0;
  virtual std::optional<protocol::generated::ReliabilityStorageDiagnostic> drain_storage_diagnostic() = 0;
  virtual void clear_storage_diagnostic() = 0;

  virtual void write_debug(std::ostream& out) const = 0;
  friend std::ostream& operator<<(std::ostream& out, const ReliabilityQueueStore& store) {
    store.write_debug(out);
    return out;
  }
};

// The bytes in memory only, for when no file store can be laid out. It never
// fails and records nothing.
class MemoryReliabilityQueueStore final : public ReliabilityQueueStore {
 public:
  ReliabilityQueuePrepared prepare() override;
  ReliabilityQueueRead load_queue(std::size_t limit) override;
  ReliabilityQueueWrite save_queue(std::optional<std::string_view> bytes) override;
  ReliabilityQueueRead load_marker(std::size_t limit) override;
  ReliabilityQueueWrite save_marker(std::optional<std::string_view> bytes) override;
  ReliabilityQueueWrite erase() override;
  bool has_storage_diagnostic() override;
  ReliabilityQueueWrite save_queue_reporting(std::optional<std::string_view> bytes, bool reporting) override;
  std::optional<protocol::generated::ReliabilityStorageDiagnostic> drain_storage_diagnostic() override;
  void clear_storage_diagnostic() override;
  // MemoryReliabilityQueueStore
  void write_debug(std::ostream& out) const override;

 private:
  std::mutex mutex_;
  std::optional<std::string> queue_;
  std::optional<std::string> marker_;
};

}  // namespace velunor::client::reliability::store
