#include "velunor/client/cache/file_store.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <limits>
#include <system_error>
#include <vector>

#include "cache/file_system.hpp"
#include "velunor/protocol/text/utf16.hpp"

namespace velunor::client::cache {

namespace fs = std::filesystem;
using error::ClientError;
using error::LocalFailure;

namespace {

constexpr mode_t kDirectoryMode = 0700;
constexpr mode_t kFileMode = 0600;
constexpr mode_t kPermissionBits = 07777;
constexpr std::size_t kLargestBundleIdentifier = 255;
constexpr std::size_t kReadChunk = 64 * 1024;

using Done = std::expected<void, SnapshotStoreFailure>;

std::unexpected<SnapshotStoreFailure> storage() { return std::unexpected(SnapshotStoreFailure::Storage); }

bool is_bundle_identifier(std::string_view text) noexcept {
  if (text.empty() || text.size() > kLargestBundleIdentifier || text.front() == '.') return false;
  for (char c : text) {
    const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                         c == '.';
    if (!allowed) return false;
  }
  return true;
}

bool is_utf8(const std::string& text) {
  return protocol::text::utf8_from_utf16(protocol::text::utf16_from_utf8(text)) == text;
}

// The entry itself, never what a link points at; none when it cannot be looked at.
std::optional<struct stat> look_at(const fs::path& path) {
  struct stat status {};
  if (::lstat(path.c_str(), &status) != 0) return std::nullopt;
  return status;
}

bool is_directory(const std::optional<struct stat>& status) { return status && S_ISDIR(status->st_mode); }

}  // namespace

std::ostream& operator<<(std::ostream& out, SnapshotStoreFailure failure) {
  switch (failure) {
    case SnapshotStoreFailure::TooLarge: return out << "TooLarge";
    case SnapshotStoreFailure::NotRegularFile: return out << "NotRegularFile";
    case SnapshotStoreFailure::Unprotected: return out << "Unprotected";
    case SnapshotStoreFailure::Storage: return out << "Storage";
  }
  return out << "Storage";
}

std::expected<void, SnapshotStoreFailure> BackupExclusion::exclude_from_backup(std::string_view) { return {}; }

void BackupExclusion::write_debug(std::ostream& out) const { out << "BackupExclusion"; }

FileSnapshotStore::FileSnapshotStore(fs::path directory, std::string directory_text,
                                     std::shared_ptr<BackupExclusion> exclusion,
                                     std::shared_ptr<FileSystem> file_system)
    : directory_(std::move(directory)),
      directory_text_(std::move(directory_text)),
      exclusion_(std::move(exclusion)),
      file_system_(std::move(file_system)) {}

std::expected<std::shared_ptr<FileSnapshotStore>, ClientError> FileSnapshotStore::make(
    const fs::path& root, std::string_view bundle_identifier, std::shared_ptr<BackupExclusion> exclusion) {
  return make(root, bundle_identifier, std::move(exclusion), posix_file_system());
}

std::expected<std::shared_ptr<FileSnapshotStore>, ClientError> FileSnapshotStore::make(
    const fs::path& root, std::string_view bundle_identifier, std::shared_ptr<BackupExclusion> exclusion,
    std::shared_ptr<FileSystem> file_system) {
  const auto refused = std::unexpected(ClientError::local(LocalFailure::configuration));
  if (!exclusion || !file_system || !root.is_absolute() || !is_bundle_identifier(bundle_identifier)) return refused;
  fs::path directory = root / fs::path(std::string(bundle_identifier)) / fs::path(std::string(directory_name));
  std::string text = directory.native();
  if (!is_utf8(text)) return refused;
  return std::shared_ptr<FileSnapshotStore>(
      new FileSnapshotStore(std::move(directory), std::move(text), std::move(exclusion), std::move(file_system)));
}

void FileSnapshotStore::write_debug(std::ostream& out) const { out << "FileSnapshotStore { .. }"; }

std::expected<void, SnapshotStoreFailure> FileSnapshotStore::prepare() {
  const auto status = look_at(directory_);
  if (!status) return {};
  if (!S_ISDIR(status->st_mode)) {
    if (file_system_->unlink(directory_.c_str()) != 0) return storage();
    return {};
  }
  std::error_code failed;
  std::vector<fs::directory_entry> entries;
  for (fs::directory_iterator it(directory_, failed), end; !failed && it != end; it.increment(failed)) {
    entries.push_back(*it);
  }
  if (failed) return storage();
  for (const auto& entry : entries) {
    const auto type = entry.symlink_status(failed).type();
    if (failed) return storage();
    if (entry.path().filename() == file_name && type == fs::file_type::regular) continue;
    if (type == fs::file_type::directory) {
      fs::remove_all(entry.path(), failed);
      if (failed) return storage();
    } else if (file_system_->unlink(entry.path().c_str()) != 0) {
      return storage();
    }
  }
  return {};
}

std::expected<std::optional<std::string>, SnapshotStoreFailure> FileSnapshotStore::load(std::uint64_t limit) {
  const fs::path file = directory_ / file_name;
  // Non-blocking, so that a FIFO put in the file's place cannot hold the open.
  const int fd = file_system_->open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0);
  if (fd < 0) {
    if (errno == ENOENT || errno == ENOTDIR) return std::nullopt;
    if (errno == ELOOP) return std::unexpected(SnapshotStoreFailure::NotRegularFile);
    return storage();
  }
  auto read_all = [&]() -> std::expected<std::optional<std::string>, SnapshotStoreFailure> {
    struct stat status {};
    if (::fstat(fd, &status) != 0) return storage();
    if (!S_ISREG(status.st_mode)) return std::unexpected(SnapshotStoreFailure::NotRegularFile);
    const std::uint64_t wanted = limit == std::numeric_limits<std::uint64_t>::max() ? limit : limit + 1;
    std::string bytes;
    while (bytes.size() < wanted) {
      const std::uint64_t left = wanted - bytes.size();
      const std::size_t chunk = left < kReadChunk ? static_cast<std::size_t>(left) : kReadChunk;
      const std::size_t before = bytes.size();
      bytes.resize(before + chunk);
      const ssize_t got = ::read(fd, bytes.data() + before, chunk);
      if (got < 0) {
        if (errno == EINTR) {
          bytes.resize(before);
          continue;
        }
        return storage();
      }
      bytes.resize(before + static_cast<std::size_t>(got));
      if (got == 0) break;
    }
    if (bytes.size() > limit) return std::unexpected(SnapshotStoreFailure::TooLarge);
    return bytes;
  };
  auto result = read_all();
  (void)file_system_->close(fd);
  return result;
}

