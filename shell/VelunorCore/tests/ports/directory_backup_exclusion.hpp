#pragma once

#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "VelunorCore/generated/client_ports_objects.hpp"

namespace VelunorCore::testing {

// Excludes directories under one root (a test's temporary directory) from
// backups, as the system's file attribute would: only a directory that
// exists there can be marked. Each mark is kept by its resolved path.
class DirectoryBackupExclusion final : public BackupExclusion {
 public:
  explicit DirectoryBackupExclusion(std::filesystem::path root);

  std::vector<std::filesystem::path> excluded() const;
  bool isExcluded(const std::filesystem::path& directory) const;

  bool excludeFromBackup(const std::string& directory) override;

 private:
  std::filesystem::path root_;
  mutable std::mutex mutex_;
  std::vector<std::filesystem::path> excluded_;
};

}  // namespace VelunorCore::testing
