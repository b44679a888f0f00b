// The computer's own files: extended attributes as the file system keeps
// them, and the caches' backup mark on them.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "VelunorPlatform/Linux/common/Files/system_files.hpp"
#include "VelunorShellPorts/caches_backup_exclusion.hpp"
#include "support/temporary_folder.hpp"

namespace VelunorPlatform::Linux::tests {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
constexpr int noFollow = ExtendedAttributeOption::noFollow;

class SystemFilesTest : public ::testing::Test {
 protected:
  fs::path write(const fs::path& relative, const std::string& content) {
    const auto path = root_ / relative;
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }

  VelunorPlatform::testing::TemporaryFolder folder_;
  const fs::path root_ = folder_.path();
  SystemFiles files_;
};

TEST_F(SystemFilesTest, UserAttributesAreTheFileSystemsOwnAndRefusedWhereItKeepsNone) {
  const auto file = write("file", "x");
  fs::create_symlink(file, root_ / "link");
  const Bytes mark{1, 0, 2};
  struct Case {
    const char* what;
    fs::path path;
    std::string name;
    int options;
    std::uint32_t position;
    int error;  // 0: set
  } const cases[] = {
      {"a user attribute", file, "user.velunor.mark", noFollow, 0, 0},
      {"through a link, on its target", root_ / "link", "user.velunor.through", 0, 0, 0},
      {"on a link itself", root_ / "link", "user.velunor.mark", noFollow, 0, EPERM},
      {"nothing at the path", root_ / "missing", "user.velunor.mark", noFollow, 0, ENOENT},
      {"a position", file, "user.velunor.mark", noFollow, 4, EINVAL},
      {"a name in no namespace", file, "velunor.mark", noFollow, 0, ENOTSUP},
      // The process file system keeps no attributes at all (this file is
      // the test's own to write).
      {"a file system without them", "/proc/self/comm", "user.velunor.mark", noFollow, 0, ENOTSUP},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    errno = 0;
    const int result = files_.setExtendedAttribute(c.path.string(), c.name, mark, c.position, c.options);
    EXPECT_EQ(result, c.error == 0 ? 0 : -1);
    if (c.error != 0) {
      EXPECT_EQ(errno, c.error);
    }
    if (c.error == 0) {
      EXPECT_EQ(files_.extendedAttribute(c.path.string(), c.name, c.options), mark);
    }
  }
  // What another program reads is what was written.
  std::vector<char> seen(16);
  ASSERT_EQ(::getxattr(file.c_str(), "user.velunor.through", seen.data(), seen.size()), 3);
  EXPECT_EQ(Bytes(seen.begin(), seen.begin() + 3), mark);
  // A second value replaces the first; a removed one is gone, and once only.
  EXPECT_EQ(files_.setExtendedAttribute(file.string(), "user.velunor.mark", Bytes{7}, 0, noFollow), 0);
  EXPECT_EQ(files_.extendedAttribute(file.string(), "user.velunor.mark", noFollow), Bytes{7});
  EXPECT_EQ(files_.removeExtendedAttribute(file.string(), "user.velunor.mark", noFollow), 0);
  EXPECT_EQ(files_.extendedAttribute(file.string(), "user.velunor.mark", noFollow), std::nullopt);
  errno = 0;
  EXPECT_EQ(files_.removeExtendedAttribute(file.string(), "user.velunor.mark", noFollow), -1);
  EXPECT_EQ(errno, ENODATA);
}

TEST_F(SystemFilesTest, TheCachesBackupMarkIsTheOneThisDesktopsBackupsRead) {
  const auto caches = root_ / "caches" / "com.velunor.app";
  fs::create_directories(caches);
  // A mark outside the namespace a person's programs may set is refused:
  // the caches would never be marked.
  VelunorShellPorts::CachesBackupExclusion foreign(files_, {"com.example.backup", Bytes{1}});
  EXPECT_FALSE(foreign.excludeFromBackup(caches.string()));

  VelunorShellPorts::CachesBackupExclusion exclusion(files_);
  EXPECT_TRUE(exclusion.excludeFromBackup(caches.string()));
  EXPECT_TRUE(exclusion.excludeFromBackup(caches.string()));
  char seen[16] = {};
  ASSERT_EQ(::getxattr(caches.c_str(), "user.xdg.robots.backup", seen, sizeof seen), 5);
  EXPECT_EQ(std::string(seen, 5), "false");
  EXPECT_FALSE(exclusion.excludeFromBackup((root_ / "missing").string()));
}

}  // namespace
}  // namespace VelunorPlatform::Linux::tests
