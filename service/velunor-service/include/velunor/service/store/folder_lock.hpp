#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace velunor::service::store {

// The one service of a data folder: an exclusive lock on a file in it, held
// while the service runs and let go when it ends however it ends (the
// kernel drops the lock of a killed process). The file names the holder,
// so that a second service can say which one it found.
class FolderLock {
 public:
  static constexpr const char* kFile = "velunor-service.lock";

  // The folder's lock, or one line naming the service that holds it (or why
  // it cannot be taken).
  static std::expected<FolderLock, std::string> take(const std::filesystem::path& folder);
  ~FolderLock();
  FolderLock(FolderLock&& other) noexcept;
  FolderLock& operator=(FolderLock&& other) noexcept;
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

  // Writes where the holder answers ("https://127.0.0.1:8477") beside its
  // process number, for the next one to read.
  void name_holder(std::string_view origin);

 private:
  explicit FolderLock(int fd) : fd_(fd) {}
  int fd_ = -1;
};

}  // namespace velunor::service::store
