#include "VelunorPlatform/Files/file_tree.hpp"

#include <algorithm>
#include <cerrno>

namespace VelunorPlatform::FileTree {

namespace fs = std::filesystem;

int code(const std::error_code& error) noexcept { return error.value() != 0 ? error.value() : EIO; }

bool present(const fs::path& path) {
  std::error_code error;
  return fs::symlink_status(path, error).type() != fs::file_type::not_found && !error;
}

std::string trimmed(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

std::expected<void, int> copy(const fs::path& from, const fs::path& to, const CopyWatch& watch) {
  std::error_code error;
  std::vector<fs::path> entries{from};
  if (fs::is_directory(fs::symlink_status(from, error))) {
    for (auto walk = fs::recursive_directory_iterator(from, error);
         !error && walk != fs::recursive_directory_iterator(); walk.increment(error))
      entries.push_back(walk->path());
    if (error) return std::unexpected(code(error));
    std::sort(entries.begin() + 1, entries.end());
  }
  for (const auto& entry : entries) {
    if (watch.before) {
      if (const auto stop = watch.before(entry)) return std::unexpected(*stop);
    }
    const auto destination = entry == from ? to : to / entry.lexically_relative(from);
    const auto status = fs::symlink_status(entry, error);
    if (error) return std::unexpected(code(error));
    if (fs::is_symlink(status))
      fs::copy_symlink(entry, destination, error);
    else if (fs::is_directory(status))
      fs::create_directory(destination, entry, error);
    else
      fs::copy_file(entry, destination, error);
    if (error) return std::unexpected(code(error));
    if (watch.after) watch.after(entry, destination);
  }
  return {};
}

std::expected<void, int> remove(const fs::path& path) {
  std::error_code error;
  fs::remove_all(path, error);
  if (error) return std::unexpected(code(error));
  return {};
}

std::expected<std::vector<std::string>, int> enumerate(const fs::path& folder, const std::string& shownAs) {
  std::error_code error;
  std::vector<std::string> entries;
  for (auto walk = fs::recursive_directory_iterator(folder, error);
       !error && walk != fs::recursive_directory_iterator(); walk.increment(error))
    entries.push_back(trimmed(shownAs) + "/" + walk->path().lexically_relative(folder).string());
  if (error) return std::unexpected(code(error));
  std::sort(entries.begin(), entries.end());
  return entries;
}

}  // namespace VelunorPlatform::FileTree
