#pragma once

#include <cerrno>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "cache/file_system.hpp"

namespace velunor::client::testing {

// The real file system, with every call named in order ("open
// .snapshot-cache.v1.json.tmp", "rename", "sync_directory SnapshotCache"),
// chosen calls made to fail with a chosen error, writes cut short, and a hook
// that runs before each call.
class ProbedFileSystem final : public cache::FileSystem {
 public:
  explicit ProbedFileSystem(std::shared_ptr<cache::FileSystem> real = cache::posix_file_system())
      : real_(std::move(real)) {}

  // The n-th call (counting from 1) fails without reaching the disk.
  std::optional<std::size_t> fail_at;
  // Every call of this name fails without reaching the disk.
  std::optional<std::string> fail_named;
  // The errno of a failed call.
  int error = EIO;
  // The most bytes one write passes on.
  std::optional<std::size_t> write_limit;
  // Runs before the n-th call, with n.
  std::function<void(std::size_t)> before;

  std::vector<std::string> calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
  }

  int open(const char* path, int flags, mode_t mode) override {
    return enter("open " + last_name(path)) ? refuse() : real_->open(path, flags, mode);
  }
  ssize_t read(int fd, void* bytes, std::size_t count) override {
    return enter("read") ? refuse() : real_->read(fd, bytes, count);
  }
  ssize_t write(int fd, const void* bytes, std::size_t count) override {
    if (enter("write")) return refuse();
    return real_->write(fd, bytes, write_limit && *write_limit < count ? *write_limit : count);
  }
  int fchmod(int fd, mode_t mode) override { return enter("fchmod") ? refuse() : real_->fchmod(fd, mode); }
  int fsync(int fd) override { return enter("fsync") ? refuse() : real_->fsync(fd); }
  int close(int fd) override {
    // A failed close still releases the descriptor, as on Linux.
    if (enter("close")) {
      (void)real_->close(fd);
      return refuse();
    }
    return real_->close(fd);
  }
  int rename(const char* from, const char* to) override { return enter("rename") ? refuse() : real_->rename(from, to); }
  int unlink(const char* path) override { return enter("unlink " + last_name(path)) ? refuse() : real_->unlink(path); }
  int mkdir(const char* path, mode_t mode) override {
    return enter("mkdir " + last_name(path)) ? refuse() : real_->mkdir(path, mode);
  }
  int sync_directory(const char* path) override {
    return enter("sync_directory " + last_name(path)) ? refuse() : real_->sync_directory(path);
  }

 private:
  static std::string last_name(const char* path) {
    std::string text(path);
    const auto slash = text.rfind('/');
    return slash == std::string::npos ? text : text.substr(slash + 1);
  }
  int refuse() const {
    errno = error;
    return -1;
  }
  // Whether this call is the one to fail.
  bool enter(std::string name) {
    std::size_t number = 0;
    const bool named = fail_named == name;
    {
      std::lock_guard lock(mutex_);
      calls_.push_back(std::move(name));
      number = calls_.size();
    }
    if (before) before(number);
    return fail_at == number || named;
  }

  std::shared_ptr<cache::FileSystem> real_;
  mutable std::mutex mutex_;
  std::vector<std::string> calls_;
};

}  // namespace velunor::client::testing
