#include "velunor/client/cache/file_store.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "cache/durable_file.hpp"
#include "cache/file_system.hpp"
#include "velunor/client/config/bundle_identifier.hpp"
#include "velunor/protocol/text/utf16.hpp"

namespace velunor::client::cache {

namespace fs = std::filesystem;
using error::ClientError;
using error::LocalFailure;

namespace {

constexpr mode_t kPermissionBits = 07777;

std::unexpected<SnapshotStoreFailure> storage() { return std::unexpected(SnapshotStoreFailure::Storage); }

bool is_utf8(const std::string& text) {
  return protocol::text::utf8_from_utf16(protocol::text::utf16_from_utf8(text)) == text;
}

}  // namespace

std::ostream& operator<<(std::ostream& out, SnapshotStoreFailure failure) {
  switch (failure) {
    case SnapshotStoreFailure::TooLarge:
      return out << "TooLarge";
    case SnapshotStoreFailure::NotRegularFile:
      return out << "NotRegularFile";
    case SnapshotStoreFailure::Unprotected:
      return out << "Unprotected";
    case SnapshotStoreFailure::Storage:
      return out << "Storage";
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
  if (!exclusion || !file_system || !root.is_absolute() || !config::is_storable_bundle_identifier(bundle_identifier))
    return refused;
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
  const auto keep = [](const std::string& name, const struct stat& entry) {
    return name == file_name && S_ISREG(entry.st_mode);
  };
  if (remove_entries(*file_system_, directory_, keep)) return storage();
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
    auto read = read_up_to(*file_system_, fd, limit);
    if (!read) return storage();
    std::string bytes = *std::move(read);
    if (bytes.size() > limit) return std::unexpected(SnapshotStoreFailure::TooLarge);
    return bytes;
  };
  auto result = read_all();
  (void)file_system_->close(fd);
  return result;
}

std::expected<void, SnapshotStoreFailure> FileSnapshotStore::save(std::string_view bytes) {
  if (ensure_private_directory(*file_system_, directory_)) return storage();
  if (auto excluded = exclusion_->exclude_from_backup(directory_text_); !excluded) return excluded;
  if (replace_durably(*file_system_, directory_ / temporary_name, directory_ / file_name, bytes)) return storage();
  return {};
}

std::expected<void, SnapshotStoreFailure> FileSnapshotStore::verify_policy_protection() {
  const auto unprotected = std::unexpected(SnapshotStoreFailure::Unprotected);
  const auto directory = look_at(directory_);
  if (!is_directory(directory) || (directory->st_mode & kPermissionBits) != kPrivateDirectoryMode) return unprotected;
  const auto file = look_at(directory_ / file_name);
  if (!file || !S_ISREG(file->st_mode) || (file->st_mode & kPermissionBits) != kPrivateFileMode) return unprotected;
  return {};
}

std::expected<void, SnapshotStoreFailure> FileSnapshotStore::erase() {
  if (!look_at(directory_)) return {};
  if (remove_entry(*file_system_, directory_)) return storage();
  if (file_system_->sync_directory(directory_.parent_path().c_str()) != 0) return storage();
  return {};
}

}  // namespace velunor::client::cache
