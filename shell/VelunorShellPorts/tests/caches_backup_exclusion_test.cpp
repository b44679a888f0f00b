// The backup mark: its bytes, and the directory (or link) it lands on.

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>

#include "VelunorPlatform/Simulated/real_files.hpp"
#include "VelunorShellPorts/caches_backup_exclusion.hpp"

namespace VelunorShellPorts::caches_backup_exclusion_test {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
constexpr int noFollow = VelunorPlatform::ExtendedAttributeOption::noFollow;

struct BackupMark : ::testing::Test {
  BackupMark() {
    std::string pattern = (fs::temp_directory_path() / "velunor-exclusion-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("no temporary folder");
    root = pattern;
  }
  ~BackupMark() override {
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }
  std::optional<Bytes> mark(const fs::path& path) const {
    return files.extendedAttribute(path.string(), CachesBackupExclusion::attributeName, noFollow);
  }
  fs::path root;
  mutable VelunorPlatform::Simulated::RealFiles files;
  CachesBackupExclusion exclusion{files};
};

TEST_F(BackupMark, MarksAnExistingDirectoryEveryTimeAndAMissingOneNever) {
  const auto caches = root / "caches";
  fs::create_directory(caches);
  EXPECT_FALSE(exclusion.excludeFromBackup((root / "missing").string()));
  EXPECT_EQ(mark(root / "missing"), std::nullopt);
  EXPECT_TRUE(exclusion.excludeFromBackup(caches.string()));
  EXPECT_TRUE(exclusion.excludeFromBackup(caches.string()));
  EXPECT_EQ(mark(caches), (Bytes{'f', 'a', 'l', 's', 'e'}));
}

TEST_F(BackupMark, ASymbolicLinkIsMarkedItself) {
  fs::create_directory(root / "target");
  fs::create_directory_symlink(root / "target", root / "link");
  EXPECT_TRUE(exclusion.excludeFromBackup((root / "link").string()));
  EXPECT_NE(mark(root / "link"), std::nullopt);
  EXPECT_EQ(mark(root / "target"), std::nullopt);
  // A link whose target is gone is still there to be marked.
  fs::create_directory_symlink(root / "gone", root / "dangling");
  EXPECT_TRUE(exclusion.excludeFromBackup((root / "dangling").string()));
}

}  // namespace VelunorShellPorts::caches_backup_exclusion_test
