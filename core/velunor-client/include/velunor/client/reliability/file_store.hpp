#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <unordered_map>

#include "velunor/client/cache/file_store.hpp"
#include "velunor/client/error/client_error.hpp"
#include "velunor/client/reliability/store.hpp"
#include "velunor/client/reliability/store_layout.hpp"

namespace velunor::client::cache {
class FileSystem;
}

namespace velunor::client::reliability::store {

// An upload queue's files in a private directory of their own (root / name /
// the layout's directory, 0700, files 0600), owned by one process at a time
// through an exclusive lock on "queue.lock", each file replaced through a
// temporary file so that a crash leaves the old or the new one whole. Its
// storage failures are tallied per (operation, cause) for the queue's next
// health report.
class FileReliabilityQueueStore final : public ReliabilityQueueStore {
 public:
  // The reliability queue's layout. Local(configuration) when the root or the
  // name is refused; creates nothing on disk.
  static std::expected<std::shared_ptr<FileReliabilityQueueStore>, error::ClientError> make(
      std::string_view root, std::string_view name, std::shared_ptr<cache::BackupExclusion> backup_exclusion);
  // Any layout over another file system (tests wrap the real one).
  static std::expected<std::shared_ptr<FileReliabilityQueueStore>, error::ClientError> make(
      std::string_view root, std::string_view name, std::shared_ptr<cache::BackupExclusion> backup_exclusion,
      const StoreLayout& layout, std::shared_ptr<cache::FileSystem> file_system);

  // Empties the reliability queue's directory left by an earlier run, unless
  // another process holds it; the directory and the lock file stay. Creates
  // nothing where there is no directory.
  static void erase_if_present(std::string_view root, std::string_view name);
  static void erase_if_present(std::string_view root, std::string_view name, const StoreLayout& layout,
                               std::shared_ptr<cache::FileSystem> file_system);

  ~FileReliabilityQueueStore() override;
  FileReliabilityQueueStore(const FileReliabilityQueueStore&) = delete;
  FileReliabilityQueueStore& operator=(const FileReliabilityQueueStore&) = delete;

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
  // FileReliabilityQueueStore
  void write_debug(std::ostream& out) const override;

  const std::filesystem::path& directory() const noexcept { return directory_; }

 private:
  using Operation = protocol::generated::ReliabilityStorageOperation;

  FileReliabilityQueueStore(std::filesystem::path directory, const StoreLayout& layout,
                            std::shared_ptr<cache::BackupExclusion> backup_exclusion,
                            std::shared_ptr<cache::FileSystem> file_system);

  std::optional<ReliabilityQueueStorageCause> ensure_directory();
  ReliabilityQueuePrepared prepare_locked();
  std::optional<ReliabilityQueueStorageCause> ownership() const;
  ReliabilityQueueRead read(std::string_view file, std::size_t limit, Operation operation);
  ReliabilityQueueWrite write(std::optional<std::string_view> bytes, std::string_view file, bool reporting,
                              Operation operation);
  ReliabilityQueueWrite erase_locked();
  void record(Operation operation, ReliabilityQueueStorageCause cause);
  void release_lock();

  const std::filesystem::path directory_;
  const StoreLayout layout_;
  const std::shared_ptr<cache::BackupExclusion> backup_exclusion_;
  const std::shared_ptr<cache::FileSystem> file_system_;

  std::mutex mutex_;
  // The open "queue.lock" while this store holds it, else -1.
  int lock_ = -1;
  std::unordered_map<ReliabilityQueueStorageDiagnostic, std::uint64_t, ReliabilityQueueStorageDiagnosticHash> counts_;
  // A count already at its ceiling was hit again.
  bool saturated_ = false;
  // Failures of the write under way go unrecorded.
  bool suppressed_ = false;
};

// The dictation-trace queue's layout of the same store.
struct FileDictationTraceStore {
  static std::expected<std::shared_ptr<FileReliabilityQueueStore>, error::ClientError> store(
      std::string_view root, std::string_view name, std::shared_ptr<cache::BackupExclusion> backup_exclusion);
  static void erase_if_present(std::string_view root, std::string_view name);
};

}  // namespace velunor::client::reliability::store
