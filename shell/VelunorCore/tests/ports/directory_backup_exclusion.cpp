#include "ports/directory_backup_exclusion.hpp"

#include <algorithm>
#include <system_error>
#include <utility>

namespace VelunorCore::testing {

namespace {

// The directory with every link and dot-dot resolved; empty when it is no
// directory.
std::filesystem::path resolvedDirectory(const std::filesystem::path& directory) {
  std::error_code failed;
  if (!directory.is_absolute() || !std::filesystem::is_directory(directory, failed)) return {};
  auto resolved = std::filesystem::canonical(directory, failed);
  return failed ? std::filesystem::path() : resolved;
}

bool isWithin(const std::filesystem::path& path, const std::filesystem::path& root) {
  const auto [left, right] = std::ranges::mismatch(root, path);
  return left == root.end();
}

}  // namespace

DirectoryBackupExclusion::DirectoryBackupExclusion(std::filesystem::path root) : root_(resolvedDirectory(root)) {}

std::vector<std::filesystem::path> DirectoryBackupExclusion::excluded() const {
  std::lock_guard lock(mutex_);
  return excluded_;
}

bool DirectoryBackupExclusion::isExcluded(const std::filesystem::path& directory) const {
  const auto resolved = resolvedDirectory(directory);
  std::lock_guard lock(mutex_);
  return !resolved.empty() && std::ranges::find(excluded_, resolved) != excluded_.end();
}

bool DirectoryBackupExclusion::excludeFromBackup(const std::string& directory) {
  const auto resolved = resolvedDirectory(directory);
  if (resolved.empty() || root_.empty() || !isWithin(resolved, root_)) return false;
  std::lock_guard lock(mutex_);
  if (std::ranges::find(excluded_, resolved) == excluded_.end()) excluded_.push_back(resolved);
  return true;
}

}  // namespace VelunorCore::testing
