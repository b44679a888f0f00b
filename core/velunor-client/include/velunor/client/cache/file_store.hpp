#pragma once

#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "velunor/client/cache/store.hpp"
#include "velunor/client/error/client_error.hpp"

namespace velunor::client::cache {

class FileSystem;

// Marks the cache directory so that system backups skip it. This default
// marks nothing and succeeds; the shell's bridge answers for the desktop.
class BackupExclusion {
 public:
  virtual ~BackupExclusion() = default;
  virtual std::expected<void, SnapshotStoreFailure> exclude_from_backup(std::string_view directory);
  virtual void write_debug(std::ostream& out) const;
  friend std::ostream& operator<<(std::ostream& out, const BackupExclusion& exclusion) {
    exclusion.write_debug(out);
    return out;
  }
};

// The cache file on the local file system: root / bundle id / "SnapshotCache"
// / "snapshot-cache.v1.json", owner-only, never followed through a symbolic
// link, replaced through a temporary file and a rename and synced so that the
// replacement survives a crash.
class FileSnapshotStore final : public SnapshotStore {
 public:
  static constexpr std::string_view directory_name = "SnapshotCache";
  static constexpr std::string_view file_name = "snapshot-cache.v1.json";
  static constexpr std::string_view temporary_name = ".snapshot-cache.v1.json.tmp";

  // Local(configuration) for a relative root, a bundle identifier that is
  // not 1 to 255 bytes of ASCII letters, digits, "-" and "." or begins with
  // ".", or a path that is not UTF-8. Touches no file.
  static std::expected<std::shared_ptr<FileSnapshotStore>, error::ClientError> make(
      const std::filesystem::path& root, std::string_view bundle_identifier,
      std::shared_ptr<BackupExclusion> exclusion);
  // The same over another file system (tests wrap the real one).
  static std::expected<std::shared_ptr<FileSnapshotStore>, error::ClientError> make(
      const std::filesystem::path& root, std::string_view bundle_identifier, std::shared_ptr<BackupExclusion> exclusion,
      std::shared_ptr<FileSystem> file_system);

  std::expected<void, SnapshotStoreFailure> prepare() override;
  std::expected<std::optional<std::string>, SnapshotStoreFailure> load(std::uint64_t limit) override;
  std::expected<void, SnapshotStoreFailure> save(std::string_view bytes) override;
  std::expected<void, SnapshotStoreFailure> verify_policy_protection() override;
  std::expected<void, SnapshotStoreFailure> erase() override;

  // "FileSnapshotStore { .. }": the path never shows in logs.
  void write_debug(std::ostream& out) const override;

  const std::filesystem::path& directory() const noexcept { return directory_; }

 private:
  FileSnapshotStore(std::filesystem::path directory, std::string directory_text,
                    std::shared_ptr<BackupExclusion> exclusion, std::shared_ptr<FileSystem> file_system);

  std::filesystem::path directory_;
  std::string directory_text_;
  std::shared_ptr<BackupExclusion> exclusion_;
  std::shared_ptr<FileSystem> file_system_;
};

}  // namespace velunor::client::cache