std::expected<void, SnapshotStoreFailure> FileSnapshotStore::save(std::string_view bytes) {
  // The directory, owner-only, every directory made here recorded in its parent.
  const auto status = look_at(directory_);
  if (!is_directory(status)) {
    if (status && file_system_->unlink(directory_.c_str()) != 0) return storage();
    std::vector<fs::path> missing;
    for (fs::path at = directory_; !look_at(at); at = at.parent_path()) {
      missing.push_back(at);
      if (at == at.parent_path()) break;
    }
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
      if (file_system_->mkdir(it->c_str(), kDirectoryMode) != 0 && !(errno == EEXIST && is_directory(look_at(*it)))) {
        return storage();
      }
    }
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
      if (file_system_->sync_directory(it->parent_path().c_str()) != 0) return storage();
    }
  }
  if (::chmod(directory_.c_str(), kDirectoryMode) != 0) return storage();
  if (auto excluded = exclusion_->exclude_from_backup(directory_text_); !excluded) return excluded;

  const fs::path temporary = directory_ / temporary_name;
  if (const auto leftover = look_at(temporary)) {
    std::error_code failed;
    if (S_ISDIR(leftover->st_mode)) {
      fs::remove_all(temporary, failed);
      if (failed) return storage();
    } else if (file_system_->unlink(temporary.c_str()) != 0) {
      return storage();
    }
  }

  int fd = file_system_->open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kFileMode);
  auto written = [&]() -> Done {
    if (fd < 0) return storage();
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t wrote = file_system_->write(fd, bytes.data() + done, bytes.size() - done);
      if (wrote < 0 && errno == EINTR) continue;
      if (wrote <= 0) return storage();
      done += static_cast<std::size_t>(wrote);
    }
    if (file_system_->fchmod(fd, kFileMode) != 0 || file_system_->fsync(fd) != 0) return storage();
    const int closing = fd;
    fd = -1;
    if (file_system_->close(closing) != 0) return storage();
    const fs::path file = directory_ / file_name;
    if (file_system_->rename(temporary.c_str(), file.c_str()) != 0) return storage();
    return {};
  }();
  if (!written) {
    if (fd >= 0) (void)file_system_->close(fd);
    (void)file_system_->unlink(temporary.c_str());
    return written;
  }
  // Without this the rename may not outlast a crash: the old file, or none,
  // could come back.
  if (file_system_->sync_directory(directory_.c_str()) != 0) return storage();
  return {};
}

std::expected<void, SnapshotStoreFailure> FileSnapshotStore::verify_policy_protection() {
  const auto unprotected = std::unexpected(SnapshotStoreFailure::Unprotected);
  const auto directory = look_at(directory_);
  if (!is_directory(directory) || (directory->st_mode & kPermissionBits) != kDirectoryMode) return unprotected;
  const auto file = look_at(directory_ / file_name);
  if (!file || !S_ISREG(file->st_mode) || (file->st_mode & kPermissionBits) != kFileMode) return unprotected;
  return {};
}

std::expected<void, SnapshotStoreFailure> FileSnapshotStore::erase() {
  const auto status = look_at(directory_);
  if (!status) return {};
  if (S_ISDIR(status->st_mode)) {
    std::error_code failed;
    fs::remove_all(directory_, failed);
    if (failed) return storage();
  } else if (file_system_->unlink(directory_.c_str()) != 0) {
    return storage();
  }
  if (file_system_->sync_directory(directory_.parent_path().c_str()) != 0) return storage();
  return {};
}

}  // namespace velunor::client::cache
