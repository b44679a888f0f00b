#include "cache/durable_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <limits>
#include <vector>

namespace velunor::client::cache {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kReadChunk = 64 * 1024;

}  // namespace

std::error_code last_error() noexcept { return {errno, std::system_category()}; }

std::optional<struct stat> look_at(const fs::path& path) {
  struct stat status {};
  if (::lstat(path.c_str(), &status) != 0) return std::nullopt;
  return status;
}

std::error_code remove_entry(FileSystem& file_system, const fs::path& path) {
  const auto status = look_at(path);
  if (!status) return {};
  std::error_code failed;
  if (S_ISDIR(status->st_mode)) {
    // Removes links inside as entries; never descends through one.
    fs::remove_all(path, failed);
  } else if (file_system.unlink(path.c_str()) != 0 && errno != ENOENT) {
    failed = last_error();
  }
  return failed;
}

std::error_code remove_entries(FileSystem& file_system, const fs::path& directory,
                               const std::function<bool(const std::string& name, const struct stat&)>& keep) {
  std::error_code failed;
  std::vector<fs::path> entries;
  for (fs::directory_iterator it(directory, failed), end; !failed && it != end; it.increment(failed)) {
    entries.push_back(it->path());
  }
  if (failed) return failed;
  for (const auto& entry : entries) {
    const auto status = look_at(entry);
    if (!status) {
      if (errno == ENOENT) continue;
      return last_error();
    }
    if (keep(entry.filename().string(), *status)) continue;
    if (auto removed = remove_entry(file_system, entry)) return removed;
  }
  return {};
}

std::error_code ensure_private_directory(FileSystem& file_system, const fs::path& directory) {
  const auto status = look_at(directory);
  if (!is_directory(status)) {
    if (status && file_system.unlink(directory.c_str()) != 0 && errno != ENOENT) return last_error();
    std::vector<fs::path> missing;
    for (fs::path at = directory; !look_at(at); at = at.parent_path()) {
      missing.push_back(at);
      if (at == at.parent_path()) break;
    }
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
      if (file_system.mkdir(it->c_str(), kPrivateDirectoryMode) != 0 &&
          !(errno == EEXIST && is_directory(look_at(*it)))) {
        return last_error();
      }
    }
    // Without this a crash could forget the new directories and what is
    // written into them.
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
      if (file_system.sync_directory(it->parent_path().c_str()) != 0) return last_error();
    }
  }
  if (::chmod(directory.c_str(), kPrivateDirectoryMode) != 0) return last_error();
  return {};
}

std::expected<std::string, std::error_code> read_up_to(FileSystem& file_system, int fd, std::uint64_t limit) {
  const std::uint64_t wanted = limit == std::numeric_limits<std::uint64_t>::max() ? limit : limit + 1;
  std::string bytes;
  while (bytes.size() < wanted) {
    const std::uint64_t left = wanted - bytes.size();
    const std::size_t chunk = left < kReadChunk ? static_cast<std::size_t>(left) : kReadChunk;
    const std::size_t before = bytes.size();
    bytes.resize(before + chunk);
    const ssize_t got = file_system.read(fd, bytes.data() + before, chunk);
    if (got < 0) {
      const auto failed = last_error();
      bytes.resize(before);
      if (failed.value() == EINTR) continue;
      return std::unexpected(failed);
    }
    bytes.resize(before + static_cast<std::size_t>(got));
    if (got == 0) break;
  }
  return bytes;
}

std::error_code replace_durably(FileSystem& file_system, const fs::path& temporary, const fs::path& file,
                                std::string_view bytes) {
  if (auto removed = remove_entry(file_system, temporary)) return removed;
  int fd = file_system.open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kPrivateFileMode);
  const std::error_code written = [&]() -> std::error_code {
    if (fd < 0) return last_error();
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t wrote = file_system.write(fd, bytes.data() + done, bytes.size() - done);
      if (wrote < 0 && errno == EINTR) continue;
      if (wrote < 0) return last_error();
      // A write that takes nothing would never end.
      if (wrote == 0) return std::make_error_code(std::errc::io_error);
      done += static_cast<std::size_t>(wrote);
    }
    if (file_system.fchmod(fd, kPrivateFileMode) != 0 || file_system.fsync(fd) != 0) return last_error();
    const int closing = fd;
    fd = -1;
    if (file_system.close(closing) != 0) return last_error();
    if (file_system.rename(temporary.c_str(), file.c_str()) != 0) return last_error();
    return {};
  }();
  if (written) {
    if (fd >= 0) (void)file_system.close(fd);
    (void)file_system.unlink(temporary.c_str());
    return written;
  }
  // Without this the rename may not outlast a crash: the old file, or none,
  // could come back.
  if (file_system.sync_directory(file.parent_path().c_str()) != 0) return last_error();
  return {};
}

}  // namespace velunor::client::cache
