#include "velunor/client/reliability/file_store.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "cache/durable_file.hpp"
#include "cache/file_system.hpp"

namespace velunor::client::reliability::store {

namespace fs = std::filesystem;
namespace generated = protocol::generated;
using Cause = ReliabilityQueueStorageCause;

namespace {

// A count stops rising here.
constexpr std::uint64_t kCountCeiling = 100000;
// The most failures one drain reports.
constexpr std::size_t kFailuresPerDrain = 4;

// The exclusion of a store that only erases: it makes no directory worth
// excluding.
class ErasingOnly final : public cache::BackupExclusion {
 public:
  void write_debug(std::ostream& out) const override { out << "ErasingOnly"; }
};

generated::ReliabilityStorageCause wire_cause(Cause cause) {
  switch (cause) {
    case Cause::LockHeld:
      return generated::ReliabilityStorageCause::lockHeld;
    case Cause::PermissionDenied:
      return generated::ReliabilityStorageCause::permissionDenied;
    case Cause::NoSpace:
      return generated::ReliabilityStorageCause::noSpace;
    case Cause::Io:
      return generated::ReliabilityStorageCause::io;
    case Cause::Unknown:
      return generated::ReliabilityStorageCause::unknown;
  }
  return generated::ReliabilityStorageCause::unknown;
}

Cause last_cause() noexcept { return classify(cache::last_error()); }

}  // namespace

FileReliabilityQueueStore::FileReliabilityQueueStore(fs::path directory, const StoreLayout& layout,
                                                     std::shared_ptr<cache::BackupExclusion> backup_exclusion,
                                                     std::shared_ptr<cache::FileSystem> file_system)
    : directory_(std::move(directory)),
      layout_(layout),
      backup_exclusion_(std::move(backup_exclusion)),
      file_system_(std::move(file_system)) {}

FileReliabilityQueueStore::~FileReliabilityQueueStore() { release_lock(); }

std::expected<std::shared_ptr<FileReliabilityQueueStore>, error::ClientError> FileReliabilityQueueStore::make(
    std::string_view root, std::string_view name, std::shared_ptr<cache::BackupExclusion> backup_exclusion) {
  return make(root, name, std::move(backup_exclusion), StoreLayout::reliability_queue, cache::posix_file_system());
}

std::expected<std::shared_ptr<FileReliabilityQueueStore>, error::ClientError> FileReliabilityQueueStore::make(
    std::string_view root, std::string_view name, std::shared_ptr<cache::BackupExclusion> backup_exclusion,
    const StoreLayout& layout, std::shared_ptr<cache::FileSystem> file_system) {
  if (!backup_exclusion || !file_system) {
    return std::unexpected(error::ClientError::local(error::LocalFailure::configuration));
  }
  auto directory = laid_out(root, name, layout);
  if (!directory) return std::unexpected(directory.error());
  return std::shared_ptr<FileReliabilityQueueStore>(new FileReliabilityQueueStore(
      *std::move(directory), layout, std::move(backup_exclusion), std::move(file_system)));
}

void FileReliabilityQueueStore::erase_if_present(std::string_view root, std::string_view name) {
  erase_if_present(root, name, StoreLayout::reliability_queue, cache::posix_file_system());
}

void FileReliabilityQueueStore::erase_if_present(std::string_view root, std::string_view name,
                                                 const StoreLayout& layout,
                                                 std::shared_ptr<cache::FileSystem> file_system) {
  auto store = make(root, name, std::make_shared<ErasingOnly>(), layout, std::move(file_system));
  if (!store) return;
  FileReliabilityQueueStore& erasing = **store;
  const std::lock_guard lock(erasing.mutex_);
  if (!cache::look_at(erasing.directory_)) return;
  if (erasing.prepare_locked() == ReliabilityQueuePrepared{false, true}) (void)erasing.erase_locked();
  // Dropping the store releases the lock.
}

void FileReliabilityQueueStore::write_debug(std::ostream& out) const { out << "FileReliabilityQueueStore"; }

void FileReliabilityQueueStore::release_lock() {
  if (lock_ < 0) return;
  (void)file_system_->close(lock_);
  lock_ = -1;
}

void FileReliabilityQueueStore::record(Operation operation, Cause cause) {
  if (suppressed_) return;
  std::uint64_t& count = counts_[ReliabilityQueueStorageDiagnostic{cause, operation}];
  if (count >= kCountCeiling) saturated_ = true;
  count = std::min(count + 1, kCountCeiling);
}

std::optional<Cause> FileReliabilityQueueStore::ensure_directory() {
  if (auto failed = cache::ensure_private_directory(*file_system_, directory_)) return classify(failed);
  if (!backup_exclusion_->exclude_from_backup(directory_.native())) return Cause::Unknown;
  return std::nullopt;
}

std::optional<Cause> FileReliabilityQueueStore::ownership() const {
  if (lock_ < 0) return Cause::Unknown;
  struct stat held {};
  if (::fstat(lock_, &held) != 0) return last_cause();
  const auto named = cache::look_at(directory_ / kLockFile);
  if (!named) return last_cause();
  // A lock file deleted or replaced since it was locked guards nothing.
  const bool same =
      S_ISREG(held.st_mode) && S_ISREG(named->st_mode) && held.st_dev == named->st_dev && held.st_ino == named->st_ino;
  if (!same) return Cause::Unknown;
  return std::nullopt;
}

ReliabilityQueuePrepared FileReliabilityQueueStore::prepare_locked() {
  constexpr ReliabilityQueuePrepared unavailable{true, true};
  constexpr ReliabilityQueuePrepared not_owned{false, false};
  if (const auto cause = ensure_directory()) {
    record(Operation::prepare, *cause);
    return unavailable;
  }
  const fs::path lock_path = directory_ / kLockFile;
  if (const auto status = cache::look_at(lock_path); status && !S_ISREG(status->st_mode)) {
    if (auto failed = cache::remove_entry(*file_system_, lock_path)) {
      record(Operation::prepare, classify(failed));
      return unavailable;
    }
  }
  if (lock_ < 0) {
    const int fd =
        file_system_->open(lock_path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, cache::kPrivateFileMode);
    if (fd < 0) {
      record(Operation::prepare, last_cause());
      return unavailable;
    }
    (void)file_system_->fchmod(fd, cache::kPrivateFileMode);
    // flock rather than fcntl locks: a second store on the directory finds it
    // held in this process as well as in another.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      const Cause cause = errno == EWOULDBLOCK ? Cause::LockHeld : last_cause();
      (void)file_system_->close(fd);
      record(Operation::prepare, cause);
      return not_owned;
    }
    lock_ = fd;
  }
  if (const auto cause = ownership()) {
    release_lock();
    record(Operation::prepare, *cause);
    return not_owned;
  }
  const auto keep = [this](const std::string& name, const struct stat& status) {
    return S_ISREG(status.st_mode) &&
           (name == layout_.queue_file || name == kLockFile || (layout_.marker_file && name == *layout_.marker_file));
  };
  if (auto failed = cache::remove_entries(*file_system_, directory_, keep)) {
    record(Operation::prepare, classify(failed));
    return unavailable;
  }
  return {false, true};
}

