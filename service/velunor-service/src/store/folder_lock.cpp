#include "velunor/service/store/folder_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fmt/format.h>
#include <utility>

namespace velunor::service::store {
namespace {

// What the holder wrote: "pid N at ORIGIN", or as much of it as is there.
std::string holder_of(int fd) {
  char text[256] = {};
  const auto n = ::pread(fd, text, sizeof text - 1, 0);
  std::string holder(text, n > 0 ? static_cast<std::size_t>(n) : 0);
  while (!holder.empty() && (holder.back() == '\n' || holder.back() == '\0')) holder.pop_back();
  // Only what a service writes is shown: digits, an origin, spaces.
  for (char& c : holder) {
    if (c < ' ' || c > '~') c = '?';
  }
  return holder.empty() ? std::string("another velunor-service") : "velunor-service " + holder;
}

}  // namespace

std::expected<FolderLock, std::string> FolderLock::take(const std::filesystem::path& folder) {
  const auto file = folder / kFile;
  const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return std::unexpected(fmt::format("cannot open {}: {}", file.string(), std::strerror(errno)));
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    const int error = errno;
    std::string holder = holder_of(fd);
    ::close(fd);
    if (error == EWOULDBLOCK) {
      return std::unexpected(fmt::format("{} already serves the data folder {}; stop it first, or give another --data",
                                         holder, folder.string()));
    }
    return std::unexpected(fmt::format("cannot lock {}: {}", file.string(), std::strerror(error)));
  }
  FolderLock lock(fd);
  lock.name_holder({});
  return lock;
}

FolderLock::~FolderLock() {
  if (fd_ >= 0) ::close(fd_);
}

FolderLock::FolderLock(FolderLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

FolderLock& FolderLock::operator=(FolderLock&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

void FolderLock::name_holder(std::string_view origin) {
  const auto text = origin.empty() ? fmt::format("(pid {}, starting)\n", ::getpid())
                                   : fmt::format("(pid {}, {})\n", ::getpid(), origin);
  if (::ftruncate(fd_, 0) != 0) return;
  // A name it could not write leaves the lock as it is: the next service
  // is stopped all the same, and says less.
  (void)::pwrite(fd_, text.data(), text.size(), 0);
}

}  // namespace velunor::service::store
