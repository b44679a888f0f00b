#include "VelunorPlatform/Linux/common/Files/system_files.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <string>
#include <utility>

#include "VelunorPlatform/Application/xdg_folders.hpp"
#include "VelunorPlatform/Files/file_tree.hpp"
#include "common/Files/write_all.hpp"

namespace VelunorPlatform::Linux {

namespace {

namespace fs = std::filesystem;
using FileTree::present;
using FileTree::trimmed;

bool noFollow(int options) noexcept { return (options & ExtendedAttributeOption::noFollow) != 0; }

// The attribute's value, read until it fits: another process may grow it
// between the size asked and the read.
std::optional<std::vector<std::uint8_t>> attributeValue(const std::string& path, const std::string& name, bool follow) {
  const auto get = [&](void* into, std::size_t size) {
    return follow ? ::getxattr(path.c_str(), name.c_str(), into, size)
                  : ::lgetxattr(path.c_str(), name.c_str(), into, size);
  };
  while (true) {
    const auto size = get(nullptr, 0);
    if (size < 0) return std::nullopt;
    std::vector<std::uint8_t> value(static_cast<std::size_t>(size));
    const auto read = get(value.data(), value.size());
    if (read >= 0) {
      value.resize(static_cast<std::size_t>(read));
      return value;
    }
    if (errno != ERANGE) return std::nullopt;
  }
}

// Gives the copy the user attributes of what it copies, where its file
// system keeps them; a link has none.
void carryUserAttributes(const fs::path& from, const fs::path& to) {
  std::string names(256, '\0');
  ssize_t length = 0;
  while ((length = ::llistxattr(from.c_str(), names.data(), names.size())) < 0 && errno == ERANGE)
    names.resize(names.size() * 2);
  if (length <= 0) return;
  names.resize(static_cast<std::size_t>(length));
  for (std::size_t at = 0; at < names.size();) {
    const std::string name(names.c_str() + at);
    at += name.size() + 1;
    if (!name.starts_with("user.")) continue;
    if (const auto value = attributeValue(from.string(), name, false))
      ::lsetxattr(to.c_str(), name.c_str(), value->data(), value->size(), 0);
  }
}

// The path as a trash record writes it: every byte but the unreserved ones
// and the separators escaped.
std::string escapedPath(std::string_view path) {
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string out;
  for (const char character : path) {
    const auto byte = static_cast<unsigned char>(character);
    const bool kept = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') ||
                      byte == '-' || byte == '_' || byte == '.' || byte == '~' || byte == '/';
    if (kept) {
      out += character;
      continue;
    }
    out += '%';
    out += digits[byte >> 4];
    out += digits[byte & 0xF];
  }
  return out;
}

// The local time of the wall-clock milliseconds, as a trash record dates
// its item.
std::string recordDate(std::int64_t milliseconds) {
  const std::time_t seconds = static_cast<std::time_t>(milliseconds / 1000 - (milliseconds % 1000 < 0 ? 1 : 0));
  std::tm local{};
  ::localtime_r(&seconds, &local);
  char text[32] = {};
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
  return text;
}

// Makes the folder, owner-only, unless it is there already.
std::expected<void, int> ownFolder(const fs::path& folder) {
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return std::unexpected(errno);
  return {};
}

}  // namespace

SystemFiles::SystemFiles(const HostClock& clock, std::optional<std::filesystem::path> trash)
    : clock_(&clock), trash_(std::move(trash)) {}

std::optional<std::filesystem::path> SystemFiles::homeTrash(const ProcessEnvironment& environment) {
  const auto data = xdgFolder(environment, XdgFolder::data);
  if (!data) return std::nullopt;
  return *data / "Trash";
}

int SystemFiles::setExtendedAttribute(const std::string& path, std::string_view name,
                                      std::span<const std::uint8_t> value, std::uint32_t position, int options) {
  // An extended attribute is written whole: it takes no position.
  if (name.empty() || position != 0) {
    errno = EINVAL;
    return -1;
  }
  const std::string named(name);
  return noFollow(options) ? ::lsetxattr(path.c_str(), named.c_str(), value.data(), value.size(), 0)
                           : ::setxattr(path.c_str(), named.c_str(), value.data(), value.size(), 0);
}

std::optional<std::vector<std::uint8_t>> SystemFiles::extendedAttribute(const std::string& path, std::string_view name,
                                                                        int options) {
  return attributeValue(path, std::string(name), !noFollow(options));
}

int SystemFiles::removeExtendedAttribute(const std::string& path, std::string_view name, int options) {
  const std::string named(name);
  return noFollow(options) ? ::lremovexattr(path.c_str(), named.c_str()) : ::removexattr(path.c_str(), named.c_str());
}

bool SystemFiles::fileExists(const std::string& path) { return present(path); }

std::expected<void, int> SystemFiles::copyItem(const std::string& from, const std::string& to) {
  if (!present(from)) return std::unexpected(ENOENT);
  if (present(to)) return std::unexpected(EEXIST);
  return FileTree::copy(from, to, {{}, carryUserAttributes});
}

std::expected<void, int> SystemFiles::moveItem(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return {};
  // A file system that cannot refuse to replace is asked first.
  if (errno != EINVAL) return std::unexpected(errno);
  if (!present(from)) return std::unexpected(ENOENT);
  if (present(to)) return std::unexpected(EEXIST);
  if (::rename(from.c_str(), to.c_str()) != 0) return std::unexpected(errno);
  return {};
}

std::expected<std::string, int> SystemFiles::trashItem(const std::string& path) {
  if (!trash_) return std::unexpected(ENOTSUP);
  if (!present(path)) return std::unexpected(ENOENT);
  std::error_code error;
  // The record names where the item was, whatever the working folder; a
  // link is trashed itself, not what it points to.
  const fs::path original = fs::absolute(trimmed(path), error).lexically_normal();
  if (error) return std::unexpected(FileTree::code(error));
  const fs::path files = *trash_ / "files";
  const fs::path info = *trash_ / "info";
  fs::create_directories(trash_->parent_path(), error);
  if (error) return std::unexpected(FileTree::code(error));
  for (const auto& folder : {*trash_, files, info})
    if (auto made = ownFolder(folder); !made) return std::unexpected(made.error());

  const std::string name = original.filename().string();
  const std::string record = "[Trash Info]\nPath=" + escapedPath(original.string()) +
                             "\nDeletionDate=" + recordDate(clock_->wallMilliseconds()) + "\n";
  // The record is made first and only where none is: it holds the name
  // against another program trashing an item of the same name meanwhile. A
  // name the Trash holds already gets a number.
  for (int copy = 1;; ++copy) {
    const std::string trashed = copy == 1 ? name : name + " " + std::to_string(copy);
    const fs::path recordPath = info / (trashed + ".trashinfo");
    const int descriptor = ::open(recordPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (descriptor < 0) {
      if (errno == EEXIST) continue;
      return std::unexpected(errno);
    }
    const int writeError = writeAll(descriptor, record);
    ::close(descriptor);
    const auto dropRecord = [&](int failure) -> std::expected<std::string, int> {
      ::unlink(recordPath.c_str());
      return std::unexpected(failure);
    };
    if (writeError != 0) return dropRecord(writeError);
    const fs::path target = files / trashed;
    if (auto moved = moveItem(original.string(), target.string()); !moved) {
      if (moved.error() == EEXIST) {
        ::unlink(recordPath.c_str());
        continue;
      }
      return dropRecord(moved.error());
    }
    return target.string();
  }
}

std::expected<void, int> SystemFiles::removeItem(const std::string& path) {
  if (!present(path)) return std::unexpected(ENOENT);
  return FileTree::remove(path);
}

std::expected<std::vector<std::string>, int> SystemFiles::enumerate(const std::string& folder) {
  return FileTree::enumerate(folder, folder);
}

std::expected<VolumeFacts, int> SystemFiles::volumeFacts(const std::string& path) {
  struct statvfs volume {};
  if (::statvfs(path.c_str(), &volume) != 0) return std::unexpected(errno);
  std::error_code error;
  fs::path folder = fs::canonical(path, error);
  if (error) return std::unexpected(FileTree::code(error));
  struct stat facts {};
  if (::stat(folder.c_str(), &facts) != 0) return std::unexpected(errno);
  // The mount's folder is the last one up the path on the same device.
  if (!fs::is_directory(folder)) folder = folder.parent_path();
  while (folder.has_relative_path()) {
    struct stat above {};
    if (::stat(folder.parent_path().c_str(), &above) != 0 || above.st_dev != facts.st_dev) break;
    folder = folder.parent_path();
  }
  return VolumeFacts{(volume.f_flag & ST_RDONLY) != 0, folder.string()};
}

std::optional<PreferenceTable> SystemFiles::informationTable(const std::string&) { return std::nullopt; }

}  // namespace VelunorPlatform::Linux
