#pragma once

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace velunor::client::testing {

// A fresh directory under the system's temporary directory, removed with
// everything in it at the end of the test.
class TemporaryDirectory {
 public:
  TemporaryDirectory() {
    std::string pattern = (std::filesystem::temp_directory_path() / "velunor-test-XXXXXX").string();
    const char* made = ::mkdtemp(pattern.data());
    EXPECT_NE(made, nullptr);
    path_ = pattern;
  }
  TemporaryDirectory(const TemporaryDirectory&) = delete;
  TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;
  ~TemporaryDirectory() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }

  const std::filesystem::path& path() const noexcept { return path_; }

 private:
  std::filesystem::path path_;
};

inline void write_file(const std::filesystem::path& path, std::string_view bytes, mode_t mode = 0600) {
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
  }
  ::chmod(path.c_str(), mode);
}

// The bytes of a regular file, not followed through a link; none otherwise.
inline std::optional<std::string> file_bytes(const std::filesystem::path& path) {
  struct stat status {};
  if (::lstat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// What sits at a directory's path: "absent", "not a directory", or its mode
// and its entries by name, type and mode (a link without one), by `lstat`:
// "700 {queue.lock file 600, nested dir 755, outside link}".
inline std::string describe(const std::filesystem::path& directory) {
  const auto mode_of = [](mode_t mode) {
    std::ostringstream out;
    out << std::oct << (mode & 07777);
    return out.str();
  };
  struct stat status {};
  if (::lstat(directory.c_str(), &status) != 0) return "absent";
  if (!S_ISDIR(status.st_mode)) return "not a directory";
  std::vector<std::string> entries;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    struct stat inner {};
    ::lstat(entry.path().c_str(), &inner);
    const char* type = S_ISREG(inner.st_mode)   ? "file"
                       : S_ISDIR(inner.st_mode) ? "dir"
                       : S_ISLNK(inner.st_mode) ? "link"
                                                : "other";
    std::string line = entry.path().filename().string() + " " + type;
    if (!S_ISLNK(inner.st_mode)) line += " " + mode_of(inner.st_mode);
    entries.push_back(line);
  }
  std::sort(entries.begin(), entries.end());
  std::string out = mode_of(status.st_mode) + " {";
  for (std::size_t i = 0; i < entries.size(); ++i) out += (i ? ", " : "") + entries[i];
  return out + "}";
}

}  // namespace velunor::client::testing