ReliabilityQueueRead FileReliabilityQueueStore::read(std::string_view file, std::size_t limit, Operation operation) {
  const std::lock_guard lock(mutex_);
  const fs::path path = directory_ / file;
  // Non-blocking, so that a FIFO put in the file's place cannot hold the open.
  const int fd = file_system_->open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0);
  if (fd < 0) {
    if (errno == ENOENT || errno == ENOTDIR) return ReliabilityQueueAbsent{};
    if (errno == ELOOP) return ReliabilityQueueUnusable{};
    record(operation, last_cause());
    return ReliabilityQueueUnavailable{};
  }
  const auto read_open = [&]() -> ReliabilityQueueRead {
    struct stat status {};
    if (::fstat(fd, &status) != 0) {
      record(operation, last_cause());
      return ReliabilityQueueUnavailable{};
    }
    if (!S_ISREG(status.st_mode)) return ReliabilityQueueUnusable{};
    auto bytes = cache::read_up_to(*file_system_, fd, limit);
    if (!bytes) {
      record(operation, classify(bytes.error()));
      return ReliabilityQueueUnavailable{};
    }
    if (bytes->size() > limit) return ReliabilityQueueUnusable{};
    return ReliabilityQueueFound{*std::move(bytes)};
  };
  ReliabilityQueueRead result = read_open();
  (void)file_system_->close(fd);
  return result;
}

ReliabilityQueueWrite FileReliabilityQueueStore::write(std::optional<std::string_view> bytes, std::string_view file,
                                                       bool reporting, Operation operation) {
  const std::lock_guard lock(mutex_);
  suppressed_ = !reporting;
  const auto failed = [&](Cause cause) {
    record(operation, cause);
    suppressed_ = false;
    return ReliabilityQueueWrite::Failed;
  };
  if (const auto cause = ownership()) return failed(*cause);
  const fs::path path = directory_ / file;
  if (bytes) {
    if (const auto cause = ensure_directory()) return failed(*cause);
    if (auto error = cache::replace_durably(*file_system_, directory_ / temporary_name(file), path, *bytes)) {
      return failed(classify(error));
    }
  } else if (cache::look_at(path)) {
    if (auto error = cache::remove_entry(*file_system_, path)) return failed(classify(error));
    if (file_system_->sync_directory(directory_.c_str()) != 0) return failed(last_cause());
  }
  suppressed_ = false;
  return ReliabilityQueueWrite::Done;
}

