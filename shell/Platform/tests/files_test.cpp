// The files facility's extended attributes: set on what exists, on a
// link's target or on the link itself.

#include <gtest/gtest.h>

#include <stdlib.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

#include "VelunorPlatform/Simulated/real_files.hpp"

namespace VelunorPlatform::Simulated::files_test {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

struct FilesFolder : ::testing::Test {
  FilesFolder() {
    std::string pattern = (fs::temp_directory_path() / "velunor-files-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("no temporary folder");
    root = pattern;
  }
  ~FilesFolder() override {
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }
  fs::path root;
  RealFiles files;
};

TEST_F(FilesFolder, AnAttributeMarksTheFileThePathNames) {
  fs::create_directory(root / "target");
  fs::create_directory_symlink(root / "target", root / "link");
  const Bytes mark = {1, 2, 3};
  constexpr int noFollow = ExtendedAttributeOption::noFollow;
  struct Case {
    const char* name;
    fs::path path;
    int options;
    std::uint32_t position;
    int result;
    int error;
  } const cases[] = {
      {"missing", root / "missing", noFollow, 0, -1, ENOENT},
      {"under a missing folder", root / "missing" / "x", 0, 0, -1, ENOENT},
      {"a position", root / "target", noFollow, 1, -1, EINVAL},
      {"the link itself", root / "link", noFollow, 0, 0, 0},
  };
  for (const auto& c : cases) {
    errno = 0;
    EXPECT_EQ(files.setExtendedAttribute(c.path.string(), "mark", mark, c.position, c.options), c.result) << c.name;
    if (c.result != 0) {
      EXPECT_EQ(errno, c.error) << c.name;
    }
  }
  // The link carries the mark, its target does not.
  EXPECT_EQ(files.extendedAttribute((root / "link").string(), "mark", noFollow), mark);
  EXPECT_EQ(files.extendedAttribute((root / "target").string(), "mark", noFollow), std::nullopt);
  EXPECT_EQ(files.extendedAttribute((root / "link").string(), "mark", 0), std::nullopt);
  // Followed, the link's target is marked, under any spelling of its path.
  EXPECT_EQ(files.setExtendedAttribute((root / "link").string(), "mark", Bytes{9}, 0, 0), 0);
  EXPECT_EQ(files.extendedAttribute((root / "target" / ".." / "target").string(), "mark", noFollow), Bytes{9});
  // A second value replaces the first.
  EXPECT_EQ(files.setExtendedAttribute((root / "link").string(), "mark", Bytes{7}, 0, noFollow), 0);
  EXPECT_EQ(files.extendedAttribute((root / "link").string(), "mark", noFollow), Bytes{7});
  EXPECT_EQ(files.extendedAttribute((root / "link").string(), "other", noFollow), std::nullopt);
}

}  // namespace VelunorPlatform::Simulated::files_test
