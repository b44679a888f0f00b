#include "velunor/service/store/private_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fmt/format.h>
#include <fstream>
#include <sstream>

namespace velunor::service::store {
namespace {

std::string failure(std::string_view what, const std::filesystem::path& file) {
  return std::string(what) + " " + file.string() + ": " + std::strerror(errno);
}

}  // namespace

std::expected<void, std::string> write_file(const std::filesystem::path& file, std::string_view bytes) {
  const auto temporary = std::filesystem::path(file.string() + ".new");
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return std::unexpected(failure("cannot create", temporary));
  std::size_t written = 0;
  while (written < bytes.size()) {
    const auto n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      const auto message = failure("cannot write", temporary);
      ::close(fd);
      return std::unexpected(message);
    }
    written += static_cast<std::size_t>(n);
  }
  if (::fchmod(fd, 0600) != 0 || ::fsync(fd) != 0) {
    const auto message = failure("cannot write", temporary);
    ::close(fd);
    return std::unexpected(message);
  }
  ::close(fd);
  if (::rename(temporary.c_str(), file.c_str()) != 0) return std::unexpected(failure("cannot rename", temporary));
  const int folder = ::open(file.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder >= 0) {
    ::fsync(folder);
    ::close(folder);
  }
  return {};
}

std::expected<std::string, std::string> read_file(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::unexpected(failure("cannot read", file));
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

std::expected<void, std::string> make_private_folder(const std::filesystem::path& folder) {
  std::error_code error;
  if (std::filesystem::is_directory(folder, error)) return {};
  std::filesystem::create_directories(folder.parent_path(), error);
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return std::unexpected(failure("cannot create", folder));
  return {};
}

std::expected<void, std::string> only_ours(const std::filesystem::path& path, std::string_view what, bool secret) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return std::unexpected(failure("cannot read", path));
  const auto refused = [&](const std::string& why) {
    return std::unexpected(std::string(what) + " " + path.string() + " is refused: " + why);
  };
  const auto mode = [&] { return fmt::format("mode {:04o}", status.st_mode & 07777); };
  if (status.st_uid != ::geteuid()) {
    return refused(fmt::format("it belongs to uid {}, not to this account (uid {})", status.st_uid, ::geteuid()));
  }
  if ((status.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    return refused(fmt::format("its group or others may write to it ({}; chmod {} makes it this account's alone)",
                               mode(), secret ? "go=" : "go-w"));
  }
  if (secret && (status.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
    return refused(
        fmt::format("its group or others may read it ({}; chmod go= makes it this account's alone)", mode()));
  }
  return {};
}

}  // namespace velunor::service::store