ReliabilityQueueWrite FileReliabilityQueueStore::erase_locked() {
  const auto failed = [&](Cause cause) {
    record(Operation::erase, cause);
    return ReliabilityQueueWrite::Failed;
  };
  if (const auto cause = ownership()) return failed(*cause);
  const auto keep = [](const std::string& name, const struct stat&) { return name == kLockFile; };
  if (auto error = cache::remove_entries(*file_system_, directory_, keep)) return failed(classify(error));
  if (file_system_->sync_directory(directory_.c_str()) != 0) return failed(last_cause());
  return ReliabilityQueueWrite::Done;
}

ReliabilityQueuePrepared FileReliabilityQueueStore::prepare() {
  const std::lock_guard lock(mutex_);
  return prepare_locked();
}

ReliabilityQueueRead FileReliabilityQueueStore::load_queue(std::size_t limit) {
  return read(layout_.queue_file, limit, Operation::loadQueue);
}

ReliabilityQueueWrite FileReliabilityQueueStore::save_queue(std::optional<std::string_view> bytes) {
  return write(bytes, layout_.queue_file, true, Operation::saveQueue);
}

ReliabilityQueueRead FileReliabilityQueueStore::load_marker(std::size_t limit) {
  if (!layout_.marker_file) return ReliabilityQueueAbsent{};
  return read(*layout_.marker_file, limit, Operation::loadMarker);
}

ReliabilityQueueWrite FileReliabilityQueueStore::save_marker(std::optional<std::string_view> bytes) {
  if (!layout_.marker_file) return ReliabilityQueueWrite::Done;
  return write(bytes, *layout_.marker_file, true, Operation::saveMarker);
}

ReliabilityQueueWrite FileReliabilityQueueStore::erase() {
  const std::lock_guard lock(mutex_);
  return erase_locked();
}

bool FileReliabilityQueueStore::has_storage_diagnostic() {
  const std::lock_guard lock(mutex_);
  return !counts_.empty();
}

ReliabilityQueueWrite FileReliabilityQueueStore::save_queue_reporting(std::optional<std::string_view> bytes,
                                                                      bool reporting) {
  return write(bytes, layout_.queue_file, reporting, Operation::saveQueue);
}

std::optional<generated::ReliabilityStorageDiagnostic> FileReliabilityQueueStore::drain_storage_diagnostic() {
  const std::lock_guard lock(mutex_);
  if (counts_.empty()) return std::nullopt;
  std::vector<ReliabilityQueueStorageDiagnostic> pairs;
  pairs.reserve(counts_.size());
  for (const auto& [pair, count] : counts_) pairs.push_back(pair);
  // By wire name, as bytes: operation first, then cause.
  std::sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) {
    const auto a_operation = a.operation.literal();
    const auto b_operation = b.operation.literal();
    if (a_operation != b_operation) return a_operation < b_operation;
    return wire_cause(a.cause).literal() < wire_cause(b.cause).literal();
  });
  const std::size_t taken = std::min(pairs.size(), kFailuresPerDrain);
  std::vector<generated::ReliabilityStorageFailure> failures;
  for (std::size_t i = 0; i < taken; ++i) {
    auto failure = generated::ReliabilityStorageFailure::make(pairs[i].operation, wire_cause(pairs[i].cause),
                                                              static_cast<std::int64_t>(counts_.at(pairs[i])));
    if (failure) failures.push_back(*std::move(failure));
  }
  const bool truncated = pairs.size() > kFailuresPerDrain || saturated_;
  auto diagnostic =
      generated::ReliabilityStorageDiagnostic::make(truncated ? generated::ReliabilityDiagnosticCompleteness::truncated
                                                              : generated::ReliabilityDiagnosticCompleteness::complete,
                                                    std::move(failures));
  if (!diagnostic) return std::nullopt;
  for (std::size_t i = 0; i < taken; ++i) counts_.erase(pairs[i]);
  return *std::move(diagnostic);
}

void FileReliabilityQueueStore::clear_storage_diagnostic() {
  const std::lock_guard lock(mutex_);
  counts_.clear();
  saturated_ = false;
}

std::expected<std::shared_ptr<FileReliabilityQueueStore>, error::ClientError> FileDictationTraceStore::store(
    std::string_view root, std::string_view name, std::shared_ptr<cache::BackupExclusion> backup_exclusion) {
  return FileReliabilityQueueStore::make(root, name, std::move(backup_exclusion), StoreLayout::dictation_traces,
                                         cache::posix_file_system());
}

void FileDictationTraceStore::erase_if_present(std::string_view root, std::string_view name) {
  FileReliabilityQueueStore::erase_if_present(root, name, StoreLayout::dictation_traces, cache::posix_file_system());
}

}  // namespace velunor::client::reliability::store
