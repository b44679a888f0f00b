#pragma once

#include <sys/types.h>

#include <cstddef>
#include <memory>

namespace velunor::client::cache {

// The file-system calls through which the store changes the disk, so that
// tests can watch their order, fail one of them or stop the process at one.
// Each answers as its POSIX namesake does: -1 with errno set on failure.
class FileSystem {
 public:
  virtual ~FileSystem() = default;
  virtual int open(const char* path, int flags, mode_t mode) = 0;
  virtual ssize_t read(int fd, void* bytes, std::size_t count) = 0;
  virtual ssize_t write(int fd, const void* bytes, std::size_t count) = 0;
  virtual int fchmod(int fd, mode_t mode) = 0;
  virtual int fsync(int fd) = 0;
  virtual int close(int fd) = 0;
  virtual int rename(const char* from, const char* to) = 0;
  virtual int unlink(const char* path) = 0;
  virtual int mkdir(const char* path, mode_t mode) = 0;
  // Forces the directory's entries to stable storage.
  virtual int sync_directory(const char* path) = 0;
};

// Plain POSIX.
std::shared_ptr<FileSystem> posix_file_system();

}  // namespace velunor::client::cache
